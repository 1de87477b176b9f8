/*
 * Checks the constant table yaldfsigs, which ties function names to argument types, flags, C names
 * and runtime functions. Some tests walk the rows and check rules that hold across them, such as
 * zeroed unused slots or one prototype per C name; others pin chosen rows by number. Inserting,
 * removing or moving a row therefore breaks the pinned numbers even when its contents are right.
 * The helpers turn the stored QVChar names into plain strings for comparison, and the tests share
 * no changing state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/names/names.h"
#include "values/builtin_table.h"
#include "values/builtins/datetime_builtins.h"
#include "values/builtins/general_builtins.h"
#include "values/builtins/put_builtins.h"
#include "values/builtins/string_functions.h"
#include "values/decimal/decimal_runtime.h"
#include "values/strings/string_runtime.h"

namespace {

// Narrows each character to one char, which keeps the text intact only for ASCII.
std::string text(const QVChar *s, int64_t n)
{
    std::string out;
    for (int64_t i = 0; i < n; i++)
        out += char(s[i]);
    return out;
}

std::string name(const FuncSig &r) { return text(r.name, r.namelen); }
std::string cname(const FuncSig &r) { return text(r.cname, r.cnamelen); }

// True for rows that are neither C-source nor inline, the ones that are bound to a runtime
// function by name.
bool linked(const FuncSig &r) { return !(r.flags & (VEXA_FSIG_CSOURCE | VEXA_FSIG_INLINE)); }

bool sameTypes(const FuncSigTypes &a, const FuncSigTypes &b)
{
    // Compares all bytes, including argument slots past argc, so two signatures match only if
    // their unused slots agree too.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/* The first row of a name, as the parser takes it. */
int firstRow(const char *n, bool csource)
{
    // The zero-length name of the last row ends the search. The csource argument picks the set,
    // since a name can stand in both: "substr" is first at row 22 among the C-source rows and at
    // row 63 among the others.
    for (int i = 0; yaldfsigs[i].namelen != 0; i++)
        if (name(yaldfsigs[i]) == n && bool(yaldfsigs[i].flags & VEXA_FSIG_CSOURCE) == csource)
            return i;
    return -1;
}

TEST(BuiltinTable, RecordLayout)
{
    // The offsets fit together without gaps: sig starts at 104 and takes 48 bytes, which ends at
    // cnamelen's 152; name and cname each span 88 bytes (16 to 104, 160 to 248), and impl's 8
    // bytes lead to csig at 256. A changed field size or limit shows up here first.
    EXPECT_EQ(offsetof(FuncSig, namelen), 8u);
    EXPECT_EQ(offsetof(FuncSig, name), 16u);
    EXPECT_EQ(offsetof(FuncSig, sig), 104u);
    EXPECT_EQ(sizeof(FuncSigTypes), 48u);
    EXPECT_EQ(offsetof(FuncSig, cnamelen), 152u);
    EXPECT_EQ(offsetof(FuncSig, cname), 160u);
    EXPECT_EQ(offsetof(FuncSig, impl), 248u);
    EXPECT_EQ(offsetof(FuncSig, csig), 256u);
}

TEST(BuiltinTable, ShapeAndTerminator)
{
    // Counts up to the first empty name, so an empty name in the middle would give a count below
    // VEXA_FSIG_ROWS.
    int rows = 0;
    while (yaldfsigs[rows].namelen != 0)
        rows++;
    EXPECT_EQ(rows, VEXA_FSIG_ROWS);
    const FuncSig zero{};
    // The terminator must be zero in all its bytes, not just in its name length.
    EXPECT_EQ(std::memcmp(&yaldfsigs[VEXA_FSIG_ROWS], &zero, sizeof zero), 0);
    for (int i = 0; i < rows; i++) {
        const FuncSig &r = yaldfsigs[i];
        SCOPED_TRACE(std::to_string(i) + " " + name(r));
        EXPECT_LE(r.namelen, VEXA_FSIG_NAME_MAX);
        // An underscore and at least one more character.
        EXPECT_GT(r.cnamelen, 1);
        EXPECT_EQ(cname(r)[0], '_');
        for (char c : name(r))
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
        EXPECT_GE(r.sig.argc, 0);
        EXPECT_LE(r.sig.argc, VEXA_FSIG_ARGS_MAX);
        EXPECT_LE(r.csig.argc, VEXA_FSIG_ARGS_MAX);
        // Slots past argc stay 0, so a leftover type cannot pass for an argument.
        for (int a = r.sig.argc; a < VEXA_FSIG_ARGS_MAX; a++)
            EXPECT_EQ(r.sig.args[a], 0);
        // Argument flags belong to sig alone; the C signature carries none, which also keeps them
        // from affecting sameTypes.
        for (int32_t f : r.csig.argflags)
            EXPECT_EQ(f, 0);
        if (r.flags & VEXA_FSIG_CSOURCE) {
            EXPECT_EQ(r.impl, nullptr);
        }
        if (linked(r)) {
            // A runtime function bound by name has a C signature.
            EXPECT_FALSE(sameTypes(r.csig, FuncSigTypes{}));
        }
        if (r.flags & VEXA_FSIG_INLINE) {
            // An inline row has no C function to call, so its C signature is entirely empty.
            const FuncSigTypes none{};
            EXPECT_TRUE(sameTypes(r.csig, none));
        }
    }
}

TEST(BuiltinTable, CSourceSetIsRowsZeroToFifteenAndEighteenToFiftyTwo)
{
    for (int i = 0; i < VEXA_FSIG_ROWS; i++) {
        // Rows 16 and 17 are the gap inside the C-source block, which makes 16 + 35 = 51 C-source
        // rows.
        const bool expected = i <= 15 || (i >= 18 && i <= 52);
        EXPECT_EQ(bool(yaldfsigs[i].flags & VEXA_FSIG_CSOURCE), expected) << i;
    }
    // "sin" exists only as a C-source row, so the search outside that set finds nothing.
    EXPECT_EQ(firstRow("sin", false), -1);
    EXPECT_EQ(firstRow("sin", true), 0);
    EXPECT_EQ(firstRow("substr", false), 63);
    EXPECT_EQ(firstRow("substr", true), 22);
    EXPECT_EQ(firstRow("power", false), 53);
    EXPECT_EQ(firstRow("cmpt", false), 169);
}

TEST(BuiltinTable, OneImplementationAndPrototypePerCName)
{
    /* Among the rows that get a runtime linkage entry, and again among the
     * C-source rows, every C name stands for one function and prototype. */
    for (bool csource : {false, true}) {
        std::map<std::string, int> first;
        for (int i = 0; i < VEXA_FSIG_ROWS; i++) {
            const FuncSig &r = yaldfsigs[i];
            if ((r.flags & VEXA_FSIG_INLINE) || bool(r.flags & VEXA_FSIG_CSOURCE) != csource)
                continue;
            // emplace keeps the first row of a C name and reports later ones as not fresh; those
            // are then compared with that first row. Rows 139 and 151 both use
            // "_orv_dt_to_timestamp", for example, and so must agree in function, C signature and
            // flags.
            auto [it, fresh] = first.emplace(cname(r), i);
            if (fresh)
                continue;
            const FuncSig &o = yaldfsigs[it->second];
            EXPECT_EQ(r.impl, o.impl) << cname(r);
            EXPECT_TRUE(sameTypes(r.csig, o.csig)) << cname(r);
            EXPECT_EQ(r.flags, o.flags) << cname(r);
        }
    }
    /* Inline rows: one C name each. */
    std::set<std::string> inlineNames;
    for (int i = 0; i < VEXA_FSIG_ROWS; i++)
        if (yaldfsigs[i].flags & VEXA_FSIG_INLINE) {
            // insert reports false for a repeated name, so together with the size check below
            // there are exactly 11 inline rows.
            EXPECT_TRUE(inlineNames.insert(cname(yaldfsigs[i])).second) << i;
        }
    EXPECT_EQ(inlineNames.size(), 11u);
}

TEST(BuiltinTable, BinaryTargetPutRowsStandSixAfterTheirTextRows)
{
    int binaryRows = 0;
    for (int i = 0; i < VEXA_FSIG_ROWS; i++) {
        const FuncSig &r = yaldfsigs[i];
        if (!(r.flags & VEXA_FSIG_BINTARGET))
            continue;
        binaryRows++;
        // The pairing rests on position alone: the row six places earlier must be the text form
        // with the same first argument type, and its C name plus "b" must give this row's C name.
        const FuncSig &t = yaldfsigs[i - 6];
        EXPECT_EQ(name(t), "put");
        EXPECT_EQ(r.sig.result, VEXA_TypeBinary);
        EXPECT_EQ(t.sig.result, VEXA_TypeString);
        EXPECT_EQ(r.sig.args[0], t.sig.args[0]) << i;
        EXPECT_EQ(cname(r), cname(t) + "b");
        // The two rows may differ in the flags masked out here, one on each side, and in no
        // others.
        EXPECT_EQ(r.flags & ~VEXA_FSIG_BINTARGET, t.flags & ~VEXA_FSIG_PUTFORMAT) << i;
    }
    EXPECT_EQ(binaryRows, 6);
}

TEST(BuiltinTable, CallingFormsOfSelectedRows)
{
    using Types = std::vector<int32_t>;
    // Takes just the first argc types, so the expected lists below leave out the unused slots.
    auto args = [](const FuncSigTypes &t) { return Types(t.args, t.args + t.argc); };
    struct Case {
        int row;
        const char *name, *cname;
        uint32_t flags;
        Types csig;
        int32_t result;
    } cases[] = {
        {20, "max", "_maxf", 0x801, {VEXA_TypeInt, VEXA_TypeDouble, VEXA_TypeDouble}, VEXA_TypeDouble},
        {45, "index", "_index", 0x880, {VEXA_TypeCharString, VEXA_TypeDouble}, VEXA_TypeInt},
        {82, "missing", "_ismissing", 0x80000, {VEXA_TypeInt}, VEXA_TypeInt},
        {93, "intdt", "_intdt", 0x1040, {VEXA_TypeDate, VEXA_TypeDate, VEXA_TypeInt}, VEXA_TypeDate},
        {95, "put", "_putb", 0x28, {VEXA_TypeString, VEXA_TypeBinary, VEXA_TypeFormat}, VEXA_TypeString},
        {110, "compress", "_ccompress", 0x90, {VEXA_TypeCharString, VEXA_TypeCharString, VEXA_TypeCharString},
         VEXA_TypeCharString},
        {117, "sqlstate", "_sqlstate", 0x400, {VEXA_TypeString}, VEXA_TypeString},
        {139, "to_timestamp", "_orv_dt_to_timestamp", 0x1040, {VEXA_TypeTimeStamp, VEXA_TypeDouble},
         VEXA_TypeTimeStamp},
        {151, "as_timestamp", "_orv_dt_to_timestamp", 0x1040, {VEXA_TypeTimeStamp, VEXA_TypeDouble},
         VEXA_TypeTimeStamp},
        {156, "as_double", "_date_to_orv_date", 0x0, {VEXA_TypeDate}, VEXA_TypeDouble},
        {157, "cat", "_cat", 0x1, {VEXA_TypeInt, VEXA_TypeString}, VEXA_TypeString},
        {164, "catx", "_ccatx", 0x81, {VEXA_TypeInt, VEXA_TypeCharString, VEXA_TypeCharString},
         VEXA_TypeCharString},
        {170, "cmpt", "_cstrcmpTrim", 0x200, {VEXA_TypeCharString, VEXA_TypeCharString}, VEXA_TypeBigInt},
    };
    for (const Case &c : cases) {
        const FuncSig &r = yaldfsigs[c.row];
        SCOPED_TRACE(c.row);
        EXPECT_EQ(name(r), c.name);
        EXPECT_EQ(cname(r), c.cname);
        // Flags are compared as a whole, so giving one of these rows another flag means changing
        // its number in the list above.
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(args(r.csig), c.csig);
        EXPECT_EQ(r.csig.result, c.result);
    }
}

TEST(BuiltinTable, ArrayAndInternalRows)
{
    for (int i = 128; i <= 134; i++) {
        EXPECT_EQ(yaldfsigs[i].sig.args[0], VEXA_TypeAny);
        EXPECT_EQ(yaldfsigs[i].sig.argflags[0], VEXA_FSIG_ARG_ARRAY | VEXA_FSIG_ARG_ANYKIND);
    }
    EXPECT_EQ(yaldfsigs[129].sig.argflags[1], 0);
    for (int i = 0; i < VEXA_FSIG_ROWS; i++) {
        const FuncSig &r = yaldfsigs[i];
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        const bool internal = name(r).rfind("qved_", 0) == 0;
        // Holds in both directions: a "qved_" name must have the flag, and any other name must
        // not.
        EXPECT_EQ(bool(r.flags & VEXA_FSIG_INTERNAL), internal) << i;
        if (internal) {
            EXPECT_TRUE(r.flags & VEXA_FSIG_INLINE);
            bool arrayExpr = false;
            // Uses equality rather than a bit test, so an argument counts only if this is its sole
            // flag.
            for (int a = 0; a < r.sig.argc; a++)
                arrayExpr |= r.sig.argflags[a] == VEXA_FSIG_ARG_ARREXPR;
            EXPECT_TRUE(arrayExpr) << i;
        }
    }
    /* Every max row needs two arguments. */
    for (int i = 0; i < VEXA_FSIG_ROWS; i++)
        if (name(yaldfsigs[i]) == "max") {
            EXPECT_EQ(yaldfsigs[i].sig.argc, 2) << i;
        }
}

TEST(BuiltinTable, RowsNameTheRuntimeFunctionsThatExist)
{
    // The functions have different signatures, so both sides are cast to one pointer type to be
    // compared. Two rows may share a function, as 81 and 112 do.
    auto impl = [](int row) { return reinterpret_cast<const void *>(yaldfsigs[row].impl); };
    EXPECT_EQ(impl(67), reinterpret_cast<const void *>(&qved_left));
    EXPECT_EQ(impl(68), reinterpret_cast<const void *>(&qved_cleft));
    EXPECT_EQ(impl(71), reinterpret_cast<const void *>(&qved_trim));
    EXPECT_EQ(impl(72), reinterpret_cast<const void *>(&qved_ctrim));
    EXPECT_EQ(impl(167), reinterpret_cast<const void *>(&qved_strcmpNoTrim));
    EXPECT_EQ(impl(170), reinterpret_cast<const void *>(&qved_cstrcmpTrim));
    EXPECT_EQ(impl(16), reinterpret_cast<const void *>(&qved_ceildec));
    EXPECT_EQ(impl(84), reinterpret_cast<const void *>(&qved_signdec));
    EXPECT_EQ(impl(53), reinterpret_cast<const void *>(&qved_pow));
    EXPECT_EQ(impl(65), reinterpret_cast<const void *>(&qved_substr3));
    EXPECT_EQ(impl(81), reinterpret_cast<const void *>(&qved_isnullobj));
    EXPECT_EQ(impl(112), reinterpret_cast<const void *>(&qved_isnullobj));
    EXPECT_EQ(impl(119), reinterpret_cast<const void *>(&qved_quote));
    EXPECT_EQ(impl(93), reinterpret_cast<const void *>(&qvintdt));
    EXPECT_EQ(impl(150), reinterpret_cast<const void *>(&qved_cstrtodate));
    EXPECT_EQ(impl(164), reinterpret_cast<const void *>(&qved_ccatx));
    EXPECT_EQ(impl(96), reinterpret_cast<const void *>(&qvputd));
    EXPECT_EQ(impl(106), reinterpret_cast<const void *>(&qvputtsb));
}

/* Why a row that the value runtime does not serve may still have no
 * function; every other row outside the C-source set must have one. */
const char *whyUnbound(const FuncSig &r)
{
    // Null means there is no excuse, and the caller then fails the row. The C-source reason is
    // tested first, so it would win for a row with both flags.
    if (r.flags & VEXA_FSIG_CSOURCE)
        return "C-source row: the written C source brings its own function";
    if (r.flags & VEXA_FSIG_INLINE)
        return "inline code generator: built with the C code generator";
    return nullptr;
}

TEST(BuiltinTable, EveryValueRuntimeRowIsBound)
{
    std::map<std::string, std::vector<int>> stillNull;
    for (int i = 0; i < VEXA_FSIG_ROWS; i++) {
        const FuncSig &r = yaldfsigs[i];
        if (r.impl != nullptr)
            continue;
        const char *why = whyUnbound(r);
        // A non-fatal check, so one run names all the unbound rows instead of stopping at the
        // first.
        EXPECT_NE(why, nullptr) << "row " << i << " " << name(r) << " (" << cname(r)
                                << ") has no function";
        if (why != nullptr)
            stillNull[why].push_back(i);
    }
    // Purely informative: prints the excused rows grouped by reason and does not affect the
    // result.
    for (const auto &[why, rows] : stillNull) {
        std::string list;
        for (int i : rows)
            list += " " + std::to_string(i);
        std::cout << "[ still null ] " << why << ":" << list << "\n";
    }
}

} // namespace
