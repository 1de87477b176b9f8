// Native-call descriptors of host-extension packages and their signature
// texts.
#include "frontend/build/native_calls.h"

#include <cstring>

#include "core/vexa_int.h"
#include "core/arrayrec.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_stmt.h"
#include "frontend/build/varlists.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

namespace {

// Builds the native-call descriptor of a host-extension package and hangs it on the package.
// ConstructDNI sizes one block for all methods, copies the package names, then walks the method
// entries, filling names, parameter records and a signature text for each. ConcatSig adds one type
// at a time to that text through letterOf and append, so the text depends on call order: opening
// parenthesis, parameters from left to right, closing parenthesis, result. An int array and a
// string giving a double read "([IN)F".
QVPool *descriptorPool(comp *c, VEXA_INT *inst)
{
    if (inst && inst->programPool)
        return inst->programPool;
    if (inst && inst->pool)
        return inst->pool;
    return qved_progPool(c);
}

QVPool *namePool(comp *c)
{
    // Package names go to the package pool when there is one, while the rest of the descriptor
    // uses the pool picked by descriptorPool.
    return (c->vexa && c->vexa->packagePool) ? c->vexa->packagePool : qved_progPool(c);
}

void append(comp *c, QVString *s, const char *text)
{
    // Room for four characters and no bounds check, so callers must pass very short texts; those
    // here pass one character or none.
    QVChar buf[4];
    int64_t n = 0;
    // The cast keeps a char above 127 from being sign-extended when widened.
    for (; text[n]; n++)
        buf[n] = (unsigned char)text[n];
    if (s->ops->Append(s, buf, n, 27) != 0) {
        qvedOutputErr(c->vexa, VEXA_MSG_COMPILE_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
}

// An empty string means a known type that adds nothing to the signature; null means the type is
// unknown, which ConcatSig notes in the journal.
const char *letterOf(uint32_t type)
{
    switch (type) {
    case VEXA_TypeTinyInt: return "L";
    case VEXA_TypeSmallInt: return "K";
    case VEXA_TypeInt: return "I";
    case VEXA_TypeBigInt: return "J";
    case VEXA_TypeDec: return "Q";
    case VEXA_TypeNum: return "R";
    case VEXA_TypeReal: return "G";
    case VEXA_TypeDouble: return "F";
    case VEXA_TypeCharString: return "C";
    case VEXA_TypeString: return "N";
    case VEXA_TypeNone: return "V";
    case VEXA_TypeObj:
    case VEXA_TypePackage: return "P";
    case VEXA_TypeNull: return "Z";
    case VEXA_TypeDate: return "D";
    case VEXA_TypeTime: return "T";
    case VEXA_TypeTimeStamp: return "S";
    case VEXA_TypeBinary: return "B";
    case VEXA_TypeVarinfo: return "W";
    case VEXA_TypeYALDChar:
    case VEXA_TypeYALDBinary: return "";
    default: return nullptr;
    }
}

bool isArray(const Sym *s) { return s->kind == VEXA_SymArr || s->kind == VEXA_SymParmArr; }

QVChar *copyText(comp *c, QVPool *pool, const QVChar *t)
{
    // Null stays null, so name levels that are absent remain absent in the descriptor.
    if (!t)
        return nullptr;
    int64_t n = 0;
    while (t[n])
        n++;
    return qved_textDup(c, pool, t, n);
}

} // namespace

extern "C" {

// The array mark must come before the element's letter, so an array of doubles gives "[F".
void ConcatSig(comp *c, VEXA_INT *, VexaDniSig *sig, const Sym *sym)
{
    if (isArray(sym))
        append(c, sig->text, "[");
    const char *letter = letterOf(sym->type);
    if (!letter) {
        qved_jnlNote(c, "ConcatSig:  unknown type");
        return;
    }
    append(c, sig->text, letter);
    // Objects and packages share the letter P, so the text alone can't tell them apart. A node is
    // added for each P even when no name is found, which keeps the nth node matched to the nth P,
    // with a result's node last.
    if (letter[0] == 'P') {
        const ObjInfo *o = static_cast<const ObjInfo *>(sym->info);
        const Sym *cls = o ? o->cls : nullptr;
        const PackageRec *pkg = cls ? static_cast<const PackageRec *>(cls->info) : nullptr;
        auto *node = static_cast<VexaDniSigPkg *>(
            qved_alloc(c, c->pool, sizeof(VexaDniSigPkg), QVM_ZERO));
        node->name = pkg ? pkg->name : nullptr;
        if (sig->lastPackage)
            sig->lastPackage->next = node;
        else
            sig->packages = node;
        sig->lastPackage = node;
    }
}

void ConstructDNI(comp *c, PackageRec *pkg)
{
    if (!pkg || pkg->dni || pkg->lang != VEXA_PackLang_QVEX)
        return;
    VEXA_INT *inst = pkg->program ? pkg->program->child : nullptr;
    QVPool *pool = descriptorPool(c, inst);
    uint32_t n = pkg->nmethods;
    // VexaDni already holds one method, so only n - 1 more are added: three methods need room for
    // two extra, and zero methods must not wrap the unsigned subtraction.
    size_t size = sizeof(VexaDni) + sizeof(VexaDniMethod) * (n ? n - 1 : 0);
    auto *d = static_cast<VexaDni *>(qved_alloc(c, pool, size, QVM_ZERO));
    d->instanceHandle = inst;
    d->instance = inst;
    d->nmethods = (int32_t)n;
    d->defaultCatalog = copyText(c, pool, c->defaultCatalog);
    if (pkg->name) {
        QVPool *np = namePool(c);
        d->nameLevels = pkg->name->num;
        d->names[0] = copyText(c, np, pkg->name->s1);
        d->names[1] = copyText(c, np, pkg->name->s2);
        d->names[2] = copyText(c, np, pkg->name->s3);
        d->names[3] = copyText(c, np, pkg->name->cmp);
    }
    static const QVChar open[] = {'(', 0};
    for (uint32_t i = 0; i < n; i++) {
        const PackageMethod &pm = pkg->entries[i];
        VexaDniMethod &m = d->methods[i];
        const Sym *ms = pm.sym;
        if (ms) {
            m.cname = qved_CreateCompilerName(c, pool, ms->name, ms->namelen);
            // The external name prefers wname, and the length has to be taken from the same source
            // as the text.
            m.extName = qved_hostString(c, pool, ms->wname ? ms->wname : ms->name,
                                   ms->wname ? ms->wnamelen : ms->namelen);
        }
        m.sig.text = qved_hostString(c, pool, open, 1);
        m.nparms = (int32_t)pm.nparms;
        // A method without a return value gets VEXA_TypeNone here and "V" in the text, the same
        // letter letterOf gives that type.
        m.resultType = pm.retval ? (int32_t)pm.retval->type : VEXA_TypeNone;
        m.parms = static_cast<VexaDniArg *>(
            qved_alloc(c, pool, sizeof(VexaDniArg) * (pm.nparms ? pm.nparms : 1), QVM_ZERO));
        for (uint32_t j = 0; j < pm.nparms; j++) {
            const Sym *p = pm.parms[j].sym;
            // A parameter without a symbol adds no letter but keeps its zeroed record, so parms[j]
            // still stands for position j.
            if (!p)
                continue;
            ConcatSig(c, inst, &m.sig, p);
            m.parms[j].type = p->type;
            // The flags combine: an array passed by reference gets 1 | 2 = 3.
            m.parms[j].flag = (isArray(p) ? VEXA_DNI_ARRAY : 0u) |
                              ((p->flags & VEXA_SYMF_BYREF) ? VEXA_DNI_BYREF : 0u);
        }
        append(c, m.sig.text, ")");
        if (pm.retval)
            ConcatSig(c, inst, &m.sig, pm.retval);
        else
            append(c, m.sig.text, "V");
    }
    // Set only once the descriptor is complete; from then on the check at the top makes further
    // calls return at once.
    pkg->dni = d;
}

} // extern "C"
