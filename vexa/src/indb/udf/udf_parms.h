/*
 * udf_parms.h - what every UDF writer reads: the target dialect, the
 * published method's parameters in their visiting orders, names in their
 * SQL and C forms, the name prefix, and text files written line by line.
 *
 * Nothing here unwinds the compile, so the file writers may keep their
 * texts in std::string.
 */
#ifndef VEXA_INDB_UDF_PARMS_H
#define VEXA_INDB_UDF_PARMS_H

#include <string>
#include <vector>

#include "core/comp.h"
#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "host/names/names.h"

struct QVFile;

namespace udf {

enum class Dialect { Teradata, DB2, PG, Netezza };

inline bool pf(const comp *c, unsigned flag) { return qved_pfTest(c->vexa, flag) != 0; }
// NETEZZA, then DB2, then PG; Teradata otherwise.
Dialect dialect(const comp *c);

inline SList *parmList(MethodRec *m) { return static_cast<SList *>(m->spare); }
inline uint32_t position(const Sym *s) { return uint32_t(s->indSlot); }
inline bool isChar(const Sym *s) { return s->type == VEXA_TypeCharString; }
inline bool isKept(const Sym *s) { return (s->flags & VEXA_SYMF_KEEP) != 0; }
int32_t listLength(MethodRec *m);

// By position from 0 to the first position nobody holds.
std::vector<Sym *> toFirstGap(MethodRec *m, uint64_t mask);
// The kept outputs among the outputs to the first gap.
std::vector<Sym *> keptOutputs(MethodRec *m);
// Positions 0 to n-1 (n the list's length), passing over free ones.
std::vector<Sym *> overGaps(MethodRec *m, uint64_t mask);

// UTF-8 of QVChar (UTF-32) text.
std::string utf8(const QVChar *text, int64_t len);
inline std::string nameOf(const Sym *s) { return utf8(s->name, s->namelen); }
// The C identifier of a name (the one the generated code uses).
std::string cIdentifier(const QVChar *text, int64_t len);
inline std::string cName(const Sym *s) { return cIdentifier(s->name, s->namelen); }
std::string text(const QVString *s);

// vosktname as given ("" without one), and its C identifier.
std::string prefixName(const comp *c);
// The name prefix of the generated C names: the C identifier of vosktname
// and "_", "_" alone for Netezza without vosktname, or nothing.
std::string cPrefix(const comp *c);
// vosktname and "_", or "" (the SQL names' prefix).
std::string sqlPrefix(const comp *c);

// SQL texts: a quoted identifier and the inside of a string literal.
std::string quotedIdent(const std::string &name);
std::string literalText(const std::string &text);
std::string upper(const std::string &name);

// The folder texts: vosktdir (8-bit) and vosktgdir, "" when not given.
std::string textDir(const comp *c);
std::string objectDir(const comp *c);

// A text file of the output folder (under vosktdir), always a new file;
// never follows a link.  Each line is one write.
class LineFile {
  public:
    LineFile() = default;
    LineFile(const LineFile &) = delete;
    LineFile &operator=(const LineFile &) = delete;
    ~LineFile() { close(); }
    bool open(const comp *c, const std::string &name) { return open(c->vexa, name); }
    bool open(const VEXA_INT *v, const std::string &name);
    bool isOpen() const { return file_ != nullptr; }
    // False once a write failed (later lines are not written).
    bool line(const std::string &text);
    bool ok() const { return !failed_; }
    void close();
    QVFile *handle() const { return file_; }

  private:
    QVFile *file_ = nullptr;
    bool failed_ = false;
};

// A line of Generic.txt: the name, 1 (numeric) or 2 (character), the
// length, and I or O.
std::string genericLine(const std::string &name, bool character, int64_t length, bool input);

} // namespace udf

// Appends the SQL type of a parameter to text (the CHAR length plus the
// addend: 0 in parameter lists, 1 in RETURNS clauses); with sqlForm clear,
// the member type of Netezza's C++ class ("double", "char *").
void WriteCreateType(const comp *c, std::string &text, const Sym *parm, int64_t addend, bool sqlForm);

// Teradata's EXTERNAL NAME clause (o null: the stub's, naming the unit and
// its headers; else the output's own source file) and the stub statement
// after its opening words.  0, or 1 when a write failed.
int WriteTDExternalNameClause(const comp *c, MethodRec *method, const Sym *o, udf::LineFile &f);
int WriteStub(const comp *c, MethodRec *m, udf::LineFile &f, const std::string &opening);
// Appends a parameter's C identifier (cForm) or its name as stored.
void WriteCreateSym(const comp *c, const Sym *parm, std::string &text, bool cForm);

#endif
