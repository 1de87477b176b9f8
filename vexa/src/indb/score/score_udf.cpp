/*
 * score_udf.cpp - the C source of DB2 scoring functions straight from a
 * score XML: one external scalar function per output variable, each
 * handing every input to the scoring runtime and returning its output.
 *
 * Names from the score XML become C identifiers through the encoder of
 * outside names (names C does not take, C keywords and the functions' own
 * names are encoded), and the caller's text is C-escaped into its string
 * literal, so nothing in the XML or the text can change the code.
 */
#include "indb/score/plode_score.h"
#include "indb/score/score_text.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/vexa_int.h"
#include "host/host.h"
#include "driver/instance/vexa.h"
#include "host/identifiers/identifiers.h"
#include "indb/udf/udf_parms.h"

namespace {

// The general failure status here. Two results differ from it: qvedudf returns 8 when there is no
// score XML, and passes on the parser's own status.
constexpr QVStatus kFailed = 2;

// Names of the generated function and of the runtime that a score's name
// must not take over.
bool ownName(const std::string &n)
{
    static const char *const kOwn[] = {"in",     "out",     "packet",  "rc",      "trc",   "outvar",
                                       "outvar_ind", "dbinfo", "done", "strcpy", "strcat", "strncpy",
                                       "NULL",   "fnum_type", "char_type"};
    for (const char *o : kOwn)
        if (n == o)
            return true;
    // Whole families are matched by prefix, since the generated code uses many macros and runtime
    // functions that begin this way.
    return n.compare(0, 6, "SQLUDF") == 0 || n.compare(0, 6, "sqludf") == 0 || n.compare(0, 6, "qvedb_") == 0 ||
           n.compare(0, 10, "SQL_STATE_") == 0;
}

std::string cName(const QVString *s)
{
    // A null or empty name still needs an identifier, so it gets this fixed one.
    if (s == nullptr || s->length == 0)
        return "__e__Y";
    std::vector<char> buf(VEXA_ENCODED_NAME_SIZE(s->length));
    qved_encodeIdentifierForCompiler(buf.data(), s->text, s->length);
    std::string n = buf.data();
    // The check is made on the encoded form, because that is what would clash in the C code. An
    // input called rc becomes __u_rc_Y and leaves the function's own rc alone.
    return ownName(n) ? "__u_" + n + "_Y" : n;
}

// The inside of a C string literal: quotes, backslashes, question marks
// (no trigraph can form) and every byte outside printable ASCII escaped.
std::string cLiteral(const std::string &t)
{
    // Only the digits 0 to 7 are needed, as the escapes are octal. Three digits are always
    // written, the most C reads, so a digit that follows is not drawn in: byte 0xE9 before a "1"
    // gives \3511, which is \351 and then 1.
    static const char kHex[] = "01234567";
    std::string out;
    for (unsigned char ch : t) {
        if (ch == '"' || ch == '\\' || ch == '?') {
            out += '\\';
            out += char(ch);
        } else if (ch < 0x20 || ch >= 0x7f) {
            out += '\\';
            out += kHex[(ch >> 6) & 7];
            out += kHex[(ch >> 3) & 7];
            out += kHex[ch & 7];
        } else {
            out += char(ch);
        }
    }
    return out;
}

bool numeric(const ScoreXmlVar *e) { return e->type == 1; }

// The output variable whose index is m, else the first one.
const ScoreXmlVar *outputAt(const ScoreXmlCtx &s, int32_t m)
{
    // The fallback reads entry 0, so there must be at least one output. That holds for the caller,
    // which is itself working on one.
    for (int32_t i = 0; i < s.outIndex; i++)
        if (s.outVars[i].index == m)
            return &s.outVars[i];
    return &s.outVars[0];
}

// Stops at the first line that cannot be written and reports it, so the callers can chain calls
// with &&.
bool lines(udf::LineFile &f, std::initializer_list<const char *> ls)
{
    for (const char *l : ls)
        if (!f.line(l))
            return false;
    return true;
}

// Writes the C function for the one output o. Each step is joined to ok, so after the first failed
// write nothing more is added. The function takes all inputs and runs the whole score, but returns
// only o; a score with three outputs therefore gives three functions that differ mainly in name,
// result type and the packet entry they read.
bool function(const ScoreXmlCtx &s, const ScoreXmlVar &o, const std::string &prefix, udf::LineFile &f,
              const std::string &text)
{
    const int32_t n = s.inIndex;
    const std::string k = std::to_string(o.index);
    std::vector<const ScoreXmlVar *> in;
    // Inputs are fetched by index, not by their place in the XML, so the parameters follow the
    // order 0, 1, 2 and so on. The same vector drives parameters, indicators and assignments and
    // so keeps the three in step.
    for (int32_t i = 0; i < n; i++)
        in.push_back(GetXMLInParm(const_cast<ScoreXmlCtx *>(&s), i));
    bool ok = f.line("void " + prefix + cName(o.name) + "(");
    for (const ScoreXmlVar *i : in)
        ok = ok && f.line(std::string("  SQLUDF_") + (numeric(i) ? "DOUBLE *" : "VARCHAR *") + cName(i->name) + ",");
    ok = ok && f.line(std::string("  SQLUDF_") + (numeric(&o) ? "DOUBLE* outvar," : "VARCHAR* outvar,"));
    // DB2 passes the arguments by position: all inputs, the result, then one null indicator per
    // input in the same order, and the result's indicator. Changing the order here would make the
    // function read the wrong arguments.
    for (const ScoreXmlVar *i : in)
        ok = ok && f.line("  SQLUDF_NULLIND *" + cName(i->name) + "_ind,");
    ok = ok && lines(f, {"  SQLUDF_NULLIND *outvar_ind,", "  SQLUDF_TRAIL_ARGS_ALL,", "  SQLUDF_DBINFO *dbinfo)", "{",
                         "  struct parmdata *in;", "  struct parmdata *out;", "  struct PACKET *packet;", "  int rc;",
                         " ", "  /* SQLUDF_CALLT and SQLUDF_SCRAT are */", "  /* parts of SQLUDF_TRAIL_ARGS_ALL */",
                         " ", "  switch (SQLUDF_CALLT)", "    {",
                         "    case SQLUDF_FIRST_CALL:  /* qvboot/init on first call */", " "});
    // The runtime keeps its state in the scratchpad, which DB2 preserves between calls. The
    // numbers of inputs and outputs are fixed in the source when it is generated.
    ok = ok && f.line("      rc = qvedb_init(SQLUDF_SCRAT->data, " + std::to_string(n) + ", " +
                      std::to_string(s.outIndex) + ", ");
    ok = ok && f.line(std::string(22, ' ') + "\"" + cLiteral(text) + "\", 0, dbinfo->dbpartitionnum);");
    const std::string b17(17, ' ');
    // A failed start returns null with an SQL state. The runtime's code then picks the message
    // text: negative values point to the message log, 1 adds the runtime's own message, and 2 to 4
    // have fixed texts.
    ok = ok && lines(f, {"      if (rc)", "        {", "           int trc = qvedb_rc(SQLUDF_SCRAT->data);",
                         "           *outvar_ind = -1;", "           strcpy( SQLUDF_STATE, SQL_STATE_38553);",
                         "           if (trc < 0)", "             {", "                strcpy( SQLUDF_MSGTX, "});
    ok = ok && f.line(std::string(24, ' ') + "\"qv initialization failed - see message log for details\");");
    ok = ok && lines(f, {"             }", "           else", "             {", "               if (trc == 1)",
                         "                 {"});
    ok = ok && f.line(std::string(19, ' ') + "strcpy( SQLUDF_MSGTX,  \"qv boot failed: \");");
    ok = ok && lines(f, {"                   strcat( SQLUDF_MSGTX,  qvedb_errmsg(SQLUDF_SCRAT->data));",
                         "                 }", "               else if (trc == 2)"});
    ok = ok && f.line(b17 + "strcpy( SQLUDF_MSGTX,  \"Could not obtain qv handle\");");
    ok = ok && f.line("               else if (trc == 3)");
    ok = ok && f.line(b17 + "strcpy( SQLUDF_MSGTX,  \"Could not create qv string extension\");");
    ok = ok && f.line("               else if (trc == 4)");
    ok = ok && f.line(b17 + "strcpy( SQLUDF_MSGTX,  \"Could not create qv journal\");");
    // The first call also carries the first row, so it has to fall through into scoring. The check
    // of qvedb_rc makes later rows return null when the start had failed.
    ok = ok && lines(f, {"             }", "          goto done;", "        }", " ", "      /* fall through */", " ",
                         "    case SQLUDF_NORMAL_CALL:   /* score */", " ",
                         "    if (qvedb_rc(SQLUDF_SCRAT->data) != 0)", "      {", "        *outvar_ind = -1;",
                         "        goto done;", "      }", " ", "      qvedb_initnorm(SQLUDF_SCRAT->data, &in, &out);",
                         " ", "      /* Input */", " "});
    // The subscript is the index from the XML, not the position in the loop. A numeric value goes
    // in with its null indicator, while a character value is converted by the runtime, and a NULL
    // from that ends the call.
    for (const ScoreXmlVar *i : in) {
        const std::string j = "      in[" + std::to_string(i->index) + "]", nm = cName(i->name);
        if (numeric(i))
            ok = ok && f.line(j + ".type = fnum_type;") &&
                 f.line(j + ".data.fnum.ind = qvedb_ind(SQLUDF_SCRAT->data, *" + nm + "_ind);") &&
                 f.line(j + ".data.fnum.d =   *" + nm + ";");
        else
            ok = ok && f.line(j + ".type = char_type;") &&
                 f.line(j + ".data.str = qvedb_inchar(SQLUDF_SCRAT->data, " + nm + ");") &&
                 f.line("      if (in[" + std::to_string(i->index) + "].data.str == NULL)") &&
                 f.line("        goto done;");
    }
    // All outputs are prepared, not just the one returned, because the run computes the complete
    // score. A character output gets a buffer request with its declared length first.
    for (int32_t m = 0; m < s.outIndex; m++) {
        const ScoreXmlVar *e = outputAt(s, m);
        const std::string kk = "      out[" + std::to_string(e->index) + "]";
        // The encoded name is used even inside the comment, since a raw name holding the end mark
        // of a C comment would close it early.
        ok = ok && f.line(" ") && f.line("      /* " + cName(e->name) + " */ ");
        if (numeric(e))
            ok = ok && f.line(kk + ".type = fnum_type;");
        else
            ok = ok && f.line(kk + ".type = char_type;") &&
                 f.line(kk + ".data.str = qvedb_outchar(SQLUDF_SCRAT->data, " + std::to_string(e->length) + ");") &&
                 f.line("      if (out[" + std::to_string(e->index) + "].data.str == NULL)") &&
                 f.line("        goto done;");
    }
    ok = ok && lines(f, {" ", "    packet = qvedb_run(SQLUDF_SCRAT->data);", " "});
    const std::string res = "packet->out[" + k + "].data";
    // A negative indicator, or a negative length for text, means a missing result and becomes an
    // SQL null. Otherwise the indicator is set to 0 and the value is copied.
    ok = ok && f.line(numeric(&o) ? "    if (" + res + ".fnum.ind < 0)" : "    if (qvedb_strl(" + res + ".str) < 0)");
    ok = ok && lines(f, {"      *outvar_ind = -1;", "    else", "      {", "        *outvar_ind = 0;"});
    // strncpy is given exactly the length of the text and so adds no terminator; the line written
    // after it supplies one.
    if (numeric(&o))
        ok = ok && f.line("        *outvar = " + res + ".fnum.d;");
    else
        ok = ok && lines(f, {"        /*", "         * The variable in the database needs to be declared at",
                             "         * least as large as the variable in the score code:", "         */"}) &&
             f.line("        strncpy(outvar, qvedb_strp(" + res + ".str), ") &&
             f.line("                qvedb_strl(" + res + ".str));") &&
             f.line("        outvar[qvedb_strl(" + res + ".str)] = '\\0';");
    // The label comes after the switch, so each "goto done" leaves the function without running
    // the final call's code.
    return ok && lines(f, {"      }", "      break;", " ", "    case SQLUDF_FINAL_CALL: ", " ", " ",
                           "    if (qvedb_rc(SQLUDF_SCRAT->data) != 0)", "      {", "        *outvar_ind = -1;",
                           "        goto done;", "      }", " ", "      qvedb_final(SQLUDF_SCRAT->data);",
                           "      break;", "    }", "done:", "  return;", "}"});
}

// scorecode must name a file of vosktdir, nothing beyond it.
bool plainFileName(const std::string &n)
{
    // A slash would lead to another directory, and a NUL would cut the name short once it is used
    // as a C string. "score.c" passes, while "a/score.c" and ".." do not.
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos &&
           n.find('\0') == std::string::npos;
}

QVPool *createPool()
{
    QVPoolParms p = {};
    p.flags = 0x80000000u;
    p.name = "comp_plode";
    // Gives null when the runtime handle or its PoolCreate entry is missing. The caller owns the
    // pool and has to destroy it.
    return Exported_QVHandle && Exported_QVHandle->PoolCreate ? Exported_QVHandle->PoolCreate(&p) : nullptr;
}

} // namespace

QVStatus GenerateUDFCode(PlodeScoreInput *x, udf::LineFile &f, const std::string &text)
{
    const ScoreXmlCtx &s = x->xml;
    const QVString *pre = x->instance->vosktname;
    // With vosktname m1 and an output P_x the function is called m1_P_x; without a vosktname it is
    // just P_x.
    const std::string prefix = pre && pre->length > 0 ? cName(pre) + "_" : "";
    // A score without outputs writes no function and still counts as success.
    for (int32_t o = 0; s.outVars && o < s.outIndex; o++)
        if (!function(s, s.outVars[o], prefix, f, text))
            return kFailed;
    return 0;
}

extern "C" QVStatus qvedudf(VEXA_INT *v, const QVString *callerText)
{
    if (v == nullptr)
        return kFailed;
    QVPool *pool = createPool();
    // The input record lives in the pool itself and must not be used after Destroy. It starts out
    // cleared, so the XML context is empty before the parse.
    auto *x = pool ? static_cast<PlodeScoreInput *>(pool->ops->Alloc(pool, sizeof(PlodeScoreInput), QVM_ZERO))
                   : nullptr;
    if (x == nullptr) {
        if (pool)
            pool->ops->Destroy(pool);
        return kFailed;
    }
    x->pool = pool;
    x->instance = v;
    QVStatus st = v->scorexml ? qved_scoreXmlParse(v, &x->xml, reinterpret_cast<uintptr_t>(pool)) : 8;
    if (st == 0) {
        // Without a scorecode the file is called db2_udf.c.
        const std::string name = v->scorecode && v->scorecode->length > 0 ? score::utf8Text(v->scorecode) : "db2_udf.c";
        udf::LineFile f;
        if (!plainFileName(name) || !f.open(v, name)) {
            st = kFailed;
        } else {
            bool ok = lines(f, {"#include \"qvcsparm.h\"", "#include \"qvedb2.h\"", "#include <string.h>",
                                "#include <stdlib.h>", "#include <stdio.h>", "#include <sqludf.h>",
                                "#include <sqlca.h>", "#include <sqlda.h>", "#include <sqlstate.h>", " "});
            if (ok && GenerateUDFCode(x, f, score::utf8Text(callerText)) != 0)
                ok = false;
            f.close();
            // The file's state is read after the close, so a failure recorded by then also fails
            // the call. A file that was partly written is not removed here.
            st = ok && f.ok() ? 0 : kFailed;
        }
    }
    pool->ops->Destroy(pool);
    return st;
}

// Entry point with an untyped argument, which must be null or point to a QVString holding the
// caller's text.
extern "C" QVStatus vexaGenerateUDF(VEXA_INT *v, void *arg) { return qvedudf(v, static_cast<const QVString *>(arg)); }
