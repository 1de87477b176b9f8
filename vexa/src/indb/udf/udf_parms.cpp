/*
 * Finds a method's parameters and turns names and types into the text the UDF writers need. The
 * parameter visits go through ScoreParm, so a symbol is found by its position and mask, not by its
 * place in the list. Names start as QVChar text and become UTF-8, C identifiers or SQL spellings,
 * while WriteCreateType chooses its type words from the result of dialect(). A LineFile is opened,
 * written line by line and closed; it remembers a failure, so a caller can check ok() once after
 * close().
 */
#include "indb/udf/udf_parms.h"

#include <cstring>

#include <qvkernel/kernel/qvk.h>
#include <qvkernel/kernel/utf8.h>

#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "indb/udf/udf.h"

namespace udf {

Dialect dialect(const comp *c)
{
    if (pf(c, VEXA_PF_NETEZZA)) return Dialect::Netezza;
    if (pf(c, VEXA_PF_DB2)) return Dialect::DB2;
    if (pf(c, VEXA_PF_PG)) return Dialect::PG;
    return Dialect::Teradata;
}

// Counts the nodes of both kinds, even one without a symbol, so the result is a bound for position
// loops and not a number of inputs or outputs.
int32_t listLength(MethodRec *m)
{
    int32_t n = 0;
    for (SList *p = parmList(m); p; p = p->next) n++;
    return n;
}

std::vector<Sym *> toFirstGap(MethodRec *m, uint64_t mask)
{
    std::vector<Sym *> out;
    // Positions 0, 1 and 3 give two symbols: the search for 2 fails and ends the loop before 3 is
    // tried.
    for (uint32_t p = 0;; p++) {
        SList *n = ScoreParm(parmList(m), p, mask);
        if (!n) break;
        out.push_back(n->u.sym);
    }
    return out;
}

std::vector<Sym *> keptOutputs(MethodRec *m)
{
    std::vector<Sym *> out;
    for (Sym *s : toFirstGap(m, VEXA_SYMF_OUTPARM))
        if (isKept(s)) out.push_back(s);
    return out;
}

std::vector<Sym *> overGaps(MethodRec *m, uint64_t mask)
{
    std::vector<Sym *> out;
    int32_t n = listLength(m);
    // With five nodes and outputs at 0, 1 and 3, all three are returned; a position of 5 or more
    // would not be reached.
    for (int32_t p = 0; p < n; p++)
        if (SList *node = ScoreParm(parmList(m), uint32_t(p), mask)) out.push_back(node->u.sym);
    return out;
}

std::string utf8(const QVChar *t, int64_t len)
{
    std::string out;
    for (int64_t i = 0; t && i < len; i++) {
        unsigned char b[4];
        out.append(reinterpret_cast<const char *>(b), qvUtf8Encode(t[i], b));
    }
    return out;
}

std::string cIdentifier(const QVChar *t, int64_t len)
{
    std::vector<char> buf(VEXA_ENCODED_NAME_SIZE(len));
    qved_encodeNameForCompiler(buf.data(), t, len);
    return buf.data();
}

std::string text(const QVString *s) { return s ? utf8(s->text, s->length) : std::string(); }

std::string prefixName(const comp *c) { return text(c->vexa->vosktname); }

std::string cPrefix(const comp *c)
{
    const bool target = pf(c, VEXA_PF_TERA) || pf(c, VEXA_PF_NETEZZA) || pf(c, VEXA_PF_DB2) ||
                        pf(c, VEXA_PF_NEO) || pf(c, VEXA_PF_PG);
    // A table function gets no prefix here, even with vosktname set.
    if (!target || pf(c, VEXA_PF_TERATABLE)) return "";
    const QVString *v = c->vexa->vosktname;
    if (v && v->length > 0) {
        std::vector<char> buf(VEXA_ENCODED_NAME_SIZE(v->length));
        qved_encodeIdentifierForCompiler(buf.data(), v->text, v->length);
        return std::string(buf.data()) + "_";
    }
    return pf(c, VEXA_PF_NETEZZA) ? "_" : "";
}

std::string sqlPrefix(const comp *c)
{
    std::string p = prefixName(c);
    return p.empty() ? p : p + "_";
}

std::string quotedIdent(const std::string &name)
{
    std::string out = "\"";
    for (char ch : name) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + "\"";
}

// Doubles single quotes, so it's becomes it''s; the caller writes the enclosing quotes.
std::string literalText(const std::string &t)
{
    std::string out;
    for (char ch : t) {
        if (ch == '\'') out += '\'';
        out += ch;
    }
    return out;
}

std::string upper(const std::string &name)
{
    std::string out = name;
    // Changes ASCII letters alone, which leaves the bytes of multi-byte UTF-8 characters intact.
    for (char &ch : out)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return out;
}

std::string textDir(const comp *c) { return c->vexa->vosktdir ? c->vexa->vosktdir : ""; }
std::string objectDir(const comp *c) { return text(c->vexa->vosktgdir); }

bool LineFile::open(const VEXA_INT *v, const std::string &name)
{
    // Closing comes first because close() may set failed_ for the old file, and the new file must
    // start without that failure.
    close();
    failed_ = false;
    if (!Exported_QVHandle || !Exported_QVHandle->FileOpen) return false;
    std::string path = (v->vosktdir ? v->vosktdir : "") + name;
    QVFileAttrs attrs = {path.c_str(), path.size(), 3, 0, 0};
    file_ = Exported_QVHandle->FileOpen("qvfileio", 8, &attrs);
    return file_ != nullptr;
}

bool LineFile::line(const std::string &t)
{
    if (!file_ || failed_) return false;
    std::string l = t + "\n";
    if (file_->ops->Write(file_, l.data(), l.size(), 1) != 0) failed_ = true;
    return !failed_;
}

void LineFile::close()
{
    if (!file_) return;
    // A failed close counts as a failed write, so ok() is conclusive only after close().
    if (file_->ops->Close(file_) != 0) failed_ = true;
    file_->ops->Destroy(file_);
    file_ = nullptr;
}

std::string genericLine(const std::string &name, bool character, int64_t length, bool input)
{
    return name + (character ? " 2 " : " 1 ") + std::to_string(length) + (input ? " I" : " O");
}

} // namespace udf

using namespace udf;

void WriteCreateType(const comp *c, std::string &t, const Sym *parm, int64_t addend, bool sqlForm)
{
    const Dialect d = dialect(c);
    if (!sqlForm) {
        t += isChar(parm) ? "char *" : "double";
        return;
    }
    if (!isChar(parm)) {
        t += d == Dialect::Teradata ? "float" : d == Dialect::PG ? "float8" : "double";
        return;
    }
    const bool nls = pf(c, VEXA_PF_INDB_NLS);
    int64_t len = parm->length;
    // One character can take four UTF-8 bytes: length 10 with addend 1 becomes varchar(41).
    if (d == Dialect::DB2 && nls) len *= 4;
    t += d == Dialect::Netezza && nls ? "nvarchar(" : "varchar(";
    t += std::to_string(len + addend) + ")";
    if (nls && pf(c, VEXA_PF_TERA)) t += " CHARACTER SET UNICODE";
}

extern "C" SList *ScoreParm(SList *list, uint32_t p, uint64_t mask)
{
    // The first match in list order wins, and one shared flag bit is enough to satisfy the mask.
    for (SList *n = list; n; n = n->next)
        if (n->u.sym && position(n->u.sym) == p && (n->u.sym->flags & mask)) return n;
    return nullptr;
}

extern "C" MethodRec *qved_udfPublished(comp *c)
{
    for (MethodRec *m = c->methods; m; m = m->nextMethod)
        if (m->state & VEXAC_METH_TUDF) return m;
    return nullptr;
}
