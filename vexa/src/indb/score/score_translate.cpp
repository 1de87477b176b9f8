/*
 * score_translate.cpp - score code into a yald program: the declarations
 * the host's parser collected, sorted into program and method level, the
 * heading the target asks for, the score parameters from the score XML,
 * a wrapper method per hash-object call, the SET statement, the LINK
 * return dispatch and the closing statements.
 *
 * Names from the host and the score XML are written as names only when
 * they are plain names or one well-formed quoted name; any other text is
 * written as a quoted name with its quotes doubled, so that no name can
 * add a statement.
 */
#include "indb/score/plode_score.h"
#include "indb/score/score_text.h"

#include <cstdio>
#include <cstring>

#include <qvkernel/kernel/nls.h>
#include <qvkernel/containers/qveaa.h>
#include <qvkernel/containers/qveai.h>

#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/identifiers/identifiers_run.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"

using namespace score;

namespace {

// Any nonzero answer from qved_pfTest counts as set, which lets callers combine the flags as plain
// bools.
bool pf(const VEXA_INT *v, unsigned flag) { return qved_pfTest(v, flag) != 0; }

// A null on either side is never a match, not even null against null, so unnamed entries drop out
// of each comparison made through this function.
bool sameName(const QVString *a, const QVString *b)
{
    return a && b && qvzseqn(a->text, a->length, b->text, b->length);
}

// The type word of a type record's code with a length.
void typeWord(ProgramText &t, int32_t type, int32_t length)
{
    // Type 1 is the numeric type and ignores the length; any other code is written as char with
    // its length, so type 2 with length 12 gives "char(12) ".
    if (type == 1) {
        t.add("double ");
        return;
    }
    char b[32];
    std::snprintf(b, sizeof b, "char(%d) ", int(length));
    t.add(b);
}

// A character variable's declaration: typeHash learns its type and length.
void noteCharacter(PlodeScoreInput *x, const QVString *name, int32_t length)
{
    auto *h = static_cast<QVEAA *>(x->typeHash);
    if (h == nullptr || name == nullptr)
        return;
    void *stored = nullptr;
    // The key is the raw characters of the name, with its length in bytes rather than in
    // characters. A name that typeHash does not hold is left alone: nothing is inserted here.
    if (h->ops->Find(h, name->text, size_t(name->length) * sizeof(QVChar), &stored) != 0 || stored == nullptr)
        return;
    // What Find returns is the address of the stored pointer, hence the extra dereference. The
    // pair is changed in place: its first element becomes the character type, its second the
    // length.
    auto *pair = *static_cast<uint32_t **>(stored);
    if (pair != nullptr) {
        pair[0] = 2;
        pair[1] = uint32_t(length);
    }
}

// "dcl ", the type word, the name, "; " for each variable that passes.
void declare(PlodeScoreInput *x, ProgramText &t, PlodeDeclGroup *groups, uint32_t want)
{
    // The length written is d->length, not the group's, so AnalyzeDecs must have run first to fill
    // it in. A group without a type record counts as numeric.
    for (PlodeDeclGroup *g = groups; g; g = g->next)
        for (PlodeDeclVar *d = g->vars; d; d = d->next) {
            // Both bits must equal want: 0 picks variables that are neither local nor duplicate,
            // PLODE_DV_LOCAL picks local ones that are not duplicates. A variable flagged as a
            // duplicate therefore fails in both calls made by GeneratePlode and is not declared
            // again.
            if ((d->flags & (PLODE_DV_LOCAL | PLODE_DV_DUPLICATE)) != want)
                continue;
            const int32_t type = g->type ? g->type->type : 1;
            t.add("dcl ");
            typeWord(t, type, d->length);
            t.name(d->name);
            t.add("; ");
            if (type != 1)
                noteCharacter(x, d->name, d->length);
        }
}

// A name that is a keyword (or, with reserved set, a reserved word) is
// upper-cased in place and written quoted; later writers see the capitals.
void scoreName(ProgramText &t, QVString *name, bool reserved)
{
    if (name && (qved_isaKeyword(name->text, size_t(name->length)) ||
                 (reserved && qved_Reserved(name->text, name->length)))) {
        // The change is made in the caller's string. For score variables that is the name held in
        // the XML context, so whatever reads the context afterwards gets the same spelling as the
        // program text.
        qvzstup(name->text, name->length);
        t.quoted(name->text, name->length);
        return;
    }
    t.name(name);
}

void decimal(ProgramText &t, int64_t n)
{
    char b[32];
    std::snprintf(b, sizeof b, "%lld", static_cast<long long>(n));
    t.add(b);
}

// Walks a host hash table's values (pointers); false when no iterator.
template <typename F> bool eachValue(VEXA_INT *v, void *table, F f)
{
    // A missing table is treated as an empty one: f is not called and the walk succeeds. Only a
    // failed iterator gives false, which both callers turn into VEXA_MSG_NOMEM.
    if (table == nullptr)
        return true;
    auto *it = static_cast<QVEAI *>(qved_getIterator(v, table));
    if (it == nullptr)
        return false;
    const void *key = nullptr;
    size_t keylen = 0;
    void *value = nullptr;
    // Next returns 0 as long as it delivers an entry. The value it hands out is the address of the
    // stored pointer, so f receives the pointer itself.
    while (it->ops->Next(it, &key, &keylen, &value) == 0)
        if (value != nullptr)
            f(*static_cast<void **>(value));
    it->ops->Destroy(it);
    return true;
}

// The score's encoding and locale must be ones the NLS object knows.
bool knownEncoding(VEXA_INT *v, const QVString *s)
{
    // The lookup takes a UTF-8 name. A missing NLS object or an empty name counts as unknown, so
    // the caller reports an error instead of going on with an encoding it cannot resolve.
    std::string n = utf8Text(s);
    QVNlsCei cei = 0;
    auto *nls = static_cast<QVNls *>(v->nls);
    return nls && !n.empty() && nls->ops->EncodingByName(nls, n.data(), n.size(), &cei) == 0;
}
bool knownLocale(VEXA_INT *v, const QVString *s)
{
    std::string n = utf8Text(s);
    auto *nls = static_cast<QVNls *>(v->nls);
    return nls && !n.empty() && nls->ops->LocaleOpen(nls, n.data(), n.size()) != nullptr;
}

QVString *makeText(VEXA_INT *v, const QVString *from, const char *dflt)
{
    // The default is used only when from is null; an empty string that is present is copied as
    // empty. The default is widened character by character, which is right for the plain ASCII
    // names passed here.
    if (from)
        return newString(v, from->text, from->length);
    std::u32string d(dflt, dflt + std::strlen(dflt));
    return newString(v, reinterpret_cast<const QVChar *>(d.data()), int64_t(d.size()));
}

// The package's method heading from the score XML (steps a to e).
QVStatus packageHeading(PlodeScoreInput *x, ProgramText &t)
{
    VEXA_INT *v = x->instance;
    // Decides which of two forms is written: separate #scoreparm directives, or the parameter list
    // of the "method score(" that GeneratePlode has already opened.
    const bool args = pf(v, VEXA_PF_PKGARGS);
    // Everything below reads x->xml, so the parse comes first. GeneratePlode parses the XML itself
    // only when no package is built, so one run does not fill the context twice.
    QVStatus st = qved_scoreXmlParse(v, &x->xml, reinterpret_cast<uintptr_t>(x->pool));
    if (st != 0)
        return st;
    ScoreXmlCtx &s = x->xml;
    const struct {
        unsigned flag;
        int32_t limit;
    } limits[] = {{VEXA_PF_TERA, 128}, {VEXA_PF_NETEZZA, 64}, {VEXA_PF_DB2, 90}};
    // The limit itself is still allowed: under VEXA_PF_DB2 an inIndex of 90 passes and 91 is
    // reported. A target with none of these flags has no limit here.
    for (const auto &l : limits)
        if (pf(v, l.flag) && s.inIndex > l.limit) {
            qvedOutputErr(v, VEXA_MSG_SCORE_TOO_MANY_IN, int(l.limit));
            return 8;
        }
    if (s.encoding && !knownEncoding(v, s.encoding)) {
        qvedOutputErr(v, VEXA_MSG_SCORE_ENCODING, int(s.encoding->length), s.encoding->text);
        return 8;
    }
    if (s.locale && !knownLocale(v, s.locale)) {
        qvedOutputErr(v, VEXA_MSG_SCORE_LOCALE, int(s.locale->length), s.locale->text);
        return 8;
    }
    // Both texts are made before either is stored, so a failed allocation leaves the instance's
    // modelEncoding and modelLocale as they were.
    QVString *enc = makeText(v, s.encoding, "wlatin1"), *loc = makeText(v, s.locale, "en_US");
    if (enc == nullptr || loc == nullptr)
        return VEXA_MSG_NOMEM;
    v->modelEncoding = enc;
    v->modelLocale = loc;
    // An input and an output of the same name would become two parameters of one method with the
    // same name, so the pair is refused before any heading text is written. Names are compared
    // exactly, including case.
    for (int32_t i = 0; i < s.inIndex; i++)
        for (int32_t o = 0; o < s.outIndex; o++)
            if (sameName(s.inVars[i].name, s.outVars[o].name)) {
                qvedOutputErr(v, VEXA_MSG_SCORE_IN_OUT_SAME, int(s.inVars[i].name->length), s.inVars[i].name->text);
                return 8;
            }
    if (!args) {
        // Writes name, type, length, direction, index and keep in that order. A character input of
        // length 12 with index 0 that is kept ends in " 2 12 I 0 1; "; a numeric one has the fixed
        // " 1 8 " instead.
        auto directive = [&](ScoreXmlVar &e, const char *io) {
            t.add("#scoreparm ");
            scoreName(t, e.name, false);
            if (e.type == 1) {
                t.add(" 1 8 ");
                t.add(io);
                t.add(" ");
            } else {
                t.add(" 2 ");
                decimal(t, e.length);
                t.add(" ");
                t.add(io);
                t.add(" ");
            }
            decimal(t, e.index);
            t.add(e.keep == 1 ? " 1" : " 0");
            t.add("; ");
        };
        for (int32_t i = 0; i < s.inIndex; i++)
            directive(s.inVars[i], "I");
        for (int32_t o = 0; o < s.outIndex; o++)
            directive(s.outVars[o], "O");
        return 0;
    }
    // Shared by both loops, so the comma is also right between the last input and the first
    // output, and when there are no inputs at all.
    bool first = true;
    for (int32_t i = 0; i < s.inIndex; i++) {
        if (!first)
            t.add(", ");
        first = false;
        typeWord(t, int32_t(s.inVars[i].type), s.inVars[i].length);
        scoreName(t, s.inVars[i].name, false);
    }
    for (int32_t o = 0; o < s.outIndex; o++) {
        if (!first)
            t.add(", ");
        first = false;
        // Outputs are passed as in_out so that the method can hand its results back through them.
        // A character output is written as plain "char " without a length, unlike the inputs,
        // which go through typeWord.
        t.add("in_out ");
        t.add(s.outVars[o].type == 1 ? "double " : "char ");
        scoreName(t, s.outVars[o].name, false);
    }
    // Closes the parenthesis opened by GeneratePlode; with no variables the heading reads "method
    // score(); ".
    t.add("); ");
    return 0;
}

} // namespace

extern "C" {

// Prepares the lists that GeneratePlode writes out: it fixes the order of the groups, flags local
// and duplicate variables and settles each variable's length. It must run once per input, since a
// second run would turn the group order round again.
QVStatus AnalyzeDecs(PlodeScoreInput *x)
{
    PlodeDeclGroup *rev = nullptr;
    // Reverses the list in place; next is saved before the link is overwritten. The duplicate
    // search below depends on this order, because the first group in it that holds a name keeps
    // the declaration.
    for (PlodeDeclGroup *g = x->declGroups, *next; g; g = next) {
        next = g->next;
        g->next = rev;
        rev = g;
    }
    x->declGroups = rev;
    for (PlodeDeclGroup *g = x->declGroups; g; g = g->next)
        for (PlodeDeclVar *d = g->vars; d; d = d->next)
            for (PlodeLocalName *l = x->localNames; l; l = l->next)
                if (sameName(d->name, l->name)) {
                    // Both sides are marked. The declared variable moves to method level, and the
                    // local name counts as covered, so the loop after this one builds no
                    // declaration for it.
                    l->flags |= PLODE_LN_COVERED;
                    d->flags |= PLODE_DV_LOCAL;
                }
    VEXA_INT *v = x->instance;
    x->localGroups = nullptr;
    for (PlodeLocalName *l = x->localNames; l; l = l->next) {
        if (l->flags & PLODE_LN_COVERED)
            continue;
        // Each uncovered name gets its own group with one variable, numeric with length 8.
        // plode_alloc clears the memory, so flags and the remaining links start out as zero. The
        // records come from the instance's pool and are not freed here.
        auto *d = static_cast<PlodeDeclVar *>(plode_alloc(v, v->pool, sizeof(PlodeDeclVar), 0));
        auto *ty = static_cast<PlodeTypeRec *>(plode_alloc(v, v->pool, sizeof(PlodeTypeRec), 0));
        auto *g = static_cast<PlodeDeclGroup *>(plode_alloc(v, v->pool, sizeof(PlodeDeclGroup), 0));
        if (!d || !ty || !g)
            return VEXA_MSG_NOMEM;
        d->name = l->name;
        ty->type = 1;
        ty->length = 8;
        g->type = ty;
        g->vars = d;
        // The new group goes to the front, so localGroups ends up in the reverse order of
        // localNames.
        g->next = x->localGroups;
        x->localGroups = g;
    }
    for (PlodeDeclGroup *g = x->declGroups; g; g = g->next) {
        const int32_t gType = g->type ? g->type->type : 1, gLen = g->type ? g->type->length : 8;
        for (PlodeDeclVar *d = g->vars; d; d = d->next) {
            d->length = gLen;
            // Only later groups are searched, so the earlier declaration survives and the later
            // one is flagged.
            for (PlodeDeclGroup *h = g->next; h; h = h->next) {
                const int32_t hType = h->type ? h->type->type : 1, hLen = h->type ? h->type->length : 8;
                // A name counts as a duplicate only between groups of the same type.
                if (hType != gType)
                    continue;
                for (PlodeDeclVar *w = h->vars; w; w = w->next)
                    if (sameName(w->name, d->name)) {
                        w->flags |= PLODE_DV_DUPLICATE;
                        if (hLen > gLen)
                            d->length = hLen;
                    }
            }
        }
    }
    return 0;
}

// Appends one method per recorded hash-object call. For object h, method find and argument k, the
// method is _h_find and takes the package, k as in_out and the value k_val. It puts the value into
// k, makes the call and then puts k back, so the calling program's own variable is unchanged
// afterwards.
QVStatus GenMethods(PlodeScoreInput *x)
{
    VEXA_INT *v = x->instance;
    ProgramText t(x->programText);
    bool ok = eachValue(v, x->hashMethods, [&](void *p) {
        auto *c = static_cast<PlodeHashCall *>(p);
        // The raw parts are joined before the result is written as a name. Joining names that were
        // already quoted would leave quotes in the middle of the new one.
        const std::u32string o = rawName(c->object), m = rawName(c->method);
        t.add("_rc method ");
        t.name(U"_" + o + U"_" + m);
        t.add("(package hash ");
        t.name(c->object);
        // The parameters come in two runs, first every in_out variable, then every value in the
        // same order. Code that calls these methods has to pass its arguments in that order.
        for (PlodeMethodArg *a = c->args; a; a = a->next) {
            t.add(", in_out ");
            t.add(a->type && a->type->type == 1 ? "double " : "char ");
            t.name(a->name);
        }
        for (PlodeMethodArg *a = c->args; a; a = a->next) {
            t.add(", ");
            typeWord(t, a->type ? a->type->type : 1, a->type ? a->type->length : 8);
            t.name(rawName(a->name) + U"_val");
        }
        t.add(") returns double; dcl double rc; ");
        for (PlodeMethodArg *a = c->args; a; a = a->next)
            if (!(a->type && a->type->type == 1)) {
                char b[48];
                std::snprintf(b, sizeof b, "dcl char(%d) ", int(a->type ? a->type->length : 8));
                t.add(b);
                t.name(U"_" + rawName(a->name));
                t.add("; ");
            }
        // The old content must be saved before the value is assigned, or the restore after the
        // call would bring back the passed value.
        for (PlodeMethodArg *a = c->args; a; a = a->next) {
            const std::u32string n = rawName(a->name);
            t.name(U"_" + n);
            t.add(" = ");
            t.name(a->name);
            t.add("; ");
            t.name(a->name);
            t.add(" = ");
            t.name(n + U"_val");
            t.add("; ");
        }
        // The call itself has no arguments: the hash object works on the variables just set. Its
        // return code is kept in rc because the restoring assignments still have to run before the
        // return.
        t.add("rc = ");
        t.name(c->object);
        t.add(".");
        t.name(c->method);
        t.add("(); ");
        for (PlodeMethodArg *a = c->args; a; a = a->next) {
            t.name(a->name);
            t.add(" = ");
            t.name(U"_" + rawName(a->name));
            t.add("; ");
        }
        t.add("return rc;end;");
    });
    if (!ok)
        return VEXA_MSG_NOMEM;
    return t.ok() ? 0 : VEXA_MSG_NOMEM;
}

// Writes the program from top to bottom, and the order of the steps is the order of the text:
// options, opening statement, program-level declarations, wrapper methods, the main method with
// its own declarations, and the closing statements. AnalyzeDecs must already have succeeded. On
// failure programText keeps what was written so far.
QVStatus GeneratePlode(PlodeScoreInput *x)
{
    VEXA_INT *v = x->instance;
    x->programText = newString(v, nullptr, 0);
    if (x->programText == nullptr)
        return VEXA_MSG_NOMEM;
    ProgramText t(x->programText);
    const bool test = pf(v, VEXA_PF_TEST), package = pf(v, VEXA_PF_PACKAGE), args = pf(v, VEXA_PF_PKGARGS);
    const bool ep = pf(v, VEXA_PF_EP), epThread = ep && pf(v, VEXA_PF_EPTHREAD), scthr = pf(v, VEXA_PF_SCTHR);
    const bool aster = pf(v, VEXA_PF_ASTER), tera = pf(v, VEXA_PF_TERA), macro = pf(v, VEXA_PF_MACRO);
    // A package without PKGARGS gets no options line, and neither does a test run unless PKGARGS
    // is set.
    if (!test && epThread)
        t.add("yald_options orv qvgmac nopersist; ");
    else if (args || (!test && !package))
        t.add("yald_options orv qvgmac; ");
    // The first match wins, so the order matters: a package goes before a test, and the two thread
    // forms before the data forms. EP with EPTHREAD opens score_thread, while EP alone opens "data
    // ORVEP.out".
    if (package)
        t.add(args ? "package &SCOREPACK/overwrite=yes; " : "package scorepack; ");
    else if (test)
        t.add("data _null_; ");
    else if (scthr)
        t.add("thread &SCORE_THREAD; ");
    else if (epThread)
        t.add("thread score_thread; ");
    else if (aster || tera || ep)
        t.add("data ORVEP.out; ");
    else if (macro)
        t.add("data &ORVEP_OUT; ");
    else
        t.add("data _null_; ");
    for (PlodeDeclGroup *g = x->localGroups; g; g = g->next)
        for (PlodeDeclVar *d = g->vars; d; d = d->next) {
            t.add("#_local ");
            t.name(d->name);
            t.add("; ");
        }
    declare(x, t, x->declGroups, 0);
    if (v->scorexml && !package) {
        QVStatus st = qved_scoreXmlParse(v, &x->xml, reinterpret_cast<uintptr_t>(x->pool));
        if (st != 0)
            return st;
        for (int32_t i = 0; i < x->xml.inIndex; i++) {
            ScoreXmlVar &e = x->xml.inVars[i];
            // A declaration cannot be written without a name. The position reported counts from 0.
            if (e.name == nullptr) {
                qvedOutputErr(v, VEXA_MSG_SCORE_NO_NAME, int(i));
                return 8;
            }
            t.add("dcl ");
            typeWord(t, int32_t(e.type), e.length);
            scoreName(t, e.name, true);
            t.add(";");
        }
    }
    if (x->globalText)
        t.add(x->globalText);
    bool ok = eachValue(v, x->packageHashes, [&](void *p) {
        // The table's values point to records that start with the pointer to the object's name,
        // which is what the cast reads.
        t.add("declare package hash ");
        t.name(*static_cast<QVString **>(p));
        t.add("();");
    });
    if (!ok)
        return VEXA_MSG_NOMEM;
    // Checked before GenMethods, which appends to the same string through a ProgramText of its
    // own.
    if (!t.ok())
        return VEXA_MSG_NOMEM;
    if (QVStatus st = GenMethods(x))
        return st;
    if (package) {
        if (!args) {
            if (pf(v, VEXA_PF_NETEZZA) || tera || pf(v, VEXA_PF_DB2) || pf(v, VEXA_PF_NEO) || pf(v, VEXA_PF_PG))
                t.add("t_udf ");
            t.add("method score(#scoredata _indata, #scoredata _outdata); ");
        } else {
            // The list is left open on purpose; packageHeading adds the parameters and the closing
            // parenthesis.
            t.add("method score(");
        }
        if (!t.ok())
            return VEXA_MSG_NOMEM;
        if (QVStatus st = packageHeading(x, t))
            return st;
    } else {
        t.add("method run(); ");
    }
    // These belong inside the method whose heading has just been written; the same variables were
    // passed over by the program-level call above.
    declare(x, t, x->declGroups, PLODE_DV_LOCAL);
    // A stack for LINK: _lnk_ holds the numbers of the return points and _lnktop_ the current
    // depth. Programs without LINK do without both.
    if (x->linkCount > 0)
        t.add("dcl int _lnktop_;dcl int _lnk_[200];");
    for (PlodeArrayDecl *a = x->arrays; a; a = a->next) {
        t.add("dcl ");
        if (a->elemType == nullptr) {
            t.add("double ");
        } else {
            typeWord(t, a->elemType->type, a->elemType->length);
            if (a->elemType->type != 1)
                noteCharacter(x, a->name, a->elemType->length);
        }
        t.name(a->name);
        if (a->dimension)
            t.add(a->dimension);
        t.add("; ");
    }
    // A second pass, so that all arrays are declared before the first assignment statement.
    for (PlodeArrayDecl *a = x->arrays; a; a = a->next)
        if (a->initial) {
            t.name(a->name);
            t.add(":=");
            t.add(a->initial);
            t.add(";");
        }
    // A test run reads no input table. The order decides here too: scthr comes before macro, and
    // macro before the ORVEP.in targets. A TERA package gets no SET on that flag alone.
    if (!test) {
        if (scthr)
            t.add("set &SCORE_INPUT;");
        else if (macro)
            t.add("set &ORVEP_IN;");
        else if (aster || ep || (tera && !package))
            t.add("set ORVEP.in;");
    }
    if (x->runText)
        t.add(x->runText);
    if (x->linkCount < 1) {
        t.add("_return: ;");
    } else {
        // Returning from a LINK lowers the depth and then selects on the entry just above it: from
        // depth 2 it goes to 1 and reads _lnk_[2]. At depth 0 nothing is selected and the method
        // ends.
        t.add("_return: if _lnktop_ > 0 then do;_lnktop_-1;select(_lnk_[_lnktop_+1]);");
        // Numbers run from 1 to linkCount, so a count of 2 writes jumps to _lnk1_ and _lnk2_. The
        // run text must hold labels with these names.
        for (int32_t k = 1; k <= x->linkCount; k++) {
            char b[64];
            std::snprintf(b, sizeof b, "when(%d) goto _lnk%d_;", int(k), int(k));
            t.add(b);
        }
        t.add("end; end;");
    }
    if (package)
        t.add("end; endpackage;");
    else if (!scthr && !epThread)
        t.add("end; enddata;");
    else
        t.add("end; endthread;");
    // A thread produces no table by itself, so a small data program follows that declares the
    // thread, reads its rows with SET FROM and writes them to ORVEP.out.
    if (epThread)
        t.add("data ORVEP.out;dcl thread score_thread _score;method run();set from _score;end;enddata;");
    return t.ok() ? 0 : VEXA_MSG_NOMEM;
}

// Runs the whole translation: analysis, program text, side files, dump. A null text means there is
// nothing to deliver, and the call succeeds without doing any work.
QVStatus vexa1b(void *scoreInput, QVString **text)
{
    if (text == nullptr)
        return 0;
    auto *x = static_cast<PlodeScoreInput *>(scoreInput);
    VEXA_INT *v = x ? x->instance : nullptr;
    if (v == nullptr) {
        *text = nullptr;
        return 2;
    }
    const bool package = pf(v, VEXA_PF_PACKAGE);
    QVStatus result = AnalyzeDecs(x);
    if (result == 0)
        result = GeneratePlode(x);
    if (result == 0) {
        // The side files are written only after the program text is complete, because generating
        // it also fills the XML context and may change names to capitals.
        if (qved_writeXmlTxt(x) != 0)
            result = 2;
        else if (pf(v, VEXA_PF_ASTER) || pf(v, VEXA_PF_EP) || pf(v, VEXA_PF_SCTHR) || pf(v, VEXA_PF_PKGARGS) ||
                 (pf(v, VEXA_PF_TERA) && !package))
            result = GenGenericTxt(x);
    }
    *text = x->programText;
    // The text has been handed out by now even when a step failed, so a caller must look at the
    // result before using it.
    if (result != 0 || x->programText == nullptr)
        return result;
    // With this flag the text is only returned to the caller, and DumpProgram is not run.
    if (pf(v, VEXA_PF_PLODE_TO_C))
        return 0;
    return DumpProgram(x);
}

} // extern "C"
