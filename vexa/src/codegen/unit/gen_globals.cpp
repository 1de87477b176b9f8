/*
 * gen_globals.cpp - what the unit holds at file scope after `struct _pdv`:
 * decimal, date and string constants, host object handles, the blank
 * string and the cancel word.
 */
#include <cstring>

#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/unit/gen_types.h"
#include "core/parm_flags.h"
#include "host/host.h"
#include "sema/symtab.h"
#include "core/value_types.h"

namespace {

// The value record of a date, time or timestamp constant: the scanner
// keeps it as the constant variable's information; a folded one may carry
// it as its literal value.
const void *dateTimeRecord(const Sym *s) { return s->litval ? s->litval : s->info; }


int hexDigit(QVChar ch)
{
    if (ch >= '0' && ch <= '9') return int(ch - '0');
    if (ch >= 'a' && ch <= 'f') return int(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'F') return int(ch - 'A' + 10);
    return 0;
}

// The bytes of a binary literal: three leading characters, then bits
// (eight a byte) when the third is 'b', else hexadecimal digits.
void binaryBytes(comp *c, const Sym *lit, long long count)
{
    const QVChar *t = lit->name;
    int32_t n = lit->namelen;
    bool bits = n >= 3 && (t[2] == 'b' || t[2] == 'B');
    int32_t at = n >= 3 ? 3 : n;
    for (long long i = 0; i < count; i++) {
        unsigned v = 0;
        if (bits) {
            for (int b = 0; b < 8; b++, at++) v = (v << 1) | (at < n && t[at] == '1' ? 1u : 0u);
        } else {
            for (int h = 0; h < 2; h++, at++) v = (v << 4) | unsigned(at < n ? hexDigit(t[at]) : 0);
        }
        static const char digits[] = "0123456789abcdef";
        char byte[5] = {'0', 'x', digits[(v >> 4) & 15], digits[v & 15], 0};
        GenByFormat(c, i ? ",%s" : "%s", byte);
    }
}

// The pointer variable of a string literal and its descriptor.
Sym *literalPointer(const Sym *lit) { return static_cast<Sym *>(lit->info); }
Sym *pointerDescriptor(const Sym *ptr) { return ptr ? static_cast<Sym *>(ptr->info) : nullptr; }

} // namespace

extern "C" {

void GenCSourceString(comp *c, Sym *lit)
{
    // The text between the quotes, written as one escaped C literal.
    int32_t n = lit->namelen;
    const QVChar *t = lit->name;
    int32_t from = n >= 2 ? 1 : 0, to = n >= 2 ? n - 1 : n;
    qved_genCString(c, t + from, to - from, 0);
}

void StringConsData(comp *c, Sym *desc, Sym *lit)
{
    const char *stat = ""; // Teradata builds (not a target here) make these static
    uint32_t t = qved_cgStringBase(desc->type);
    if (qved_cgIsBinary(t)) {
        long long count = desc->storsize > 0 ? desc->storsize : desc->length;
        GenByFormat(c, "%schar %Nconsarr[%lld] = {", stat, desc, count > 0 ? count : 1LL);
        binaryBytes(c, lit, count > 0 ? count : 1LL);
        GenByFormat(c, "};\n");
    } else if (qved_pfTest(c->vexa, VEXA_PF_INDB_NLS)) {
        qved_cgPending(c, "character constants for in-database builds");
    }
    GenByFormat(c, "%s%s %N;\n", stat, qved_cgDescriptorType(t), desc);
    Sym *ptr = literalPointer(lit);
    if (!ptr) return;
    const char *cq = qved_cgIsStrategy(t) ? "const " : "";
    GenByFormat(c, "%s%s%s * %s%N = &%N;\n", stat, cq, qved_cgDescriptorType(t), cq, ptr, desc);
}

void qved_genGlobals(comp *c)
{
    htbl_itr it;
    for (htbl_itr_first(&it, VEXAC_GLOBALSCOPE(c)); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        uint32_t k = s->kind;
        if (k != VEXA_SymVar && k != VEXA_SymLiteral && k != VEXA_SymTemp && k != VEXA_SymPointer &&
            k != VEXA_SymPointerPointer)
            continue;
        uint32_t t = qved_cgStringBase(s->type);
        bool cons = (s->flags & VEXA_SYMF_CONS) != 0;
        if ((t == VEXA_TypeDec || t == VEXA_TypeNum) && cons && k != VEXA_SymLiteral) {
            // Bound by the prologue from the linkage vector: writable, so that
            // no compiler places it in read-only storage.
            if (qved_cgCSource(c))
                GenByFormat(c, "decSext * const %N = (decSext*)(%P);\n", s, s->info);
            else
                GenByFormat(c, "static decSext *%N;\n", s);
        } else if (k == VEXA_SymLiteral && qved_cgIsString(t)) {
            Sym *desc = pointerDescriptor(literalPointer(s));
            if (desc) StringConsData(c, desc, s);
        } else if (t == VEXA_TypeObj) {
            auto *o = static_cast<ObjInfo *>(s->info);
            if (o && o->cls && !(o->cls->flags & VEXA_SYMF_PACKAGE) && o->cls != c->nullClass)
                qved_genExtName(c, s, o);
        } else if (cons && t == VEXA_TypeDate && k != VEXA_SymLiteral) {
            QVTS_DATE_STRUCT d{};
            if (const void *rec = dateTimeRecord(s)) std::memcpy(&d, rec, sizeof d);
            GenByFormat(c, "struct tagQVTS_DATE_STRUCT %N = {%d, %d, %d};\n", s, d.year, d.month, d.day);
        } else if (cons && (t == VEXA_TypeTime || t == VEXA_TypeTimeStamp) && k != VEXA_SymLiteral) {
            QVTS_TIMESTAMP_STRUCT d{};
            if (const void *rec = dateTimeRecord(s)) std::memcpy(&d, rec, sizeof d);
            GenByFormat(c, "struct tagQVTS_TIMESTAMP_STRUCT %N = ", s);
            GenByFormat(c, "{%d, %d, %d, %d, %d, %d, %d};\n", d.year, d.month, d.day, d.hour, d.minute, d.second,
                        int(d.fraction));
        }
    }
    GenByFormat(c, "\n");
    if (!qved_cgCSource(c)) {
        GenByFormat(c, "QVChar __blankarr[1] = {QVCHAR(' ')};\n");
        GenByFormat(c, "struct VEXAC_STRING __blankStr = {1, 1, 1, __blankarr};\n");
    }
    GenByFormat(c, "static void *__cancelled;\n");
}

} // extern "C"
