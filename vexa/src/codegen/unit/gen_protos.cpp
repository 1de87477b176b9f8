/*
 * gen_protos.cpp - the C signature of every method (its prototype ahead of
 * the bodies and the head of each body), and the run-time initialisation
 * of string descriptors: buffer, lengths, pool, encoding and, for a
 * literal, its text.
 */
#include <cstdlib>
#include <cstring>

#include <qvkernel/kernel/nls.h>

#include "codegen/indb_calls.h"
#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/unit/gen_types.h"
#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "sema/symtab.h"
#include "host/run/rtpool.h"

namespace {

constexpr uint32_t kConstructor = 0x8; // MethodRec.kindFlags: the package's constructor


// The info field is read as an ObjInfo only after the type test has passed; symbols of other types
// keep other records there.
bool packageClass(const Sym *s)
{
    auto *o = static_cast<const ObjInfo *>(s->info);
    return s->type == VEXA_TypeObj && o && o->cls && (o->cls->flags & VEXA_SYMF_PACKAGE);
}

// A package object is written as a plain variable of the package type whatever kind was asked for;
// other symbols keep their own type and the given kind.
void typeOf(comp *c, const Sym *s, uint32_t kind)
{
    if (packageClass(s))
        GenByFormat(c, "%T ", (int)VEXA_TypePackage, (int)VEXA_SymVar);
    else
        GenByFormat(c, "%T ", (int)s->type, (int)kind);
}

// How a parameter's C arguments are written: as parameters of the
// function, as members of its argument block, or as the locals a method
// taking a block declares from it.
enum class ParmForm { List, Member, Local };

// The C arguments a parameter takes, each by the name it is declared with.
enum class ParmPart { Value, Copy, Indicator, IndicatorSym, Precision, Scale, Count };

// Writes only the name, with line breaks switched off meanwhile so that it stays in one piece.
// Declarations and the "__args->" reads both take their names from here, so they agree.
void partName(comp *c, Sym *p, ParmPart part)
{
    uint32_t saved = c->flags;
    c->flags |= VEXAC_NOLINEBREAK;
    switch (part) {
    case ParmPart::Value: GenByFormat(c, "%N", p); break;
    case ParmPart::Copy: GenByFormat(c, "__%N", p); break;
    case ParmPart::Indicator: GenByFormat(c, "%I", p); break;
    case ParmPart::IndicatorSym: GenByFormat(c, "%N", static_cast<Sym *>(p->info)); break;
    case ParmPart::Precision: qved_genPrecisionName(c, p); break;
    case ParmPart::Scale: qved_genScaleName(c, p); break;
    case ParmPart::Count: qved_genNumelemName(c, p); break;
    }
    // Puts back the line break bit alone; other flags changed while the name was written keep
    // their new values.
    c->flags = (saved & VEXAC_NOLINEBREAK) | (c->flags & ~VEXAC_NOLINEBREAK);
}

// The comma goes in front because a list already holds the _gcb argument; members and locals need
// no separator.
void partStart(comp *c, ParmForm form)
{
    if (form == ParmForm::List) GenByFormat(c, ", ");
}

// Ends the declaration its form calls for: nothing in a list, ";" for a member, and for a local an
// initialiser first, so a value named x ends as "x = __args->x;".
void partEnd(comp *c, ParmForm form, Sym *p, ParmPart part)
{
    if (form == ParmForm::List) return;
    if (form == ParmForm::Local) {
        GenByFormat(c, " = __args->");
        partName(c, p, part);
    }
    GenByFormat(c, ";\n");
}

void intPart(comp *c, ParmForm form, Sym *p, ParmPart part)
{
    partStart(c, form);
    GenByFormat(c, "%T ", (int)VEXA_TypeInt, (int)VEXA_SymVar);
    partName(c, p, part);
    partEnd(c, form, p, part);
}

void precisionScale(comp *c, Sym *s, ParmForm form = ParmForm::List)
{
    intPart(c, form, s, ParmPart::Precision);
    intPart(c, form, s, ParmPart::Scale);
}

// The result's indicator parameter: "%I" of a return variable that carries
// its indicator by address already writes the "*".
uint32_t retIndKind(const Sym *r) { return (r->flags & VEXA_SYMF_RETIND) ? VEXA_SymVar : VEXA_SymPointer; }

// Adds what the C return value cannot carry. An integer or floating result needs only its
// indicator; a type held by address brings the result's storage and indicator, and a decimal also
// precision and scale; a string brings its descriptor; an object is passed itself, except for a
// constructor. Other types add nothing.
void resultParms(comp *c, Sym *r, bool ctor)
{
    uint32_t t = qved_cgStringBase(r->type);
    if ((t >= VEXA_TypeTinyInt && t <= VEXA_TypeBigInt) || t == VEXA_TypeReal || t == VEXA_TypeDouble) {
        GenByFormat(c, ", %T %I", (int)VEXA_TypeInd8, (int)retIndKind(r), r);
    } else if (qved_cgIsByAddress(t)) {
        GenByFormat(c, ", %T %N, %T %I", (int)t, (int)VEXA_SymPointer, r, (int)VEXA_TypeInd8, (int)retIndKind(r), r);
        if (t == VEXA_TypeDec || t == VEXA_TypeNum) precisionScale(c, r);
    } else if (qved_cgIsString(t)) {
        GenByFormat(c, ", %T %N", (int)t, (int)VEXA_SymVar, r);
    } else if ((t == VEXA_TypeObj || t == VEXA_TypePackage) && !ctor) {
        GenByFormat(c, ", ");
        typeOf(c, r, VEXA_SymVar);
        GenByFormat(c, "%N", r);
    }
}

// Writes all the C arguments of one parameter in a fixed order: the value, its indicator, then
// precision and scale, or the element count for a parameter array. The three forms share this
// code, so the list, the block's members and the locals read from it cannot drift apart in names
// or types.
void oneParm(comp *c, Sym *p, ParmForm form)
{
    uint32_t t = qved_cgStringBase(p->type);
    // Only the array kinds keep an ArrayRec in info, so the kind is tested before the cast.
    auto *a = p->kind == VEXA_SymParmArr || p->kind == VEXA_SymArr ? static_cast<ArrayRec *>(p->info) : nullptr;
    bool alias = a && (a->flags & VEXA_ARRF_ALIAS);
    partStart(c, form);
    if (p->kind == VEXA_SymArr) {
        GenByFormat(c, "%T* ", (int)t, (int)VEXA_SymVar);
    } else if (p->kind == VEXA_SymParmArr) {
        // A pointer to the caller's first row: the element type, then the
        // dimensions after the first.
        if (qved_cgIsString(t))
            GenByFormat(c, "%s %s(*", qved_cgDescriptorType(t), alias ? "*" : "");
        else
            GenByFormat(c, "%T %s(*", (int)t, (int)VEXA_SymVar, alias ? "*" : "");
    } else {
        typeOf(c, p, p->kind);
    }
    bool byref = (p->flags & VEXA_SYMF_BYREF) != 0;
    ParmPart value = ParmPart::Value;
    // By reference, a plain scalar needs a "*" of its own, while strings and types held by address
    // get none. When one of those is passed by value, the argument is named with two leading
    // underscores, "__s" for s, which leaves the plain name free in the body.
    if (byref) {
        bool scalarRef = p->kind != VEXA_SymParmArr && !qved_cgIsByAddress(t) && !qved_cgIsString(t);
        if (scalarRef) GenByFormat(c, "*");
    } else if (p->kind != VEXA_SymParmArr && (qved_cgIsByAddress(t) || qved_cgIsString(t))) {
        value = ParmPart::Copy;
    }
    partName(c, p, value);
    if (p->kind == VEXA_SymParmArr) {
        GenByFormat(c, ")");
        // The first dimension is left out because the argument points at a row. Bounds 1 to 10 and
        // 0 to 4 give only "[5]", from 4 - 0 + 1; the element count passed last makes up for the
        // missing dimension.
        const ArrayBound *rest = a && a->bounds ? a->bounds->next : nullptr;
        for (const ArrayBound *b = rest; b; b = b->next) GenByFormat(c, "[%d]", b->high - b->low + 1);
        partEnd(c, form, p, value);
        // Scalar elements have a parallel array of indicators, declared with the same trailing
        // dimensions.
        if (qved_cgIsScalar(t)) {
            partStart(c, form);
            GenByFormat(c, "%T %s(*%I)", (int)VEXA_TypeInd8, (int)VEXA_SymVar, alias ? "*" : "", p);
            for (const ArrayBound *b = rest; b; b = b->next) GenByFormat(c, "[%d]", b->high - b->low + 1);
            partEnd(c, form, p, ParmPart::Indicator);
        }
        intPart(c, form, p, ParmPart::Count);
        return;
    }
    partEnd(c, form, p, value);
    // For a parameter that is not an array, info holds the symbol of its indicator; without one,
    // no indicator argument is written.
    Sym *ind = static_cast<Sym *>(p->info);
    bool decimal = t == VEXA_TypeDec || t == VEXA_TypeNum;
    if (ind && (decimal || (qved_cgIsScalar(t) && p->kind != VEXA_SymArr))) {
        partStart(c, form);
        GenByFormat(c, "%T %N", (int)VEXA_TypeInd8, (int)VEXA_SymPointer, ind);
        partEnd(c, form, p, ParmPart::IndicatorSym);
    }
    if (decimal) precisionScale(c, p, form);
}

// Property bits of an encoding as the string initialisers take them.
uint32_t encodingBits(comp *c, int32_t cei)
{
    if (cei == 0) return 0; // binary data has no encoding
    auto *nls = static_cast<QVNls *>(c->vexa->nls);
    const QVNlsEncProps *props = nullptr;
    // An encoding the host does not know ends the compile here, before the caller has written any
    // of the initialiser call.
    if (!nls || nls->ops->EncodingProperties(nls, QVNlsCei(cei), &props) != 0 || !props) {
        qvedOutputErr(c->vexa, VEXA_MSG_BAD_CEI, cei);
        qved_ljmp_comp(c, VEXA_MSG_BAD_CEI);
    }
    // Moves property bit 0x1 to 0x10 and bit 0x8 to 0x20, so properties 0x9 give 0x30.
    return ((props->flags & 0x1u) ? 0x10u : 0u) | ((props->flags & 0x8u) ? 0x20u : 0u);
}

// A copy of the text in the execution pool, which lives as long as the
// module the unit becomes (the compile pool goes before the run).
void *keepForRun(comp *c, const void *bytes, size_t n)
{
    QVPool *pool = c->vexa->execPool ? c->vexa->execPool : c->vexa->pool;
    // Empty text still gets one byte, so there is an address to write into the unit.
    void *p = qved_alloc(c, pool, n ? n : 1, QVM_ZERO);
    if (n && bytes) std::memcpy(p, bytes, n);
    return p;
}

// The text of a character literal in the descriptor's encoding; its byte
// count in *n.
void *literalBytes(comp *c, Sym *lit, int32_t cei, size_t *n)
{
    const QVChar *t = lit->name;
    int32_t len = lit->namelen;
    // The symbol's name includes the quotes: 'abc' has length 5 and yields positions 1 to 3. A
    // name shorter than two characters is taken whole.
    int32_t from = len >= 2 ? 1 : 0, to = len >= 2 ? len - 1 : len;
    // For this encoding the QVChar units are copied as they are, without a transcoder.
    if (cei == 27) {
        *n = size_t(to - from) * sizeof(QVChar);
        return keepForRun(c, t + from, *n);
    }
    auto *nls = static_cast<QVNls *>(c->vexa->nls);
    QVNlsTranscoder *tr = nls ? nls->ops->FromQVChar(nls, QVNlsCei(cei)) : nullptr;
    if (!tr) {
        qvedOutputErr(c->vexa, VEXA_MSG_TRANSCODE);
        qved_ljmp_comp(c, VEXA_MSG_TRANSCODE);
    }
    // The bytes go through a scratch buffer of the largest size they may
    // take (its pages untouched beyond the bytes written); the run keeps
    // only the bytes themselves.
    size_t cap = size_t(to - from) * 8 + 8;
    char *scratch = static_cast<char *>(std::malloc(cap));
    if (!scratch) {
        qvedOutputErr(c->vexa, VEXA_MSG_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    size_t written = 0;
    QVStatus st = tr->ops->Transcode(tr, t + from, size_t(to - from) * sizeof(QVChar), scratch, cap, &written);
    // Substituted characters are accepted; any other status ends the compile. The scratch buffer
    // comes from malloc and belongs to no pool, so it is freed before the jump.
    if (st != 0 && st != QVNLS_SUBSTITUTED) {
        std::free(scratch);
        qvedOutputErr(c->vexa, VEXA_MSG_TRANSCODE);
        qved_ljmp_comp(c, VEXA_MSG_TRANSCODE);
    }
    void *out = keepForRun(c, scratch, written);
    std::free(scratch);
    *n = written;
    return out;
}

// The name comes with its opening parenthesis, and initOpening goes on with the arguments. Types
// not listed take the binary initialiser.
const char *initialiser(uint32_t t)
{
    switch (qved_cgStringBase(t)) {
    case VEXA_TypeYALDChar: return "_YALDStrCharInit(";
    case VEXA_TypeCharString: return "_CSINIT(";
    case VEXA_TypeString: return "_SINIT(";
    case VEXA_TypeYALDBinary: return "_YALDStrBinaryInit(";
    default: return "_BINIT(";
    }
}

// The opening of an initialiser call: name, instance and block, encoding,
// pool.
void initOpening(comp *c, Sym *d)
{
    uint32_t t = qved_cgStringBase(d->type);
    GenByFormat(c, "%s", initialiser(t));
    if (qved_cgCSource(c))
        GenByFormat(c, "NULL,NULL,");
    else
        GenByFormat(c, "%H,_gcb,", c);
    // The binary initialisers have no encoding argument, so the argument lists differ from here
    // on.
    if (!qved_cgIsBinary(t)) GenByFormat(c, "%d,", d->cei);
    const char *pool = "NULL";
    // Strategy types are always given the run's pool. The others get one only when varying; a
    // fixed string works in a buffer handed to it and gets NULL.
    if (qved_cgIsStrategy(t))
        pool = "_gpdv->_pool";
    else if (d->flags & VEXA_SYMF_VARYING)
        pool = qved_cgCSource(c) ? "((void*)1)" : "_gpdv->_pool";
    GenByFormat(c, "%s,", pool);
}

// Counts in characters for VEXA_TypeString and under VEXA_PF_INDB_NLS, otherwise in storage size.
// With length 10 and storsize 40 the first case gives 10 and the second 40. Without a positive
// storsize the length serves, and a negative length becomes 0.
long long maxUnits(comp *c, Sym *d)
{
    bool chars = qved_cgStringBase(d->type) == VEXA_TypeString || qved_pfTest(c->vexa, VEXA_PF_INDB_NLS);
    if (chars || d->storsize <= 0) return d->length > 0 ? d->length : 0;
    return d->storsize;
}

} // namespace

extern "C" {

// Writes the signature without a closing ";" so that it can serve as prototype or as head of a
// body. The result's parameters come straight after _gcb and stay outside the argument block; the
// method's own follow, one by one or as a single block pointer.
void qved_genProto(comp *c, MethodRec *m)
{
    Sym *r = m->retval;
    bool ctor = (m->kindFlags & kConstructor) != 0;
    VEXA_INT *v = c->vexa;
    // Under VEXA_PF_TERA the methods are static, except when VEXA_PF_TERAMULTI is set without
    // VEXA_PF_TERATABLE.
    if (qved_pfTest(v, VEXA_PF_TERA) && (qved_pfTest(v, VEXA_PF_TERATABLE) || !qved_pfTest(v, VEXA_PF_TERAMULTI)))
        GenByFormat(c, "static ");
    if (!r || ctor || r->type == VEXA_TypeNone) {
        GenByFormat(c, "void ");
    } else {
        typeOf(c, r, r->kind);
        if (qved_cgIsByAddress(r->type)) GenByFormat(c, "*");
    }
    // Overloads share the method symbol; each definition has a C name of its own.
    qved_genUDFPrefix(c);
    GenByFormat(c, "%N(struct VEXAC_EXEC *_gcb", m->sym2 ? m->sym2 : m->sym);
    if (r && r->type != VEXA_TypeNone) resultParms(c, r, ctor);
    if (qved_cgArgBlock(m->nparms)) {
        GenByFormat(c, ", ");
        qved_genArgBlockTag(c, m);
        GenByFormat(c, " *__args)");
        return;
    }
    for (SList *n = m->parms; n; n = n->next)
        if (n->u.sym) oneParm(c, n->u.sym, ParmForm::List);
    GenByFormat(c, ")");
}

// Uses the same prefix and symbol as the function name, so each overload has a block type of its
// own: f gives "struct f__args".
void qved_genArgBlockTag(comp *c, MethodRec *m)
{
    GenByFormat(c, "struct ");
    qved_genUDFPrefix(c);
    GenByFormat(c, "%N__args", m->sym2 ? m->sym2 : m->sym);
}

// Writes nothing for a method that takes its arguments one by one. The block opens with _nparms,
// ahead of the parameters' members.
void qved_genArgBlockType(comp *c, MethodRec *m)
{
    if (!qved_cgArgBlock(m->nparms)) return;
    qved_genArgBlockTag(c, m);
    GenByFormat(c, "\n{\n%T _nparms;\n", (int)VEXA_TypeInt, (int)VEXA_SymVar);
    for (SList *n = m->parms; n; n = n->next)
        if (n->u.sym) oneParm(c, n->u.sym, ParmForm::Member);
    GenByFormat(c, "};\n");
}

// Declares a local for each member under the member's own name, so a body can use its parameters
// alike whether or not they came in a block.
void qved_genArgBlockLocals(comp *c, MethodRec *m)
{
    if (!qved_cgArgBlock(m->nparms)) return;
    for (SList *n = m->parms; n; n = n->next)
        if (n->u.sym) oneParm(c, n->u.sym, ParmForm::Local);
}

void qved_genMethodPrototypes(comp *c)
{
    if (c->vexa->packageFullName) GenByFormat(c, "void *__scope(struct VEXAC_EXEC *);\n");
    for (MethodRec *m = c->methods; m; m = m->nextMethod) {
        // The block's type must come before the prototype: a struct first named inside a C
        // parameter list is visible only there.
        qved_genArgBlockType(c, m);
        qved_genProto(c, m);
        GenByFormat(c, ";\n");
    }
    GenByFormat(c, "\n");
}

// Writes one initialiser call for descriptor d: the opening, the buffer, the current, maximum and
// allocated lengths, the arguments special to the type, and the descriptor's address. A null lit
// means a variable that starts empty. The flags are written near the end, so the choice of buffer
// can still add to them.
void InitOneStrBin(comp *c, Sym *d, Sym *lit)
{
    uint32_t t = qved_cgStringBase(d->type);
    uint32_t flags = encodingBits(c, qved_cgIsBinary(t) ? 0 : d->cei);
    if (d->flags & VEXA_SYMF_VARYING) flags |= 0x01;
    if (d->flags & VEXA_SYMF_NATIONAL) flags |= 0x02;
    if (qved_cgIsBinary(t)) flags |= 0x08;
    initOpening(c, d);
    long long maxlen = maxUnits(c, d);
    Sym *var = static_cast<Sym *>(d->info);
    if (!lit) {
        // Storage the unit declares itself serves fixed strings that are not native bound and
        // varying ones with a storsize up to 4096. Other native bound strings use their member of
        // the bind vector. The rest, such as a varying string of 5000, get NULL and an allocated
        // length of 0.
        bool own = (!(d->flags & VEXA_SYMF_VARYING) && !(var && (var->flags & VEXA_SYMF_NATIVEBIND))) ||
                   ((d->flags & VEXA_SYMF_VARYING) && d->storsize <= 4096);
        if (own) {
            GenByFormat(c, "%Narr,", d);
            flags |= 0x40;
        } else if (var && (var->flags & VEXA_SYMF_NATIVEBIND)) {
            GenByFormat(c, "_nbpdv->%R,", var);
            flags |= 0x40;
        } else {
            GenByFormat(c, "NULL,");
        }
        GenByFormat(c, "%lld,%lld,%lld,", 0LL, maxlen, (flags & 0x40) ? maxlen : 0LL);
    } else {
        flags |= 0x04 | 0x40;
        long long cur = maxlen, alloc = maxlen;
        // Here the literal's text is taken from a constant array named after the descriptor, and
        // the lengths stay at the maximum.
        if (qved_cgIsBinary(t) || qved_pfTest(c->vexa, VEXA_PF_INDB_NLS)) {
            GenByFormat(c, "%Nconsarr,", d);
        } else if (t == VEXA_TypeString) {
            // Drops the two quotes, so 'abc' leaves 3 characters. The unit holds the copy's
            // address, which is why the text must be in memory that outlives the compile pool.
            int32_t n = lit->namelen >= 2 ? lit->namelen - 2 : 0;
            void *text = keepForRun(c, lit->name + (lit->namelen >= 2 ? 1 : 0), size_t(n) * sizeof(QVChar));
            if (qved_cgCSource(c))
                GenCSourceString(c, lit), GenByFormat(c, ",");
            else
                GenByFormat(c, "%p,", text);
        } else {
            size_t n = 0;
            void *bytes = literalBytes(c, lit, d->cei, &n);
            if (qved_cgCSource(c))
                GenCSourceString(c, lit), GenByFormat(c, ",");
            else
                GenByFormat(c, "%p,", bytes);
            // Transcoding can change the size, so the lengths come from the bytes written: three
            // characters of which one takes two bytes give 4.
            cur = alloc = (long long)n;
            if (d->cei != 27) flags |= 0x01;
        }
        GenByFormat(c, "%lld,%lld,%lld,", cur, maxlen, alloc);
    }
    // Strategy initialisers take the declared length and the flags; the others take a single
    // number and never see the flags.
    if (qved_cgIsStrategy(t))
        GenByFormat(c, "%lld,0x%x,", (long long)(d->length > 0 ? d->length : 0), flags);
    else
        GenByFormat(c, "%d,", (d->flags & VEXA_SYMF_CONS) ? 1024 : 0);
    GenByFormat(c, "&%V);\n", d);
}

// Writes one nested loop per dimension around a single element initialiser. The caller must have
// declared the counters in indices and, for fixed strings, set _cnt to 0, as initStringArray does.
// Without an auxiliary descriptor nothing is written.
void GenStringArrayInit(comp *c, Sym *array, SymList *indices)
{
    auto *a = static_cast<ArrayRec *>(array->info);
    if (!a || !a->aux) return;
    Sym *d = a->aux;
    const ArrayBound *b = a->bounds;
    SymList *n = indices;
    for (; b && n; b = b->next, n = n->next) {
        // Counters run from zero whatever the declared bounds: 5 to 7 gives a loop below 3.
        GenByFormat(c, "for(%N=0;%N<%d;%N++)\n", n->sym, n->sym, b->high - b->low + 1, n->sym);
        c->indent += 2;
    }
    uint32_t t = qved_cgStringBase(d->type);
    uint32_t flags = encodingBits(c, qved_cgIsBinary(t) ? 0 : d->cei);
    bool varying = (d->flags & VEXA_SYMF_VARYING) != 0;
    if (varying) flags |= 0x01;
    if (d->flags & VEXA_SYMF_NATIONAL) flags |= 0x02;
    if (qved_cgIsBinary(t)) flags |= 0x08;
    long long maxlen = maxUnits(c, d);
    GenByFormat(c, "{\n");
    initOpening(c, d);
    // Fixed elements share one array, each taking the next maxlen units: with maxlen 20 the third
    // element has _cnt 2 and starts at 40. Varying elements start with no buffer and an allocated
    // length of 0.
    if (!varying) {
        flags |= 0x40;
        GenByFormat(c, "&%Narr[_cnt*%lld],", d, maxlen);
    } else {
        GenByFormat(c, "NULL,");
    }
    GenByFormat(c, "0,%lld,%lld,", maxlen, varying ? 0LL : maxlen);
    if (qved_cgIsStrategy(t))
        GenByFormat(c, "%lld,0x%x,", (long long)(d->length > 0 ? d->length : 0), flags);
    else
        GenByFormat(c, "%d,", 0);
    GenByFormat(c, "&%V%Y);\n", d, indices);
    // Counts elements across all the loops, so the slices follow on without gaps in any number of
    // dimensions.
    if (!varying) GenByFormat(c, "_cnt++;\n");
    GenByFormat(c, "}\n");
    // Repeats the walk that opened the loops, taking back exactly the indentation they added.
    for (n = indices, b = a->bounds; b && n; b = b->next, n = n->next) c->indent -= 2;
}

} // extern "C"
