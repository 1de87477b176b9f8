/*
 * udf_ddl.cpp - the SQL text files that register, replace, drop and alter
 * the functions of the published method, and Generic.txt, the parameter
 * description.  An administrator runs them by hand; nothing sends them.
 *
 * Function names are written as quoted identifiers, and every text inside
 * a string literal (folders, the name prefix) has its quotes doubled, so
 * no parameter can change what a statement does.  The C symbols the
 * statements name are the identifiers the generated code defines.
 */
#include "indb/udf/udf.h"
#include "indb/udf/udf_parms.h"

using namespace udf;

namespace {

constexpr QVStatus kFileFailed = 2;

// The SQL name of the function of output o, quoted.
std::string functionName(const comp *c, const Sym *o) { return quotedIdent(sqlPrefix(c) + nameOf(o)); }

// The C symbol of the wrapper of output o.
std::string linkName(const comp *c, const Sym *o) { return cPrefix(c) + cName(o); }

// vosktname, or "xxx" in a template without one.
std::string objectBase(const comp *c)
{
    std::string p = prefixName(c);
    return p.empty() ? "xxx" : p;
}

// One line per input in position order; all but the last end with ",".
// The last one gets `last` appended instead.
bool parameterLines(const comp *c, MethodRec *m, LineFile &f, const char *last = "")
{
    std::vector<Sym *> in = toFirstGap(m, VEXA_SYMF_INPARM);
    for (size_t i = 0; i < in.size(); i++) {
        std::string l = dialect(c) == Dialect::Teradata ? quotedIdent(upper(nameOf(in[i]))) + " " : " ";
        WriteCreateType(c, l, in[i], 0, true);
        l += i + 1 < in.size() ? "," : last;
        if (!f.line(l)) return false;
    }
    return true;
}

// The DB2 clause naming the shared object and the wrapper's symbol.
std::string db2ExternalName(const comp *c, const Sym *o)
{
    return "EXTERNAL NAME '" + literalText(objectDir(c) + objectBase(c) + ".so!" + linkName(c, o)) + "'";
}

bool lines(LineFile &f, std::initializer_list<std::string> ls)
{
    for (const std::string &l : ls)
        if (!f.line(l)) return false;
    return true;
}

// The statement body after RETURNS, into the file (per-function clauses of
// Teradata are written by the caller, which knows both files).
bool body(const comp *c, const Sym *o, LineFile &f)
{
    const bool nondeterm = (c->flags & VEXAC_NONDETERM) != 0;
    switch (dialect(c)) {
    case Dialect::Teradata:
        return lines(f, {"LANGUAGE C", "NO SQL", "PARAMETER STYLE SQL"}) &&
               (!nondeterm || f.line("NOT DETERMINISTIC")) && f.line("CALLED ON NULL INPUT");
    case Dialect::DB2:
        return lines(f, {"LANGUAGE C", "NO SQL", "PARAMETER STYLE SQL", nondeterm ? "NOT DETERMINISTIC" : "DETERMINISTIC",
                         "FENCED THREADSAFE", "NO EXTERNAL ACTION", "ALLOW PARALLEL", "NULL CALL",
                         db2ExternalName(c, o), " "});
    case Dialect::PG:
        return lines(f, {"AS ",
                         "'" + literalText(objectDir(c) + objectBase(c) + ".so") + "', '" +
                             literalText(linkName(c, o)) + "'",
                         "LANGUAGE C", nondeterm ? "VOLATILE" : "IMMUTABLE", "CALLED ON NULL INPUT", ";", " "});
    case Dialect::Netezza:
        // The class is the one the C++ file defines: "C", the C prefix and
        // the output's identifier.
        return lines(f, {"LANGUAGE CPP", "PARAMETER STYLE npsgeneric", "CALLED ON NULL INPUT",
                         "EXTERNAL CLASS NAME '" + literalText("C" + linkName(c, o)) + "'",
                         "EXTERNAL HOST OBJECT '" + literalText(objectDir(c) + objectBase(c) + ".o_x86") + "'",
                         "EXTERNAL NSPU OBJECT '" + literalText(objectDir(c) + objectBase(c) + ".o_diab_ppc") + "';",
                         " "});
    }
    return false;
}

std::string csourceName(const comp *c) { return text(c->vexa->csource); }

} // namespace

// The Teradata EXTERNAL NAME clause: in stub mode (o null) for the
// generated unit and its headers, per function for the output's own file.
int WriteTDExternalNameClause(const comp *c, MethodRec *method, const Sym *o, LineFile &f)
{
    const std::string dir = literalText(textDir(c));
    const bool nls = pf(c, VEXA_PF_INDB_NLS);
    if (!f.line("EXTERNAL NAME 'SL!\"zolxfbrs\"'")) return 1;
    if (!o) {
        if (!lines(f, {"'!CI!zolt!" + dir + "zolt.h'", "'!CI!ufmt!" + dir + "ufmt.h'",
                       nls ? "'!CI!yaldw!" + dir + "yaldw.h'" : "'!CI!yald!" + dir + "yald.h'"}))
            return 1;
        if (nls && !lines(f, {"'!CI!zoltnlsp!" + dir + "zoltnlsp.h'", "'!CI!zoltencodings!" + dir + "zoltencodings.h'",
                              "'!CI!zoltlocales!" + dir + "zoltlocales.h'"}))
            return 1;
    }
    if (!f.line("'!CI!qvcsparm!" + dir + "qvcsparm.h'")) return 1;
    std::string prefix = prefixName(c).empty() ? "xxxx_" : cPrefix(c);
    std::string entry, file;
    if (o) {
        entry = cName(o);
        file = cName(o) + ".c";
    } else {
        // The entry is the stub function the unit defines: the method's
        // name and "stub".
        file = csourceName(c);
        entry = cName(method->sym) + "stub";
    }
    return f.line("'!CS!" + literalText(prefix + entry) + "!" + dir + literalText(file) + "';") ? 0 : 1;
}

// The Teradata stub statement: opening ("CREATE FUNCTION " or "REPLACE
// FUNCTION ") and the registered name scorestub.
int WriteStub(const comp *c, MethodRec *m, LineFile &f, const std::string &opening)
{
    if (!f.line(opening + quotedIdent(sqlPrefix(c) + "scorestub") + "()") ||
        !lines(f, {"RETURNS INTEGER", "LANGUAGE C", "NO SQL", "PARAMETER STYLE SQL"}))
        return 1;
    if (WriteTDExternalNameClause(c, m, nullptr, f)) return 1;
    return f.line(" ") ? 0 : 1;
}

extern "C" {

QVStatus GenCreateFunctionTxt(comp *c, MethodRec *m)
{
    const Dialect d = dialect(c);
    LineFile replace, create;
    if (d != Dialect::DB2 && !replace.open(c, "ReplaceFunction.txt")) return kFileFailed;
    if (!create.open(c, "CreateFunction.txt")) return kFileFailed;
    if (d == Dialect::Teradata &&
        (WriteStub(c, m, replace, "REPLACE FUNCTION ") || WriteStub(c, m, create, "CREATE FUNCTION ")))
        return kFileFailed;
    const char *replaceHead = d == Dialect::Teradata ? "REPLACE FUNCTION " : "CREATE OR REPLACE FUNCTION ";
    for (Sym *o : keptOutputs(m)) {
        std::string returns = "RETURNS ";
        WriteCreateType(c, returns, o, 1, true);
        auto statement = [&](LineFile &f, const char *head) {
            return f.line(head + functionName(c, o)) && f.line("(") && parameterLines(c, m, f) && f.line(")") &&
                   f.line(returns);
        };
        if (replace.isOpen() && !statement(replace, replaceHead)) return kFileFailed;
        if (!statement(create, "CREATE FUNCTION ")) return kFileFailed;
        if (d == Dialect::DB2) {
            if (!body(c, o, create)) return kFileFailed;
            continue;
        }
        if (!body(c, o, create) || !body(c, o, replace)) return kFileFailed;
        if (d == Dialect::Teradata &&
            (WriteTDExternalNameClause(c, m, o, create) || !create.line(" ") ||
             WriteTDExternalNameClause(c, m, o, replace) || !replace.line(" ")))
            return kFileFailed;
    }
    replace.close();
    create.close();
    return replace.ok() && create.ok() ? 0 : kFileFailed;
}

QVStatus GenDropFunctionTxt(comp *c, MethodRec *m)
{
    const Dialect d = dialect(c);
    LineFile f;
    if (!f.open(c, "DropFunction.txt")) return kFileFailed;
    for (Sym *o : keptOutputs(m)) {
        std::string head = "DROP FUNCTION " + functionName(c, o);
        bool done = d == Dialect::Netezza || d == Dialect::PG
                        ? f.line(head) && f.line("(") && parameterLines(c, m, f) && f.line(");")
                        : f.line(head + ";");
        if (!done || !f.line(" ")) return kFileFailed;
    }
    if (d == Dialect::Teradata &&
        !lines(f, {"DROP FUNCTION " + quotedIdent(sqlPrefix(c) + "scorestub") + ";", " "}))
        return kFileFailed;
    f.close();
    return f.ok() ? 0 : kFileFailed;
}

QVStatus GenAlterFunctionTxt(comp *c, MethodRec *m)
{
    const Dialect d = dialect(c);
    if (d == Dialect::Netezza || d == Dialect::PG) return 0;
    const bool db2 = d == Dialect::DB2;
    LineFile first, second;
    if (!first.open(c, db2 ? "AlterFenced.txt" : "AlterProtected.txt") ||
        !second.open(c, db2 ? "AlterNotFenced.txt" : "AlterUnprotected.txt"))
        return kFileFailed;
    for (Sym *o : keptOutputs(m)) {
        const std::string head = "ALTER FUNCTION " + functionName(c, o);
        if (!db2) {
            if (!lines(first, {head + " EXECUTE PROTECTED;", " "}) ||
                !lines(second, {head + " EXECUTE NOT PROTECTED;", " "}))
                return kFileFailed;
            continue;
        }
        auto statement = [&](LineFile &f, const char *fenced) {
            bool noInputs = toFirstGap(m, VEXA_SYMF_INPARM).empty();
            return f.line(head) && f.line("(") && parameterLines(c, m, f, ") ") && (!noInputs || f.line(") ")) &&
                   f.line(fenced) && f.line(db2ExternalName(c, o)) && f.line(" ");
        };
        if (!statement(first, "FENCED THREADSAFE") || !statement(second, "NOT FENCED THREADSAFE"))
            return kFileFailed;
    }
    if (!db2) {
        const std::string stub = "ALTER FUNCTION " + quotedIdent(sqlPrefix(c) + "scorestub");
        if (!lines(first, {stub + " EXECUTE PROTECTED;", " "}) || !lines(second, {stub + " EXECUTE NOT PROTECTED;", " "}))
            return kFileFailed;
    }
    first.close();
    second.close();
    return first.ok() && second.ok() ? 0 : kFileFailed;
}

QVStatus GenGenericTxt(comp *c, MethodRec *m)
{
    LineFile f;
    if (!f.open(c, "Generic.txt")) return kFileFailed;
    auto entry = [&](const Sym *s, bool input) { return f.line(genericLine(nameOf(s), isChar(s), s->length, input)); };
    for (Sym *s : toFirstGap(m, VEXA_SYMF_INPARM))
        if (!entry(s, true)) return kFileFailed;
    for (Sym *s : keptOutputs(m))
        if (!entry(s, false)) return kFileFailed;
    f.close();
    return f.ok() ? 0 : kFileFailed;
}

} // extern "C"
