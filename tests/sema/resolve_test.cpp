// Call resolution on small programs: built-in rows chosen by their scores,
// variadic counts, C-source rows, PUT rows, host-library argument rules and
// result lengths, and method overloads.
#include <gtest/gtest.h>

#include "sema_env.h"

#include "core/format_ref.h"
#include "core/vexa_int.h"
#include "host/run/rtpool.h"
#include "sema/resolve/resolve.h"

namespace {

using namespace yaldtest;

// One variable for each type the rows tell apart, so a case picks an argument type by picking a
// name. The lengths matter as well: s holds 10 and n holds 5, which the result-length tests rely
// on.
const char *kDecls = "dcl int i j; dcl bigint bi; dcl double d; dcl real r; dcl varchar(10) s;"
                     " dcl nchar(5) n; dcl date dt; dcl decimal(10,2) dc;";

// The diagnostics that several tests compare. kUntyped usually comes second: a call that could not
// be resolved has type None, and the assignment using it then complains as well.
constexpr uint64_t kUnknownFunction = 0x817ff25d, kNoSignature = 0x817ff25e,
                   kAmbiguous = 0x817ff220, kNoMethod = 0x817ff2fc, kByRefType = 0x817ff223,
                   kByRefConstant = 0x817ff224, kReserved = 0x817ff2b7, kUntyped = 0x817ff39d;

// The call in the value of the first assignment, through the conversion
// to its target.
Expr *callOf(Program &p)
{
    // Expects the first statement of the body to be an assignment. Conversions and parentheses
    // keep their operand in u.expr, so peeling them off leaves the call as resolution left it.
    Expr *e = p.body()->u.assign.value;
    while (e && (e->kind == VEXAC_ExprConvert || e->kind == VEXAC_ExprParen))
        e = e->u.expr;
    return e;
}

TEST(BuiltinCalls, TheBestScoringRowIsChosen)
{
    struct Case {
        const char *body;
        const char *call;
        std::vector<uint64_t> codes;
    };
    // The expected text gives the chosen row's name, the arguments after conversion and the result
    // type. A text result adds a leading target, _temp1, that the source does not write, and the
    // positions given to substr become Double.
    const Case cases[] = {
        // Family rows: an integer fits the BigInt row exactly.
        {"bi = abs(i);", "_absbi(i:Int):BigInt", {}},
        {"d = abs(d);", "_absf(d:Double):Double", {}},
        {"dc = abs(dc);", "_absdec(dc:Dec):Dec", {}},
        // Text fits no family row exactly: the first row that takes it wins.
        {"d = abs(n);", "_absf(Double(n:String)):Double", {}},
        // Optional arguments choose the row; CHAR text its CHAR variant.
        {"n = substr(n, 2);", "_substr2(_temp1:String,n:String,Double(2:Int)):String", {}},
        {"s = substr(s, 2, 3);", "_csubstr3(_temp1:CharString,s:CharString,Double(2:Int),Double(3:Int)):CharString", {}},
        {"i = length(n);", "_length(n:String):Int", {}},
        {"i = length(s);", "_clength(s:CharString):Int", {}},
        // Any scalar: the value's null state is passed.
        {"i = missing(d);", "_ismissing(d:Double):Int", {}},
        {"i = missing(n);", "_missc(n:String):Int", {}},
        // A known name whose rows all refuse the argument; a count no row has.
        {"i = ceil(n);", "?(n:String):None", {kNoSignature, kUntyped}},
        {"i = length(n, n, n);", "?(n:String,n:String,n:String):None", {kUnknownFunction, kUntyped}},
    };
    for (const Case &k : cases) {
        Program p;
        ASSERT_TRUE(p.parseRun(kDecls, k.body)) << k.body;
        // The parse must be silent, so that the codes compared below come from checking alone.
        ASSERT_TRUE(p.codes().empty()) << k.body;
        p.check();
        std::string call = typed(callOf(p));
        // For a refused call the part before the parenthesis is replaced by "?", so the comparison
        // covers only the arguments, which stay unconverted, and the None result.
        if (!k.codes.empty())
            call = "?" + call.substr(call.find('('));
        EXPECT_EQ(call, k.call) << k.body;
        EXPECT_EQ(p.codes(), k.codes) << k.body;
    }
}

TEST(BuiltinCalls, AnyScalarArgumentsPassTheirNullState)
{
    Program p;
    ASSERT_TRUE(p.parseRun(kDecls, "i = missing(d);"));
    p.check();
    // The flags are read from the checked argument, because resolution sets them there and the
    // printed form of the call does not show them.
    Expr *arg = callOf(p)->u.func->args->expr;
    EXPECT_TRUE(arg->flags & VEXAC_EXPR_NOCONVERT);
    EXPECT_TRUE(arg->flags & VEXAC_EXPR_INDPARM);
}

TEST(BuiltinCalls, VariadicCallsLeadWithTheirExtraCount)
{
    struct Case {
        const char *body;
        const char *call;
    };
    // The count covers the arguments beyond those the row always takes. For max that is two, so
    // (d, i) gives 0 and (d, i, i, i, i) gives 3; for cats it is one, so three texts give 2. The
    // integers passed to _maxf stay Int and are not converted.
    const Case cases[] = {
        {"bi = max(i, j, bi);", "_maxbi(1:Int,i:Int,j:Int,bi:BigInt):BigInt"},
        {"d = max(d, i, i, i, i);", "_maxf(3:Int,d:Double,i:Int,i:Int,i:Int,i:Int):Double"},
        {"d = max(d, i);", "_maxf(0:Int,d:Double,i:Int):Double"},
        // The result target of a text result comes after the count.
        {"s = cats(s, s, s);", "_ccats(2:Int,_temp1:CharString,s:CharString,s:CharString,s:CharString):CharString"},
    };
    for (const Case &k : cases) {
        Program p;
        ASSERT_TRUE(p.parseRun(kDecls, k.body)) << k.body;
        p.check();
        EXPECT_EQ(typed(callOf(p)), k.call) << k.body;
        EXPECT_TRUE(p.codes().empty()) << k.body;
    }
}

// Calls the row lookup directly, without a call in the program text, so a test can see the
// returned status and row as well as the diagnostics.
struct Lookup {
    Program p;
    std::vector<Expr *> exprs;

    // Builds the argument list in the order of the names, which must be variables of the parsed
    // program. An empty list gives null, and the zeroed nodes leave the last next link null.
    ArgNode *args(std::initializer_list<const char *> names)
    {
        ArgNode *head = nullptr, **tail = &head;
        for (const char *n : names) {
            auto *a = static_cast<ArgNode *>(qved_alloc(p.c, p.c->pool, sizeof(ArgNode), QVM_ZERO));
            a->expr = qved_newScalar(p.c, p.global(n), 1, nullptr);
            *tail = a;
            tail = &a->next;
        }
        return head;
    }
    // The argument count is taken from the list itself, so the two cannot disagree. The result is
    // the status of the lookup, not of the armed run around it; with report set to 0 a failed
    // lookup should leave no diagnostic.
    QVStatus find(const char *name, ArgNode *a, const FuncSig **row, int report = 1)
    {
        // The lookup gets a pointer into this string, so the string must live until the call
        // returns.
        std::u32string t = q(name);
        uint32_t argc = 0;
        for (ArgNode *x = a; x; x = x->next)
            argc++;
        QVStatus st = 0;
        runCompArmed(p.c, [&] {
            st = FindFuncBySig(p.c, (const QVChar *)t.c_str(), (int64_t)t.size(), argc, a, row, 4, report);
        });
        return st;
    }
};

// The row's name is read by its stored length; a null row gives "none", so a failed lookup shows
// up as a plain text mismatch.
std::string cname(const FuncSig *r) { return r ? u8(r->cname, r->cnamelen) : "none"; }

TEST(BuiltinCalls, CSourceRowsAreSeenOnlyInCSourceMode)
{
    Lookup l;
    ASSERT_TRUE(l.p.parseRun(kDecls, ""));
    const FuncSig *row = nullptr;
    // The name sin exists only as a C-source row, so in normal mode it is reported as unknown,
    // exactly like a name that is in no table.
    EXPECT_EQ(l.find("sin", l.args({"d"}), &row), VEXA_RC_NOT_FOUND);
    EXPECT_EQ(l.p.codes(), std::vector<uint64_t>{kUnknownFunction});
    EXPECT_EQ(l.find("length", l.args({"n"}), &row), 0u);
    EXPECT_EQ(cname(row), "_length");

    l.p.clear();
    // The mode is switched on the same program, so the changed answers below come from the mode
    // alone. Finding "SIN" also shows that the case of a name does not matter.
    qved_pfSet(l.p.env.vexa(), VEXA_PF_CSOURCE);
    EXPECT_EQ(l.find("SIN", l.args({"d"}), &row), 0u);
    EXPECT_EQ(cname(row), "_sin");
    // The argument is still the String variable n, which gave _length before.
    EXPECT_EQ(l.find("length", l.args({"n"}), &row), 0u);
    EXPECT_EQ(cname(row), "_clength") << "only the C-source rows are seen";
    EXPECT_TRUE(l.p.codes().empty());
}

TEST(BuiltinCalls, LookupFailuresAndSilentLookups)
{
    Lookup l;
    ASSERT_TRUE(l.p.parseRun(kDecls, ""));
    const FuncSig *row = nullptr;
    EXPECT_EQ(l.find("nosuchfunction", l.args({"d"}), &row), VEXA_RC_NOT_FOUND);
    EXPECT_EQ(l.find("averyveryverylongfunctionname", l.args({"d"}), &row), VEXA_RC_NOT_FOUND);
    EXPECT_EQ(l.find("ceil", l.args({"n"}), &row), VEXA_RC_NOT_FOUND);
    // All three lookups return the same status, so only the code tells an unknown name from a
    // known one whose rows refuse the argument. The 29-character name is refused as unknown too.
    EXPECT_EQ(l.p.codes(), (std::vector<uint64_t>{kUnknownFunction, kUnknownFunction, kNoSignature}));
    EXPECT_TRUE(l.p.c->flags & VEXAC_SEMERR);
    // Clearing removes the codes and the error flag of the reported lookups, so that the silent
    // one can be judged on both.
    l.p.clear();
    EXPECT_EQ(l.find("ceil", l.args({"n"}), &row, 0), VEXA_RC_NOT_FOUND);
    EXPECT_TRUE(l.p.codes().empty()) << "a lookup that does not report stays silent";
    EXPECT_FALSE(l.p.c->flags & VEXAC_SEMERR);
}

TEST(BuiltinCalls, PutRowsFollowTheValueAndTheFormat)
{
    struct Case {
        const char *value;
        int32_t vtype;
        int32_t fflags;
        const char *row;
        bool fmtind;
    };
    // The first argument's type picks the row family, and VEXA_FMTF_BINOUT moves the choice to the
    // "b" row of that family: _putd becomes _putdb and _putdt becomes _putdtb. An Int shares the
    // row of the Double.
    const Case cases[] = {
        {"d", 8, 0, "_putd", false},
        {"i", 8, 0, "_putd", false},
        {"n", 12, 0, "_puts", false},
        {"dt", 8, 0, "_putdt", true},
        {"d", 8, VEXA_FMTF_BINOUT, "_putdb", false},
        {"dt", 8, VEXA_FMTF_BINOUT, "_putdtb", true},
    };
    for (const Case &k : cases) {
        Lookup l;
        ASSERT_TRUE(l.p.parseRun(kDecls, ""));
        ArgNode *a = l.args({k.value});
        // The format is built by hand with just the two fields that the cases vary; the rest stays
        // zero.
        auto *fmt = static_cast<VEXAC_FORMAT *>(qved_alloc(l.p.c, l.p.c->pool, sizeof(VEXAC_FORMAT), QVM_ZERO));
        fmt->vtype = k.vtype;
        fmt->flags = k.fflags;
        Expr *f = qved_newExpr(l.p.c, VEXAC_ExprFormat, 1, nullptr);
        f->u.fmt = fmt;
        f->type = VEXA_TypeFormat;
        // The format expression is typed before the lookup, since rows are matched against
        // argument types.
        l.p.type(f);
        a->next = static_cast<ArgNode *>(qved_alloc(l.p.c, l.p.c->pool, sizeof(ArgNode), QVM_ZERO));
        a->next->expr = f;
        const FuncSig *row = nullptr;
        ASSERT_EQ(l.find("put", a, &row), 0u) << k.value;
        EXPECT_EQ(cname(row), k.row) << k.value;
        // The mark belongs on the value, not on the format beside it, and only the date rows ask
        // for it.
        EXPECT_EQ((a->expr->flags & VEXAC_EXPR_FMTIND) != 0, k.fmtind) << k.value;
    }
}

// A host-library function with the given parameter description.
struct HostCall {
    Program p;
    QVFncStr_S rec{};
    QVFncDescriptor desc{};
    std::vector<QVFncParmDesc> parms;
    VEXAC_FUNC_H handle{};
    std::u32string name;
    Expr *call = nullptr;

    HostCall(const char *fname, std::initializer_list<QVFncParmDesc> ps, int16_t min, int16_t max,
             uint64_t flags)
        : parms(ps)
    {
        EXPECT_TRUE(p.parseRun(kDecls, ""));
        // The name has to be stored before the handle takes its pointer and length.
        name = q(fname);
        desc.minArgs = min;
        desc.maxArgs = max;
        desc.flags = flags;
        desc.nparms = (uint32_t)parms.size();
        desc.parms = parms.data();
        rec.descriptor = &desc;
        handle.name = const_cast<QVChar *>((const QVChar *)name.c_str());
        handle.nlen = (int32_t)name.size();
        handle.h = &rec;
    }
    // A call of the function with these arguments (variables, or literals
    // written with a leading '=').
    Expr *make(std::initializer_list<const char *> args)
    {
        return make(std::vector<const char *>(args));
    }
    // Builds the call node as the parser would leave it, still untyped, so a test can run the
    // argument check alone or type the whole call. The node is also kept in the member call.
    Expr *make(const std::vector<const char *> &args)
    {
        comp *c = p.c;
        auto *ref = static_cast<FuncRef *>(qved_alloc(c, c->pool, sizeof(FuncRef), QVM_ZERO));
        ref->host = static_cast<HostFuncNode *>(qved_alloc(c, c->pool, sizeof(HostFuncNode), QVM_ZERO));
        ref->host->rec = &handle;
        ArgNode **tail = &ref->args;
        for (const char *a : args) {
            auto *n = static_cast<ArgNode *>(qved_alloc(c, c->pool, sizeof(ArgNode), QVM_ZERO));
            // A literal with a decimal point becomes a Double and one without an Int: "=2.5"
            // against "=7".
            bool real = a[0] == '=' && std::string(a).find('.') != std::string::npos;
            // Literals are entered into the global scope under their text without the "="; any
            // other name must already be a variable there.
            Sym *s = a[0] == '='
                         ? symIn(VEXAC_GLOBALSCOPE(c), a + 1, VEXA_SymLiteral,
                                 real ? VEXA_TypeDouble : VEXA_TypeInt, 10)
                         : p.global(a);
            n->expr = qved_newScalar(c, s, 2, p.method("run"));
            *tail = n;
            tail = &n->next;
        }
        call = qved_newExpr(c, VEXAC_ExprFunc, 2, p.method("run"));
        call->u.func = ref;
        return call;
    }
};

// Each description names the kinds of value a parameter takes, then its extra rules. kNeither
// takes no kind at all, so any argument offered to it is refused.
constexpr QVFncParmDesc kNum{QVFNC_PARM_NUMERIC, 0}, kText{QVFNC_PARM_CHARACTER, 0},
    kEither{QVFNC_PARM_NUMERIC | QVFNC_PARM_CHARACTER, 0}, kNeither{0, 0},
    kNoLiteral{QVFNC_PARM_NUMERIC, QVFNC_PARM_NOLITERAL};

TEST(HostCalls, ArgumentRulesReportTheirCodes)
{
    struct Case {
        const char *what;
        std::vector<QVFncParmDesc> parms;
        int16_t min, max;
        uint64_t flags;
        const char *fname;
        std::vector<const char *> args;
        uint64_t code;
    };
    // A maximum of 0 means no upper limit, which is why three arguments pass with a minimum of 1.
    // In the last case one description serves three arguments, so there may be fewer descriptions
    // than arguments.
    const Case cases[] = {
        {"too few", {kNum}, 2, 3, 0, "f", {"d"}, 0x817ff278},
        {"too many", {kNum}, 1, 1, 0, "f", {"d", "d"}, 0x817ff279},
        {"no maximum", {kNum}, 1, 0, 0, "f", {"d", "d", "d"}, 0},
        {"odd count", {kNum}, 0, 9, QVFNC_EVEN_COUNT, "f", {"d"}, 0x817ff274},
        {"even count", {kNum}, 0, 9, QVFNC_ODD_COUNT, "f", {"d", "d"}, 0x817ff276},
        {"neither kind", {kNeither}, 0, 9, 0, "f", {"d"}, 0x817ff27b},
        {"literal refused", {kNum, kNoLiteral}, 0, 9, 0, "f", {"d", "=7"}, 0x817ff271},
        {"CHAR function, text variable", {kText}, 0, 9, 0, "fn#", {"n"}, 0},
        {"fits", {kEither}, 0, 9, 0, "f", {"d", "n", "=7"}, 0},
    };
    for (const Case &k : cases) {
        HostCall h(k.fname, {}, k.min, k.max, k.flags);
        // The table holds vectors, which cannot be passed to the constructor's initializer list.
        // The descriptions are put in afterwards, and the descriptor is pointed at the new
        // storage.
        h.parms = k.parms;
        h.desc.parms = h.parms.data();
        h.desc.nparms = (uint32_t)h.parms.size();
        Expr *call = h.make(k.args);
        // Starts at a value the check does not return in these cases, so a check that never
        // finished cannot pass for either answer.
        int rc = -1;
        runCompArmed(h.p.c, [&] { rc = FuncArgTypeCheck_qvfnc(h.p.c, call); });
        EXPECT_EQ(rc, k.code ? 1 : 0) << k.what;
        if (k.code) {
            // One broken rule must give exactly one diagnostic, with no follow-up messages.
            EXPECT_EQ(h.p.codes(), std::vector<uint64_t>{k.code}) << k.what;
            EXPECT_TRUE(h.p.c->flags & VEXAC_SEMERR) << k.what;
        } else {
            EXPECT_TRUE(h.p.codes().empty()) << k.what;
        }
    }
}

TEST(HostCalls, ArgumentsAreConvertedAndCallsNumbered)
{
    HostCall h("f", {kEither}, 0, 9, 0);
    Expr *call = h.make({"i", "n", "=7", "=2.5"});
    h.p.env.vexa()->hostCallCounter = 4;
    h.p.type(call);
    // Numbers are passed as Double, so both i and the literal 7 are converted, while the text n
    // goes through unchanged. The literal 2.5 already has the right type and is instead copied
    // into a temporary, whose assignment becomes the argument.
    EXPECT_EQ(typed(call), "f(Double(i:Int),n:String,Double(7:Int),[_temp3:Double=2.5:Double]:Double):Double");
    // The call takes the counter's value, 4, and leaves 5 for the next call.
    EXPECT_EQ(call->u.func->host->number, 4u);
    EXPECT_EQ(h.p.env.vexa()->hostCallCounter, 5u);
    // The call node and its host record must name the same result temporary, or the value would be
    // written to one place and read from another.
    EXPECT_EQ(call->u.func->host->result, call->temp);
}

TEST(HostCalls, CharVariantTakesTextVariablesOnly)
{
    HostCall h("fn#", {kText}, 0, 9, QVFNC_CHAR_RESULT);
    Expr *call = h.make({"n"});
    h.p.type(call);
    // The String variable is wrapped in a conversion to CharString, as the CHAR variant takes that
    // form of text.
    EXPECT_EQ(typed(call), "fn#(CharString(n:String)):CharString");
    EXPECT_TRUE(h.p.codes().empty());

    // A separate call object keeps the expected diagnostic apart from the silent case above.
    HostCall bad("fn#", {kText}, 0, 9, 0);
    Expr *c2 = bad.make({"n"});
    // A text that is not a variable cannot be passed to the CHAR variant.
    c2->u.func->args->expr = qved_newBinary(bad.p.c, VEXAC_ExprConcat, c2->u.func->args->expr,
                                            qved_newScalar(bad.p.c, bad.p.global("n"), 2, nullptr));
    bad.p.type(c2);
    EXPECT_EQ(bad.p.codes(), std::vector<uint64_t>{0x817ff3c8});
}

TEST(HostCalls, TextResultLengths)
{
    struct Case {
        const char *fname;
        std::vector<const char *> args;
        uint64_t flags;
        int64_t length;
        bool estimate;
    };
    // With s of 10 and n of 5, coalescec takes the longer, 10. For tranwrd, replacing a text of 2
    // by one of 4 raises 10 to 30, while equal lengths keep 10. The name "other" has no rule of
    // its own: QVFNC_LEN_20 gives 20, its absence 200, and both are marked as estimates.
    const Case cases[] = {
        {"substr", {"s", "=1"}, QVFNC_CHAR_RESULT, 10, false},
        {"uuidgen", {}, QVFNC_CHAR_RESULT, 256, false},
        {"coalescec", {"s", "n"}, QVFNC_CHAR_RESULT, 10, false},
        {"tranwrd", {"s", "two", "four"}, QVFNC_CHAR_RESULT, 30, false},
        {"tranwrd", {"s", "four", "fou2"}, QVFNC_CHAR_RESULT, 10, false},
        {"other", {"s"}, QVFNC_CHAR_RESULT | QVFNC_LEN_20, 20, true},
        {"other", {"s"}, QVFNC_CHAR_RESULT, 200, true},
    };
    for (const Case &k : cases) {
        HostCall h(k.fname, {kEither}, 0, 9, k.flags);
        VEXA_INT *v = h.p.env.vexa();
        (void)v;
        // Small text variables of the lengths TRANWRD reads.
        for (auto [name, len] : {std::pair<const char *, int64_t>{"two", 2}, {"four", 4}, {"fou2", 4}}) {
            // The symbol starts without a type and then gets a String type record, which is how
            // its length can be set exactly.
            Sym *s = symIn(VEXAC_GLOBALSCOPE(h.p.c), name, VEXA_SymVar, VEXA_TypeNone, 0);
            TypeRec t;
            qved_initType(h.p.c, VEXA_TypeString, &t);
            t.length = len;
            qved_symSetType(h.p.c, s, &t);
        }
        Expr *call = h.make(k.args);
        h.p.type(call);
        EXPECT_EQ(typeName(call->type), "String") << k.fname;
        EXPECT_EQ(call->length, k.length) << k.fname;
        // The flag separates a length worked out for the function from a general assumption about
        // it.
        EXPECT_EQ((call->flags & VEXAC_EXPR_RES_UNK) != 0, k.estimate) << k.fname;
        ASSERT_NE(call->temp, nullptr) << k.fname;
        // The temporary that receives the text has to carry the string-result mark as well.
        EXPECT_TRUE(call->temp->flags & VEXA_SYMF_STRRES) << k.fname;
    }
}

TEST(HostCalls, FunctionWithoutADescriptionIsRefused)
{
    HostCall h("f", {kNum}, 0, 9, 0);
    // The record itself stays valid and only its descriptor is taken away, so the refusal can be
    // tied to the missing description and not to an unknown function.
    h.rec.descriptor = nullptr;
    Expr *call = h.make({"d"});
    h.p.type(call);
    EXPECT_EQ(h.p.codes(), std::vector<uint64_t>{0x817ff272});
    EXPECT_TRUE(h.p.c->flags & VEXAC_SEMERR);
}

// The two overloads of m differ only in their argument type, one has a single form, and inc
// changes its argument. The three names thus cover choosing between overloads, converting to the
// only candidate and passing by reference.
const char *kMethods =
    "method m(int a) returns double; return a; end;"
    " method m(double a) returns double; return a; end;"
    " method one(int a) returns double; return a; end;"
    " method inc(in_out double a); a = a + 1; end;";

// Shared by the overload and the in_out tests; an empty list of codes means that the call must
// resolve without a diagnostic.
struct MethodCase {
    const char *body;
    const char *call;
    std::vector<uint64_t> codes;
};

TEST(MethodCalls, OverloadsByExactMatchThenScore)
{
    // An Int or Double argument matches one overload of m exactly. A Real or a String matches
    // neither and scores the same for both, so no winner can be picked. Two arguments fit no
    // overload by count, which is reported as a missing method and not as an ambiguity.
    const MethodCase cases[] = {
        {"x = m(i);", "m(i:Int):Double", {}},
        {"x = m(d);", "m(d:Double):Double", {}},
        // Neither overload takes a Real exactly, and both score alike.
        {"d = m(r);", "m(r:Real):None", {kAmbiguous, kUntyped}},
        {"d = m(n);", "m(n:String):None", {kAmbiguous, kUntyped}},
        // One overload is taken whatever the argument; the argument is converted.
        {"x = one(d);", "one(Int(d:Double)):Double", {}},
        {"d = m(i, i);", "m(i:Int,i:Int):None", {kNoMethod, kUntyped}},
    };
    for (const MethodCase &k : cases) {
        Program p;
        ASSERT_TRUE(p.parse(std::string("data _null_; ") + kDecls + " " + kMethods +
                            " method run(); " + k.body + " end; enddata;"))
            << k.body;
        ASSERT_TRUE(p.codes().empty()) << k.body;
        p.check();
        Expr *e = callOf(p);
        // A refused call keeps its kind, so its printed form can be checked in the failing cases
        // too.
        ASSERT_EQ(e->kind, (uint32_t)VEXAC_ExprMeth) << k.body;
        EXPECT_EQ(typed(e), k.call) << k.body;
        EXPECT_EQ(p.codes(), k.codes) << k.body;
        if (k.codes.empty()) {
            // The reference is required only where resolution succeeded; an ambiguous call has no
            // overload to point to.
            EXPECT_NE(e->right.ptr, nullptr) << "the call refers to its overload";
        }
    }
}

// Method calls written as statements: typed directly.
TEST(MethodCalls, InOutArgumentsMustBeVariablesOfTheType)
{
    // The method writes its result back through the argument. A constant has nowhere to take it,
    // and converting the Int variable i would give inc a converted value instead of the variable
    // itself, so the two are refused with different codes.
    const MethodCase cases[] = {
        {"inc(d);", "inc(d:Double):None", {}},
        {"inc(1);", "inc(1:Int):None", {kByRefConstant}},
        {"inc(i);", "inc(i:Int):None", {kByRefType}},
    };
    for (const MethodCase &k : cases) {
        Program p;
        ASSERT_TRUE(p.parse(std::string("data _null_; ") + kDecls + " " + kMethods +
                            " method run(); " + k.body + " end; enddata;"))
            << k.body;
        Stmt *s = p.body();
        ASSERT_EQ(s->kind, (uint32_t)VEXAC_StmtVoid) << k.body;
        // Typing the expression directly skips the check of the whole method, so the current
        // method is set by hand.
        p.c->curMethod = p.method("run");
        p.type(s->u.voids.expr);
        EXPECT_EQ(typed(s->u.voids.expr), k.call) << k.body;
        EXPECT_EQ(p.codes(), k.codes) << k.body;
        if (!k.codes.empty()) {
            // Unlike the plain refusals of a lookup, the flag tested here is the one that stops
            // code generation.
            EXPECT_TRUE(p.c->flags & VEXAC_NOCODEGEN) << k.body;
        }
    }
}

TEST(MethodCalls, EntryPointsCannotBeCalled)
{
    Program p;
    // Defining init is accepted; what is refused is the call from run, and only once that call is
    // typed.
    ASSERT_TRUE(p.parse(std::string("data _null_; method init(); end; method run(); init(); end; enddata;")));
    Stmt *s = p.body();
    ASSERT_EQ(s->kind, (uint32_t)VEXAC_StmtVoid);
    p.type(s->u.voids.expr);
    EXPECT_EQ(p.codes(), std::vector<uint64_t>{kReserved});
    EXPECT_TRUE(p.c->flags & VEXAC_NOCODEGEN);
}

TEST(ObjectCalls, ConstructorsAndDestructors)
{
    Program p;
    ASSERT_TRUE(p.parseRun(kDecls, ""));
    comp *c = p.c;
    Sym *cls = symIn(VEXAC_GLOBALSCOPE(c), "shape", VEXA_SymClass, VEXA_TypeNone);
    Sym *obj = symIn(VEXAC_GLOBALSCOPE(c), "o", VEXA_SymVar, VEXA_TypeObj);
    // Makes a list of one argument, enough to show whether arguments are accepted at all.
    auto arg = [&](const char *name) {
        auto *a = static_cast<ArgNode *>(qved_alloc(c, c->pool, sizeof(ArgNode), QVM_ZERO));
        a->expr = qved_newScalar(c, p.global(name), 1, nullptr);
        return a;
    };

    // A delete without a destructor is accepted and has no value.
    Expr *del = qved_newExpr(c, VEXAC_ExprDelete, 1, nullptr);
    // A delete keeps its object in left.sym and its arguments in args. The variable o names no
    // class, so there is no destructor to find.
    del->left.sym = obj;
    p.type(del);
    EXPECT_EQ(typeName(del->type), "None");
    EXPECT_TRUE(p.codes().empty());

    // Arguments of a delete need an object.
    Expr *del2 = qved_newExpr(c, VEXAC_ExprDelete, 1, nullptr);
    // left.sym stays null here, so the argument has no object whose destructor could take it.
    del2->args.ptr = arg("d");
    p.type(del2);
    EXPECT_EQ(p.codes(), std::vector<uint64_t>{0x817ff2d0});
    // The next constructor check expects no codes, so those of the refused delete are dropped
    // first.
    p.clear();

    // An object without a constructor is made without arguments only.
    Expr *made = qved_newExpr(c, VEXAC_ExprNew, 1, nullptr);
    // A new keeps its class in right.sym, unlike the delete above, which names a variable on the
    // left.
    made->right.sym = cls;
    p.type(made);
    EXPECT_EQ(typeName(made->type), "Obj");
    EXPECT_NE(made->temp, nullptr);
    // The type says only Obj, so the class has to be recovered from the expression; assignments
    // need it to compare classes.
    EXPECT_EQ(GetObjectClass(c, made), cls);
    EXPECT_TRUE(p.codes().empty());
    Expr *made2 = qved_newExpr(c, VEXAC_ExprNew, 1, nullptr);
    made2->right.sym = cls;
    made2->args.ptr = arg("d");
    p.type(made2);
    // The class has no constructor that could take d, so the argument is refused, while the same
    // class without arguments was accepted just before.
    EXPECT_EQ(p.codes(), std::vector<uint64_t>{0x817ff2ce});
    EXPECT_TRUE(c->flags & VEXAC_NOCODEGEN);
}

TEST(ObjectCalls, ClassesAgreeByRecordOrName)
{
    Program p;
    ASSERT_TRUE(p.parseRun(kDecls, ""));
    comp *c = p.c;
    Sym *a = symIn(VEXAC_GLOBALSCOPE(c), "shape", VEXA_SymClass, VEXA_TypeNone);
    // A second record for the same class name, in another scope and with a different capital. It
    // can agree with the first only through a comparison of names that ignores case.
    Sym *b = symIn(c->scopes[VEXAC_SCOPE_CLASS], "Shape", VEXA_SymClass, VEXA_TypeNone);
    Sym *other = symIn(VEXAC_GLOBALSCOPE(c), "circle", VEXA_SymClass, VEXA_TypeNone);
    Sym *target = p.global("d");
    EXPECT_TRUE(qved_classCheck(c, a, a, target, 1));
    EXPECT_TRUE(qved_classCheck(c, a, b, target, 1)) << "equal names";
    // A source without a known class is accepted and reports nothing.
    EXPECT_TRUE(qved_classCheck(c, a, nullptr, target, 1));
    EXPECT_TRUE(p.codes().empty());
    // Here both the records and the names differ, so the check fails, reports one code and stops
    // code generation.
    EXPECT_FALSE(qved_classCheck(c, a, other, target, 7));
    EXPECT_EQ(p.codes(), std::vector<uint64_t>{0x817ff322});
    EXPECT_TRUE(c->flags & VEXAC_NOCODEGEN);
}

} // namespace
