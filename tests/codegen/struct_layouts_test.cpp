// The shared struct layouts: a unit compiled from the typedef prelude and
// the descriptors sees every public field at the offset the runtime's own
// record has, on both back ends; the C-source form writes text instead.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/prelude.h"
#include "codegen_env.h"
#include "core/fnclib.h"
#include "core/parm_flags.h"
#include "core/shared_records.h"
#include "core/vexa_int.h"
#include "core/vexa_threads.h"
#include "core/vexac_exec.h"
#include "core/vexac_static_exec.h"
#include "core/format_ref.h"
#include "host/names/names.h"
#include "host/run/pkgobj.h"
#include "host/run/varinfo.h"
#include "runtime/qvedset.h"
#include "values/strategy/strategy_string.h"

using namespace yaldtest;

namespace {

// One expected offset or size, computed by the C++ compiler from the runtime's own record. The
// field is spelled as in the generated unit, which can differ from the C++ member: dataPtr stands
// for data, indPtr for ind, u for func, and this for self, since this is a keyword in C++.
struct RuntimeOffset {
    const char *record; // the struct tag in the unit
    const char *field;  // null: the record's size
    size_t at;
};

// Offsets and sizes as the runtime's C++ records have them.
const RuntimeOffset kRuntime[] = {
        {"VEXAC_CHARSTRING", "curlen", offsetof(VEXAC_CHARSTRING, curlen)},
        {"VEXAC_CHARSTRING", "maxlen", offsetof(VEXAC_CHARSTRING, maxlen)},
        {"VEXAC_CHARSTRING", "alloclen", offsetof(VEXAC_CHARSTRING, alloclen)},
        {"VEXAC_CHARSTRING", "s", offsetof(VEXAC_CHARSTRING, s)},
        {"VEXAC_CHARSTRING", "pool", offsetof(VEXAC_CHARSTRING, pool)},
        {"VEXAC_CHARSTRING", "cei", offsetof(VEXAC_CHARSTRING, cei)},
        {"VEXAC_CHARSTRING", "vexa", offsetof(VEXAC_CHARSTRING, vexa)},
        {"VEXAC_CHARSTRING", "gcb", offsetof(VEXAC_CHARSTRING, gcb)},
        {"VEXAC_CHARSTRING", "flags", offsetof(VEXAC_CHARSTRING, flags)},
        {"VEXAC_CHARSTRING", nullptr, sizeof(VEXAC_CHARSTRING)},
        {"VEXAC_CPKG_EXEC", "ext", offsetof(VEXAC_CPKG_EXEC, ext)},
        {"VEXAC_CPKG_EXEC", "inst", offsetof(VEXAC_CPKG_EXEC, inst)},
        {"VEXAC_CPKG_EXEC", "vtbl", offsetof(VEXAC_CPKG_EXEC, vtbl)},
        {"VEXAC_CPKG_EXEC", "parent_gcb", offsetof(VEXAC_CPKG_EXEC, parent_gcb)},
        {"VEXAC_CPKG_EXEC", "parent_vexa", offsetof(VEXAC_CPKG_EXEC, parent_vexa)},
        {"VEXAC_CPKG_EXEC", nullptr, sizeof(VEXAC_CPKG_EXEC)},
        {"VEXAC_STATIC_EXEC", "vexa_fnch", offsetof(VEXAC_STATIC_EXEC, vexa_fnch)},
        {"VEXAC_STATIC_EXEC", "fmtarr", offsetof(VEXAC_STATIC_EXEC, fmtarr)},
        {"VEXAC_STATIC_EXEC", "qvfncarr", offsetof(VEXAC_STATIC_EXEC, qvfncarr)},
        {"VEXAC_STATIC_EXEC", nullptr, sizeof(VEXAC_STATIC_EXEC)},
        {"VEXAC_EXEC", "flags", offsetof(VEXAC_EXEC, flags)},
        {"VEXAC_EXEC", "status", offsetof(VEXAC_EXEC, status)},
        {"VEXAC_EXEC", "jnlh", offsetof(VEXAC_EXEC, jnlh)},
        {"VEXAC_EXEC", "thread", offsetof(VEXAC_EXEC, thread)},
        {"VEXAC_EXEC", "rt_vector", offsetof(VEXAC_EXEC, rt_vector)},
        {"VEXAC_EXEC", "rt_length", offsetof(VEXAC_EXEC, rt_length)},
        {"VEXAC_EXEC", "line", offsetof(VEXAC_EXEC, line)},
        {"VEXAC_EXEC", "missing", offsetof(VEXAC_EXEC, missing)},
        {"VEXAC_EXEC", "ind", offsetof(VEXAC_EXEC, ind)},
        {"VEXAC_EXEC", "pdv", offsetof(VEXAC_EXEC, pdv)},
        {"VEXAC_EXEC", "rowsAffected", offsetof(VEXAC_EXEC, rowsAffected)},
        {"VEXAC_EXEC", "tthread", offsetof(VEXAC_EXEC, tthread)},
        {"VEXAC_EXEC", "cpkg", offsetof(VEXAC_EXEC, cpkg)},
        {"VEXAC_EXEC", "static_gcb", offsetof(VEXAC_EXEC, static_gcb)},
        {"VEXAC_EXEC", nullptr, sizeof(VEXAC_EXEC)},
        {"VEXAC_FORMAT", "fh", offsetof(VEXAC_FORMAT, fh)},
        {"VEXAC_FORMAT", "w", offsetof(VEXAC_FORMAT, w)},
        {"VEXAC_FORMAT", "d", offsetof(VEXAC_FORMAT, d)},
        {"VEXAC_FORMAT", "flags", offsetof(VEXAC_FORMAT, flags)},
        {"VEXAC_FORMAT", nullptr, sizeof(VEXAC_FORMAT)},
        {"_YALDString", "c", offsetof(YALDString, c)},
        {"_YALDString", "strategy", offsetof(YALDString, strategy)},
        {"_YALDString", "maxCharLength", offsetof(YALDString, maxCharLength)},
        {"_YALDString", "qvs", offsetof(YALDString, qvs)},
        {"_YALDString", "qvalloclen", offsetof(YALDString, qvalloclen)},
        {"_YALDString", nullptr, sizeof(YALDString)},
        {"_YALDStringStrategy", "nullToStr", offsetof(YALDStringStrategy, nullToStr)},
        {"_YALDStringStrategy", "charToStr", offsetof(YALDStringStrategy, charToStr)},
        {"_YALDStringStrategy", "qvcharToStr", offsetof(YALDStringStrategy, qvcharToStr)},
        {"_YALDStringStrategy", "vexaCStrToStr", offsetof(YALDStringStrategy, vexaCStrToStr)},
        {"_YALDStringStrategy", "vexaStrToStr", offsetof(YALDStringStrategy, vexaStrToStr)},
        {"_YALDStringStrategy", "floatToStr", offsetof(YALDStringStrategy, floatToStr)},
        {"_YALDStringStrategy", "strMove", offsetof(YALDStringStrategy, strMove)},
        {"_YALDStringStrategy", "strCopy", offsetof(YALDStringStrategy, strCopy)},
        {"_YALDStringStrategy", "strToVEXAStr", offsetof(YALDStringStrategy, strToVEXAStr)},
        {"_YALDStringStrategy", "strToVEXACStr", offsetof(YALDStringStrategy, strToVEXACStr)},
        {"_YALDStringStrategy", "strToFloat", offsetof(YALDStringStrategy, strToFloat)},
        {"_YALDStringStrategy", "strGrow", offsetof(YALDStringStrategy, strGrow)},
        {"_YALDStringStrategy", "strBlankPad", offsetof(YALDStringStrategy, strBlankPad)},
        {"_YALDStringStrategy", nullptr, sizeof(YALDStringStrategy)},
        {"VEXAC_STRING", "curlen", offsetof(VEXAC_STRING, curlen)},
        {"VEXAC_STRING", "maxlen", offsetof(VEXAC_STRING, maxlen)},
        {"VEXAC_STRING", "alloclen", offsetof(VEXAC_STRING, alloclen)},
        {"VEXAC_STRING", "s", offsetof(VEXAC_STRING, s)},
        {"VEXAC_STRING", "pool", offsetof(VEXAC_STRING, pool)},
        {"VEXAC_STRING", "cei", offsetof(VEXAC_STRING, cei)},
        {"VEXAC_STRING", "vexa", offsetof(VEXAC_STRING, vexa)},
        {"VEXAC_STRING", "gcb", offsetof(VEXAC_STRING, gcb)},
        {"VEXAC_STRING", nullptr, sizeof(VEXAC_STRING)},
        {"QVPoolCreateParms_S", "flags", offsetof(QVPoolCreateParms_S, flags)},
        {"QVPoolCreateParms_S", "initial", offsetof(QVPoolCreateParms_S, initial)},
        {"QVPoolCreateParms_S", "numaNode", offsetof(QVPoolCreateParms_S, numaNode)},
        {"QVPoolCreateParms_S", nullptr, sizeof(QVPoolCreateParms_S)},
        {"QVFncStr_S", "descriptor", offsetof(QVFncStr_S, descriptor)},
        {"QVFncStr_S", "ZUNFuncReb", offsetof(QVFncStr_S, ZUNFuncReb)},
        {"QVFncStr_S", "ZUNFuncFnccode", offsetof(QVFncStr_S, ZUNFuncFnccode)},
        {"QVFncStr_S", "qvefmtioh", offsetof(QVFncStr_S, qvefmtioh)},
        {"QVFncStr_S", "persistent", offsetof(QVFncStr_S, persistent)},
        {"QVFncStr_S", "u", offsetof(QVFncStr_S, func)},
        {"QVFncStr_S", nullptr, sizeof(QVFncStr_S)},
        {"VEXAC_FUNC_H", "num", offsetof(VEXAC_FUNC_H, num)},
        {"VEXAC_FUNC_H", "name", offsetof(VEXAC_FUNC_H, name)},
        {"VEXAC_FUNC_H", "nlen", offsetof(VEXAC_FUNC_H, nlen)},
        {"VEXAC_FUNC_H", "h", offsetof(VEXAC_FUNC_H, h)},
        {"VEXAC_FUNC_H", "errcount", offsetof(VEXAC_FUNC_H, errcount)},
        {"VEXAC_FUNC_H", nullptr, sizeof(VEXAC_FUNC_H)},
        {"FNCARG", "type", offsetof(FNCARG, type)},
        {"FNCARG", "flags", offsetof(FNCARG, flags)},
        {"FNCARG", "loc", offsetof(FNCARG, loc)},
        {"FNCARG", nullptr, sizeof(FNCARG)},
        {"FNCPAR", "access", offsetof(FNCPAR, access)},
        {"FNCPAR", "persist", offsetof(FNCPAR, persist)},
        {"FNCPAR", "par", offsetof(FNCPAR, par)},
        {"FNCPAR", nullptr, sizeof(FNCPAR)},
        {"X_STRING", "maxlen", offsetof(X_STRING, maxlen)},
        {"X_STRING", "curlen", offsetof(X_STRING, curlen)},
        {"X_STRING", "data", offsetof(X_STRING, data)},
        {"X_STRING", nullptr, sizeof(X_STRING)},
        {"VEXAC_QVFNC", "fncpar", offsetof(VEXAC_QVFNC, fncpar)},
        {"VEXAC_QVFNC", "xstr", offsetof(VEXAC_QVFNC, xstr)},
        {"VEXAC_QVFNC", nullptr, sizeof(VEXAC_QVFNC)},
        {"VEXA_VARINFO", "sym", offsetof(VEXA_VARINFO, sym)},
        {"VEXA_VARINFO", "dataPtr", offsetof(VEXA_VARINFO, data)},
        {"VEXA_VARINFO", "indPtr", offsetof(VEXA_VARINFO, ind)},
        {"VEXA_VARINFO", nullptr, sizeof(VEXA_VARINFO)},
        {"tagQVTS_DATE_STRUCT", "year", offsetof(QVTS_DATE_STRUCT, year)},
        {"tagQVTS_DATE_STRUCT", "month", offsetof(QVTS_DATE_STRUCT, month)},
        {"tagQVTS_DATE_STRUCT", "day", offsetof(QVTS_DATE_STRUCT, day)},
        {"tagQVTS_DATE_STRUCT", nullptr, sizeof(QVTS_DATE_STRUCT)},
        {"tagQVTS_TIMESTAMP_STRUCT", "year", offsetof(QVTS_TIMESTAMP_STRUCT, year)},
        {"tagQVTS_TIMESTAMP_STRUCT", "month", offsetof(QVTS_TIMESTAMP_STRUCT, month)},
        {"tagQVTS_TIMESTAMP_STRUCT", "day", offsetof(QVTS_TIMESTAMP_STRUCT, day)},
        {"tagQVTS_TIMESTAMP_STRUCT", "hour", offsetof(QVTS_TIMESTAMP_STRUCT, hour)},
        {"tagQVTS_TIMESTAMP_STRUCT", "minute", offsetof(QVTS_TIMESTAMP_STRUCT, minute)},
        {"tagQVTS_TIMESTAMP_STRUCT", "second", offsetof(QVTS_TIMESTAMP_STRUCT, second)},
        {"tagQVTS_TIMESTAMP_STRUCT", "fraction", offsetof(QVTS_TIMESTAMP_STRUCT, fraction)},
        {"tagQVTS_TIMESTAMP_STRUCT", nullptr, sizeof(QVTS_TIMESTAMP_STRUCT)},
        {"QVEDSET_TAB_THIS", "sretain_area", offsetof(QVEDSET_TAB_THIS, sretain_area)},
        {"QVEDSET_TAB_THIS", "cretain_area", offsetof(QVEDSET_TAB_THIS, cretain_area)},
        {"QVEDSET_TAB_THIS", "bretain_area", offsetof(QVEDSET_TAB_THIS, bretain_area)},
        {"QVEDSET_TAB_THIS", nullptr, sizeof(QVEDSET_TAB_THIS)},
        {"numdata", "ind", offsetof(numdata, ind)},
        {"numdata", "d", offsetof(numdata, d)},
        {"numdata", nullptr, sizeof(numdata)},
        {"parmdata", "type", offsetof(parmdata, type)},
        {"parmdata", "data", offsetof(parmdata, data)},
        {"parmdata", nullptr, sizeof(parmdata)},
        {"QVEDSET_DATA", "type", offsetof(QVEDSET_DATA, type)},
        {"QVEDSET_DATA", "ind", offsetof(QVEDSET_DATA, ind)},
        {"QVEDSET_DATA", "data", offsetof(QVEDSET_DATA, data)},
        {"QVEDSET_DATA", nullptr, sizeof(QVEDSET_DATA)},        {"VEXAC_OBJ_EXEC", "e", offsetof(VEXAC_OBJ_EXEC, e)},
        {"VEXAC_OBJ_EXEC", nullptr, sizeof(VEXAC_OBJ_EXEC)},
        {"VEXA_THREAD", "threadId", offsetof(VEXA_THREAD, threadId)},
        {"VEXA_THREAD", nullptr, sizeof(VEXA_THREAD)},
        {"QVEDSET_TAB", "this", offsetof(QVEDSET_TAB, self)},
        {"QVEDSET_TAB", nullptr, sizeof(QVEDSET_TAB)},
};

// The parameter selects the back end and is passed straight to the CodegenEnv constructor, so the
// same checks run against the code of each one.
class Layouts : public ::testing::TestWithParam<int32_t> {};

// Works in two passes over kRuntime. The first writes one small function per row into the unit,
// which returns what the unit's compiler computes for that row; the second calls each function and
// compares the result with the number from the runtime. The row index is the only link between the
// passes, so both have to walk the table in the same order.
TEST_P(Layouts, TheUnitSeesEveryFieldWhereTheRuntimeHasIt)
{
    CodegenEnv g(GetParam());
    comp *c = g.c();
    ASSERT_EQ(g.gen([&] {
        // The typedefs go first because the struct bodies use the type names they define, such as
        // QVTSLEN. Both calls return 0 when no name clashes.
        EXPECT_EQ(qved_defineTypedefs(c), 0);
        EXPECT_EQ(qved_defineStructs(c), 0);
        // The functions are named by index because field names such as flags or pool occur in
        // several records. Row 0 becomes at0, which returns the offset of curlen in
        // VEXAC_CHARSTRING, and row 9 becomes at9, which returns the size of that struct.
        for (size_t i = 0; i < std::size(kRuntime); i++) {
            const RuntimeOffset &r = kRuntime[i];
            // A null field asks for the size of the record. That check matters beside the offsets,
            // because a field or padding missing at the end would move none of the fields listed
            // before it.
            if (r.field)
                GenByFormat(c, "long at%d(void) { return (long)__offsetof(struct %s, %s); }\n", int(i), r.record,
                            r.field);
            else
                GenByFormat(c, "long at%d(void) { return (long)sizeof(struct %s); }\n", int(i), r.record);
        }
        // This function writes into a record embedded in another one, so the store is right only
        // when the offset of cpkg and that of parent_gcb inside it are both right.
        GenByFormat(c, "void link(struct VEXAC_EXEC *g, void *parent) { g->cpkg.parent_gcb = parent; }\n");
        // Here the access goes through a pointer to a second struct, which compiles only if
        // VEXA_THREAD is fully defined in the unit and not just declared.
        GenByFormat(c, "int tid(struct VEXAC_EXEC *g) { return g->thread->threadId; }\n");
    }),
              0u);
    ModuleGuard m{g.compile()};
    ASSERT_NE(m.m, nullptr);
    for (size_t i = 0; i < std::size(kRuntime); i++) {
        const RuntimeOffset &r = kRuntime[i];
        std::string name = "at" + std::to_string(i);
        auto at = m.fn<long (*)(void)>(name.c_str());
        // The pointer is asserted before the call, since calling through a null one would bring
        // down the whole test program instead of failing one check.
        ASSERT_NE(at, nullptr) << name;
        EXPECT_EQ(size_t(at()), r.at) << r.record << "." << (r.field ? r.field : "(size)");
    }
    // A store through the unit's layout lands in the runtime's field.
    VEXAC_EXEC block{};
    int parent = 0;
    // The block is the runtime's own C++ record, zeroed at first, and the compiled function stores
    // the address of parent into it. Reading the field back from C++ proves that both sides mean
    // the same place.
    m.fn<void (*)(VEXAC_EXEC *, void *)>("link")(&block, &parent);
    EXPECT_EQ(block.cpkg.parent_gcb, &parent);
    // The comparisons above are relative: they would still hold if the runtime record and the
    // descriptors moved together. This absolute number also catches such a joint shift.
    EXPECT_EQ(offsetof(VEXAC_EXEC, cpkg) + offsetof(VEXAC_CPKG_EXEC, parent_gcb), 312u);
    VEXA_THREAD thread{};
    // Any value other than 0 will do, because the record starts out zeroed and a read from a wrong
    // place could give 0 by chance.
    thread.threadId = 5;
    block.thread = &thread;
    EXPECT_EQ(m.fn<int (*)(VEXAC_EXEC *)>("tid")(&block), 5);
}

// A parameterized suite runs only once it is instantiated; without this line the test above would
// not be executed for either back end.
YALD_BOTH_BACKENDS(Units, Layouts);

// The position of a descriptor is part of what is checked, not only its presence. The names are
// sampled at the start, at the end and at several places between, so an insertion, removal or swap
// that shifts one of these positions shows up.
TEST(StructLayouts, TwentyFiveDescriptorsInTheirOrder)
{
    int32_t n = 0;
    const QVCGStructDef *defs = qved_sharedStructs(&n);
    // This has to be an assertion that stops the test, because the checks below index the table up
    // to 24.
    ASSERT_EQ(n, 25);
    EXPECT_STREQ(defs[0].name, "VEXAC_CHARSTRING");
    EXPECT_STREQ(defs[3].name, "VEXAC_EXEC");
    // A fixed size for the execution block, independent of the runtime's sizeof, so a change in
    // the descriptor alone is seen here even without compiling a unit.
    EXPECT_EQ(defs[3].size, 504u);
    EXPECT_STREQ(defs[16].name, "VEXAC_OBJ_EXEC");
    EXPECT_STREQ(defs[17].name, "VEXA_THREAD");
    EXPECT_STREQ(defs[20].name, "QVEDSET_TAB");
    EXPECT_STREQ(defs[24].name, "QVEDSET_DATA");
    // Every descriptor needs a field list whose first entry has a name. The list pointer is
    // asserted before its first entry is read, and the struct's name in the message tells which
    // one failed.
    for (int32_t i = 0; i < n; i++) {
        ASSERT_NE(defs[i].fields, nullptr) << defs[i].name;
        ASSERT_NE(defs[i].fields[0].name, nullptr) << defs[i].name;
    }
}

TEST(StructLayouts, CSourceWritesTextAndNoDescriptors)
{
    CodegenEnv g;
    comp *c = g.c();
    // The flag is set before anything is generated, because the two calls below choose their form
    // from it: with it they write struct bodies as text, without it the structs come from
    // descriptors.
    qved_pfSet(g.vexa(), VEXA_PF_CSOURCE);
    ASSERT_EQ(g.gen([&] {
        EXPECT_EQ(qved_defineTypedefs(c), 0);
        EXPECT_EQ(qved_defineStructs(c), 0);
    }),
              0u);
    std::string text = g.takeText();
    // The fragments run across line breaks and include the indentation, so they fix how a struct
    // opens and which field comes first, not merely that its name occurs somewhere.
    for (const char *want : {"#include <stdint.h>", "static unsigned char __NaN[8] = {0,0,0,0,0,0xfe,0xff,0xff};",
                             "#define __MISSING  (*((double *)__NaN))", "struct VEXAC_CHARSTRING\n  {\n    QVTSLEN curlen;",
                             "struct VEXAC_EXEC\n  {\n    int flags;", "struct VEXAC_SFORMAT\n  {\n     char * name;",
                             "typedef struct tagQVTS_DATE_STRUCT QVTS_DATE_STRUCT;"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
    // These names must be left out of the C-source form. One of them, decSext, is looked for again
    // below in the normal form, where it has to be present, which shows that the difference comes
    // from the flag.
    for (const char *absent : {"decSext", "NLScei", "YALDStringContexth", "cpkg_decfp"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;

    // The normal form has none of the includes.
    CodegenEnv n;
    // A second environment is used because the flag was set on the instance of the first. Only the
    // typedefs are written here, which is enough to compare the two forms of the prelude.
    ASSERT_EQ(n.gen([&] { qved_defineTypedefs(n.c()); }), 0u);
    std::string normal = n.takeText();
    EXPECT_EQ(normal.find("#include"), std::string::npos);
    EXPECT_NE(normal.find("typedef int64_t QVTSLEN;"), std::string::npos);
    EXPECT_NE(normal.find("} decSext;"), std::string::npos);
}

// The C-source platform lines by target.
TEST(StructLayouts, CSourcePlatformLinesByTarget)
{
    // Each case names a target, the flag it adds, and the fragments its text must and must not
    // hold. A flag of 0 means plain C source. Some fragments span several lines and so test the
    // order of the includes: the pg case wants string.h directly after gppc.h, and rules out
    // stdlib.h directly before string.h, not stdlib.h as such.
    struct Case {
        const char *what;
        unsigned flag;
        std::vector<const char *> present, absent;
    } cases[] = {
        {"default", 0, {"{0,0,0,0,0,0xfe,0xff,0xff}", "#define VRZ_CPU_LITTLEENDIAN", "#include <time.h>"}, {"0xd1", "sqludf"}},
        {"windows", VEXA_PF_WINDOWS, {"{0,0,0,0,0,0xd1,0xff,0xff}", "typedef __int64 int64_t;"}, {"0xfe", "values.h"}},
        {"netezza", VEXA_PF_NETEZZA, {"#ifdef VRZ_CPU_LITTLEENDIAN", "{0xff,0xff,0xfe,0,0,0,0,0}", "#define NETEZZA_X86"},
         {"#include <time.h>"}},
        {"db2", VEXA_PF_DB2, {"#include <sqludf.h>", "#define TCHAR_IS_UNSIGNED", "{0xff,0xff,0xfe,0,0,0,0,0}"}, {"NETEZZA_X86"}},
        {"pg", VEXA_PF_PG, {"#include <gppc.h>\n#include <string.h>\n#include <stdio.h>"}, {"<stdlib.h>\n#include <string.h>"}},
        {"neo", VEXA_PF_NEO, {"#ifdef VRZ_OS_UNIX_S64", "struct VEXA_SCORE_PARAM\n{\n  char *name;"}, {"#include <values.h>\n#include <stdint"}},
        {"nls", VEXA_PF_INDB_NLS, {"    chartype * s;"}, {"    char * s;"}},
    };
    for (const Case &k : cases) {
        // The label is added to every failure inside the loop body, which is needed because the
        // checks below print only the fragment and not the target it belongs to.
        SCOPED_TRACE(k.what);
        // Each target gets its own environment, so that no flag of an earlier case is still set
        // when the next one is generated.
        CodegenEnv g;
        qved_pfSet(g.vexa(), VEXA_PF_CSOURCE);
        // The target's flag goes on top of the C-source flag, which every case needs.
        if (k.flag) qved_pfSet(g.vexa(), k.flag);
        ASSERT_EQ(g.gen([&] {
            qved_defineTypedefs(g.c());
            qved_defineStructs(g.c());
        }),
                  0u);
        std::string text = g.takeText();
        // This line does not depend on the target, so it is checked for every case; it also shows
        // that the C-source form was in fact written.
        EXPECT_NE(text.find("#define __MISSING  (*((double *)__NaN))"), std::string::npos);
        for (const char *p : k.present) EXPECT_NE(text.find(p), std::string::npos) << p;
        for (const char *a : k.absent) EXPECT_EQ(text.find(a), std::string::npos) << a;
    }
}

// Only variables, temporaries and pointer symbols clash with a type name.
// A symbol of the compiler's own under a type's name stands in the unit as
// it is and is reported; a program's variable of that name is encoded.
TEST(StructLayouts, ACompilerSymbolNamedLikeATypeIsReported)
{
    // The wanted number serves twice: it is the return value of qved_defineTypedefs and the number
    // of errors it reports. The four kinds with 1 clash, the three with 0 do not.
    struct Case {
        uint32_t kind;
        int32_t want;
    } cases[] = {{VEXA_SymVar, 1}, {VEXA_SymTemp, 1}, {VEXA_SymPointer, 1}, {VEXA_SymPointerPointer, 1},
                 {VEXA_SymParm, 0}, {VEXA_SymMethod, 0}, {VEXA_SymLiteral, 0}};
    for (const Case &k : cases) {
        CodegenEnv g;
        // intmax_t is a type name the prelude deals with. The generated flag marks the symbol as
        // the compiler's own, so its name is not encoded and can meet the type's name.
        g.sym("intmax_t", k.kind, VEXA_TypeDouble, VEXA_SYMF_GENERATED);
        // Starting at -1 keeps a result that was never assigned from passing as 0, which is a
        // valid answer here.
        int32_t got = -1;
        // Generation itself still ends with 0 in every case: a clash is counted and reported but
        // does not break off the unit.
        ASSERT_EQ(g.gen([&] { got = qved_defineTypedefs(g.c()); }), 0u);
        EXPECT_EQ(got, k.want) << k.kind;
        auto errs = g.env.inst.errors();
        // The count is asserted before the first error is read, so a missing report fails here
        // instead of reading past the end of an empty list.
        ASSERT_EQ(errs.size(), size_t(k.want)) << k.kind;
        if (k.want) {
            EXPECT_EQ(errs[0].code, VEXA_MSG_NAME_CLASH);
            EXPECT_EQ(errs[0].args.at(0), "intmax_t");
        }
        // The prelude is whole either way.
        EXPECT_NE(g.takeText().find("typedef struct tagQVTS_TIMESTAMP_STRUCT QVTS_TIMESTAMP_STRUCT;"),
                  std::string::npos);
    }
}

// The counterpart to the test above: the symbol is again a variable, a kind that can clash, but it
// lacks the generated flag. Its name is therefore encoded in the unit, and neither the return
// value nor the error list shows a clash.
TEST(StructLayouts, AProgramVariableNamedLikeATypeIsItsOwn)
{
    CodegenEnv g;
    // The name is again that of a type, and only the default flags are used, which makes this a
    // variable of the program.
    g.sym("QVChar", VEXA_SymVar, VEXA_TypeDouble);
    int32_t got = -1;
    ASSERT_EQ(g.gen([&] { got = qved_defineTypedefs(g.c()); }), 0u);
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(g.env.inst.errors().empty());
}

} // namespace
