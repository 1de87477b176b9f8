/*
 * plix_program.cpp - plix packages at compile time: the package's text
 * transcoded into the instance encoding and compiled by vorlex, once at
 * the package statement to report its errors and once for each compile
 * that uses the package; the method records of the functions a program
 * calls, made on first use, with the value slots of their first frame.
 */
#include "driver/packages/plix_program.h"

#include <cstdio>
#include <cstring>

#include <qvkernel/kernel/nls.h>
#include <qvkernel/tables/qvetmi.h>
#include <qvkernel/runtime/vorlex.h>

#include "core/arrayrec.h"
#include "core/sym.h"
#include "core/typerec.h"
#include "core/vexa_int.h"
#include "frontend/build/arrays.h"
#include "core/program_records.h"
#include "frontend/refs/packages.h"
#include "host/extload.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "runtime/plix_dispatch.h"
#include "sema/symtab.h"
#include "values/strings/string_runtime.h"

namespace {

constexpr int64_t kMaxText = 4096;
constexpr int32_t kSlotRoom = 128;
constexpr QVStatus kUnwindCompile = 2;
const QVChar kVorlex[] = {'v', 'o', 'r', 'l', 'e', 'x'};
const QVChar kQvetmi[] = {'q', 'v', 'e', 't', 'm', 'i'};

template <typename T> const T *ops(QVExtension *ext, const char *name)
{
    QVChar q[16];
    size_t n = std::strlen(name);
    for (size_t i = 0; i < n; i++) q[i] = QVChar(uint8_t(name[i]));
    return ext ? static_cast<const T *>(ext->ops->Interface(ext, q, n, nullptr)) : nullptr;
}

// vorlex, loaded once per instance.
const VorlexOps *vorlex(comp *c, const QVString *text)
{
    VEXA_INT *v = c->vexa;
    if (!v->vorlexExt) v->vorlexExt = qved_qvExtLoad(kVorlex, 6, c->jnl, VORLEX_MAJOR, VORLEX_MINOR, VORLEX_REVISION, nullptr);
    const VorlexOps *o = ops<VorlexOps>(v->vorlexExt, VORLEX_INTERFACE);
    if (!o) {
        qvedOutputErr(v, 0x817ff309u, 6, kVorlex, text ? int32_t(text->length) : 0,
                      text ? text->text : kVorlex);
        c->flags |= VEXAC_SEMERR;
        qved_ljmp_comp(c, kUnwindCompile);
    }
    return o;
}

// QVChar text into at most cap bytes of the instance encoding: the bytes,
// or -1 after a report.
int64_t toInstanceEncoding(comp *c, const QVChar *text, int64_t len, char *out, int64_t cap)
{
    VEXA_INT *v = c->vexa;
    QVNls *nls = v->nls;
    if (len == 0) return 0;
    // The estimate is an upper bound: a text it puts past the room is
    // transcoded all the same, and is too long only when it is cut.
    size_t estimate = 0;
    if (!nls || nls->ops->ByteEstimate(nls, QVNLS_CEI_UTF32, text, size_t(len) * sizeof(QVChar), v->cei,
                                       &estimate) != 0) {
        qvedOutputErr(v, VEXA_MSG_TRANSCODE_FAILED);
        return -1;
    }
    QVNlsTcParms tp;
    std::memset(&tp, 0, sizeof tp);
    QVNlsTranscoder *t = nls->ops->TranscoderCreate(nls, QVNLS_CEI_UTF32, v->cei, &tp, nullptr);
    if (!t) {
        qvedOutputErr(v, VEXA_MSG_TRANSCODE_FAILED);
        return -1;
    }
    size_t written = 0;
    QVStatus st = t->ops->Transcode(t, text, size_t(len) * sizeof(QVChar), out, size_t(cap), &written);
    t->ops->Destroy(t);
    if (st == QVNLS_TRUNCATED && int64_t(estimate) <= cap) {
        qvedOutputErr(v, VEXA_MSG_TRANSCODE_CUT);
        return -1;
    }
    if (st != 0 || int64_t(written) > cap) {
        qvedOutputErr(v, VEXA_MSG_TRANSCODE_FAILED);
        return -1;
    }
    return int64_t(written);
}

// The connection's options through qvetmi; the table services give a
// connection no option text, so there is none to apply.  True when the
// step failed.
bool readOptions(comp *c)
{
    QVExtension *ext = qved_qvExtLoad(kQvetmi, 6, c->jnl, QVETMI_MAJOR, QVETMI_MINOR, QVETMI_REVISION, nullptr);
    if (!ext) return true;
    bool failed = ops<QVETMIOps>(ext, QVETMI_INTERFACE) == nullptr;
    ext->ops->Destroy(ext);
    return failed;
}

// The compiler object of the text, or null after a report (SEMERR).  With
// report, a text that does not compile reports its errors and fails.
VorlexCompiler *compileText(comp *c, const QVString *text, bool report)
{
    VEXA_INT *v = c->vexa;
    const VorlexOps *o = vorlex(c, text);
    VorlexParms parms;
    std::memset(&parms, 0, sizeof parms);
    parms.host = c->jnl;
    parms.one = 1;
    parms.encoding = v->cei;
    VorlexCompiler *vc = o->Open(v->vorlexExt, &parms);
    if (!vc) {
        qvedOutputErr(v, QV_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    char bytes[kMaxText];
    int64_t len = text ? toInstanceEncoding(c, text->text, text->length, bytes, kMaxText) : 0;
    if (len < 0) {
        // A text that cannot be read is no empty package.
        vc->ops->Close(vc);
        c->flags |= VEXAC_SEMERR;
        return nullptr;
    }
    bool failed = readOptions(c);
    if (!failed && len > 0) failed = vc->ops->Compile(vc, bytes, size_t(len), nullptr, 0) != 0;
    if (!failed) failed = vc->ops->Failed(vc) != 0;
    if (failed && report) {
        qved_plixReport(v, vc);
        qvedOutputErr(v, VEXA_MSG_PLIX_NOT_COMPILED, c->line, text ? int32_t(text->length) : 0,
                      text ? text->text : kVorlex);
        c->flags |= VEXAC_SEMERR;
        vc->ops->Close(vc);
        return nullptr;
    }
    return vc;
}

void keepProgram(comp *c, VexaPlixProgram *p)
{
    VEXA_INT *v = c->vexa;
    p->next = v->plixPrograms;
    v->plixPrograms = p;
}

// DOUBLE, or CHAR of 200 bytes in the instance encoding.
void typeAs(comp *c, Sym *s, bool text)
{
    TypeRec t{};
    qved_initType(c, text ? VEXA_TypeCharString : VEXA_TypeDouble, &t);
    t.length = text ? 200 : 8;
    if (text) t.cei = c->vexa->cei;
    qved_symSetTypeNoAdjustEncoding(c, s, &t);
}

Sym *parameterSymbol(comp *c, PackageMethod *m, uint32_t index, const VorlexParmDesc &d)
{
    VEXA_INT *v = c->vexa;
    uint32_t kind = 0;
    if (d.kind == 'v' || d.kind == 'l' || d.kind == 't') kind = VEXA_SymParm;
    else if (d.kind == 'm') kind = VEXA_SymParmArr;
    uint32_t type = d.type == 'n' ? VEXA_TypeDouble : d.type == 'c' ? VEXA_TypeCharString : VEXA_TypeNone;
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "_fncpar%02u", unsigned(index + 1));
    QVChar name[24];
    for (int i = 0; i <= n; i++) name[i] = QVChar(uint8_t(buf[i]));
    Sym *s = type == VEXA_TypeCharString ? qved_symlkp_cei(m->parmScope, name, n, kind, type, v->cei, 200, 0)
                                         : qved_symlkp(m->parmScope, name, n, kind, type, 8, 0);
    s->flags |= VEXA_SYMF_GENERATED;
    if (type != VEXA_TypeNone) typeAs(c, s, type == VEXA_TypeCharString);
    if (d.flags & VORLEX_PARM_BYREF) s->flags |= VEXA_SYMF_BYREF;
    if (kind == VEXA_SymParmArr) {
        s->info = AllocArray(c, 0);
        qved_ArrBoundCheck(c, s, 0);
        s->flags |= VEXA_SYMF_BYREF;
    }
    return s;
}

void *instanceAlloc(comp *c, size_t n)
{
    QVPool *pool = c->vexa->pool;
    void *p = pool->ops->Alloc(pool, n, QVM_ZERO);
    if (!p) {
        qvedOutputErr(c->vexa, QV_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    return p;
}

// The value storage of a parameter's slot in the function's first frame.
void *slotStorage(comp *c, VorlexCompiler *vc, VorlexFunction *fn, int32_t index, const VorlexParmDesc &d)
{
    if (d.kind == 'm') {
        void *a = vc->ops->NewArray(vc, fn, index);
        if (!a) {
            qvedOutputErr(c->vexa, QV_NOMEM);
            qved_ljmp_comp(c, VEXA_MSG_NOMEM);
        }
        return a;
    }
    if (d.type == 'n') return instanceAlloc(c, sizeof(double));
    auto *x = static_cast<X_STRING *>(instanceAlloc(c, sizeof(X_STRING)));
    x->maxlen = kSlotRoom;
    x->curlen = 0;
    x->data = instanceAlloc(c, kSlotRoom);
    return x;
}

} // namespace

extern "C" {

void qved_plixPackageLoad(comp *c, int32_t /*token*/)
{
    auto *text = static_cast<const QVString *>(c->packageInfo);
    if (VorlexCompiler *vc = compileText(c, text, true)) vc->ops->Close(vc);
}

void qved_plixPackageInit(comp *c, PackageRec *pkg)
{
    VorlexCompiler *vc = compileText(c, pkg->fnclib, false);
    auto *p = static_cast<VexaPlixProgram *>(instanceAlloc(c, sizeof(VexaPlixProgram)));
    p->vc = vc;
    keepProgram(c, p);
    if (vc) {
        QVLockParms lp{};
        p->lock = Exported_QVHandle->LockCreate(&lp, nullptr, "YALD plix program lock");
        if (!p->lock) {
            qvedOutputErr(c->vexa, QV_NOMEM);
            qved_ljmp_comp(c, VEXA_MSG_NOMEM);
        }
    }
    pkg->plixProgram = vc ? p : nullptr;
}

PackageMethod *createMeth4PLIX(comp *c, VorlexCompiler *vc, VorlexFunction *fn)
{
    int32_t n = vc->ops->ParmCount(vc, fn);
    auto *m = static_cast<PackageMethod *>(qved_alloc(c, c->pool, sizeof(PackageMethod), QVM_ZERO));
    m->parmScope = qved_allocHash(c, c->vexa->pool, 256);
    m->flags = VEXA_PMETH_RECORD;
    m->plixFunction = fn;
    m->nparms = uint32_t(n > 0 ? n : 0);
    m->parms = static_cast<decltype(m->parms)>(
        qved_alloc(c, c->pool, sizeof(*m->parms) * (m->nparms ? m->nparms : 1), QVM_ZERO));
    VorlexFrame *frame = fn->nframes > 0 ? &fn->frames[0] : nullptr;
    for (uint32_t i = 0; i < m->nparms; i++) {
        VorlexParmDesc d;
        std::memset(&d, 0, sizeof d);
        vc->ops->ParmDescriptor(vc, fn, int32_t(i), &d);
        m->parms[i].sym = parameterSymbol(c, m, i, d);
        m->parms[i].desc = nullptr;
        if (frame) frame->slots[i] = slotStorage(c, vc, fn, int32_t(i), d);
    }
    return m;
}

Sym *qved_plixFindFunction(comp *c, PackageRec *pkg, const QVChar *name, int64_t len)
{
    Sym *s = pkg->methods ? qved_symfnd(pkg->methods, name, len, 0) : nullptr;
    auto *prog = static_cast<VexaPlixProgram *>(pkg->plixProgram);
    if (s || !prog || !prog->vc || !pkg->methods) return s;
    VorlexCompiler *vc = prog->vc;
    char bytes[kMaxText];
    int64_t n = toInstanceEncoding(c, name, len, bytes, kMaxText);
    VorlexFunction *fn = n > 0 ? vc->ops->FindFunction(vc, bytes, size_t(n)) : nullptr;
    if (!fn) return nullptr;
    s = qved_createmeth(pkg->methods, name, len);
    s->info = nullptr;
    PackageMethod *m = createMeth4PLIX(c, vc, fn);
    m->sym = s;
    if (vc->ops->HasResult(vc, fn)) {
        static const QVChar kRet[] = {'_', 'p', 'l', 'i', 'x', 'r', 'e', 't'};
        bool text = (fn->flags & VORLEX_RESULT_MASK) == VORLEX_RESULT_CHARACTER;
        Sym *r = text ? qved_symlkp_cei(m->parmScope, kRet, 8, VEXA_SymVar, VEXA_TypeCharString, c->vexa->cei, 200, 0)
                      : qved_symlkp(m->parmScope, kRet, 8, VEXA_SymVar, VEXA_TypeDouble, 8, 0);
        r->flags |= VEXA_SYMF_GENERATED;
        typeAs(c, r, text);
        m->retval = r;
        s->type = r->type;
        s->length = r->length;
        s->cei = r->cei;
    }
    char *cname = qved_CreateCompilerName(c, c->pool, name, len);
    char ext[1100];
    int k = std::snprintf(ext, sizeof ext, "_package%u%s", unsigned(pkg->number), cname ? cname : "");
    if (k < 0 || k >= 1024) k = 1023;
    QVChar q[1024];
    for (int i = 0; i < k; i++) q[i] = QVChar(uint8_t(ext[i]));
    QVStringFactory *f = c->vexa->qvstring;
    m->externName = f ? f->ops->Create(f, c->pool, q, k, 0) : nullptr;
    if (!m->externName) {
        qvedOutputErr(c->vexa, QV_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    s->info = qved_packageMethodRecord(c, pkg, m);
    return s;
}

void qved_plixReleasePrograms(VEXA_INT *v)
{
    for (VexaPlixProgram *p = v->plixPrograms; p; p = p->next) {
        if (p->vc) {
            p->vc->ops->Close(p->vc);
            p->vc = nullptr;
        }
        if (p->lock) {
            p->lock->ops->Destroy(p->lock);
            p->lock = nullptr;
        }
    }
    v->plixPrograms = nullptr; // the records live in the instance pool
    if (v->vorlexExt) v->vorlexExt->ops->Destroy(v->vorlexExt);
    v->vorlexExt = nullptr;
}

} // extern "C"
