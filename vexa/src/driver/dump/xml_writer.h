// The writer of the XML dump (xml_dump.cpp) and the parts that write the
// program's symbols (xml_symbols.cpp) and its statements and expressions
// (xml_statements.cpp): one element a line, each line a message of the
// dump's journal, indented by the depth of its element.
//
// Nothing here unwinds: the writer allocates through the kernel only and
// gives up quietly when memory runs out.
#ifndef VEXA_DRIVER_XML_WRITER_H
#define VEXA_DRIVER_XML_WRITER_H

#include <initializer_list>
#include <string>

#include "core/comp.h"

namespace xmldump {

constexpr size_t kMaxText = 1024;

struct Writer {
    comp *c;
    QVJournal *jnl;
    std::u32string line;
    int32_t indent = 0;
    int32_t step = 2;
};

// An attribute: a null value places a prepared text, an empty one writes
// nothing.
struct Attr {
    const char *name;
    std::string value;
    const QVChar *qvalue = nullptr; // a QVChar value, when given
    bool prepared = false;
};

// A journal message with its arguments (the journal takes a va_list).
void journalMessage(QVJournal *j, int32_t level, const QVChar *fmt, ...);
// The address as hexadecimal text, empty for null; a number as text.
std::string addr(const void *p);
std::string number(long long n);

// An element with its attributes: started (its children indented below
// it) or empty; an element ended; a value element, left out when its text
// is empty (text past kMaxText characters is cut).
void tag(Writer &w, const QVChar *qtag, const char *ctag, std::initializer_list<Attr> attrs, bool empty);
void appendStartTagWithAttributes(Writer &w, const char *t, std::initializer_list<Attr> attrs = {});
void appendTagWithAttributes(Writer &w, const char *t, std::initializer_list<Attr> attrs = {});
void end(Writer &w, const QVChar *qtag, const char *ctag = nullptr);
void end(Writer &w, const char *t);
void appendValueStringL(Writer &w, const char *t, const QVChar *text, size_t len);
void appendValueStringL(Writer &w, const char *t, const std::string &text);
void appendValueInteger(Writer &w, const char *t, long long n);

// Enum names without their "VEXA_" or "VEXAC_" prefix.
const QVChar *bare(const QVChar *name);
// A flag list without its leading blank.
const QVChar *flagText(const QVChar *decoded);

// Symbols (xml_symbols.cpp): a reference to one by name and address, and
// a scope's symbols with all they hold.
void appendSymbolRef(Writer &w, const Sym *s);
void appendHtbl(Writer &w, const char *name, htbl *h);

// Statements (xml_statements.cpp), with their expressions and instruction
// lists.
void EmitStmt(Writer &w, const Stmt *s);

} // namespace xmldump

#endif
