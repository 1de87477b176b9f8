/*
 * udf_wrappers.cpp - the C wrappers through which a database calls the
 * published method: one function per kept output, taking every input.
 * Each wrapper builds the method's parmdata arrays from the database's
 * arguments and null indicators, runs the prologue, the method and the
 * epilogue on an execution block of its own, and hands the output back.
 *
 * Everything is written through GenByFormat, which may unwind the
 * compile: no frame here holds an object with a destructor.
 *
 * Sound forms where the interfaces would otherwise be misused: text goes
 * into a database's result buffer bounded by the output's declared length
 * and always terminated; Greenplum without national characters passes the
 * argument's bytes as they are (a conversion to 16-bit text would not fit
 * the method's 8-bit strings); a wrapper whose execution block cannot be
 * allocated returns a null with an error state instead of a value nobody
 * set; helpers a wrapper does not use are marked so, and the table
 * function writes the helpers it calls.
 */
#include <cstring>

#include <qvkernel/runtime/qvcg.h>

#include "host/cg_link.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/prelude.h"
#include "core/vexa_int.h"
#include "core/vexa_parms.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/run/rtpool.h"
#include "indb/udf/udf.h"
#include "indb/udf/udf_parms.h"

using udf::Dialect;
using udf::isChar;
using udf::pf;
using udf::position;

namespace {

static_assert(qved_pfBitNumber(VEXA_PF_TERA) == VEXA_PFB_TERA && qved_pfBitNumber(VEXA_PF_TERAMULTI) == VEXA_PFB_TERAMULTI &&
                  qved_pfBitNumber(VEXA_PF_TERATABLE) == VEXA_PFB_TERATABLE && qved_pfBitNumber(VEXA_PF_RF) == VEXA_PFB_RF,
              "the target flags name the parameter block's bits");

// Inputs and outputs are numbered separately, each from position 0, so a position identifies a
// parameter only together with one of these masks.
constexpr uint64_t kIn = VEXA_SYMF_INPARM, kOut = VEXA_SYMF_OUTPARM;

bool nls(comp *c) { return pf(c, VEXA_PF_INDB_NLS); }
bool source(comp *c) { return (c->flags & VEXAC_YALD_SOURCE) != 0; }
bool teraMulti(comp *c) { return pf(c, VEXA_PF_TERA) && pf(c, VEXA_PF_TERAMULTI); }
// The target whose interface passes the arguments (the table function and
// the plain wrappers share it).
bool db2(comp *c) { return pf(c, VEXA_PF_DB2); }
bool netezza(comp *c) { return pf(c, VEXA_PF_NETEZZA); }
// PG yields to DB2 and Netezza when several flags are set, so the generated code follows one
// calling interface throughout.
bool pgTarget(comp *c) { return pf(c, VEXA_PF_PG) && !db2(c) && !netezza(c); }

SList *parm(MethodRec *m, uint32_t p, uint64_t mask) { return ScoreParm(udf::parmList(m), p, mask); }
Sym *at(MethodRec *m, uint32_t p, uint64_t mask)
{
    // Null marks a free position. Loops that stop on it end at the first gap, while loops that run
    // to the list length step over it.
    SList *n = parm(m, p, mask);
    return n ? n->u.sym : nullptr;
}
uint32_t countToGap(MethodRec *m, uint64_t mask)
{
    // Gives the length of the unbroken run from position 0, which GenUDFDecl uses as an array
    // size. Positions 0, 1 and 3 count as 2.
    uint32_t n = 0;
    while (parm(m, n, mask)) n++;
    return n;
}

// The C prefix of the generated names, in the compile pool.
const char *prefixText(comp *c)
{
    // Follows the same rules as udf::cPrefix, but the text lives in the pool because a std::string
    // would be lost if GenByFormat unwound the compile.
    VEXA_INT *v = c->vexa;
    const bool target = pf(c, VEXA_PF_TERA) || netezza(c) || db2(c) || pf(c, VEXA_PF_NEO) || pf(c, VEXA_PF_PG);
    if (!target || pf(c, VEXA_PF_TERATABLE)) return "";
    const QVString *name = v->vosktname;
    if (!name || name->length <= 0) return netezza(c) ? "_" : "";
    // The two extra characters leave room for the underscore and the terminator.
    size_t need = VEXA_ENCODED_NAME_SIZE(name->length) + 2;
    auto *out = static_cast<char *>(qved_alloc(c, c->pool, need, 0));
    qved_encodeIdentifierForCompiler(out, name->text, name->length);
    std::strcat(out, "_");
    return out;
}

// The method's C name, as its definition writes it.
Sym *methodSym(MethodRec *m) { return m->sym2 ? m->sym2 : m->sym; }

// The conversion from the database's UTF-8 into 16-bit text.
bool converts(comp *c) { return pgTarget(c) ? nls(c) : (netezza(c) || db2(c)) && nls(c); }

// Argument types of the plain wrappers.
const char *valueType(comp *c, Sym *s, bool output)
{
    if (db2(c)) return isChar(s) ? "SQLUDF_VARCHAR *" : "SQLUDF_DOUBLE *";
    if (!isChar(s)) return "double *";
    // A Netezza character input arrives as UTF-8 bytes and is converted later, so it stays char *
    // even with national characters; the output is handed back as chartype.
    if (netezza(c) && !output) return "char *";
    return nls(c) ? "chartype *" : "char *";
}
const char *indicatorType(comp *c) { return db2(c) ? "SQLUDF_NULLIND *" : "int *"; }
const char *charType(comp *c) { return nls(c) ? "chartype" : "char"; }

// The null test of input i at position p.
void nullTest(comp *c, Sym *s)
{
    // Writes just the if line. The caller must follow it with the statement or block for the null
    // case, and then with the else part.
    if (pgTarget(c))
        GenByFormat(c, "if (GPPC_ARGISNULL(%d))\n", int(position(s)));
    else
        GenByFormat(c, "if (*%N_i < 0)\n", s);
}

void unusedMark(comp *c) { GenByFormat(c, "#if defined(__GNUC__)\n__attribute__((unused))\n#endif\n"); }

void wideHelpers(comp *c)
{
    // The mark goes before each helper because a file may need one and not the other: _wmemset
    // serves character outputs, _wstrlen serves inputs that are not converted.
    unusedMark(c);
    GenByFormat(c, "static void _wmemset(chartype *str, chartype c, int l)\n{\n");
    // Counts in characters, not bytes, which plain memset could not do for a blank wider than one
    // byte.
    GenByFormat(c, "  int i;\n  for (i = 0; i < l; i++)\n    str[i] = c;\n}\n\n");
    unusedMark(c);
    GenByFormat(c, "static int _wstrlen(chartype *str)\n{\n");
    GenByFormat(c, "  int n = 0;\n  while (str[n])\n    n++;\n  return n;\n}\n\n");
}

void missresHelper(comp *c)
{
    // Decides when a character output is handed back as null: a negative length, a length of 0 or
    // a text of blanks counts as missing. Because output buffers start out blank, an output the
    // method leaves alone becomes null too.
    unusedMark(c);
    GenByFormat(c, "static int _missres(struct VEXAC_CHARSTRING *str)\n{\n");
    GenByFormat(c, "  QVTSLEN i;\n  if (str->curlen < 0)\n    return 1;\n");
    GenByFormat(c, "  for (i = 0; i < str->curlen; i++)\n    if (str->s[i] != ' ')\n      return 0;\n");
    GenByFormat(c, "  return 1;\n}\n\n");
}

// The name limit of the target; 0 when refused (reported).
bool nameFits(comp *c, Sym *o)
{
    // These defaults serve Netezza; DB2 changes the label and keeps the limit of 128.
    const char *label = "Netezza";
    int64_t limit = 128;
    if (pf(c, VEXA_PF_TERA)) {
        label = "Teradata";
        limit = 30;
    } else if (db2(c)) {
        label = "DB2";
    } else if (pf(c, VEXA_PF_PG)) {
        label = "Postgres";
        limit = 63;
    }
    const QVString *pre = c->vexa->vosktname;
    int64_t p = pre && pre->length > 0 ? pre->length : 0, n = o->namelen;
    // The underscore between prefix and name takes one place, hence >= with a prefix. For
    // Teradata, a prefix of 5 and a name of 24 make 30 and fit, while a name of 25 makes 31 and is
    // refused. Without a prefix a name of exactly 30 passes. The lengths are those of the stored
    // names, not of their encoded C forms.
    bool over = p > 0 ? p + n >= limit : n > limit;
    if (!over) return true;
    // With this flag an overlong name is refused only if it begins with QJ_, the two letters in
    // either case; other overlong names are let through.
    if (pf(c, VEXA_PF_RF)) {
        auto up = [](QVChar ch) { return ch >= 'a' && ch <= 'z' ? QVChar(ch - 'a' + 'A') : ch; };
        bool qj = n >= 3 && up(o->name[0]) == 'Q' && up(o->name[1]) == 'J' && o->name[2] == '_';
        if (!qj) return true;
    }
    // The message takes a text pointer along with the length, so a missing prefix is passed as an
    // empty text.
    static const QVChar empty[1] = {0};
    qvedOutputErr(c->vexa, VEXA_MSG_UDF_NAME_LONG, int32_t(p), p ? pre->text : empty, o->namelen, o->name, label,
                  int32_t(limit));
    return false;
}

void functionHead(comp *c, MethodRec *m, Sym *o, const char *prefix)
{
    // The list length covers inputs and outputs together, so the loops below pass over positions
    // without an input instead of stopping there.
    int32_t n = udf::listLength(m);
    // The Postgres form declares no C parameters, since the arguments are fetched by number inside
    // the body. Character inputs still need a local to hold the fetched value, and that local
    // takes the parameter's name.
    if (pgTarget(c)) {
        GenByFormat(c, "GPPC_FUNCTION_INFO(%s%N);\n\n", prefix, o);
        GenByFormat(c, "GppcDatum %s%N(GPPC_FUNCTION_ARGS);\n", prefix, o);
        GenByFormat(c, "GppcDatum %s%N(GPPC_FUNCTION_ARGS)\n{\n", prefix, o);
        for (int32_t p = 0; p < n; p++)
            if (Sym *i = at(m, uint32_t(p), kIn); i && isChar(i)) GenByFormat(c, "GppcVarChar %N;\n", i);
        return;
    }
    // The order is the interface: input values, the output value, input indicators in the same
    // order, the output indicator, then the state arguments. The brace opened at the end is closed
    // by wrapper().
    GenByFormat(c, "void %s%N(\n", prefix, o);
    for (int32_t p = 0; p < n; p++)
        if (Sym *i = at(m, uint32_t(p), kIn)) GenByFormat(c, "%s%N,\n", valueType(c, i, false), i);
    GenByFormat(c, "%s%N,\n", valueType(c, o, true), o);
    for (int32_t p = 0; p < n; p++)
        if (Sym *i = at(m, uint32_t(p), kIn)) GenByFormat(c, "%s%N_i,\n", indicatorType(c), i);
    GenByFormat(c, "%s%N_i,\n", indicatorType(c), o);
    GenByFormat(c, "%s\n)\n{\n", db2(c) ? "SQLUDF_TRAIL_ARGS_ALL" : "char sqlstate[6]");
}

// The epilogue call, the release of the data vector and the end of the
// "if (exec.pdv)" block.
void epilogueLine(comp *c, const char *prefix)
{
    // In the source form the epilogue takes no argument, because the wrapper then has no exec
    // block to pass.
    GenByFormat(c, source(c) ? "%s_epilogue();\n" : "%s_epilogue(&exec);\n", prefix);
}
void freePdv(comp *c)
{
    // Matches the malloc in GenUDFBody, which the source form leaves out as well.
    if (!source(c)) GenByFormat(c, "free(exec.pdv);\n");
}

// No execution block: the function's result is null, with an error state
// the database reports.
void noMemory(comp *c, Sym *o)
{
    // The source form opens no "if (exec.pdv)" block, so an else here would have nothing to belong
    // to.
    if (source(c)) return;
    GenByFormat(c, "else\n{\n");
    if (pgTarget(c)) {
        GenByFormat(c, "GppcReport(GPPC_ERROR, \"out of memory\");\n");
        GenByFormat(c, "GPPC_RETURN_NULL();\n");
    } else {
        // A negative indicator marks the result as null. The copies below move six bytes: the five
        // characters of the state and its terminator.
        if (o) GenByFormat(c, "*%N_i = -1;\n", o);
        GenByFormat(c, db2(c) ? "memcpy(sqludf_sqlstate, \"38001\", 6);\n"
                              : pf(c, VEXA_PF_TERA) ? "memcpy(sqlstate, \"U0001\", 6);\n"
                                                    : "memcpy(sqlstate, \"38001\", 6);\n");
    }
    GenByFormat(c, "}\n");
}

// One wrapper: head, locals, body, result, end.
void wrapper(comp *c, MethodRec *m, Sym *o, const char *prefix)
{
    int32_t n = udf::listLength(m);
    functionHead(c, m, o, prefix);
    c->indent += 2;
    GenUDFDecl(c, m, n);
    GenUDFBody(c, m, n);
    // Outside Postgres the result is stored through pointers, so the epilogue and the free can
    // follow it. In Postgres the result code returns from the function, and anything written after
    // it would not run. Reading outparm after the free still works there, since the array and the
    // text buffers set up for it are locals of the wrapper.
    if (!pgTarget(c)) {
        GenUDFParmdataResult(c, o);
        epilogueLine(c, prefix);
        freePdv(c);
    } else {
        epilogueLine(c, prefix);
        freePdv(c);
        GenUDFParmdataResult(c, o);
    }
    // Closes the "if (exec.pdv)" block opened by GenUDFBody. Nothing may be written between this
    // brace and noMemory(), whose text begins with the matching else.
    if (!source(c)) GenByFormat(c, "}\n");
    noMemory(c, o);
    c->indent -= 2;
    GenByFormat(c, "}\n\n");
}

// The per-output file of Teradata: a session and a file of its own.
struct OutputFile {
    // Both stay null when the wrappers go into the unit itself, and endOutputFile() accepts that
    // state.
    QVCGSession *session = nullptr;
    QVFile *file = nullptr;
};

// Creates the session, makes it the current one and writes everything the wrapper relies on: the
// missing value, typedefs, structs and prototypes. On success the caller owns session and file and
// must pass them to endOutputFile(). After any nonzero status the caller must put its own session
// back.
QVStatus startOutputFile(comp *c, MethodRec *m, Sym *o, const char *prefix, OutputFile *out)
{
    VEXA_INT *v = c->vexa;
    const char *dir = v->vosktdir ? v->vosktdir : "";
    // The 3 covers ".c" and the terminator. The name is the folder text followed directly by the
    // encoded output name, so vosktdir has to bring its own separator.
    size_t need = std::strlen(dir) + VEXA_ENCODED_NAME_SIZE(o->namelen) + 3;
    auto *name = static_cast<char *>(qved_alloc(c, c->pool, need, 0));
    std::strcpy(name, dir);
    qved_encodeNameForCompiler(name + std::strlen(name), o->name, o->namelen);
    std::strcat(name, ".c");
    if (!Exported_QVHandle || !Exported_QVHandle->FileOpen) {
        qvedOutputErr(v, VEXA_MSG_UDF_SETUP, 8, VEXA_QV("GenSetup"));
        return 2;
    }
    QVCGSession *s = qved_cgSessionCreate(v->qvcgExt);
    if (!s) {
        qvedOutputErr(v, VEXA_MSG_UDF_SETUP, 8, VEXA_QV("GenSetup"));
        return VEXA_MSG_NOMEM;
    }
    out->session = s;
    // From here on GenByFormat and the qved_define calls write into this file. The failure paths
    // below destroy the session without resetting this pointer, which is why the caller restores
    // its own.
    c->cgSession = s;
    s->ops->AddText(s, QVCG_TEXT_FRAGMENT, "\n", -1);
    s->ops->AddText(s, QVCG_TEXT_FRAGMENT,
                    "/*\n * Database function wrapper of one output, generated from YALD source.\n */\n", -1);
    s->ops->AddText(s, QVCG_TEXT_FRAGMENT, "\n", -1);
    // Works out to -88. The result code tests ind < 0, so the value must stay negative for a
    // missing number to come back as null.
    s->ops->AddFormattedText(s, QVCG_TEXT_FRAGMENT, "#define QVTS_MISSING %s\n", "((((-100)+11)+1))");
    if (qved_defineTypedefs(c)) {
        s->ops->Destroy(s);
        out->session = nullptr;
        return 4;
    }
    s->ops->SetOption(s, 49, 1, 0.0);
    s->ops->SetOption(s, QVCG_OPT_SOURCE_ONLY, 1, 0.0);
    QVFileAttrs attrs = {name, std::strlen(name), 3, 0, 0};
    out->file = Exported_QVHandle->FileOpen("qvfileio", 8, &attrs);
    if (pf(c, VEXA_PF_TERA)) s->ops->AddText(s, QVCG_TEXT_FRAGMENT, "#include \"qvcsparm.h\"\n\n", -1);
    qved_defineStructs(c);
    if (!out->file) {
        s->ops->Destroy(s);
        out->session = nullptr;
        return 2;
    }
    // What the file calls of the unit it is linked with.
    GenByFormat(c, "int %spdvsize();\n", prefix);
    // The source form has fixed signatures that can be written out directly. Otherwise
    // qved_genProto derives each prototype from the method record, and the caller adds the
    // semicolon.
    if (source(c)) {
        GenByFormat(c, "void %s_prologue(void);\nvoid %s_epilogue(void);\n", prefix, prefix);
        GenByFormat(c, "void %s%N(struct parmdata *, struct parmdata *);\n", prefix, methodSym(m));
    } else {
        // The prologue must exist, as it is used without a test; an absent epilogue is a null
        // entry and gets no prototype.
        MethodRec *entries[3] = {&c->prologue->u.method, c->epilogue ? &c->epilogue->u.method : nullptr, m};
        for (MethodRec *e : entries) {
            if (!e) continue;
            qved_genProto(c, e);
            GenByFormat(c, ";\n");
        }
    }
    GenByFormat(c, "\n");
    return 0;
}

void endOutputFile(OutputFile *out)
{
    if (out->session) {
        // Compile is given the output file, so it has to run before the file is closed. The
        // resulting module is not needed and is released at once.
        QVCGModule *mod = out->session->ops->Compile(out->session, out->file, "Plode");
        if (mod) mod->ops->Destroy(mod);
        out->session->ops->Destroy(out->session);
    }
    if (out->file) {
        out->file->ops->Close(out->file);
        out->file->ops->Destroy(out->file);
    }
    // Clearing both pointers makes a second call harmless.
    out->session = nullptr;
    out->file = nullptr;
}

void undefParameters(comp *c, MethodRec *m)
{
    // A macro with a parameter's name would otherwise replace that name wherever the wrapper uses
    // it as an argument or a local.
    for (SList *p = udf::parmList(m); p; p = p->next)
        if (p->u.sym) GenByFormat(c, "#undef %N\n", p->u.sym);
    GenByFormat(c, "\n");
}

// Teradata's table function "tab": the first build call after an init
// computes the outputs, every later one ends the table.
void tableFunction(comp *c, MethodRec *m)
{
    int32_t n = udf::listLength(m);
    undefParameters(c, m);
    c->flags |= VEXAC_UDF_WRAPPER;
    bool anyChar = false;
    // Looks at kept outputs alone, because no result code, and so no _missres call, is written for
    // the others.
    for (uint32_t p = 0; Sym *o = at(m, p, kOut); p++) anyChar |= isChar(o) && udf::isKept(o);
    if (nls(c)) wideHelpers(c);
    if (anyChar) missresHelper(c);
    GenByFormat(c, "struct CONTEXT\n{\n  int   cntr;\n}\n;\n");
    // The name is encoded here because prefixText() returns nothing for a table function. For the
    // same reason the prologue, method and epilogue are called without a prefix.
    const QVString *pre = c->vexa->vosktname;
    if (pre && pre->length > 0) {
        size_t need = VEXA_ENCODED_NAME_SIZE(pre->length) + 1;
        auto *t = static_cast<char *>(qved_alloc(c, c->pool, need, 0));
        qved_encodeIdentifierForCompiler(t, pre->text, pre->length);
        GenByFormat(c, "void %s_tab(\n", t);
    } else {
        GenByFormat(c, netezza(c) ? "void _tab(\n" : "void tab(\n");
    }
    // Values come first and indicators follow in the same order: inputs, _idin, kept outputs,
    // _idout. The id pair lets the caller match an output row to its input row.
    for (int32_t p = 0; p < n; p++)
        if (Sym *i = at(m, uint32_t(p), kIn)) GenByFormat(c, "%s%N,\n", valueType(c, i, false), i);
    GenByFormat(c, "int *_idin,\n");
    for (int32_t p = 0; p < n; p++)
        if (Sym *o = at(m, uint32_t(p), kOut); o && udf::isKept(o)) GenByFormat(c, "%s%N,\n", valueType(c, o, false), o);
    GenByFormat(c, "int *_idout,\n");
    for (int32_t p = 0; p < n; p++)
        if (Sym *i = at(m, uint32_t(p), kIn)) GenByFormat(c, "int *%N_i,\n", i);
    GenByFormat(c, "int *_idin_i,\n");
    for (int32_t p = 0; p < n; p++)
        if (Sym *o = at(m, uint32_t(p), kOut); o && udf::isKept(o)) GenByFormat(c, "int *%N_i,\n", o);
    GenByFormat(c, "int *_idout_i,\nchar sqlstate[6],\nchar fncname[129],\nchar sfncname[129],\n");
    GenByFormat(c, "char error_message[257]\n)\n{\n");
    c->indent += 2;
    GenByFormat(c, "FNC_Phase Phase;\nFNC_Mode  mode;\nstruct CONTEXT *state_info;\n");
    GenUDFDecl(c, m, n);
    GenByFormat(c, "mode = FNC_GetPhase(&Phase);\n(void)mode;\nswitch(Phase)\n{\n");
    // The context carries the counter from one call to the next, since the function's locals do
    // not survive between phases.
    GenByFormat(c, "case TBL_PRE_INIT: \n{\nstate_info = FNC_TblAllocCtx(sizeof(struct CONTEXT));\n");
    GenByFormat(c, "state_info->cntr = 0;\n}\nbreak;\n\n");
    GenByFormat(c, "case TBL_INIT:\nstate_info = FNC_TblGetCtx();\nstate_info->cntr = 0;\nbreak;\n\n");
    // The first build call raises the counter from 0 to 1 and computes the row. The second raises
    // it to 2, which leads to the else branch and the no-data state 02000.
    GenByFormat(c, "case TBL_BUILD:\nstate_info = FNC_TblGetCtx();\nstate_info->cntr++;\n");
    GenByFormat(c, "if (state_info->cntr <= 1)\n{\n");
    GenUDFBody(c, m, n);
    // Hands the row's id and its null indicator through unchanged.
    GenByFormat(c, "*_idout_i = *_idin_i;\n*_idout = *_idin;\n\n");
    for (uint32_t p = 0; Sym *o = at(m, p, kOut); p++)
        if (udf::isKept(o)) GenUDFParmdataResult(c, o);
    epilogueLine(c, "");
    freePdv(c);
    if (!source(c)) GenByFormat(c, "}\n");
    // Takes the place of noMemory(), which sets one output to null; here the single call answers
    // for every kept output up to the first gap.
    if (!source(c)) {
        GenByFormat(c, "else\n{\n");
        for (uint32_t p = 0; Sym *o = at(m, p, kOut); p++)
            if (udf::isKept(o)) GenByFormat(c, "*%N_i = -1;\n", o);
        GenByFormat(c, "memcpy(sqlstate, \"U0001\", 6);\n}\n");
    }
    GenByFormat(c, "}\n\nelse\n{\n  strcpy(sqlstate, \"02000\");\n}\nbreak;\n\n");
    GenByFormat(c, "case TBL_END:\n  state_info = FNC_TblGetCtx();\n  break;\n\n");
    GenByFormat(c, "default:\n  break;\n}\n");
    c->indent -= 2;
    GenByFormat(c, "}\n");
}

QVStatus scoreParameterTable(comp *c, MethodRec *m)
{
    const char *p = prefixText(c);
    Sym *ms = m->sym;
    int32_t outs = 0, chars = 0;
    int64_t charLen = 0;
    // The types are checked in a pass of their own, so a refused method leaves no half-written
    // table in the unit.
    for (SList *n = udf::parmList(m); n; n = n->next) {
        Sym *s = n->u.sym;
        if (!s || !(s->flags & kOut)) continue;
        if (s->type != VEXA_TypeDouble && s->type != VEXA_TypeCharString) {
            qvedOutputErr(c->vexa, VEXA_MSG_UDF_PARM_TYPE, m->sym->namelen, m->sym->name);
            return 2;
        }
    }
    GenByFormat(c, "struct VEXA_SCORE_PARAM %s%N_out_parm[] = {\n", p, ms);
    for (SList *n = udf::parmList(m); n; n = n->next) {
        Sym *s = n->u.sym;
        if (!s || !(s->flags & kOut)) continue;
        // Entries follow list order, not position order. The second field is 0 for character and 2
        // for numeric.
        GenByFormat(c, "{\"%N\",%d,%lld,%d},\n", s, isChar(s) ? 0 : 2, (long long)s->storsize, int(s->cei));
        outs++;
        if (isChar(s)) {
            chars++;
            charLen += s->storsize;
        }
    }
    GenByFormat(c, "};\n");
    // Three outputs, one of them a character output with a storsize of 12, give the totals 3, 1
    // and 12. Numeric sizes do not enter the last one.
    GenByFormat(c, "int %s%N_nout_parm = %d;\n", p, ms, outs);
    GenByFormat(c, "int %s%N_nout_char = %d;\n", p, ms, chars);
    GenByFormat(c, "int %s%N_out_charl = %lld;\n", p, ms, (long long)charLen);
    return 0;
}

} // namespace

extern "C" {

void qved_genUDFPrefix(comp *c) { GenByFormat(c, "%s", prefixText(c)); }

void GenUDFDecl(comp *c, MethodRec *m, int32_t)
{
    // Writes the locals that GenUDFBody and GenUDFParmdataResult refer to by name, so it has to
    // come first, with the same method.
    if (!source(c)) GenByFormat(c, "struct VEXAC_EXEC exec;\n");
    uint32_t nin = countToGap(m, kIn), nout = countToGap(m, kOut);
    // A null character input points at this single blank, so the method sees a blank text instead
    // of a null pointer.
    for (uint32_t p = 0; p < nin; p++)
        if (Sym *i = at(m, p, kIn); isChar(i)) GenByFormat(c, "%s _%N_blank = ' ';\n", charType(c), i);
    // A database function without inputs still gets an array of one.
    GenByFormat(c, "struct parmdata inparm[%u];\n", nin ? nin : 1u);
    // C has no arrays of length zero, so a method without outputs gets one element as well.
    GenByFormat(c, "struct parmdata outparm[%u];\n", nout ? nout : 1u);
    for (uint32_t p = 0; p < nin; p++) {
        Sym *i = at(m, p, kIn);
        if (!isChar(i)) continue;
        GenByFormat(c, "struct VEXAC_CHARSTRING _%N;\n", i);
        // Only converted input needs a buffer of its own; without conversion the descriptor points
        // at the database's bytes.
        if (converts(c)) GenByFormat(c, "chartype _%Nstr[%lld];\n", i, (long long)i->length);
    }
    for (uint32_t p = 0; p < nout; p++) {
        Sym *o = at(m, p, kOut);
        if (!isChar(o)) continue;
        GenByFormat(c, "struct VEXAC_CHARSTRING _%N;\n", o);
        // Holds exactly the declared length with no place for a terminator, so readers must go by
        // curlen.
        GenByFormat(c, "%s _%Nstr[%lld];\n", charType(c), o, (long long)o->length);
    }
    GenByFormat(c, "\n");
}

void GenUDFBody(comp *c, MethodRec *m, int32_t n)
{
    // Writes everything from the encoding check to the method call. Outside the source form it
    // leaves the "if (exec.pdv)" block open, and the caller must close it after the results and
    // the epilogue.
    const char *prefix = prefixText(c);
    if (pgTarget(c)) {
        GenByFormat(c, "if (GppcGetDatabaseEncoding() != GPPC_UTF8)\n  {\n");
        GenByFormat(c, "    GppcReport(GPPC_ERROR, \"Database encoding must be UTF8.\");\n  }\n\n");
    }
    if (!source(c)) {
        // Clearing the whole block first gives defined values to the members that are not set
        // below.
        GenByFormat(c, "memset(&exec, '\\0', sizeof(struct VEXAC_EXEC));\n");
        GenByFormat(c, "exec.missing = __MISSING;\n");
        // A separate output file is not the unit that defines struct _pdv, so it asks for the size
        // through the pdvsize function that qved_genUDFs writes into the unit.
        if (teraMulti(c))
            GenByFormat(c, "exec.pdv = malloc(%spdvsize());\n", prefix);
        else
            GenByFormat(c, "exec.pdv = malloc(sizeof(struct _pdv));\n");
        GenByFormat(c, "if (exec.pdv)\n{\n");
    }
    // The descriptors are filled before the method runs, because the parmdata entries written next
    // hold only their addresses.
    for (uint32_t p = 0; Sym *i = at(m, p, kIn); p++)
        if (isChar(i)) GenUDFStringInit(c, i, kIn);
    for (uint32_t p = 0; Sym *o = at(m, p, kOut); p++)
        if (isChar(o)) GenUDFStringInit(c, o, kOut);
    GenByFormat(c, "/* Input parameters */\n");
    GenUDFParmdata(c, m, n, kIn);
    GenByFormat(c, "/* Output parameters */\n");
    GenUDFParmdata(c, m, n, kOut);
    // The prefix already ends in an underscore, so a prefix of ab_ calls ab__prologue and an empty
    // one calls _prologue.
    GenByFormat(c, source(c) ? "%s_prologue();\n" : "%s_prologue(&exec);\n", prefix);
    GenByFormat(c, source(c) ? "%s%N(inparm, outparm);\n\n" : "%s%N(&exec,inparm, outparm);\n\n", prefix,
                methodSym(m));
}

void GenUDFStringInit(comp *c, Sym *s, uint64_t kind)
{
    const bool input = kind == kIn;
    const bool conv = input && converts(c);
    const long long L = (long long)s->length;
    // Writes the setup of one descriptor. An input gets an if for null and an else for a value; an
    // output gets its full length and a blank buffer.
    GenByFormat(c, "memset(&_%N, '\\0', sizeof(struct VEXAC_CHARSTRING));\n", s);
    if (input) {
        nullTest(c, s);
        GenByFormat(c, "{\n_%N.alloclen = _%N.maxlen = _%N.curlen = 1;\n", s, s, s);
        GenByFormat(c, "_%N.s = &_%N_blank;\n}\nelse\n{\n", s, s);
    }
    // Stands in the else branch, so the argument is fetched only once it is known not to be null.
    if (input && pgTarget(c)) GenByFormat(c, "%N = GPPC_GETARG_VARCHAR(%d);\n", s, int(position(s)));
    if (conv) {
        GenByFormat(c, "int lb; long l;\n");
        GenByFormat(c, "UTF8ToUNICODE((unsigned char *)");
        // The byte length comes from a different place per target: Postgres reports it, Netezza
        // carries it in the indicator, and DB2 passes terminated text that strlen can measure.
        if (pgTarget(c))
            GenByFormat(c, "GppcGetVarCharPointer(%N), GppcGetVarCharLength(%N), ", s, s);
        else if (netezza(c))
            GenByFormat(c, "%N, *%N_i, ", s, s);
        else
            GenByFormat(c, "%N, strlen(%N), ", s, s);
        // The capacity is given in bytes, hence the factor. The count returned in l becomes the
        // descriptor's length below.
        GenByFormat(c, "_%Nstr, %lld * sizeof(chartype), &l, &lb);\n", s, L);
    }
    GenByFormat(c, "_%N.alloclen = _%N.maxlen = _%N.curlen = ", s, s, s);
    // An output is given its whole declared length: for length 8 all three fields become 8, and
    // the fill below writes 8 blanks.
    if (!input)
        GenByFormat(c, "%lld;\n", L);
    else if (conv)
        GenByFormat(c, "l;\n");
    else if (pgTarget(c))
        GenByFormat(c, "GppcGetVarCharLength(%N);\n", s);
    else if (netezza(c) && !nls(c))
        GenByFormat(c, "*%N_i;\n", s);
    else if (nls(c))
        GenByFormat(c, "_wstrlen(%N);\n", s);
    else
        GenByFormat(c, "strlen(%N);\n", s);
    // Nothing is copied here, so the method works directly on the argument's bytes.
    if (input && !conv && pgTarget(c))
        GenByFormat(c, "_%N.s = GppcGetVarCharPointer(%N);\n", s, s);
    else if (input && !conv)
        GenByFormat(c, "_%N.s = %N;\n", s, s);
    else
        GenByFormat(c, "_%N.s = _%Nstr;\n", s, s);
    // The blanks are what lets _missres recognise an output the method did not set. For an input,
    // the brace closes the else branch opened above.
    if (!input)
        GenByFormat(c, "%s(_%Nstr, ' ', %lld);\n", nls(c) ? "_wmemset" : "memset", s, L);
    else
        GenByFormat(c, "}\n");
    GenByFormat(c, "\n");
}

void GenUDFParmdata(comp *c, MethodRec *m, int32_t, uint64_t kind)
{
    GenByFormat(c, "\n");
    const char *arr = kind == kIn ? "inparm" : "outparm";
    // Stops at the first gap, as the array sizes in GenUDFDecl do, so no index goes past the end
    // of its array.
    for (uint32_t p = 0; Sym *s = at(m, p, kind); p++) {
        int pos = int(p);
        if (isChar(s)) {
            // Nulls need no test here, since the descriptor already stands for either the argument
            // or the single blank.
            GenByFormat(c, "%s[%d].type = char_type;\n%s[%d].data.str = &_%N;\n", arr, pos, arr, pos, s);
        } else if (kind == kOut) {
            // Starting as missing means a number the method does not assign is handed back as
            // null.
            GenByFormat(c, "outparm[%d].type = fnum_type;\noutparm[%d].data.fnum.ind = QVTS_MISSING;\n", pos, pos);
        } else {
            GenByFormat(c, "inparm[%d].type = fnum_type;\n", pos);
            // The assignment on the next line is the body of this if, so nothing may be written
            // between the two.
            nullTest(c, s);
            GenByFormat(c, "inparm[%d].data.fnum.ind = QVTS_MISSING;\nelse\n{\n", pos);
            if (pgTarget(c)) GenByFormat(c, "/* %N */\n", s);
            GenByFormat(c, "inparm[%d].data.fnum.ind = 0;\n", pos);
            if (pgTarget(c))
                GenByFormat(c, "inparm[%d].data.fnum.d = GPPC_GETARG_FLOAT8(%d);\n}\n", pos, pos);
            else
                GenByFormat(c, "inparm[%d].data.fnum.d = *%N;\n}\n", pos, s);
        }
        GenByFormat(c, "\n");
    }
}

void GenUDFParmdataResult(comp *c, Sym *o)
{
    // The index is the output's own position, so the result is read from the right element even
    // when outputs before it are not kept.
    const int p = int(position(o));
    const long long L = (long long)o->length;
    const bool pg = pgTarget(c);
    // In Postgres this returns from the function, elsewhere it sets the indicator; both are single
    // statements and fit after an if without braces.
    auto nullBranch = [&] {
        if (pg)
            GenByFormat(c, "GPPC_RETURN_NULL();\n");
        else
            GenByFormat(c, "*%N_i = -1;\n", o);
    };
    if (!isChar(o)) {
        GenByFormat(c, "if (outparm[%d].data.fnum.ind < 0)\n", p);
        nullBranch();
        GenByFormat(c, "else\n{\n");
        if (pg)
            GenByFormat(c, "GPPC_RETURN_FLOAT8(outparm[%d].data.fnum.d);\n", p);
        else
            GenByFormat(c, "*%N_i = 0;\n*%N = outparm[%d].data.fnum.d;\n", o, o, p);
        GenByFormat(c, "}\n");
        if (!pg) GenByFormat(c, "\n");
        return;
    }
    GenByFormat(c, "if (_missres(outparm[%d].data.str))\n", p);
    nullBranch();
    GenByFormat(c, "else\n{\n");
    // The text's length, bounded by the output's buffer.
    GenByFormat(c, "QVTSLEN n = outparm[%d].data.str->curlen;\n", p);
    // With a declared length of 10, a curlen of 12 is cut to 10 and a curlen of 7 stays 7.
    GenByFormat(c, "if (n > %lld)\n  n = %lld;\n", L, L);
    if (pg && nls(c)) {
        GenByFormat(c, "GppcText res;\nunsigned char *tempstr;\n");
        // Allows for the longest encoding of each character: four bytes in UTF-8, so 40 bytes for
        // a length of 10. The final text is then allocated with the count actually converted.
        GenByFormat(c, "int len = GppcDatabaseEncodingMaxLength() * %lld;\n", L);
        GenByFormat(c, "long cvtL;\nint cvtLB;\n");
        GenByFormat(c, "tempstr = (unsigned char *)GppcAlloc(len);\n");
        GenByFormat(c, "UNICODEToUTF8(outparm[%d].data.str->s, n * sizeof(chartype), tempstr, len, &cvtL, &cvtLB);\n",
                    p);
        GenByFormat(c, "res = GppcAllocText(cvtLB);\n");
        GenByFormat(c, "memcpy((void *)GppcGetTextPointer(res), tempstr, cvtLB);\n");
        GenByFormat(c, "GPPC_RETURN_TEXT(res);\n");
    } else if (pg) {
        // The text value carries its own length, so no terminator is added.
        GenByFormat(c, "GppcText res = GppcAllocText(n);\n");
        GenByFormat(c, "memcpy((void *)GppcGetTextPointer(res), outparm[%d].data.str->s, n);\n", p);
        GenByFormat(c, "GPPC_RETURN_TEXT(res);\n");
    } else if (db2(c) && nls(c)) {
        GenByFormat(c, "long cvtL;\nint cvtLB;\n");
        // Up to 4 * length bytes are written and the terminator goes after them, so the result
        // needs one byte more. The RETURNS type provides it: length 10 is declared as varchar(41).
        GenByFormat(c, "UNICODEToUTF8(outparm[%d].data.str->s, n * sizeof(chartype), (unsigned char *)%N, 4 * %lld, "
                       "&cvtL, &cvtLB);\n",
                    p, o, L);
        GenByFormat(c, "%N[cvtLB] = 0;\n", o);
    } else if (nls(c)) {
        GenByFormat(c, "memcpy(%N, outparm[%d].data.str->s, \n", o, p);
        GenByFormat(c, "n * sizeof(chartype));\n");
        // Netezza's national text goes without a terminator; its length travels in the indicator
        // instead.
        if (!netezza(c)) GenByFormat(c, "%N[n] = 0;\n", o);
    } else {
        GenByFormat(c, "memcpy(%N, outparm[%d].data.str->s, \n", o, p);
        GenByFormat(c, "n);\n");
        GenByFormat(c, "%N[n] = '\\0';\n", o);
    }
    if (!pg)
        GenByFormat(c, netezza(c) && nls(c) ? "*%N_i = (int)(n * sizeof(chartype));\n" : "*%N_i = 0;\n", o);
    GenByFormat(c, "}\n");
    if (!pg) GenByFormat(c, "\n");
}

// Writes one wrapper per kept output, into the unit or, with TERAMULTI, into a file of its own,
// and then the SQL and text files that describe them. A nonzero status ends the work at the first
// failure.
QVStatus qved_genUDFWrappers(comp *c, MethodRec *m)
{
    const bool multi = pf(c, VEXA_PF_TERAMULTI);
    const char *prefix = prefixText(c);
    // Separate files start from a fresh session, so the unit's macros are not present there.
    if (!multi) undefParameters(c, m);
    c->flags |= VEXAC_UDF_WRAPPER;
    // Kept because startOutputFile() replaces the current session; each return after that point
    // puts it back first.
    QVCGSession *unit = c->cgSession;
    bool helpersWritten = false, missresWritten = false;
    for (uint32_t p = 0; Sym *o = at(m, p, kOut); p++) {
        if (!udf::isKept(o)) continue;
        OutputFile out;
        if (multi) {
            QVStatus st = startOutputFile(c, m, o, prefix, &out);
            if (st) {
                c->cgSession = unit;
                return st;
            }
            // The helpers are static, so a new file cannot use the copies written into an earlier
            // one. In a single unit the flags stop a second definition.
            helpersWritten = missresWritten = false;
        }
        if (nls(c) && !helpersWritten) {
            wideHelpers(c);
            helpersWritten = true;
        }
        if (isChar(o) && !missresWritten) {
            missresHelper(c);
            missresWritten = true;
        }
        // C linkage for the C++ build of Netezza's host objects; a C
        // compiler does not take `extern "C"`, so the line is kept for C++ alone.
        if (netezza(c)) GenByFormat(c, "#if defined(NETEZZA_X86) && defined(__cplusplus)\nextern \"C\" \n#endif\n");
        bool limited = pf(c, VEXA_PF_TERA) || netezza(c) || db2(c) || pf(c, VEXA_PF_PG);
        if (limited && !nameFits(c, o)) {
            // Also correct without a separate file, as both members of out are then null.
            endOutputFile(&out);
            c->cgSession = unit;
            return 2;
        }
        wrapper(c, m, o, prefix);
        if (multi) endOutputFile(&out);
    }
    c->cgSession = unit;
    // Plain Teradata without TERAMULTI gets its wrappers but none of these files.
    if (multi || netezza(c) || db2(c) || pf(c, VEXA_PF_PG)) {
        QVStatus st = GenCreateFunctionTxt(c, m);
        if (!st) st = GenDropFunctionTxt(c, m);
        // Postgres is left out of the ALTER step.
        if (!st && !pf(c, VEXA_PF_PG)) st = GenAlterFunctionTxt(c, m);
        if (!st) st = GenGenericTxt(c, m);
        if (st) return st;
        if (netezza(c)) return GenCppWrappers(c, m);
    }
    return 0;
}

// Picks the kind of output for the published method. The tests are ordered: a table function is
// handled first, then NEO, then Teradata with separate files, and whatever remains gets plain
// wrappers.
QVStatus qved_genUDFs(comp *c)
{
    MethodRec *m = qved_udfPublished(c);
    // Having nothing published is normal and counts as success.
    if (!m) return 0;
    if (!udf::parmList(m)) {
        qvedOutputErr(c->vexa, VEXA_MSG_UDF_NO_PARMS, m->sym->namelen, m->sym->name);
        return 2;
    }
    if (pf(c, VEXA_PF_TERATABLE)) {
        tableFunction(c, m);
        return 0;
    }
    if (pf(c, VEXA_PF_NEO)) {
        if (scoreParameterTable(c, m)) return 2;
        return GenGenericTxt(c, m) ? 2 : 0;
    }
    if (teraMulti(c)) {
        // Only the method is recorded here; the wrappers themselves are not written in this step.
        c->udfRequest = m;
        const char *prefix = prefixText(c);
        // The suffix stub adds four characters: 25 makes 29 and passes, while 26 makes 30 and is
        // refused.
        if (int64_t(std::strlen(prefix)) + m->sym->namelen >= 26) {
            qvedOutputErr(c->vexa, VEXA_MSG_UDF_STUB_LONG, 30);
            return 2;
        }
        GenByFormat(c, "int %s%Nstub()\n{\n  return 0;\n}\n\n", prefix, m->sym);
        // Exports the size of struct _pdv to the separate output files, whose wrappers call it for
        // their malloc.
        if (!source(c)) GenByFormat(c, "int %spdvsize()\n{\n  return sizeof(struct _pdv);\n}\n", prefix);
        return 0;
    }
    return qved_genUDFWrappers(c, m);
}

} // extern "C"
