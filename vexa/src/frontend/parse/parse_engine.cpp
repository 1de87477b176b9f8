// The parse driver and the LALR(1) engine over the generated tables: a
// stack of 16-bit states beside a stack of five-word values, one token of
// look-ahead, default reductions, recovery through the error token and an
// optional trace.  The engine allocates nothing until its stacks outgrow
// their first 200 entries; with the trace off a step costs one flag test.
#include "frontend/parse/parse_engine.h"

#include <cstdarg>
#include <cstring>

#include "frontend/parse/body_actions.h"
#include "frontend/parse/parse_value.h"
#include "frontend/parse/program_actions.h"
#include "frontend/scan/scanner.h"
#include "frontend/parse/syntax_errors.h"
#include "core/vexa_int.h"
#include "host/log/log.h"
#include "host/log/log_writers.h"
#include "host/run/rtpool.h"

namespace {

constexpr uint32_t kErrorFlags = VEXAC_SYNERR | VEXAC_SEMERR | VEXAC_DATAERR;
constexpr int32_t kErrorSymbol = 1;
constexpr int32_t kUndefinedSymbol = 2;

bool tracing(const comp *c) { return c->ps->sourceTrace != 0; }

int32_t symbolOf(int32_t code)
{
    if (code <= 0)
        return 0;
    if (code > ZQ_MAXCODE)
        return kUndefinedSymbol;
    return zq_translate[code];
}

// The packed-table entry of symbol sym in a state of action base base, or
// false when the check vector says the state has none.
bool packedEntry(int32_t base, int32_t sym, int32_t &entry)
{
    int32_t i = base + sym;
    if (i < 0 || i > ZQ_LAST || zq_check[i] != sym)
        return false;
    entry = zq_table[i];
    return true;
}

// Copies a value word by word: values are written in 8-byte pieces (by the
// scanner and the actions) just before they are copied, and one wider load
// across such stores stalls until they reach the cache.
inline void copyValue(ZqValue *to, const ZqValue *from)
{
    int64_t *t = reinterpret_cast<int64_t *>(to);
    const int64_t *f = reinterpret_cast<const int64_t *>(from);
    for (int i = 0; i < 5; i++) {
        int64_t w = f[i];
        asm("" : "+r"(w)); // keeps the copy in 8-byte pieces
        t[i] = w;
    }
}
static_assert(sizeof(ZqValue) == 5 * sizeof(int64_t));

struct Stacks {
    int16_t *ss;     // bottom of the state stack
    ZqValue *vs;     // bottom of the value stack
    int16_t *ssp;    // top state
    ZqValue *vsp;    // top value
    int32_t size;
    int32_t *ls;     // beside the values: the line of each value's first token
};

// Doubles both stacks (at most YYMAXDEPTH entries) into zero-filled pool
// memory, giving back the grown ones they replace; the stacks as they were
// when they are at the largest size already.  Stacks pass by value so that
// the engine keeps its stack pointers in registers.
Stacks grow(comp *c, Stacks s)
{
    if (s.size >= YYMAXDEPTH) {
        yyerror(c, "parser stack overflow");
        return s;
    }
    int32_t size = s.size * 2 > YYMAXDEPTH ? YYMAXDEPTH : s.size * 2;
    size_t used = (size_t)(s.ssp - s.ss) + 1;
    auto *ss = static_cast<int16_t *>(qved_alloc(c, c->ps->pool, sizeof(int16_t) * (size_t)size, QVM_ZERO));
    auto *vs = static_cast<ZqValue *>(qved_alloc(c, c->ps->pool, sizeof(ZqValue) * (size_t)size, QVM_ZERO));
    auto *ls = static_cast<int32_t *>(qved_alloc(c, c->ps->pool, sizeof(int32_t) * (size_t)size, QVM_ZERO));
    std::memcpy(ss, s.ss, sizeof(int16_t) * used);
    std::memcpy(vs, s.vs, sizeof(ZqValue) * used);
    std::memcpy(ls, s.ls, sizeof(int32_t) * used);
    if (s.size > YYINITDEPTH) { // the stacks before were grown ones, not the first
        c->ps->pool->ops->Free(c->ps->pool, s.ss);
        c->ps->pool->ops->Free(c->ps->pool, s.vs);
        c->ps->pool->ops->Free(c->ps->pool, s.ls);
    }
    s.ss = ss;
    s.vs = vs;
    s.ls = ls;
    s.ssp = ss + used - 1;
    s.vsp = vs + used - 1;
    s.size = size;
    if (tracing(c))
        bison_log4orv(c, "Stack size increased to %d\n", size);
    return s;
}

void traceStack(comp *c, const char *title, Stacks s)
{
    bison_log4orv(c, "%s", title);
    for (const int16_t *p = s.ss; p <= s.ssp; p++)
        bison_log4orv(c, " %d", (int)*p);
    bison_log4orv(c, "\n");
}

// What the rules that steer the parse do once an error has stopped the
// building actions: an error early in a text must neither make a later
// option list report its text as syntax errors nor hide later syntax
// errors.  The start of a table-, drop- or package-option list (86, 94,
// 100) begins its quiet part; the end of the list (87, 95, 101) and
// DROP=, KEEP=, RENAME= (110-112) end it; a ";" inside the list is
// reported (106); recovery inside the list resets the error status and
// drops the look-ahead (107); a method with or without its END (350, 351)
// is reported when the method ends (332).  top is the value of the rule's last
// right-hand symbol, result the rule's value.
void steerAfterError(comp *c, int32_t grammarRule, ZqEngine &eng, const ZqValue *top, ZqValue *result)
{
    switch (grammarRule) {
    case 350: result->n = 0; break;
    case 351: result->n = VEXA_MSG_METHOD_NO_END; break;
    case 332: zq_methodEndStatus(c, top[3 - 16].text, top[0].n); break; // $3 and $16 of 16
    case 86: case 94: case 100: zq_optionsBegin(c); break;
    case 87: case 95: case 101: case 110: case 111: case 112: c->flags &= ~VEXAC_NOSYNERR; break;
    case 106: zq_scInOptions(c); break;
    case 107:
        // Only text of the quiet part is absorbed: after a reported error
        // (past DROP=, or at the end of the text) recovery goes on as usual.
        if (c->flags & VEXAC_NOSYNERR) {
            eng.errStatus = 0;
            eng.token = ZQ_EMPTY;
        }
        break;
    default: break;
    }
}

QVLogger *traceLogger(comp *c) { return qved_parseTraceLogger(c, VEXA_LOG_PARSE_BISON); }

// The state a goto on nonterminal lhs leads to from state below.
int32_t gotoState(int32_t lhs, int32_t below)
{
    int32_t g = zq_pgoto[lhs] + below;
    return g >= 0 && g <= ZQ_LAST && zq_check[g] == below ? zq_table[g] : zq_defgoto[lhs];
}

// Chains of unit rules without an action.  Reducing by one replaces the top
// state by a goto from the state below, which stays; the next step depends
// only on the new top state and the look-ahead.  So where a chain that starts
// with a rule in a top state over a state below ends is a function of those
// and of the look-ahead's symbol (-1 when none is read: the chain then stops
// at the first state that needs one), remembered here.
class UnitChains {
public:
    UnitChains() { std::memset(memo_, 0xff, sizeof memo_); }

    int32_t end(int32_t top, int32_t below, int32_t rule, int32_t look)
    {
        uint32_t h = ((uint32_t)top * 2654435761u) ^ ((uint32_t)below * 40503u) ^
                     ((uint32_t)rule * 97u) ^ (uint32_t)(look + 1);
        Entry &e = memo_[(h ^ (h >> 15)) & (kSize - 1)];
        if (e.top == top && e.below == below && e.rule == rule && e.look == look)
            return e.end;
        int32_t last = walk(below, rule, look);
        e = {(int16_t)top, (int16_t)below, (int16_t)rule, (int16_t)look, (int16_t)last};
        return last;
    }

private:
    static constexpr int kSize = 1024; // a program has a few hundred chains
    struct Entry {
        int16_t top, below, rule, look, end;
    };
    Entry memo_[kSize];

    static int32_t walk(int32_t below, int32_t rule, int32_t look)
    {
        for (;;) {
            int32_t st = gotoState(zq_r1[rule] - ZQ_NTOKENS, below);
            int32_t base = zq_pact[st], next;
            if (base == ZQ_PACT_NINF) {
                next = zq_defact[st];
            } else if (look < 0) {
                return st; // the next step needs the look-ahead
            } else {
                int32_t entry;
                if (!packedEntry(base, look, entry))
                    next = zq_defact[st];
                else if (entry >= 0 || entry == ZQ_TABLE_NINF)
                    return st; // a shift, the end or an error
                else
                    next = -entry;
            }
            if (next == 0 || zq_r2[next] != 1 || zq_ruleHasAction[next])
                return st;
            rule = next;
        }
    }
};
static_assert(ZQ_NSTATES < 32767 && ZQ_NRULES < 32767, "states and rules fit the chain memo");

} // namespace

extern "C" {

const ZqTables *zq_parserTables(void)
{
    static const ZqTables t = {zq_translate, zq_pact, zq_defact, zq_pgoto, zq_defgoto,
                               zq_table, zq_check, zq_r1, zq_r2};
    return &t;
}

const char *zq_symbolName(int32_t sym)
{
    if (sym == 0)
        return "$";
    if (sym == kUndefinedSymbol || sym < 0 || sym >= ZQ_NTOKENS + ZQ_NNONTERMINALS)
        return "$undefined.";
    return zq_tname[sym];
}

void __yy_memcpy(void *to, const void *from, size_t count)
{
    auto *t = static_cast<unsigned char *>(to);
    auto *f = static_cast<const unsigned char *>(from);
    while (count--)
        *t++ = *f++;
}

int yyparseContinue(comp *c) { return (c->flags & kErrorFlags) ? 0 : 1; }

QVLogger *qved_parseTraceLogger(comp *c, int64_t logger)
{
    QVLogger *l = qved_getLogger(c->vexa, logger);
    if (!l)
        l = qved_getLogger(c->vexa, VEXA_LOG_PARSE_ANY);
    return l && qved_loggerTakes(l, 2) ? l : nullptr;
}

void qved_parseTraceV(comp *c, QVLogger *l, LogLineBuf *line, const char *fmt, va_list ap)
{
    line->len = qved_l4o_VA(c, l, 2, line->text, line->len, fmt, ap);
}

void bison_log4orv(comp *c, const char *fmt, ...)
{
    QVLogger *l = traceLogger(c);
    if (!l)
        return;
    va_list ap;
    va_start(ap, fmt);
    qved_parseTraceV(c, l, &c->ps->parseTrace, fmt, ap);
    va_end(ap);
}

int yyparse(comp *c)
{
    int16_t ssInit[YYINITDEPTH];
    ZqValue vsInit[YYINITDEPTH];
    int32_t lsInit[YYINITDEPTH];
    Stacks s{ssInit, vsInit, ssInit - 1, vsInit, YYINITDEPTH, lsInit};
    int32_t tokenLine = 0;    // line of the look-ahead
    ZqEngine eng{0, ZQ_EMPTY};
    int32_t sym = 0;          // symbol of the look-ahead
    ZqValue lval{};           // value of the look-ahead
    ZqValue val;
    int32_t state = 0;
    int32_t rule = 0;         // table rule number
    const bool trace = tracing(c);
    const uint8_t *const hasAction = zq_ruleHasAction;
    UnitChains chains;

    std::memset(vsInit, 0, sizeof vsInit[0]);
    lsInit[0] = c->line;
    if (trace)
        bison_log4orv(c, "Starting parse\n");

newstate:
    *++s.ssp = (int16_t)state;
    if (s.ssp >= s.ss + s.size - 1) {
        Stacks grown = grow(c, s);
        if (grown.size == s.size)
            return 2;
        s = grown;
        if (s.ssp >= s.ss + s.size - 1)
            return 1;
    }
stateEntered:
    if (trace)
        bison_log4orv(c, "Entering state %d\n", state);
    {
        int32_t base = zq_pact[state];
        if (base == ZQ_PACT_NINF)
            goto defaultAction;
        // The symbol of the look-ahead is worked out once, when it is read.
        if (eng.token == ZQ_EMPTY) {
            if (trace)
                bison_log4orv(c, "Reading a token: ");
            lval.p = nullptr;
            eng.token = yylex(&lval.p, c);
            tokenLine = c->line;
            c->parseToken = eng.token;
            if (eng.token <= 0)
                eng.token = 0;
            sym = symbolOf(eng.token);
        }
        if (trace) {
            if (eng.token == 0) {
                bison_log4orv(c, "Now at end of input.\n");
            } else {
                bison_log4orv(c, "Next token is %d (%s", eng.token, zq_symbolName(sym));
                bison_log4orv(c, ")\n");
            }
        }
        int32_t entry;
        if (!packedEntry(base, sym, entry))
            goto defaultAction;
        if (entry < 0) {
            if (entry == ZQ_TABLE_NINF)
                goto errorDetected;
            rule = -entry;
            goto reduce;
        }
        if (entry == 0)
            goto errorDetected;
        if (entry == ZQ_FINAL)
            return 0;
        if (trace)
            bison_log4orv(c, "Shifting token %d (%s), ", eng.token, zq_symbolName(sym));
        if (eng.token != 0)
            eng.token = ZQ_EMPTY;
        copyValue(++s.vsp, &lval);
        s.ls[s.vsp - s.vs] = tokenLine;
        if (eng.errStatus > 0)
            eng.errStatus--;
        state = entry;
        goto newstate;
    }

defaultAction:
    rule = zq_defact[state];
    if (rule == 0)
        goto errorDetected;

reduce:
    if (zq_r2[rule] == 1 && !hasAction[rule] && !trace) {
        // A unit rule without an action, as most of the expression chain
        // is: the goto replaces the top state and no value moves, and so
        // does every such rule after it; the whole chain is looked up.
        int32_t look = eng.token == ZQ_EMPTY ? -1 : sym;
        state = chains.end(*s.ssp, s.ssp[-1], rule, look);
        *s.ssp = (int16_t)state;
        goto stateEntered;
    }
    {
        int32_t len = zq_r2[rule];
        // The result takes the place of the right-hand side and starts as
        // its first value, so a rule without an action moves no value; an
        // empty rule without an action yields zero.
        ZqValue *result = s.vsp + 1 - len;
        // The result's line is its first token's; an empty rule's is the
        // look-ahead's, or the current line when none was read.
        int32_t *resultLine = s.ls + (result - s.vs);
        if (len == 0) {
            *result = ZqValue{};
            *resultLine = eng.token == ZQ_EMPTY ? c->line : tokenLine;
        }
        if (trace) {
            bison_log4orv(c, "Reducing via rule %d (line %d), ", rule - 1, (int)zq_rline[rule]);
            for (int32_t i = 0; i < len; i++)
                bison_log4orv(c, "%s ", zq_symbolName(zq_stos[s.ssp[i - len + 1]]));
            bison_log4orv(c, " -> %s\n", zq_symbolName(zq_r1[rule]));
        }
        // Grammar rules 1 to 701; rule 702 has no action.
        if (rule >= 2 && rule <= ZQ_NRULES - 1) {
            if (!(c->flags & kErrorFlags)) { // yyparseContinue
                // A rule without an action leaves the result as it is.
                if (hasAction[rule]) {
                    copyValue(&val, result);
                    c->ps->ruleLine = *resultLine;
                    const bool kept = zq_action(rule, c, &eng, s.vsp, val);
                    c->ps->ruleLine = 0;
                    if (kept)
                        copyValue(result, &val);
                }
            } else {
                steerAfterError(c, rule - 1, eng, s.vsp, result);
            }
        }
        s.ssp -= len;
        s.vsp = result;
        if (trace)
            traceStack(c, "state stack now", s);
        state = gotoState(zq_r1[rule] - ZQ_NTOKENS, *s.ssp);
        goto newstate;
    }

errorDetected:
    // The end of the text is never option text: it ends an option list
    // with a reported error instead of being read again.
    if (eng.token == 0)
        c->flags &= ~VEXAC_NOSYNERR;
    if (eng.errStatus == 0) {
        int32_t base = zq_pact[state];
        if (base != ZQ_PACT_NINF && base < ZQ_LAST)
            vexa_yyerror2(c, base, eng.token, sym);
        else
            yyerror(c, "parse error");
    }
    if (eng.errStatus == 3) {
        if (eng.token == 0)
            return 1;
        if (trace)
            bison_log4orv(c, "Discarding token %d (%s).\n", eng.token, zq_symbolName(sym));
        eng.token = ZQ_EMPTY;
    }
    eng.errStatus = 3;

    // Recovery: the nearest state with an action on the error token.
    for (;;) {
        int32_t base = zq_pact[*s.ssp];
        int32_t entry;
        if (base != ZQ_PACT_NINF && packedEntry(base, kErrorSymbol, entry) && entry != 0 &&
            entry != ZQ_TABLE_NINF) {
            if (entry < 0) {
                state = *s.ssp;
                rule = -entry;
                goto reduce;
            }
            if (entry == ZQ_FINAL)
                return 0;
            if (trace)
                bison_log4orv(c, "Shifting error token, ");
            *++s.vsp = lval;
            s.ls[s.vsp - s.vs] = c->line;
            state = entry;
            goto newstate;
        }
        if (s.ssp == s.ss)
            return 1;
        s.ssp--;
        s.vsp--;
        if (trace)
            traceStack(c, "Error: state stack now", s);
    }
}

int parse(comp *c, QVChar *text, int64_t len, QVJournal *)
{
    QVLogger *src = qved_getLogger(c->vexa, VEXA_LOG_SOURCE);
    // The engine traces only when its logger would write the lines, so a
    // step costs one flag test otherwise.
    c->ps->sourceTrace = traceLogger(c) ? 1 : 0;
    c->vexa->stateWord |= VEXA_STATE_ORV_CIPHER;
    if (src && qved_loggerTakes(src, 3)) {
        VEXA_LOGF(src, 3, VEXA_QV("parse begins"));
        int32_t line = c->line;
        int64_t i = 0;
        while (i < len && text[i] == 10) {
            line++;
            i++;
        }
        while (i < len && qved_loggerTakes(src, 3)) {
            int64_t start = i;
            while (i < len && text[i] != 10)
                i++;
            VEXA_LOGF(src, 3, VEXA_QV("%6d| %.*s"), line, (int)(i - start), text + start);
            while (i < len && text[i] == 10) {
                line++;
                i++;
            }
        }
    }
    scanner_init(c, text, len);
    int rc = yyparse(c);
    if (src && (rc != 0 || (c->flags & kErrorFlags)) && qved_loggerTakes(src, 3))
        VEXA_LOGF(src, 3, VEXA_QV("parse failed: rc=%d, flags=0x%08x"), rc, (unsigned)c->flags);
    scanner_finish(c);
    return rc != 0 ? 1 : 0;
}

} // extern "C"
