/*
 * struct_layouts.cpp - the layouts of the runtime records that generated
 * code reads and writes, handed to the code generator as descriptors: each
 * public field at the runtime's offset, the private fields out of sight.
 *
 * Every row is checked at build time against the runtime's own record
 * (offset and size), and every table's size against the record's size, so
 * the unit and the runtime cannot drift apart.  Three records whose owners
 * lay them out (the package object, the thread record and the SET input)
 * get their rows from the record itself on each call.
 */
#include <cstddef>
#include <cstring>

#include "codegen/emit.h"
#include "codegen/prelude.h"
#include "core/fnclib.h"
#include "core/parm_flags.h"
#include "core/shared_records.h"
#include "core/vexa_int.h"
#include "core/vexa_threads.h"
#include "core/vexac_exec.h"
#include "core/vexac_static_exec.h"
#include "core/format_ref.h"
#include "host/run/pkgobj.h"
#include "host/run/varinfo.h"
#include "runtime/qvedset.h"
#include "values/strategy/strategy_string.h"

namespace {

// Compares two names while compiling, so the layout checks below can run inside static_assert,
// where strcmp is not portably allowed.
constexpr bool sameText(const char *a, const char *b)
{
    // Testing only a for its end is enough: while *a is nonzero and equals *b, b has not ended
    // either.
    for (; *a && *a == *b; a++, b++) {}
    // Equal only if both texts stopped at their terminators. For "c" against "cei" the loop stops
    // at 0 against 'e', so a name that is a prefix of another does not match.
    return *a == *b;
}

// The row named name agrees with the runtime's offset and size.
constexpr bool rowAgrees(const FieldDef *rows, const char *name, size_t offset, size_t size)
{
    // The search is by name, so rows may stand in any order, but the table must end with an empty
    // row, whose null name stops the walk. Without it the constant evaluation would read past the
    // array and the build would fail.
    for (const FieldDef *f = rows; f->name; f++)
        if (sameText(f->name, name)) return f->offset == offset && f->size == size;
    // A name with no row counts as a disagreement, so a misspelt or removed row breaks the build.
    // The reverse is not caught: a row is compared only if an AGREES line names it, so each new
    // row needs one.
    return false;
}

// Row and member are separate arguments because the unit may know a field by another name than the
// runtime, as with dataPtr for data. The null pointer is never followed: sizeof does not evaluate
// its operand. Only place and size are compared; the declared type in a row's text is not.
#define AGREES(table, Record, row, member)                                                          \
    static_assert(rowAgrees(table, #row, offsetof(Record, member), sizeof(((Record *)nullptr)->member)), \
                  #Record "." #member " is not where the unit's layout puts it")

// A row reads name, size, offset, C declaration, with %s where the field's name goes. Thus cei
// takes 4 bytes at 40, and vexa starts at 48 because a pointer is aligned to 8, leaving bytes 44
// to 47 as padding.
constexpr FieldDef VEXAC_CHARSTRING_def[] = {
    {"curlen", 8, 0, "QVTSLEN %s"},
    {"maxlen", 8, 8, "QVTSLEN %s"},
    {"alloclen", 8, 16, "QVTSLEN %s"},
    {"s", 8, 24, "char *  %s"},
    {"pool", 8, 32, "QVPoolh %s"},
    {"cei", 4, 40, "NLScei  %s"},
    {"vexa", 8, 48, "void *  %s"},
    {"gcb", 8, 56, "struct VEXAC_EXEC * %s"},
    {"flags", 4, 64, "QVFlags %s"},
    {},
};
// The last field ends at 64 + 4 = 68, and alignment rounds the record up to 72. The same 72 stands
// in kFixed and in the row c of YALDString_def, so a change of size touches all three.
static_assert(sizeof(VEXAC_CHARSTRING) == 72, "VEXAC_CHARSTRING is 72 bytes");
AGREES(VEXAC_CHARSTRING_def, VEXAC_CHARSTRING, curlen, curlen);
AGREES(VEXAC_CHARSTRING_def, VEXAC_CHARSTRING, maxlen, maxlen);
AGREES(VEXAC_CHARSTRING_def, VEXAC_CHARSTRING, alloclen, alloclen);
AGREES(VEXAC_CHARSTRING_def, VEXAC_CHARSTRING, s, s);
AGREES(VEXAC_CHARSTRING_def, VEXAC_CHARSTRING, pool, pool);
AGREES(VEXAC_CHARSTRING_def, VEXAC_CHARSTRING, cei, cei);
AGREES(VEXAC_CHARSTRING_def, VEXAC_CHARSTRING, vexa, vexa);
AGREES(VEXAC_CHARSTRING_def, VEXAC_CHARSTRING, gcb, gcb);
AGREES(VEXAC_CHARSTRING_def, VEXAC_CHARSTRING, flags, flags);

// The rows end at byte 40 of 48, so the last 8 bytes are known to the unit only through the
// record's size. The STOP code that gen_stmt.cpp writes for a package method follows parent_gcb by
// this name, from block to block until it is null.
constexpr FieldDef VEXAC_CPKG_EXEC_def[] = {
    {"ext", 8, 0, "void * %s"},
    {"inst", 8, 8, "void * %s"},
    {"vtbl", 8, 16, "cpkg_voidfp * %s"},
    {"parent_gcb", 8, 24, "void * %s"},
    {"parent_vexa", 8, 32, "void * %s"},
    {},
};
static_assert(sizeof(VEXAC_CPKG_EXEC) == 48, "VEXAC_CPKG_EXEC is 48 bytes");
AGREES(VEXAC_CPKG_EXEC_def, VEXAC_CPKG_EXEC, ext, ext);
AGREES(VEXAC_CPKG_EXEC_def, VEXAC_CPKG_EXEC, inst, inst);
AGREES(VEXAC_CPKG_EXEC_def, VEXAC_CPKG_EXEC, vtbl, vtbl);
AGREES(VEXAC_CPKG_EXEC_def, VEXAC_CPKG_EXEC, parent_gcb, parent_gcb);
AGREES(VEXAC_CPKG_EXEC_def, VEXAC_CPKG_EXEC, parent_vexa, parent_vexa);

// The first 8 bytes have no row. For an array field the size is that of the whole array: two
// pointers of 8 bytes make 16, with the [2] placed after the name in the declaration.
constexpr FieldDef VEXAC_STATIC_EXEC_def[] = {
    {"vexa_fnch", 8, 8, "struct VEXAC_FUNC_H** %s"},
    {"fmtarr", 16, 16, "struct VEXAC_FORMAT** %s[2]"},
    {"qvfncarr", 16, 32, "struct VEXAC_QVFNC* %s[2]"},
    {},
};
static_assert(sizeof(VEXAC_STATIC_EXEC) == 48, "VEXAC_STATIC_EXEC is 48 bytes");
AGREES(VEXAC_STATIC_EXEC_def, VEXAC_STATIC_EXEC, vexa_fnch, vexa_fnch);
AGREES(VEXAC_STATIC_EXEC_def, VEXAC_STATIC_EXEC, fmtarr, fmtarr);
AGREES(VEXAC_STATIC_EXEC_def, VEXAC_STATIC_EXEC, qvfncarr, qvfncarr);

// Generated statements name these fields in plain text, such as _gcb->line and _gcb->status, so
// renaming a row means changing the generators too. Bytes 80 to 287 and 336 to 495 have no row;
// cpkg fills the 48 bytes between them, held by value rather than by pointer.
constexpr FieldDef VEXAC_EXEC_def[] = {
    {"flags", 4, 0, "int %s"},
    {"status", 4, 4, "int %s"},
    {"jnlh", 8, 8, "void * %s"},
    {"thread", 8, 16, "struct VEXA_THREAD * %s"},
    {"rt_vector", 8, 24, "void  ** %s"},
    {"rt_length", 4, 32, "int %s"},
    {"line", 4, 36, "int %s"},
    {"missing", 8, 40, "double %s"},
    {"ind", 8, 48, "int8_t * %s"},
    {"pdv", 8, 56, "void * %s"},
    {"rowsAffected", 8, 64, "int64_t %s"},
    {"tthread", 8, 72, "void * %s"},
    {"cpkg", 48, 288, "struct VEXAC_CPKG_EXEC %s"},
    {"static_gcb", 8, 496, "struct VEXAC_STATIC_EXEC *%s"},
    {},
};
static_assert(sizeof(VEXAC_EXEC) == 504, "VEXAC_EXEC is 504 bytes");
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, flags, flags);
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, status, status);
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, jnlh, jnlh);
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, thread, thread);
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, rt_vector, rt_vector);
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, rt_length, rt_length);
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, line, line);
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, missing, missing);
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, ind, ind);
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, pdv, pdv);
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, rowsAffected, rowsAffected);
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, tthread, tthread);
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, cpkg, cpkg);
AGREES(VEXAC_EXEC_def, VEXAC_EXEC, static_gcb, static_gcb);

// The rows stop at byte 20 of 32. The declared size still has to be 32, or an array of these
// records would be stepped through wrongly.
constexpr FieldDef VEXAC_FORMAT_def[] = {
    {"fh", 8, 0, "void * %s"},
    {"w", 4, 8, "int %s"},
    {"d", 4, 12, "int %s"},
    {"flags", 4, 16, "int %s"},
    {},
};
static_assert(sizeof(VEXAC_FORMAT) == 32, "VEXAC_FORMAT is 32 bytes");
AGREES(VEXAC_FORMAT_def, VEXAC_FORMAT, fh, fh);
AGREES(VEXAC_FORMAT_def, VEXAC_FORMAT, w, w);
AGREES(VEXAC_FORMAT_def, VEXAC_FORMAT, d, d);
AGREES(VEXAC_FORMAT_def, VEXAC_FORMAT, flags, flags);

// The first row holds a whole VEXAC_CHARSTRING by value, which is why strategy starts at 72. If
// that record grows, the size of c and every later offset here move with it.
constexpr FieldDef YALDString_def[] = {
    {"c", 72, 0, "struct VEXAC_CHARSTRING %s"},
    {"strategy", 8, 72, "YALDStringStrategyh %s"},
    {"maxCharLength", 8, 80, "QVTSLEN %s"},
    {"qvs", 8, 88, "QVChar * %s"},
    {"qvalloclen", 8, 96, "QVTSLEN %s"},
    {},
};
static_assert(sizeof(YALDString) == 104, "YALDString is 104 bytes");
AGREES(YALDString_def, YALDString, c, c);
AGREES(YALDString_def, YALDString, strategy, strategy);
AGREES(YALDString_def, YALDString, maxCharLength, maxCharLength);
AGREES(YALDString_def, YALDString, qvs, qvs);
AGREES(YALDString_def, YALDString, qvalloclen, qvalloclen);

// A table of 13 function pointers, 13 * 8 = 104 bytes. The name stands inside the declaration, as
// in (*%s)(...), which is why each row carries a pattern and not just a type. The row at 72 comes
// before the one at 64; the offsets, not the order of rows, tell where a field is.
constexpr FieldDef YALDStringStrategy_def[] = {
    {"nullToStr", 8, 0, "QVStatus (*%s)(YALDString*)"},
    {"charToStr", 8, 8, "QVStatus (*%s)(const char *, QVTSLEN, NLScei, YALDString *)"},
    {"qvcharToStr", 8, 16, "QVStatus (*%s)(const QVChar *, QVTSLEN, YALDString *)"},
    {"vexaCStrToStr", 8, 24, "QVStatus (*%s)(const struct VEXAC_CHARSTRING *, YALDString *)"},
    {"vexaStrToStr", 8, 32, "QVStatus (*%s)(const struct VEXAC_STRING *, YALDString *)"},
    {"floatToStr", 8, 40, "QVStatus (*%s)(double, int8_t srcInd, YALDString *)"},
    {"strMove", 8, 48, "QVStatus (*%s)(const YALDString *, YALDString *)"},
    {"strCopy", 8, 56, "QVStatus (*%s)(const YALDString *, YALDString *)"},
    {"strToVEXAStr", 8, 72, "QVStatus (*%s)(const YALDString *, struct VEXAC_STRING *)"},
    {"strToVEXACStr", 8, 64, "QVStatus (*%s)(const YALDString *, struct VEXAC_CHARSTRING *)"},
    {"strToFloat", 8, 80, "QVStatus (*%s)(const YALDString *, double *dst, int8_t*)"},
    {"strGrow", 8, 88, "QVStatus (*%s)(YALDString *, QVTSLEN)"},
    {"strBlankPad", 8, 96, "QVStatus (*%s)(YALDString *, QVTSLEN)"},
    {},
};
static_assert(sizeof(YALDStringStrategy) == 104, "YALDStringStrategy is 104 bytes");
AGREES(YALDStringStrategy_def, YALDStringStrategy, nullToStr, nullToStr);
AGREES(YALDStringStrategy_def, YALDStringStrategy, charToStr, charToStr);
AGREES(YALDStringStrategy_def, YALDStringStrategy, qvcharToStr, qvcharToStr);
AGREES(YALDStringStrategy_def, YALDStringStrategy, vexaCStrToStr, vexaCStrToStr);
AGREES(YALDStringStrategy_def, YALDStringStrategy, vexaStrToStr, vexaStrToStr);
AGREES(YALDStringStrategy_def, YALDStringStrategy, floatToStr, floatToStr);
AGREES(YALDStringStrategy_def, YALDStringStrategy, strMove, strMove);
AGREES(YALDStringStrategy_def, YALDStringStrategy, strCopy, strCopy);
AGREES(YALDStringStrategy_def, YALDStringStrategy, strToVEXAStr, strToVEXAStr);
AGREES(YALDStringStrategy_def, YALDStringStrategy, strToVEXACStr, strToVEXACStr);
AGREES(YALDStringStrategy_def, YALDStringStrategy, strToFloat, strToFloat);
AGREES(YALDStringStrategy_def, YALDStringStrategy, strGrow, strGrow);
AGREES(YALDStringStrategy_def, YALDStringStrategy, strBlankPad, strBlankPad);

// The offsets match those of VEXAC_CHARSTRING up to byte 64, but s points to QVChar units instead
// of char, and there is no flags field, so the record is 8 bytes shorter.
constexpr FieldDef VEXAC_STRING_def[] = {
    {"curlen", 8, 0, "QVTSLEN %s"},
    {"maxlen", 8, 8, "QVTSLEN %s"},
    {"alloclen", 8, 16, "QVTSLEN %s"},
    {"s", 8, 24, "QVChar * %s"},
    {"pool", 8, 32, "void * %s"},
    {"cei", 4, 40, "int %s"},
    {"vexa", 8, 48, "void * %s"},
    {"gcb", 8, 56, "void * %s"},
    {},
};
static_assert(sizeof(VEXAC_STRING) == 64, "VEXAC_STRING is 64 bytes");
AGREES(VEXAC_STRING_def, VEXAC_STRING, curlen, curlen);
AGREES(VEXAC_STRING_def, VEXAC_STRING, maxlen, maxlen);
AGREES(VEXAC_STRING_def, VEXAC_STRING, alloclen, alloclen);
AGREES(VEXAC_STRING_def, VEXAC_STRING, s, s);
AGREES(VEXAC_STRING_def, VEXAC_STRING, pool, pool);
AGREES(VEXAC_STRING_def, VEXAC_STRING, cei, cei);
AGREES(VEXAC_STRING_def, VEXAC_STRING, vexa, vexa);
AGREES(VEXAC_STRING_def, VEXAC_STRING, gcb, gcb);

// Four bytes of padding follow flags, since initial needs 8-byte alignment: 0 + 4 is rounded up to
// 8.
constexpr FieldDef QVPoolCreateParms_S_def[] = {
    {"flags", 4, 0, "uint32_t %s"},
    {"initial", 8, 8, "QVMemSize %s"},
    {"numaNode", 8, 16, "void * %s"},
    {},
};
static_assert(sizeof(QVPoolCreateParms_S) == 24, "QVPoolCreateParms_S is 24 bytes");
AGREES(QVPoolCreateParms_S_def, QVPoolCreateParms_S, flags, flags);
AGREES(QVPoolCreateParms_S_def, QVPoolCreateParms_S, initial, initial);
AGREES(QVPoolCreateParms_S_def, QVPoolCreateParms_S, numaNode, numaNode);

// The union of function pointers sits at offset 0 though its row comes last. It lets generated
// code call the same address through different signatures without a cast. Bytes 40 to 63 and
// everything from 72 on have no row.
constexpr FieldDef QVFncStr_S_def[] = {
    {"descriptor", 8, 8, "void * %s"},
    {"ZUNFuncReb", 8, 16, "char * %s"},
    {"ZUNFuncFnccode", 8, 24, "long %s"},
    {"qvefmtioh", 8, 32, "void * %s"},
    {"persistent", 8, 64, "char * %s"},
    {"u", 8, 0, "union { \nQVStatus (*Func)( struct FNCPAR *args, char *retval );\nQVStatus (*Func1NA)( double, double *retval );\nQVStatus (*Func1CA)( char *, char *retval );\n} %s"},
    {},
};
static_assert(sizeof(QVFncStr_S) == 128, "QVFncStr_S is 128 bytes");
AGREES(QVFncStr_S_def, QVFncStr_S, descriptor, descriptor);
AGREES(QVFncStr_S_def, QVFncStr_S, ZUNFuncReb, ZUNFuncReb);
AGREES(QVFncStr_S_def, QVFncStr_S, ZUNFuncFnccode, ZUNFuncFnccode);
AGREES(QVFncStr_S_def, QVFncStr_S, qvefmtioh, qvefmtioh);
AGREES(QVFncStr_S_def, QVFncStr_S, persistent, persistent);
// The unit's union u lies over the runtime's single member func; the check holds because both are
// one pointer wide.
AGREES(QVFncStr_S_def, QVFncStr_S, u, func);

constexpr FieldDef VEXAC_FUNC_H_def[] = {
    {"num", 4, 0, "int %s"},
    {"name", 8, 8, "QVChar *%s"},
    {"nlen", 4, 16, "int %s"},
    {"h", 8, 24, "struct QVFncStr_S *%s"},
    {"errcount", 4, 32, "int %s"},
    {},
};
static_assert(sizeof(VEXAC_FUNC_H) == 40, "VEXAC_FUNC_H is 40 bytes");
AGREES(VEXAC_FUNC_H_def, VEXAC_FUNC_H, num, num);
AGREES(VEXAC_FUNC_H_def, VEXAC_FUNC_H, name, name);
AGREES(VEXAC_FUNC_H_def, VEXAC_FUNC_H, nlen, nlen);
AGREES(VEXAC_FUNC_H_def, VEXAC_FUNC_H, h, h);
AGREES(VEXAC_FUNC_H_def, VEXAC_FUNC_H, errcount, errcount);

// The two one-byte fields are followed by 6 bytes of padding, and loc is one 8-byte slot that is
// read as a count, a number's address or a string's address.
constexpr FieldDef FNCARG_def[] = {
    {"type", 1, 0, "char %s"},
    {"flags", 1, 1, "char %s"},
    {"loc", 8, 8, "union {   long argc;  double *floc;  struct X_STRING *tloc;} %s"},
    {},
};
static_assert(sizeof(FNCARG) == 16, "FNCARG is 16 bytes");
AGREES(FNCARG_def, FNCARG, type, type);
AGREES(FNCARG_def, FNCARG, flags, flags);
AGREES(FNCARG_def, FNCARG, loc, loc);

// The argument array is declared with one element: 24 + 16 = 40, the full size of the record.
// Because par holds FNCARG by value, FNCARG has to come earlier in kFixed.
constexpr FieldDef FNCPAR_def[] = {
    {"access", 1, 8, "char %s"},
    {"persist", 8, 16, "void * %s"},
    {"par", 16, 24, "struct FNCARG %s[1]"},
    {},
};
static_assert(sizeof(FNCPAR) == 40, "FNCPAR is 40 bytes");
AGREES(FNCPAR_def, FNCPAR, access, access);
AGREES(FNCPAR_def, FNCPAR, persist, persist);
AGREES(FNCPAR_def, FNCPAR, par, par);

// Both lengths are unsigned 16-bit values, so neither can hold more than 65535.
constexpr FieldDef X_STRING_def[] = {
    {"maxlen", 2, 0, "unsigned short %s"},
    {"curlen", 2, 2, "unsigned short %s"},
    {"data", 8, 8, "void * %s"},
    {},
};
static_assert(sizeof(X_STRING) == 16, "X_STRING is 16 bytes");
AGREES(X_STRING_def, X_STRING, maxlen, maxlen);
AGREES(X_STRING_def, X_STRING, curlen, curlen);
AGREES(X_STRING_def, X_STRING, data, data);

constexpr FieldDef VEXAC_QVFNC_def[] = {
    {"fncpar", 8, 0, "struct FNCPAR **%s"},
    {"xstr", 8, 8, "struct X_STRING *%s"},
    {},
};
static_assert(sizeof(VEXAC_QVFNC) == 16, "VEXAC_QVFNC is 16 bytes");
AGREES(VEXAC_QVFNC_def, VEXAC_QVFNC, fncpar, fncpar);
AGREES(VEXAC_QVFNC_def, VEXAC_QVFNC, xstr, xstr);

constexpr FieldDef VEXA_VARINFO_def[] = {
    {"sym", 8, 0, "void* %s"},
    {"dataPtr", 8, 8, "void* %s"},
    {"indPtr", 8, 16, "void* %s"},
    {},
};
static_assert(sizeof(VEXA_VARINFO) == 24, "VEXA_VARINFO is 24 bytes");
AGREES(VEXA_VARINFO_def, VEXA_VARINFO, sym, sym);
// This record's rows dataPtr and indPtr stand for the runtime's data and ind; generated code must
// use the row names.
AGREES(VEXA_VARINFO_def, VEXA_VARINFO, dataPtr, data);
AGREES(VEXA_VARINFO_def, VEXA_VARINFO, indPtr, ind);

constexpr FieldDef QVTS_DATE_STRUCT_def[] = {
    {"year", 2, 0, "QVTSSMALLINT  %s"},
    {"month", 2, 2, "QVTSUSMALLINT %s"},
    {"day", 2, 4, "QVTSUSMALLINT %s"},
    {},
};
static_assert(sizeof(QVTS_DATE_STRUCT) == 6, "QVTS_DATE_STRUCT is 6 bytes");
AGREES(QVTS_DATE_STRUCT_def, QVTS_DATE_STRUCT, year, year);
AGREES(QVTS_DATE_STRUCT_def, QVTS_DATE_STRUCT, month, month);
AGREES(QVTS_DATE_STRUCT_def, QVTS_DATE_STRUCT, day, day);

// Six 2-byte fields fill bytes 0 to 11, so the 4-byte fraction falls on 12 without padding and the
// record ends at 16.
constexpr FieldDef QVTS_TIMESTAMP_STRUCT_def[] = {
    {"year", 2, 0, "QVTSSMALLINT  %s"},
    {"month", 2, 2, "QVTSUSMALLINT %s"},
    {"day", 2, 4, "QVTSUSMALLINT %s"},
    {"hour", 2, 6, "QVTSUSMALLINT %s"},
    {"minute", 2, 8, "QVTSUSMALLINT %s"},
    {"second", 2, 10, "QVTSUSMALLINT %s"},
    {"fraction", 4, 12, "QVTSUINTEGER  %s"},
    {},
};
static_assert(sizeof(QVTS_TIMESTAMP_STRUCT) == 16, "QVTS_TIMESTAMP_STRUCT is 16 bytes");
AGREES(QVTS_TIMESTAMP_STRUCT_def, QVTS_TIMESTAMP_STRUCT, year, year);
AGREES(QVTS_TIMESTAMP_STRUCT_def, QVTS_TIMESTAMP_STRUCT, month, month);
AGREES(QVTS_TIMESTAMP_STRUCT_def, QVTS_TIMESTAMP_STRUCT, day, day);
AGREES(QVTS_TIMESTAMP_STRUCT_def, QVTS_TIMESTAMP_STRUCT, hour, hour);
AGREES(QVTS_TIMESTAMP_STRUCT_def, QVTS_TIMESTAMP_STRUCT, minute, minute);
AGREES(QVTS_TIMESTAMP_STRUCT_def, QVTS_TIMESTAMP_STRUCT, second, second);
AGREES(QVTS_TIMESTAMP_STRUCT_def, QVTS_TIMESTAMP_STRUCT, fraction, fraction);

constexpr FieldDef QVEDSET_TAB_THIS_def[] = {
    {"sretain_area", 8, 0, "QVChar * %s"},
    {"cretain_area", 8, 8, "char * %s"},
    {"bretain_area", 8, 16, "uint8_t * %s"},
    {},
};
static_assert(sizeof(QVEDSET_TAB_THIS) == 24, "QVEDSET_TAB_THIS is 24 bytes");
AGREES(QVEDSET_TAB_THIS_def, QVEDSET_TAB_THIS, sretain_area, sretain_area);
AGREES(QVEDSET_TAB_THIS_def, QVEDSET_TAB_THIS, cretain_area, cretain_area);
AGREES(QVEDSET_TAB_THIS_def, QVEDSET_TAB_THIS, bretain_area, bretain_area);

// The number itself is at 8, not 4, because a double is aligned to 8 here. The whole 16 bytes are
// held by value in the union of PARMDATA_def.
constexpr FieldDef NUMDATA_def[] = {
    {"ind", 4, 0, "int %s"},
    {"d", 8, 8, "double %s"},
    {},
};
static_assert(sizeof(numdata) == 16, "numdata is 16 bytes");
AGREES(NUMDATA_def, numdata, ind, ind);
AGREES(NUMDATA_def, numdata, d, d);

// The union is as large as its larger arm: struct numdata takes 16 bytes and the pointer 8, so
// data runs from 8 to 24.
constexpr FieldDef PARMDATA_def[] = {
    {"type", 4, 0, "int %s"},
    {"data", 16, 8, "union {   struct VEXAC_CHARSTRING *str;  struct numdata fnum;} %s"},
    {},
};
static_assert(sizeof(parmdata) == 24, "parmdata is 24 bytes");
AGREES(PARMDATA_def, parmdata, type, type);
AGREES(PARMDATA_def, parmdata, data, data);

constexpr FieldDef QVEDSET_DATA_def[] = {
    {"type", 4, 0, "int %s"},
    {"ind", 8, 8, "int8_t * %s"},
    {"data", 8, 16, "void * %s"},
    {},
};
static_assert(sizeof(QVEDSET_DATA) == 24, "QVEDSET_DATA is 24 bytes");
AGREES(QVEDSET_DATA_def, QVEDSET_DATA, type, type);
AGREES(QVEDSET_DATA_def, QVEDSET_DATA, ind, ind);
AGREES(QVEDSET_DATA_def, QVEDSET_DATA, data, data);

#undef AGREES

// The names are the C tags the unit sees, which can differ from the runtime's type names, as in
// _YALDString. Order matters: a record held by value comes before its holder, so VEXAC_CPKG_EXEC
// precedes VEXAC_EXEC and numdata precedes parmdata. The sizes repeat those asserted beside the
// tables and change with them. The IN_PLACE entries only keep positions 16, 17 and 20 for
// fillInPlace.
constexpr StructDef kFixed[] = {
#define IN_PLACE {nullptr, 0, nullptr}
    {"VEXAC_CHARSTRING", 72, VEXAC_CHARSTRING_def},
    {"VEXAC_CPKG_EXEC", 48, VEXAC_CPKG_EXEC_def},
    {"VEXAC_STATIC_EXEC", 48, VEXAC_STATIC_EXEC_def},
    {"VEXAC_EXEC", 504, VEXAC_EXEC_def},
    {"VEXAC_FORMAT", 32, VEXAC_FORMAT_def},
    {"_YALDString", 104, YALDString_def},
    {"_YALDStringStrategy", 104, YALDStringStrategy_def},
    {"VEXAC_STRING", 64, VEXAC_STRING_def},
    {"QVPoolCreateParms_S", 24, QVPoolCreateParms_S_def},
    {"QVFncStr_S", 128, QVFncStr_S_def},
    {"VEXAC_FUNC_H", 40, VEXAC_FUNC_H_def},
    {"FNCARG", 16, FNCARG_def},
    {"FNCPAR", 40, FNCPAR_def},
    {"X_STRING", 16, X_STRING_def},
    {"VEXAC_QVFNC", 16, VEXAC_QVFNC_def},
    {"VEXA_VARINFO", 24, VEXA_VARINFO_def},
    IN_PLACE,
    IN_PLACE,
    {"tagQVTS_DATE_STRUCT", 6, QVTS_DATE_STRUCT_def},
    {"tagQVTS_TIMESTAMP_STRUCT", 16, QVTS_TIMESTAMP_STRUCT_def},
    IN_PLACE,
    {"QVEDSET_TAB_THIS", 24, QVEDSET_TAB_THIS_def},
    {"numdata", 16, NUMDATA_def},
    {"parmdata", 24, PARMDATA_def},
    {"QVEDSET_DATA", 24, QVEDSET_DATA_def},
#undef IN_PLACE
};
// The same 25 is the length of InPlace::all, the bound of the copying loop and the count handed
// out by qved_sharedStructs; adding a layout changes all of them.
static_assert(sizeof kFixed / sizeof kFixed[0] == 25, "25 shared layouts");

// The three records laid out by their owners, rows taken from the record.
struct InPlace {
    // Two rows each: the one visible field and the empty row that ends the table.
    FieldDef obj[2], thread[2], setTab[2];
    // Three of these entries point to the row arrays of the same object, so a copied InPlace would
    // still refer to the rows of the original.
    StructDef all[25];
};

// Completes the list by copying the fixed entries and then putting the three owner-defined records
// in their reserved places.
void fillInPlace(InPlace &p)
{
    // Size and offset come from the record's own declaration, so a field its owner moves needs no
    // edit here and no AGREES line.
    p.obj[0] = {"e", sizeof(VEXAC_OBJ_EXEC::e), offsetof(VEXAC_OBJ_EXEC, e), "void * %s"};
    p.thread[0] = {"threadId", sizeof(VEXA_THREAD::threadId), offsetof(VEXA_THREAD, threadId), "int %s"};
    // The unit knows the runtime's member self as this, which is an ordinary identifier in C but a
    // keyword in C++.
    p.setTab[0] = {"this", sizeof(QVEDSET_TAB::self), offsetof(QVEDSET_TAB, self),
                   "struct QVEDSET_TAB_THIS * %s"};
    // The ending rows are written explicitly, so every call leaves complete tables whatever the
    // storage held before.
    p.obj[1] = p.thread[1] = p.setTab[1] = FieldDef{};
    // The copy has to come before the three assignments below, or it would overwrite them with the
    // empty IN_PLACE entries.
    for (int i = 0; i < 25; i++) p.all[i] = kFixed[i];
    // The indexes 16, 17 and 20 are the positions of IN_PLACE in kFixed. Inserting an entry before
    // one of them shifts it, and the assignment would then replace another record's layout.
    p.all[16] = {"VEXAC_OBJ_EXEC", sizeof(VEXAC_OBJ_EXEC), p.obj};
    p.all[17] = {"VEXA_THREAD", sizeof(VEXA_THREAD), p.thread};
    p.all[20] = {"QVEDSET_TAB", sizeof(QVEDSET_TAB), p.setTab};
}

// Text lines of the C-source form, each given to the session as one line.
void sourceLine(comp *c, const char *text)
{
    c->cgSession->ops->AddText(c->cgSession, QVCG_TEXT_LINE, text, -1);
}

// Writes the records as plain C text without offsets, so the compiler of that source places the
// fields itself. The VEXAC_EXEC declared here is therefore a layout of its own: with 8-byte
// pointers missing falls at 24, not at 40 as in VEXAC_EXEC_def. It has no line field, which fits
// qved_genRunLine, as that writes no line store for a C source unit.
void sourceStructs(comp *c)
{
    // The null entry marks the place of the text pointer, whose declaration depends on the target.
    static const char *const charString[] = {
        "struct VEXAC_CHARSTRING", "  {", "    QVTSLEN curlen;", "    QVTSLEN maxlen;",
        "    QVTSLEN alloclen;", nullptr, "    void * pool;", "    int cei;",
        "    void * vexa;", "    void * gcb;", "  };"};
    // The text pointer is in UTF-16 units for a target that keeps NCHAR text so.
    const char *text = qved_pfTest(c->vexa, VEXA_PF_INDB_NLS) ? "    chartype * s;" : "    char * s;";
    // Each entry goes out in order, with the chosen pointer declaration in place of the null one.
    for (const char *line : charString) sourceLine(c, line ? line : text);
    sourceLine(c, " ");
    static const char *const exec[] = {
        "struct VEXAC_EXEC", "  {", "    int flags;", "    int status;", "    void * jnlh;",
        "    struct VEXA_THREAD * thread;", "    double missing;", "    int8_t * ind;", "    void * pdv;",
        "  };", " ",
        "struct VEXAC_SFORMAT", "  {", "     char * name;", "     int w;", "     int d;",
        "     int maxw;", "     int flags;", "  };"};
    for (const char *line : exec) sourceLine(c, line);
}

} // namespace

extern "C" {

// Returns a list owned by this function; callers must not free it. The storage is per thread, so
// concurrent compiles do not write to each other's list, but the pointer must not be used after
// the thread that got it ends.
const StructDef *qved_sharedStructs(int32_t *count)
{
    static thread_local InPlace p;
    // Refilling on every call is harmless to a pointer handed out earlier in the same thread,
    // since the same values are written to the same places.
    fillInPlace(p);
    // The count is optional; a caller that passes null gets only the list.
    if (count) *count = 25;
    return p.all;
}

// Puts the record definitions into the unit, as text for the C-source form and as descriptors
// otherwise. It has to run before any generated code that reaches into these records.
int32_t qved_defineStructs(comp *c)
{
    QVCGSession *s = c->cgSession;
    if (qved_pfTest(c->vexa, VEXA_PF_CSOURCE)) {
        sourceStructs(c);
    } else {
        // The declarations go out in a loop of their own because layouts refer forward:
        // _YALDStringStrategy, entry 6, has a prototype taking a struct VEXAC_STRING, which is
        // entry 7. A tag first seen inside a C prototype would belong to that prototype alone and
        // not match the later record.
        int32_t n = 0;
        const StructDef *defs = qved_sharedStructs(&n);
        // Every tag is declared first, with the two records the unit only
        // points to: a prototype (in a layout or an entry declaration) then
        // names the struct of file scope.
        for (int32_t i = 0; i < n; i++) GenByFormat(c, "struct %s;\n", defs[i].name);
        GenByFormat(c, "struct VEXA_INT;\nstruct VEXAC_ESTMT;\n");
        // A refused descriptor makes the session's compile fail.
        for (int32_t i = 0; i < n; i++) s->ops->DefineStruct(s, &defs[i], 1);
    }
    GenByFormat(c, "\n");
    // Tested apart from the C-source flag, so this record follows whichever form was written
    // above.
    if (qved_pfTest(c->vexa, VEXA_PF_NEO)) {
        // The score parameter record of that target.
        GenByFormat(c, "struct VEXA_SCORE_PARAM\n{\n  char *name;\n  int type, len, cei;\n};\n\n");
    }
    // The result is 0 on every path; a caller learns of a rejected layout from the session's
    // compile, not from here.
    return 0;
}

} // extern "C"
