// The optimiser passes beside the compile road on small checked programs:
// constant propagation and what stops it, the per-block removal of
// repeated null traps and conversions, the live-definition table, and the
// control-flow graph with its log dump.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "semantics_env.h"
#include "vexa_test_env.h"

#include "core/sym.h"
#include "sema/optimise/optimise.h"
#include "sema/passes/passes.h"
#include "host/run/rtpool.h"
#include "sema/typing/typing.h"

namespace {

using namespace yaldtest;

const char *kDecls = "dcl int i j k; dcl bigint g; dcl double d e;"
                     " method f(double x) returns double; return x; end;";

// The constructor compiles the text and lowers it with `qved_HLIR`, so a test starts with
// statements ready for a pass. `ok` stays false when compiling fails, and `s.result` must not be
// used then.
struct Optimised {
    Semantics s;
    bool ok = false;
    explicit Optimised(const std::string &body, const std::string &more = "")
    {
        // `more` goes after the shared declarations and before run, which is the place for further
        // methods.
        ok = s.compile(std::string("data _null_; ") + kDecls + more + " method run(); " + body + " end; enddata;");
        EXPECT_TRUE(ok) << body;
        if (ok) {
            EXPECT_EQ(runCompArmed(s.c, [&] { s.result = qved_HLIR(s.result, s.c); }), 0u) << body;
        }
    }
    std::string run(Stmt *(*pass)(Stmt *, comp *))
    {
        // A pass may return a different head of the statement list, so the result is stored back
        // before the dump is taken.
        EXPECT_EQ(runCompArmed(s.c, [&] { s.result = pass(s.result, s.c); }), 0u);
        return body();
    }
    // The body of run without the row counters every run begins with.
    std::string body()
    {
        std::string all = s.dump("run"), out;
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find('\n', pos);
            std::string line = all.substr(pos, end - pos);
            // Drops each line that mentions "_N". The loop steps past a newline each time, so it
            // needs every dump line to end with one.
            if (line.find("_N") == std::string::npos)
                out += line + "\n";
            pos = end + 1;
        }
        return out;
    }
};

// The assignments of a dump, one a line without indentation, temporaries
// and the row counters.
std::string assignsOf(const std::string &dump)
{
    std::string out;
    size_t pos = 0;
    while (pos < dump.size()) {
        size_t end = dump.find('\n', pos);
        std::string line = dump.substr(pos, end - pos);
        pos = end + 1;
        // Keeps assignments only, and leaves out those whose target begins with "_n".
        if (line.find("Assign") == std::string::npos || line.find("Assign _n") != std::string::npos)
            continue;
        line = line.substr(line.find("Assign"));
        size_t at = line.find(" @_temp");
        if (at != std::string::npos)
            line.erase(at, line.find_first_not_of("0123456789", at + 7) - at);
        out += line + "\n";
    }
    return out;
}

TEST(ConstantPropagation, Cases)
{
    // A null `after` means the pass must leave the whole dump as it was. In the first case i is 3,
    // so j becomes 3 + 4 = 7 and k becomes 7 * 3 = 21. Where folding is refused, as for 2147483647
    // + 1 or 6 / 0, the variable itself stays in the expression as well.
    struct Case {
        const char *name;
        const char *body;
        const char *after; // the assignments of run after the pass
    } cases[] = {
        {"a literal is read where the variable was, and folded", "i = 3; j = i + 4; k = j * i;",
         "Assign i = 3:Int\nAssign j = 7:Int\nAssign k = 21:Int\n"},
        {"a method call may change any variable", "i = 3; d = f(d); j = i;",
         "Assign i = 3:Int\nAssign d = f(d:Double):Double\nAssign j = i:Int\n"},
        {"nothing known before an IF is used in its branches", "i = 3; if d > 0 then j = i; else k = i;",
         "Assign i = 3:Int\nAssign j = i:Int\nAssign k = i:Int\n"},
        {"a label may be reached from elsewhere", "i = 3; l: j = i; i = 4; if d > 0 then goto l;",
         "Assign i = 3:Int\nAssign j = i:Int\nAssign i = 4:Int\n"},
        {"a loop body starts knowing nothing", "i = 3; do k = 1 to 2; j = i; end;", "Assign i = 3:Int\nAssign j = i:Int\n"},
        {"a literal of another type is not what the variable holds", "d = 3; e = d;", nullptr},
        {"a fold that would report an overflow keeps the variable", "i = 2147483647; j = i + 1;",
         "Assign i = 2147483647:Int\nAssign j = [i:Int+1:Int]:Int\n"},
        {"a division by zero stays for the run to report", "i = 0; j = 6 / i;",
         "Assign i = 0:Int\nAssign j = [6:Int/i:Int]:Int\n"},
        {"an assignment of another value ends what was known", "i = 3; i = j; k = i;",
         "Assign i = 3:Int\nAssign i = j:Int\nAssign k = i:Int\n"},
    };
    for (const Case &c : cases) {
        Optimised o(c.body);
        // The constructor has already reported the failure, so the remaining cases can go on.
        if (!o.ok)
            continue;
        // Taken before the pass runs, because `run` replaces the statements the dump is made from.
        std::string before = o.body();
        std::string after = o.run(qved_ConsProp);
        if (c.after)
            EXPECT_EQ(assignsOf(after), c.after) << c.name << "\nbefore:\n" << before;
        else
            EXPECT_EQ(after, before) << c.name;
    }
}

TEST(ConstantPropagation, StopsAfterFiveRounds)
{
    // Each round folds one more link of the chain.
    Optimised o("i = 1; j = i + 1; k = j + 1; i = k + 1; j = i + 1; k = j + 1; i = k + 1;");
    ASSERT_TRUE(o.ok);
    // The level is lowered before the run so that the pass's "begins" messages, counted below as
    // rounds, reach the capture.
    setLogLevels("App.Nubrel.vexa.hlir.consprop=2");
    LogCapture log;
    o.run(qved_ConsProp);
    int rounds = 0;
    for (const std::string &l : log.takeTexts())
        if (l.find("begins") != std::string::npos)
            rounds++;
    setLogLevels("App.Nubrel.vexa.hlir.consprop=6");
    // Starting from i = 1, the rounds give j = 2, k = 3, i = 4, j = 5 and k = 6 in turn. That uses
    // up all five, so the last assignment still reads k.
    EXPECT_EQ(rounds, 5);
    // The sixth link would need a sixth round.
    EXPECT_EQ(assignsOf(o.body()), "Assign i = 1:Int\nAssign j = 2:Int\nAssign k = 3:Int\nAssign i = 4:Int\n"
                                   "Assign j = 5:Int\nAssign k = 6:Int\nAssign i = [k:Int+1:Int]:Int\n");
}

// ---- the per-block pass ---------------------------------------------------

// A statement of the kind linked after prev (or first in the method).
Stmt *stmtAfter(comp *c, MethodRec *m, Stmt *prev, uint32_t kind, uint32_t flags = 0)
{
    // The statement is zeroed, so the caller only has to fill in the fields its kind uses.
    auto *s = static_cast<Stmt *>(qved_alloc(c, c->pool, sizeof(Stmt), QVM_ZERO));
    s->kind = kind;
    s->flags = flags;
    s->line = 1;
    // Links in both directions have to be kept. Without `prev` the statement goes in front of the
    // current first one, which is how the trap test puts its statements before the method's own
    // body.
    if (prev) {
        s->next = prev->next;
        if (prev->next)
            prev->next->prev = s;
        prev->next = s;
        s->prev = prev;
    } else {
        s->next = m->first;
        if (m->first)
            m->first->prev = s;
        m->first = s;
    }
    // `last` changes only when the new statement ends the list; an insertion further forward
    // leaves it alone.
    if (!s->next)
        m->last = s;
    return s;
}

// Steps back from the method record to the statement that contains it, by the offset of `u`. This
// is valid only for a record embedded in a statement, and is needed because the passes and the
// graph take the Method statement.
Stmt *methodStmt(MethodRec *m) { return reinterpret_cast<Stmt *>(reinterpret_cast<char *>(m) - offsetof(Stmt, u)); }

Expr *conversion(comp *c, Sym *from, uint32_t type, MethodRec *m)
{
    Expr *e = qved_newExpr(c, VEXAC_ExprConvert, 1, m);
    e->u.expr = qved_newScalar(c, from, 1, m);
    // The types are set by hand, as no checker runs over these nodes before the pass sees them.
    e->u.expr->type = from->type;
    e->type = type;
    return e;
}

TEST(CommonConversions, RepeatedTrapsAndConversions)
{
    // Method g is the one under test. Its single assignment d = p ends up behind the statements
    // inserted below.
    Optimised o("d = 1;", " method g(int p); d = p; end;");
    ASSERT_TRUE(o.ok);
    comp *c = o.s.c;
    MethodRec *m = o.s.p.method("g");
    ASSERT_NE(m, nullptr);
    Sym *i = o.s.p.global("i"), *j = o.s.p.global("j");
    Sym *t1 = symIn(m->scope, "_t1", VEXA_SymTemp, VEXA_TypeDouble);
    Sym *t2 = symIn(m->scope, "_t2", VEXA_SymTemp, VEXA_TypeDouble);
    Sym *t3 = symIn(m->scope, "_t3", VEXA_SymTemp, VEXA_TypeDouble);
    Sym *parm = nullptr;
    // Leaves the last parameter of the list in `parm`; g has just one, p.
    for (SList *l = m->parms; l; l = l->next)
        parm = l->u.sym;
    ASSERT_NE(parm, nullptr);
    // trap i; trap i; t1 = double(j); t2 = double(j); j = 1 (kills); t3 = double(j); t? = double(p) moves up
    Stmt *a = stmtAfter(c, m, nullptr, VEXAC_StmtTrapNull);
    a->u.trapnull.sym = i;
    Stmt *b = stmtAfter(c, m, a, VEXAC_StmtTrapNull);
    b->u.trapnull.sym = i;
    Stmt *c1 = stmtAfter(c, m, b, VEXAC_StmtAssign, VEXAC_STMT_GENERATED);
    c1->u.assign.target = t1;
    c1->u.assign.value = conversion(c, j, VEXA_TypeDouble, m);
    Stmt *c2 = stmtAfter(c, m, c1, VEXAC_StmtAssign, VEXAC_STMT_GENERATED);
    c2->u.assign.target = t2;
    c2->u.assign.value = conversion(c, j, VEXA_TypeDouble, m);
    Stmt *kill = stmtAfter(c, m, c2, VEXAC_StmtAssign);
    kill->u.assign.target = j;
    // The value is j itself, yet any assignment to j must end what is known of its conversions, so
    // this is enough to make _t3 convert again.
    kill->u.assign.value = qved_newScalar(c, j, 1, m);
    Stmt *c3 = stmtAfter(c, m, kill, VEXAC_StmtAssign, VEXAC_STMT_GENERATED);
    c3->u.assign.target = t3;
    c3->u.assign.value = conversion(c, j, VEXA_TypeDouble, m);
    Sym *t4 = symIn(m->scope, "_t4", VEXA_SymTemp, VEXA_TypeDouble);
    Stmt *c4 = stmtAfter(c, m, c3, VEXAC_StmtAssign, VEXAC_STMT_GENERATED);
    c4->u.assign.target = t4;
    // Nothing in g assigns to p, so its conversion gives the same value anywhere in the body and
    // can move to the front.
    c4->u.assign.value = conversion(c, parm, VEXA_TypeDouble, m);
    // Statements are not unlinked: the second trap and the old place of the moved conversion turn
    // into Null statements, and _t2 becomes a copy of _t1.
    ASSERT_EQ(runCompArmed(c, [&] { qved_CSE(methodStmt(m), c); }), 0u);
    // A list of methods: the pass takes each Method statement of the list.
    std::string got = dumpStmts(m->first);
    // The conversion of the parameter moved in front; the second trap and
    // the second conversion of j are gone; after j changes, it is
    // converted anew.
    EXPECT_EQ(got, "Assign _t4 = Double(p:Int) (generated)\n"
                   "TrapNull\nNull\n"
                   "Assign _t1 = Double(j:Int) (generated)\n"
                   "Assign _t2 = _t1:Double (generated)\n"
                   "Assign j = j:Int\n"
                   "Assign _t3 = Double(j:Int) (generated)\n"
                   "Null (generated)\n"
                   "Assign d = p:Int\n"
                   "Label __done\n")
        << got;
}

TEST(LiveDefinitions, KillingASymbolRemovesEveryEntryOfIt)
{
    Program p;
    LiveDefs *t = nullptr;
    ASSERT_EQ(createLiveDefs(&t, p.c->pool), QV_OK);
    Sym *x = symIn(VEXAC_GLOBALSCOPE(p.c), "x", VEXA_SymVar, VEXA_TypeInt);
    Sym *y = symIn(VEXAC_GLOBALSCOPE(p.c), "y", VEXA_SymVar, VEXA_TypeInt);
    // More entries than the first capacity: the table grows.
    for (uint32_t k = 0; k < 70; k++) {
        // Kind, conversion type and source are set for every entry, while the rest stays zero, as
        // it does in the search key below.
        LiveDef d{};
        d.kind = VEXAC_StmtAssign;
        d.convType = k;
        // Entries 0 to 67 belong to y, and only 68 and 69 to x.
        d.source = k >= 68 ? x : y;
        // The first call adds the entry and returns 0. The second finds an equal one and returns 1
        // without adding another, which the later count confirms.
        EXPECT_EQ(replaceLiveDef(t, &d), 0);
        EXPECT_EQ(replaceLiveDef(t, &d), 1);
    }
    LiveDef key{};
    key.kind = VEXAC_StmtAssign;
    key.convType = 69;
    key.source = x;
    EXPECT_NE(findLiveDef(t, &key), nullptr);
    killLiveUses(t, x); // the last two entries
    // 70 entries less the two of x leave 68, so entries of other symbols must survive the removal.
    EXPECT_EQ(t->count, 68u);
    EXPECT_EQ(findLiveDef(t, &key), nullptr);
    // The key is changed to an entry of y, to show that it can still be found after the table was
    // reduced.
    key.convType = 3;
    key.source = y;
    EXPECT_NE(findLiveDef(t, &key), nullptr);
    // Clearing empties the table but keeps it usable for searches; only the release gives it up
    // and sets the pointer to null.
    clearLiveDefs(t);
    EXPECT_EQ(findLiveDef(t, &key), nullptr);
    releaseLiveDefs(&t);
    EXPECT_EQ(t, nullptr);
}

// ---- the control-flow graph ----------------------------------------------

std::string edges(CFGgraph *g)
{
    std::string out;
    // The callback captures nothing, so the text is handed through the `void *` argument. Edges
    // are written in the order visited and repeats are kept, so the expected strings fix both
    // order and number.
    CFG_ForAllEdges(
        g,
        [](uint32_t, uint32_t s, uint32_t t, CFGgraph *, void *arg) {
            *static_cast<std::string *>(arg) += std::to_string(s) + ">" + std::to_string(t) + " ";
        },
        &out);
    return out;
}

std::string blocks(CFGgraph *g)
{
    std::string out;
    CFG_ForAllBlocks(
        g,
        [](uint32_t i, Stmt *first, Stmt *last, CFGgraph *, void *arg) {
            std::string &o = *static_cast<std::string *>(arg);
            o += "bb" + std::to_string(i) + "[";
            // Walks from `first` to `last` inclusive and stops there even if the statement has a
            // successor, since that one belongs to another block. A block without statements
            // prints as empty brackets.
            for (Stmt *s = first; s; s = s == last ? nullptr : s->next)
                o += u8(TextualizeKind(s->kind)).substr(0, 2);
            o += "] ";
        },
        &out);
    return out;
}

TEST(ControlFlowGraph, BlocksAndEdges)
{
    // In these graphs bb0 is the entry, bb1 the exit and bb2 the block of the final label. Blocks
    // further back in the body get lower numbers. For "i = 1; j = 2;" the path is 0>3, 3>2, 2>1.
    // In the GOTO case 5>1 shows the jump leading to the exit and not to its label, while 4>3 is
    // the fall into that label. Without an OTHERWISE, SELECT gets an edge of its own to the
    // successor, 3>2.
    struct Case {
        const char *name;
        const char *body;
        const char *blocks, *edges;
    } cases[] = {
        // Every body ends with the label "__done" that RETURN jumps to; the
        // branches of an IF are DO blocks, with the edges of a DO.
        {"a body of its label alone", "", "bb0[] bb1[] bb2[La] ", "2>1 0>2 "},
        {"straight line", "i = 1; j = 2;", "bb0[] bb1[] bb2[La] bb3[AsAs] ", "2>1 3>2 0>3 "},
        {"IF with ELSE: both branches lead on", "if i then j = 1; else j = 2; k = 3;",
         "bb0[] bb1[] bb2[La] bb3[As] bb4[If] bb5[Do] bb6[As] bb7[Do] bb8[As] ",
         "2>1 3>2 6>3 5>6 5>3 3>3 8>3 7>8 7>3 3>3 4>5 4>7 0>4 "},
        {"IF without ELSE: to the successor", "if i then j = 1;", "bb0[] bb1[] bb2[La] bb3[If] bb4[Do] bb5[As] ",
         "2>1 5>2 4>5 4>2 2>2 3>4 3>2 0>3 "},
        // A loop's block leads to its body and its successor, and the
        // successor to itself.
        {"a DO loop", "do i = 1 to 3; j = i; end; k = 1;", "bb0[] bb1[] bb2[La] bb3[As] bb4[Do] bb5[As] ",
         "2>1 3>2 5>3 4>5 4>3 3>3 0>4 "},
        {"GOTO and STOP go to the exit; a label starts a block", "goto l; j = 1; l: k = 2; stop;",
         "bb0[] bb1[] bb2[La] bb3[LaNuAsSt] bb4[As] bb5[Go] ", "2>1 3>1 4>3 5>1 0>5 "},
        {"SELECT: every WHEN and the OTHERWISE", "select (i); when (1) j = 1; when (2); otherwise k = 1; end;",
         "bb0[] bb1[] bb2[La] bb3[Se] bb4[As] bb5[Nu] bb6[As] ", "2>1 4>2 3>4 5>2 3>5 6>2 3>6 0>3 "},
        {"SELECT without OTHERWISE", "select (i); when (1) j = 1; end;", "bb0[] bb1[] bb2[La] bb3[Se] bb4[As] ",
         "2>1 4>2 3>4 3>2 0>3 "},
        {"RETURN, LEAVE and CONTINUE go to the exit", "do while (i < 3); if i then leave; continue; end; return;",
         "bb0[] bb1[] bb2[La] bb3[LaNuRe] bb4[Do] bb5[Co] bb6[If] bb7[Do] bb8[Le] ",
         "2>1 3>1 5>1 8>1 7>8 7>5 5>5 6>7 6>5 4>6 4>3 3>3 0>4 "},
    };
    for (const Case &k : cases) {
        Semantics s;
        // The graph is built straight from the compiled statements, without the lowering that
        // `Optimised` applies.
        ASSERT_TRUE(s.compile(std::string("data _null_; ") + kDecls + " method m(); " + k.body + " end; enddata;"))
            << k.name;
        MethodRec *m = s.p.method("m");
        CFGgraph *g = nullptr;
        ASSERT_EQ(cfgCreate(&g, nullptr), QV_OK);
        ASSERT_EQ(cfgPopulate(g, methodStmt(m)), QV_OK);
        EXPECT_EQ(blocks(g), k.blocks) << k.name << "\n" << s.dump("m");
        if (*k.edges) {
            EXPECT_EQ(edges(g), k.edges) << k.name;
        }
        // The stored count and the length of the block table must agree.
        EXPECT_EQ(g->nblocks, g->blocks.count);
        // A second build reuses the storage and gives the same graph.
        std::string first = edges(g);
        ASSERT_EQ(cfgPopulate(g, methodStmt(m)), QV_OK);
        EXPECT_EQ(edges(g), first) << k.name;
        cfgDestroy(&g);
        EXPECT_EQ(g, nullptr);
    }
}

TEST(ControlFlowGraph, DumpOfAnEmptyMethod)
{
    Semantics s;
    ASSERT_TRUE(s.compile(std::string("data _null_; ") + kDecls + " method m(); end; enddata;"));
    MethodRec *m = s.p.method("m");
    // With no statement left, only the entry and the exit block remain, joined by one edge; the
    // dump below therefore shows two blocks and one edge.
    m->first = m->last = nullptr; // not even the label "__done"
    CFGgraph *g = nullptr;
    ASSERT_EQ(cfgCreate(&g, nullptr), QV_OK);
    ASSERT_EQ(cfgPopulate(g, methodStmt(m)), QV_OK);
    // The level must let the dump's messages through before the capture starts, or no lines would
    // arrive.
    setLogLevels("App.Nubrel.vexa.misc.cfg=2");
    LogCapture log;
    cfgDumpL4O(g, qved_getLogger(s.c->vexa, VEXA_LOG_MISC_CFG));
    std::vector<std::string> lines = log.takeTexts();
    setLogLevels("App.Nubrel.vexa.misc.cfg=6");
    ASSERT_EQ(lines.size(), 6u);
    // Cuts everything up to the first space, so the comparisons ignore the first word of a
    // message. In a line without a space, npos + 1 wraps to 0 and the whole line is kept.
    auto tail = [](const std::string &l) { return l.substr(l.find(' ') + 1); };
    EXPECT_EQ(tail(lines[0]), "dump {{{");
    EXPECT_EQ(tail(lines[1]), "nblocks=2 nedges=1");
    EXPECT_EQ(tail(lines[2]), "bfirst=bb0");
    EXPECT_EQ(tail(lines[3]), "bfinal=bb1");
    EXPECT_NE(lines[4].find("e0: bb0 -> bb1"), std::string::npos) << lines[4];
    EXPECT_EQ(tail(lines[5]), "}}}");
    // The entry block holds no statement to get, replace or put something in front of. The three
    // results are added so that one check covers them.
    EXPECT_EQ(cfgGetStmt(g, g->entry, nullptr) + cfgReplaceStmt(g, g->entry, nullptr) +
                  cfgPrependStmt(g, g->entry, nullptr),
              0);
    cfgDestroy(&g);
}

} // namespace
