// Declarations, array bounds, variable arrays, numbered ranges, RETAIN and
// the FIRST./LAST. variables.
#include <gtest/gtest.h>

#include <map>

#include "builder_env.h"

#include "frontend/build/arrays.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/declarations.h"
#include "frontend/build/retain.h"
#include "frontend/build/varlists.h"

using namespace yaldtest;

namespace {

// Fixture with small builders for what the parser would otherwise hand over: variable lists, type
// records and array symbols. They all work on the one compile context b.c, so symbols and flags
// made by one step are still there for the next step of the same test.
struct Decls : ::testing::Test {
    BuilderEnv b;

    // The initial-value assignments `_prologue` got after `mark`.
    std::string initialValues(Stmt *mark)
    {
        MethodRec &pro = b.c.prologue->u.method;
        std::string out;
        // A null mark means the walk starts at the first statement of the prologue; otherwise it
        // starts just after mark, so assignments from earlier steps are left out. Statements of
        // other kinds are passed over.
        for (Stmt *s = mark ? mark->next : pro.first; s; s = s->next)
            if (s->kind == VEXAC_StmtAssign)
                out += narrow(s->u.assign.target->name, s->u.assign.target->namelen) + "=" +
                       exprText(s->u.assign.value) + " ";
        return out;
    }

    // Keeps the given order by appending through a pointer to the last next field. An empty list
    // gives null.
    VarList *names(std::initializer_list<Sym *> syms)
    {
        VarList *head = nullptr, **tail = &head;
        for (Sym *s : syms) {
            VarList *n = AllocVarlist(&b.c);
            n->sym = s;
            *tail = n;
            tail = &n->next;
        }
        return head;
    }
    // A length of -2 means the caller gave none and the default from AllocType stays. Neither 0
    // nor -1 could serve as that mark, because tests pass both on as real values.
    TypeRec *type(int32_t code, int64_t length = -2)
    {
        TypeRec *t = AllocType(&b.c, code);
        if (length != -2)
            t->length = length;
        return t;
    }
    // Makes one bound per {low, high} pair, first dimension first. Count, dimensions and strides
    // are not filled in here; tests that read them call qved_ArrBoundCheck first.
    Sym *array(const char *name, std::initializer_list<std::pair<int32_t, int32_t>> bounds)
    {
        Sym *s = b.var(name, VEXA_SymArr);
        ArrayRec *a = AllocArr(&b.c);
        ArrayBound **tail = &a->bounds;
        for (auto [lo, hi] : bounds) {
            ArrayBound *bd = AllocArrbound(&b.c);
            bd->low = lo;
            bd->high = hi;
            *tail = bd;
            tail = &bd->next;
        }
        s->info = a;
        return s;
    }
    // Valid only for symbols whose info holds an ArrayRec, such as those made by array().
    static ArrayRec *arr(Sym *s) { return static_cast<ArrayRec *>(s->info); }
};

TEST_F(Decls, TypeRecordDefaults)
{
    struct Case {
        int32_t type;
        int64_t length;
        int32_t cei;
    } cases[] = {
        {VEXA_TypeTinyInt, 3, 0},  {VEXA_TypeInt, 10, 0},       {VEXA_TypeBigInt, 19, 0},
        {VEXA_TypeDouble, 15, 0},  {VEXA_TypeDec, 0, 62},       {VEXA_TypeCharString, 0, 29},
        {VEXA_TypeString, 0, 27},  {VEXA_TypeVarinfo, 0, 0},
    };
    for (const Case &k : cases) {
        TypeRec *t = AllocType(&b.c, k.type);
        EXPECT_EQ(t->length, k.length) << k.type;
        EXPECT_EQ(t->cei, k.cei) << k.type;
        EXPECT_EQ(t->attr1, 1);
    }
}

TEST_F(Decls, CharWithoutLengthIsEightAndRedeclarationRules)
{
    Sym *x = b.var("x");
    // Length -1 stands for CHAR written without a length, which the declaration turns into 8.
    createSimpleDecls(&b.c, type(VEXA_TypeCharString, -1), names({x}), nullptr, nullptr);
    EXPECT_TRUE(b.codes().empty());
    EXPECT_TRUE(x->flags & VEXA_SYMF_DECLARED);
    EXPECT_EQ(x->type, (uint32_t)VEXA_TypeCharString);
    EXPECT_EQ(x->length, 8);

    int have = 0;
    createSimpleDecls(&b.c, type(VEXA_TypeCharString, -1), names({x}), nullptr, &have);
    EXPECT_TRUE(b.codes().empty()) << "the same type again only replaces HAVING";
    EXPECT_FALSE(b.semerr());

    // x is already CHAR, so DOUBLE clashes with it: the message names the variable and the compile
    // is marked as failed.
    createSimpleDecls(&b.c, type(VEXA_TypeDouble), names({x}), nullptr, nullptr);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff255u});
    EXPECT_TRUE(b.semerr());
    EXPECT_EQ(b.errors()[0].args[0], "x");

    b.env.inst.clearErrors();
    Sym *a = array("a", {{1, 3}});
    createSimpleDecls(&b.c, type(VEXA_TypeDouble), names({a}), nullptr, nullptr);
    EXPECT_TRUE(b.codes().empty());
    // The type is DOUBLE both times, so the report is about repeating the array declaration and
    // not about a clash of types. It has its own code.
    createSimpleDecls(&b.c, type(VEXA_TypeDouble), names({a}), nullptr, nullptr);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff338u});
}

TEST_F(Decls, CsourceAllowsFourTypesOnly)
{
    b.env.vexa()->parmFlags[VEXA_PF_CSOURCE_BYTE] |= VEXA_PF_CSOURCE_BIT;
    Sym *x = b.var("x");
    createSimpleDecls(&b.c, type(VEXA_TypeBigInt), names({x}), nullptr, nullptr);
    auto errs = b.errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, 0x817ff238u);
    EXPECT_EQ(errs[0].args[0], "luxury types");
    EXPECT_FALSE(x->flags & VEXA_SYMF_DECLARED);
    // The refused BIGINT left x undeclared, so this INT counts as a first declaration and not as a
    // change of type.
    createSimpleDecls(&b.c, type(VEXA_TypeInt), names({x}), nullptr, nullptr);
    EXPECT_TRUE(x->flags & VEXA_SYMF_DECLARED);
}

TEST_F(Decls, IdentityRules)
{
    Sym *a = array("ida", {{1, 2}});
    createSimpleDecls(&b.c, type(VEXA_TypeIdentity), names({a}), nullptr, nullptr);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff19bu});
    EXPECT_TRUE(a->flags & VEXA_SYMF_DECLARED) << "declared before the check";

    b.env.inst.clearErrors();
    // The nested scope is current only while id is created. The global scope is back before the
    // declaration runs, so the refusal has to come from where the symbol was made and not from the
    // scope current at that moment.
    htbl *inner = qved_allocHash(&b.c, b.c.pool, 256);
    inner->outer = VEXAC_GLOBALSCOPE(&b.c);
    VEXAC_CURSCOPE(&b.c) = inner;
    Sym *id = b.var("id");
    VEXAC_CURSCOPE(&b.c) = VEXAC_GLOBALSCOPE(&b.c);
    createSimpleDecls(&b.c, type(VEXA_TypeIdentity), names({id}), nullptr, nullptr);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff2a5u});
}

TEST_F(Decls, LengthAndTimePrecision)
{
    EnforceTypeLength(&b.c, type(VEXA_TypeCharString, 0));
    ASSERT_EQ(b.codes(), std::vector<uint64_t>{0x817ff38bu});
    EXPECT_TRUE(b.semerr());

    b.env.inst.clearErrors();
    // The flags are reset by hand because the length error above marked the compile as failed, and
    // the check at the end of the timestamp part must see only what the precision warning does.
    b.c.flags = 0;
    TypeRec *ts = type(VEXA_TypeTimeStamp, 19);
    // A scale of 12 is cut to 9, and the length grows to hold the fraction: 19 + 1 for the point +
    // 9 digits = 29. For the TIME below, 8 + 1 + 6 = 15.
    ts->scale = 12;
    CheckTimePrecision(&b.c, ts);
    EXPECT_EQ(ts->scale, 9);
    EXPECT_EQ(ts->length, 29);
    auto errs = b.errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, 0x817ff0cfu);
    // The message carries both the scale asked for and the one used instead.
    EXPECT_EQ(errs[0].args[2], "12");
    EXPECT_EQ(errs[0].args[4], "9");
    EXPECT_FALSE(b.semerr()) << "a warning";

    TypeRec *t = type(VEXA_TypeTime, 8);
    t->scale = 6;
    CheckTimePrecision(&b.c, t);
    EXPECT_EQ(t->length, 15);
}

TEST_F(Decls, ArrayBoundsCountsAndStrides)
{
    // The extents are 2 and 3, so the count is 6. A stride is the product of the extents after its
    // dimension: 3 for the first and 1 for the last.
    Sym *a = array("a", {{1, 2}, {1, 3}});
    ASSERT_EQ(qved_ArrBoundCheck(&b.c, a, 0), 0u);
    EXPECT_EQ(arr(a)->count, 6u);
    EXPECT_EQ(arr(a)->ndims, 2u);
    EXPECT_EQ(arr(a)->bounds->stride, 3u);
    EXPECT_EQ(arr(a)->bounds->next->stride, 1u);

    // Extents 2, 3 and 4 give a count of 24 and a first stride of 3 * 4 = 12. With the last
    // argument set to 1, the bounds also get a temporary for the index.
    Sym *three = array("d3", {{0, 1}, {1, 3}, {2, 5}});
    ASSERT_EQ(qved_ArrBoundCheck(&b.c, three, 1), 0u);
    EXPECT_EQ(arr(three)->count, 24u);
    EXPECT_EQ(arr(three)->bounds->stride, 12u);
    EXPECT_NE(arr(three)->bounds->indexTemp, nullptr);

    Sym *bad = array("bad", {{3, 1}});
    EXPECT_EQ(qved_ArrBoundCheck(&b.c, bad, 0), 0x803fc003u);
    auto errs = b.errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, 0x817ff203u);
    EXPECT_EQ(errs[0].args, (std::vector<std::string>{"bad", "3", "1"}));

    b.env.inst.clearErrors();
    // A symbol that has no array record returns the same status as a bad bound, so only the
    // message tells the two apart.
    Sym *bare = b.var("plain");
    EXPECT_EQ(qved_ArrBoundCheck(&b.c, bare, 0), 0x803fc003u);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff38cu});

    // A size of 0 stands for an array whose bounds are not given: the flag says so, and high stays
    // 0.
    ArrayRec *star = AllocArray(&b.c, 0);
    EXPECT_TRUE(star->flags & VEXA_ARRF_NOBNDS);
    EXPECT_EQ(star->bounds->high, 0);
    EXPECT_EQ(AllocArray(&b.c, 4)->bounds->high, 4);
}

TEST_F(Decls, DimBoundsTakeTheReferencedExtent)
{
    Sym *src = array("src", {{1, 4}, {0, 9}});
    src->flags |= VEXA_SYMF_DECLARED;
    // The source is declared and checked before another array refers to it.
    ASSERT_EQ(qved_ArrBoundCheck(&b.c, src, 0), 0u);

    Sym *a = array("a", {{1, 0}});
    arr(a)->bounds->dimOf = src;
    // While dimOf is set, high holds the number of the dimension referred to, not a bound.
    // Dimension 2 of src runs from 0 to 9, so the check replaces high by its extent of 10, not its
    // upper bound of 9, and clears dimOf.
    arr(a)->bounds->high = 2;
    ASSERT_EQ(qved_ArrBoundCheck(&b.c, a, 0), 0u);
    EXPECT_EQ(arr(a)->bounds->high, 10);
    EXPECT_EQ(arr(a)->bounds->dimOf, nullptr);
    EXPECT_EQ(arr(a)->count, 10u);

    Sym *out = array("o", {{1, 0}});
    arr(out)->bounds->dimOf = src;
    // src has only two dimensions, so asking for the third is an error whose arguments name both
    // arrays and the dimension.
    arr(out)->bounds->high = 3;
    EXPECT_EQ(qved_ArrBoundCheck(&b.c, out, 0), 0x803fc003u);
    auto errs = b.errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, 0x817ff202u);
    EXPECT_EQ(errs[0].args, (std::vector<std::string>{"o", "src", "3"}));

    Sym *open = array("open", {{1, 0}});
    arr(open)->flags |= VEXA_ARRF_NOBNDS;
    open->flags |= VEXA_SYMF_DECLARED;
    ASSERT_EQ(qved_ArrBoundCheck(&b.c, open, 0), 0u);
    Sym *later = array("later", {{1, 0}});
    // The extent of an open array is not known yet. The reference is accepted all the same, marked
    // with the DIMBNDS flag, and its stride is left at 0.
    arr(later)->bounds->dimOf = open;
    arr(later)->bounds->high = 1;
    ASSERT_EQ(qved_ArrBoundCheck(&b.c, later, 0), 0u);
    EXPECT_TRUE(arr(later)->flags & VEXA_ARRF_DIMBNDS);
    EXPECT_EQ(arr(later)->bounds->stride, 0u);
}

TEST_F(Decls, VariableArraysNameTheirElements)
{
    Sym *v = array("v", {{1, 3}});
    // With the alias flag and no element list, the names are made from the array name and the
    // index values, here 1 to 3, and each element is declared with the array's type.
    arr(v)->flags |= VEXA_ARRF_ALIAS;
    createSimpleDecls(&b.c, type(VEXA_TypeDouble), names({v}), nullptr, nullptr);
    EXPECT_TRUE(b.codes().empty());
    std::string listed;
    for (VarList *n = arr(v)->vars; n; n = n->next) {
        listed += narrow(n->sym->name, n->sym->namelen) + " ";
        EXPECT_TRUE(n->sym->flags & VEXA_SYMF_DECLARED);
        EXPECT_EQ(n->sym->type, (uint32_t)VEXA_TypeDouble);
        EXPECT_TRUE(n->flags & VEXAC_VL_NUMBERED);
    }
    EXPECT_EQ(listed, "v1 v2 v3 ");
    EXPECT_TRUE(arr(v)->vars->flags & VEXAC_VL_PLAIN);

    // For a quoted name the number goes before the closing quote and the text is lowered, so
    // element 2 of "Q a" is "q a2".
    Sym *q = array("\"Q a\"", {{1, 2}});
    arr(q)->flags |= VEXA_ARRF_ALIAS;
    createSimpleDecls(&b.c, type(VEXA_TypeDouble), names({q}), nullptr, nullptr);
    ASSERT_NE(arr(q)->vars, nullptr);
    EXPECT_EQ(narrow(arr(q)->vars->next->sym->name, arr(q)->vars->next->sym->namelen), "\"q a2\"");

    Sym *star = b.var("s", VEXA_SymArr);
    // Without bounds or a list there is nothing to tell how many elements to name, and two
    // messages follow in this order.
    star->info = AllocArray(&b.c, 0);
    arr(star)->flags |= VEXA_ARRF_ALIAS;
    createSimpleDecls(&b.c, type(VEXA_TypeDouble), names({star}), nullptr, nullptr);
    EXPECT_EQ(b.codes(), (std::vector<uint64_t>{0x817ff204u, 0x817ff242u}));
}

TEST_F(Decls, VariableArrayListsDeclareAndWarn)
{
    Sym *x = b.var("x"), *y = b.var("y");
    // y is INT before the array is declared and x has no type, so the DOUBLE of the array reaches
    // x alone.
    createSimpleDecls(&b.c, type(VEXA_TypeInt), names({y}), nullptr, nullptr);
    Sym *v = array("w", {{1, 2}});
    arr(v)->flags |= VEXA_ARRF_ALIAS;
    VarList *list = names({x, y});
    createSimpleDecls(&b.c, type(VEXA_TypeDouble), names({v}), list, nullptr);
    EXPECT_TRUE(b.codes().empty());
    EXPECT_EQ(x->type, (uint32_t)VEXA_TypeDouble);
    EXPECT_EQ(y->type, (uint32_t)VEXA_TypeInt) << "a declared element keeps its type";
    EXPECT_TRUE(list->flags & VEXAC_VL_ARRAY);
    EXPECT_TRUE(list->flags & VEXAC_VL_PLAIN);

    Sym *t = array("t", {{1, 1}});
    arr(t)->flags |= VEXA_ARRF_ALIAS;
    // This entry stands for a type and not a variable. Its INT differs from the DOUBLE of the
    // array, which gives a message without failing the compile and leaves the list without the
    // PLAIN flag.
    VarList *typed = AllocVarlist(&b.c);
    typed->flags = VEXAC_VL_TYPE;
    typed->a.type = VEXA_TypeInt;
    createSimpleDecls(&b.c, type(VEXA_TypeDouble), names({t}), typed, nullptr);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff0d1u});
    EXPECT_FALSE(typed->flags & VEXAC_VL_PLAIN);
    EXPECT_FALSE(b.semerr());
}

// A case expects either names or a message: where code is 0, arg is null and is not read.
struct RangeCase {
    const char *first, *second;
    const char *names;  // expected members, or empty
    uint64_t code;      // expected message, or 0
    const char *arg;    // its argument
};

TEST_F(Decls, NumberedRanges)
{
    // Ranges may run downwards. A leading zero keeps the width, so x08 to x11 passes through x09
    // and x10, while x9 to x10 simply grows by a digit. Names come out in lower case. The last
    // three cases fail on differing prefixes, a missing number and a name that begins with a
    // digit.
    RangeCase cases[] = {
        {"x1", "x3", "x1 x2 x3 ", 0, nullptr},
        {"x10", "x8", "x10 x9 x8 ", 0, nullptr},
        {"x01", "x03", "x01 x02 x03 ", 0, nullptr},
        {"x08", "x11", "x08 x09 x10 x11 ", 0, nullptr},
        {"x9", "x10", "x9 x10 ", 0, nullptr},
        {"A1", "a2", "a1 a2 ", 0, nullptr},
        {"\"r 1\"", "\"r 2\"", "\"r 1\" \"r 2\" ", 0, nullptr},
        {"x1", "y3", "", 0x817ff2eau, "x"},
        {"x", "y3", "", 0x817ff2efu, "x"},
        {"1x", "x3", "", 0x817ff2ebu, "1x"},
    };
    for (const RangeCase &k : cases) {
        // Messages gather in the shared environment, so they are dropped before each case to let
        // the count below be exactly one or none.
        b.env.inst.clearErrors();
        std::u32string f = qv(k.first), s = qv(k.second);
        VarList *list = Expand(&b.c, (const QVChar *)f.c_str(), (const QVChar *)s.c_str());
        std::string got;
        for (VarList *n = list; n; n = n->next)
            got += narrow(n->sym->name, n->sym->namelen) + " ";
        EXPECT_EQ(got, k.names) << k.first << "-" << k.second;
        auto errs = b.errors();
        if (k.code) {
            ASSERT_EQ(errs.size(), 1u) << k.first;
            EXPECT_EQ(errs[0].code, k.code) << k.first;
            EXPECT_EQ(errs[0].args[0], k.arg) << k.first;
        } else {
            EXPECT_TRUE(errs.empty()) << k.first;
        }
    }
    int64_t n1 = 0, n2 = 0, plen = 0;
    // The number is read from inside the quotes. The prefix is the opening quote, a, blank and b,
    // and the closing quote counts as well, which makes 5.
    std::u32string q1 = qv("\"a b7\""), q2 = qv("\"a b12\"");
    ASSERT_EQ(ExpandCommon(&b.c, (const QVChar *)q1.c_str(), (const QVChar *)q2.c_str(), &n1, &n2,
                           &plen), 1);
    EXPECT_EQ(n1, 7);
    EXPECT_EQ(n2, 12);
    EXPECT_EQ(plen, 5) << "the prefix with both quotes";
}

struct RetainCase {
    const char *items;  // words: name, '-', '(1 2)', '=5' a single value
    const char *values; // name=value pairs handed on, in order
    uint64_t code;
};

TEST_F(Decls, RetainLists)
{
    // Values are dealt out in order: a spare one is dropped without a message, and names left over
    // get the missing value. A single =5 goes to every name instead, and a dash before it negates
    // it. Names with no values at all get no assignment. A dash between two names makes a range,
    // so one without a name on both sides is refused.
    RetainCase cases[] = {
        {"a b (1 2 3)", "a=1 b=2 ", 0},
        {"a b c (1)", "a=1 b=. c=. ", 0},
        {"a b =5", "a=5 b=5 ", 0},
        {"a - =5", "a=-5 ", 0},
        {"a b", "", 0},
        {"x1 - x3 (4)", "x1=4 x2=. x3=. ", 0},
        {"(1)", "", 0x817ff2dcu},
        {"- a", "", 0x817ff2dau},
        {"a -", "", 0x817ff2dbu},
        {"a - (1)", "", 0x817ff2dau},
        {"a - - b", "", 0x817ff2dau},
    };
    for (const RetainCase &k : cases) {
        b.env.inst.clearErrors();
        // The flags are cleared for each case so that the RETAIN and error flags checked below
        // were set by this case.
        b.c.flags = 0;
        // Remembers the last prologue statement before the call, so initialValues lists only what
        // this case adds.
        Stmt *mark = b.c.prologue->u.method.last;
        RetainItem *head = nullptr, **tail = &head;
        std::string words = k.items;
        size_t pos = 0;
        while (pos < words.size()) {
            size_t end = words.find(' ', pos);
            // A bracketed group is one word up to its closing bracket, blanks included: in "a b (1
            // 2 3)" the group starts at 4 and ends before 11, the length of the text, so the loop
            // stops there.
            if (words[pos] == '(')
                end = words.find(')', pos) + 1;
            if (end == std::string::npos)
                end = words.size();
            std::string w = words.substr(pos, end - pos);
            pos = end + 1;
            RetainItem *it;
            if (w == "-") {
                it = AllocRitem(&b.c, VEXAC_RITEM_DASH, nullptr);
            } else if (w[0] == '(') {
                ConsItem *list = nullptr, **lt = &list;
                // Reads one character at every second position, so "(1 2 3)" gives the values at
                // 1, 3 and 5. Values in a case must therefore be single digits parted by one
                // blank.
                for (size_t i = 1; i + 1 < w.size(); i += 2) {
                    *lt = AllocConsList(&b.c, 1, qved_cexpr(&b.c, b.literal(w.substr(i, 1).c_str())));
                    lt = &(*lt)->next;
                }
                it = AllocRitem(&b.c, VEXAC_RITEM_LIST, list);
            } else if (w[0] == '=') {
                it = AllocRitem(&b.c, VEXAC_RITEM_VALUE,
                                AllocConsList(&b.c, 1, qved_cexpr(&b.c, b.literal(w.c_str() + 1))));
            } else {
                std::u32string n = qv(w.c_str());
                // The name is copied into the compile context because n goes out of scope before
                // Retain reads the item.
                it = AllocRitem(&b.c, VEXAC_RITEM_IDENT, zq_strdup(&b.c, (const QVChar *)n.c_str()));
            }
            *tail = it;
            tail = &it->next;
        }
        // Variables are DOUBLE, so a missing initial value is ".".
        for (const char *name : {"a", "b", "c", "x1", "x2", "x3"})
            b.var(name)->type = VEXA_TypeDouble;
        Retain(&b.c, head);
        EXPECT_EQ(initialValues(mark), k.values) << k.items;
        // The context is marked even when the list is refused.
        EXPECT_TRUE(b.c.flags & VEXAC_RETAIN);
        if (k.code) {
            ASSERT_FALSE(b.codes().empty()) << k.items;
            // Only the first message is compared, so a refused list may be followed by others.
            EXPECT_EQ(b.codes()[0], k.code) << k.items;
            EXPECT_TRUE(b.semerr());
        } else {
            EXPECT_TRUE(b.codes().empty()) << k.items;
            EXPECT_TRUE(b.var("a")->flags & VEXA_SYMF_RETAIN) << k.items;
        }
    }
}

TEST_F(Decls, RetainDefaultIsNullInAnsiMode)
{
    b.env.vexa()->parmFlags[VEXA_PF_ANSIMODE_BYTE] |= VEXA_PF_ANSIMODE_BIT;
    b.var("a")->type = VEXA_TypeDouble;
    std::u32string a = qv("a");
    RetainItem *it = AllocRitem(&b.c, VEXAC_RITEM_IDENT, zq_strdup(&b.c, (const QVChar *)a.c_str()));
    // The empty list is needed: a name with no values after it would get no assignment, as the
    // case "a b" above shows. Here a gets the missing value, which is null in this mode and not
    // ".".
    it->next = AllocRitem(&b.c, VEXAC_RITEM_LIST, nullptr);
    Retain(&b.c, it);
    EXPECT_EQ(initialValues(nullptr), "a=null ");
}

TEST_F(Decls, FirstAndLastVariables)
{
    std::u32string x = qv("X");
    Sym *by = qved_dclFirstLast(&b.c, (const QVChar *)x.c_str(), 1, 0);
    ASSERT_NE(by, nullptr);
    // The symbol returned stands for the BY variable itself. Its record leads to both the first.
    // and last. variables, and first. points back to it through info.
    auto *rec = static_cast<FirstLastRec *>(by->info);
    EXPECT_EQ(narrow(rec->first->name, rec->first->namelen), "first.x");
    EXPECT_EQ(narrow(rec->last->name, rec->last->namelen), "last.x");
    EXPECT_EQ(rec->first->type, (uint32_t)VEXA_TypeTinyInt);
    EXPECT_TRUE(rec->last->flags & VEXA_SYMF_DROP);
    EXPECT_EQ(rec->first->info, by);
    // Asking again must return the existing symbol and not make a second pair.
    EXPECT_EQ(qved_dclFirstLast(&b.c, (const QVChar *)x.c_str(), 1, 0), by) << "found again";

    // With first.y already declared as a variable of the program, no pair is made and null comes
    // back. The message does not fail the compile, so callers have to expect null without an error
    // flag.
    Sym *taken = b.var("first.y");
    taken->flags |= VEXA_SYMF_DECLARED;
    std::u32string y = qv("y");
    EXPECT_EQ(qved_dclFirstLast(&b.c, (const QVChar *)y.c_str(), 1, 0), nullptr);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff343u});
    EXPECT_FALSE(b.semerr());
}

} // namespace
