/*
 * typedef_prelude.cpp - the scalar and handle type names of the unit, and
 * under CSOURCE the includes and platform lines a C source file for another
 * build needs.  A program variable named like one of the scalar types would
 * be taken for the type: it is reported first.
 */
#include <cstdio>
#include <initializer_list>

#include "codegen/cg_csource.h"
#include "codegen/emit.h"
#include "codegen/prelude.h"
#include "core/parm_flags.h"
#include "core/vexa_parms.h"

namespace {


// The text goes in as the argument of a fixed format, so a percent sign in it is written as it
// stands and not taken for a directive. The newline is added here; callers pass the line without
// one.
void line(comp *c, const char *text) { GenByFormat(c, "%s\n", text); }

// The target flags name the same bits as the parameter block's flag word.
static_assert(qved_pfBitNumber(VEXA_PF_CSOURCE) == VEXA_PFB_CSOURCE && qved_pfBitNumber(VEXA_PF_DB2) == VEXA_PFB_DB2 &&
                  qved_pfBitNumber(VEXA_PF_INDB_NLS) == VEXA_PFB_INDB_NLS && qved_pfBitNumber(VEXA_PF_NEO) == VEXA_PFB_NEO &&
                  qved_pfBitNumber(VEXA_PF_NETEZZA) == VEXA_PFB_NETEZZA && qved_pfBitNumber(VEXA_PF_PG) == VEXA_PFB_PG &&
                  qved_pfBitNumber(VEXA_PF_WINDOWS) == VEXA_PFB_WINDOWS,
              "target flags and the parameter block's bits agree");

bool target(comp *c, unsigned flag) { return qved_pfTest(c->vexa, flag) != 0; }

void lines(comp *c, std::initializer_list<const char *> ls)
{
    for (const char *l : ls) line(c, l);
}

// The includes and platform definitions of a C source file built with the
// target's own headers.
void platformSection(comp *c)
{
    // The flags are tested independently, so more than one may hold; where they do, the chains
    // below decide: db2 wins over pg for the database headers, netezza over neo for the integer
    // headers.
    const bool windows = target(c, VEXA_PF_WINDOWS), db2 = target(c, VEXA_PF_DB2),
               pg = target(c, VEXA_PF_PG), netezza = target(c, VEXA_PF_NETEZZA),
               neo = target(c, VEXA_PF_NEO);
    // bufferElement declares string buffers with this type under INDB_NLS, so it has to come ahead
    // of any such declaration.
    line(c, "typedef unsigned short chartype; /* one UTF-16 unit of NCHAR text */");
    // No <stdint.h> is written for Windows, so these names are spelled out here; int64_t follows
    // further down, and intmax_t is built on it and must come after it.
    if (windows)
        lines(c, {"typedef signed char int8_t;", "typedef unsigned char uint8_t;", "typedef unsigned short uint16_t;",
                  "typedef unsigned int uint32_t;", "typedef int int32_t;", "typedef short int16_t;"});
    if (db2)
        lines(c, {"#include <sqludf.h>", "#include <sqlca.h>", "#include <sqlda.h>", "#include <sqlstate.h>"});
    else if (pg)
        lines(c, {"#include <gppc.h>", "#include <string.h>"});
    lines(c, {"#include <stdio.h>", "#include <stdlib.h>"});
    // The pg lines above already include <string.h>; this test keeps it to one include per target.
    if (!pg) line(c, "#include <string.h>");
    lines(c, {"#include <math.h>", "#include <ctype.h>", "#include <stdarg.h>"});
    if (!netezza) line(c, "#include <time.h>");
    if (windows) {
        lines(c, {"#include <limits.h>", "#include <float.h>", "typedef __int64 int64_t;", "typedef int64_t intmax_t;",
                  "static unsigned char __NaN[8] = {0,0,0,0,0,0xd1,0xff,0xff};"});
    } else {
        // Both halves of the FOR_SPU test are written out: the choice falls to the C compiler that
        // builds the file, so one generated text serves both builds.
        if (netezza)
            lines(c, {"#if defined(FOR_SPU) && !defined(LINUX)", "typedef signed char int8_t;",
                      "typedef unsigned char uint8_t;", "typedef short int16_t;", "typedef unsigned short uint16_t;",
                      "typedef int int32_t;", "typedef unsigned int uint32_t;", "typedef long long int64_t;",
                      "typedef unsigned long long uint64_t;", "typedef unsigned long uintptr_t;",
                      "typedef long long intmax_t;", "typedef unsigned long long uintmax_t;", "#else",
                      "#include <stdint.h>", "#endif", "#include <float.h>", "#include <limits.h>"});
        else if (neo)
            lines(c, {"#ifdef VRZ_OS_UNIX_S64", "#include <values.h>", "#else", "#include <stdint.h>", "#endif",
                      "#include <float.h>", "#include <limits.h>"});
        else
            lines(c, {"#include <stdint.h>", "#include <float.h>", "#include <limits.h>"});
        // For neo this include was written above, inside the VRZ_OS_UNIX_S64 test, and must stay
        // conditional.
        if (!neo) line(c, "#include <values.h>");
        // These targets may have either byte order, so __NaN is written in both layouts and the C
        // preprocessor keeps one. For netezza the VRZ_CPU_ macros must be defined before the test
        // that reads them, or the #else layout would be taken everywhere. For db2 no such macro is
        // written here, so it has to come from the included headers or the build.
        if (netezza || db2) {
            line(c, "#define TCHAR_IS_UNSIGNED");
            if (netezza)
                lines(c, {"#ifdef FOR_SPU", "#define VRZ_CPU_BIGENDIAN", "#else", "#define VRZ_CPU_LITTLEENDIAN",
                          "#define NETEZZA_X86", "#endif"});
            lines(c, {"#ifdef VRZ_CPU_LITTLEENDIAN", "static unsigned char __NaN[8] = {0,0,0,0,0,0xfe,0xff,0xff};",
                      "#else", "static unsigned char __NaN[8] = {0xff,0xff,0xfe,0,0,0,0,0};", "#endif"});
        } else {
            // Here the byte order is fixed: one layout, and the little-endian macro defined
            // without a test.
            lines(c, {"static unsigned char __NaN[8] = {0,0,0,0,0,0xfe,0xff,0xff};", "#define TCHAR_IS_UNSIGNED",
                      "#define VRZ_CPU_LITTLEENDIAN"});
        }
    }
    // Reads the eight bytes of __NaN in place as a double. It relies on each path above leaving
    // exactly one __NaN of eight bytes; a new target branch must do the same.
    line(c, "#define __MISSING  (*((double *)__NaN))");
}

// One typedef onto a fixed-width integer: base and bits are joined into the type name, so
// {"QVBoolean", "uint", 8} gives "typedef uint8_t QVBoolean;".
struct Scalar {
    const char *name;
    const char *base;
    int bits;
};

// The results are or-ed without stopping at the first clash, so one run checks the whole list. n
// is passed by hand and must grow with the array, or added names go unchecked.
int32_t checked(comp *c, const char *const *names, size_t n)
{
    int32_t clash = 0;
    for (size_t i = 0; i < n; i++) clash |= qved_checkDecAscii(c, names[i]);
    return clash;
}

void scalarTypedef(comp *c, const Scalar &s)
{
    c->cgSession->ops->AddFormattedText(c->cgSession, QVCG_TEXT_FRAGMENT, "typedef %s%d_t %s;\n", s.base,
                                        s.bits, s.name);
}

void functionPointerType(comp *c, const char *result, const char *name)
{
    // The result is padded to 33 columns to line the names up. The longest one used, "struct
    // tagQVTS_TIMESTAMP_STRUCT*", has 32, so a space always remains; the full line is then about
    // 60 characters, well inside the buffer, where a longer one would be cut off.
    char buf[128];
    std::snprintf(buf, sizeof buf, "typedef %-33s(*%s)();", result, name);
    line(c, buf);
}

} // namespace

extern "C" int32_t qved_defineTypedefs(comp *c)
{
    const bool src = qved_cgCSource(c);
    int32_t clash = 0;
    // Comes first because the typedefs below are built on intN_t and uintN_t names.
    if (src) platformSection(c);

    static const Scalar scalars[] = {
        {"QVBoolean", "uint", 8},     {"QVChar", "int", 32},        {"QVStatus", "int", 32},
        {"QVTSINTEGER", "int", 32},   {"QVTSUINTEGER", "uint", 32}, {"QVTSBIGINT", "int", 64},
        {"QVTSSMALLINT", "int", 16},  {"QVTSUSMALLINT", "uint", 16}, {"QVTSTINYINT", "int", 8},
        {"QVTSLEN", "int", 64},       {"QVStrSize", "int", 64},     {"QVMemSize", "uint", 64}};
    // A separate loop, so that the whole table is checked before its first typedef is written. A
    // clash does not stop the output; it only shows in the return value.
    for (const Scalar &s : scalars) clash |= qved_checkDecAscii(c, s.name);
    for (const Scalar &s : scalars) scalarTypedef(c, s);
    // Under CSOURCE intmax_t is left to platformSection and the headers it includes, so it is
    // neither checked nor defined a second time.
    if (!src) {
        scalarTypedef(c, {"NLScei", "int", 32});
        scalarTypedef(c, {"QVFlags", "uint", 32});
        clash |= qved_checkDecAscii(c, "intmax_t");
        scalarTypedef(c, {"intmax_t", "int", 64});
    }

    static const char *const floats[] = {"QVTSDOUBLE", "QVTSREAL"};
    clash |= checked(c, floats, 2);
    line(c, "typedef double QVTSDOUBLE;");
    line(c, "typedef float QVTSREAL;");

    if (!src) {
        line(c, "typedef struct _YALDStringStrategy *YALDStringStrategyh;");
        line(c, "typedef struct _YALDString          YALDString;");
        line(c, "");
        line(c, "");
        static const char *const dec[] = {"typedef union ", "{", "    uint8_t   bytes[%d];",
                                          "    uint16_t shorts[%d/2];", "    uint32_t  words[%d/4];",
                                          "} decSext;"};
        // Each piece is itself the format and gets 24; those without a %d ignore it. The members
        // become bytes[24], shorts[24/2] and words[24/4], that is 24, 12 and 6 elements, each
        // covering the same 24 bytes.
        for (const char *l : dec) {
            GenByFormat(c, l, 24);
            GenByFormat(c, "\n");
        }
        line(c, "");
    }

    static const char *const pointerTypes[] = {"cpkg_bigintfp", "cpkg_intfp",  "cpkg_dblfp",
                                               "cpkg_strfp",    "cpkg_cstrfp", "cpkg_pkgfp",
                                               "cpkg_voidfp",   "cpkg_decfp",  "cpkg_datefp",
                                               "cpkg_timefp"};
    clash |= checked(c, pointerTypes, 10);
    functionPointerType(c, "QVTSBIGINT", "cpkg_bigintfp");
    functionPointerType(c, "QVTSINTEGER", "cpkg_intfp");
    functionPointerType(c, "QVTSDOUBLE", "cpkg_dblfp");
    functionPointerType(c, "struct VEXAC_STRING*", "cpkg_strfp");
    functionPointerType(c, "struct VEXAC_CHARSTRING*", "cpkg_cstrfp");
    functionPointerType(c, "struct VEXAC_OBJ_EXEC*", "cpkg_pkgfp");
    functionPointerType(c, "void", "cpkg_voidfp");
    // decSext is declared only without CSOURCE, so this pointer type must be left out with it; its
    // name is checked in both cases.
    if (!src) functionPointerType(c, "decSext*", "cpkg_decfp");
    functionPointerType(c, "struct tagQVTS_DATE_STRUCT*", "cpkg_datefp");
    functionPointerType(c, "struct tagQVTS_TIMESTAMP_STRUCT*", "cpkg_timefp");
    line(c, "");

    static const char *const handles[] = {"QVAtomicp", "QVExtensionh", "QVJnlh",  "QVLockh",
                                          "QVPoolh",   "QVThreadh",    nullptr,   "Loggerp"};
    // The null entry holds the place of a handle written only without CSOURCE; under CSOURCE it is
    // skipped, and the order of the others stays the same.
    for (const char *h : handles) {
        const char *name = h ? h : (src ? nullptr : "YALDStringContexth");
        if (name) GenByFormat(c, "typedef void * %s;\n", name);
    }
    line(c, "typedef struct tagQVTS_DATE_STRUCT QVTS_DATE_STRUCT;");
    line(c, "typedef struct tagQVTS_TIMESTAMP_STRUCT QVTS_TIMESTAMP_STRUCT;");
    line(c, "");
    // The or-ed results are reduced to 0 or 1, so the caller learns that some name clashed, not
    // which.
    return clash ? 1 : 0;
}
