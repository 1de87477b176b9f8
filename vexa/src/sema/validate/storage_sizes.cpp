// Storage sizes: every variable's value and the storage the unit gives it
// are checked, in arithmetic that cannot overflow, against what the value
// types and the C compilers hold; the global variables together live in one
// block the run allocates, checked the same way.
#include "sema/validate/validate.h"

#include <cstdint>

#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "core/value_types.h"
#include "host/host.h"
#include "host/names/names.h"
#include "sema/symtab.h"

namespace {

// Bytes one value, one variable's storage or all global storage may take.
constexpr int64_t kMaxBytes = INT32_MAX;

int64_t plus(int64_t a, int64_t b)
{
    int64_t out;
    return __builtin_add_overflow(a, b, &out) ? INT64_MAX : out;
}

int64_t times(int64_t a, int64_t b)
{
    int64_t out;
    if (a < 0 || b < 0 || __builtin_mul_overflow(a, b, &out)) return INT64_MAX;
    return out;
}

bool isString(uint32_t t)
{
    return (t >= VEXA_TypeYALDChar && t <= VEXA_TypeStringVar) || (t >= VEXA_TypeYALDBinary && t <= VEXA_TypeBinaryVar);
}

bool isScalar(uint32_t t)
{
    return (t >= VEXA_TypeTinyInt && t <= VEXA_TypeDouble) || t == VEXA_TypeDate || t == VEXA_TypeTime ||
           t == VEXA_TypeTimeStamp;
}

int64_t scalarBytes(uint32_t t)
{
    switch (t) {
    case VEXA_TypeTinyInt: return 1;
    case VEXA_TypeSmallInt: return 2;
    case VEXA_TypeInt: case VEXA_TypeReal: return 4;
    case VEXA_TypeDate: return 6;
    case VEXA_TypeTime: case VEXA_TypeTimeStamp: return 16;
    case VEXA_TypeDec: case VEXA_TypeNum: return 24;
    default: return 8;
    }
}

int64_t descriptorBytes(uint32_t t)
{
    if (t == VEXA_TypeYALDChar || t == VEXA_TypeYALDBinary) return 104;
    return (t == VEXA_TypeString || t == VEXA_TypeStringVar) ? 64 : 72;
}

// Bytes of a string's own buffer as the declarations write it (none for a
// varying string above 4096 bytes or a natively bound one).
int64_t bufferBytes(comp *c, const Sym *d, const Sym *var)
{
    bool varying = (d->flags & VEXA_SYMF_VARYING) != 0;
    bool bound = var && (var->flags & VEXA_SYMF_NATIVEBIND);
    if (!((!varying && !bound) || (varying && d->storsize <= 4096))) return 0;
    bool national = d->type == VEXA_TypeString;
    if (national || qved_pfTest(c->vexa, VEXA_PF_INDB_NLS))
        return times(d->length > 0 ? d->length : 0, national ? 4 : 1);
    return d->storsize > 0 ? d->storsize : 0;
}

// The storage the unit gives a variable: its value (or descriptor and
// buffer) and indicator, over every element of an array.
int64_t storageBytes(comp *c, const Sym *s)
{
    if (s->kind == VEXA_SymArr) {
        auto *a = static_cast<const ArrayRec *>(s->info);
        if (!a) return 0;
        uint32_t t = a->elemType ? a->elemType : s->type;
        bool alias = (a->flags & VEXA_ARRF_ALIAS) != 0;
        if (isString(t)) {
            const Sym *d = a->aux;
            int64_t each = alias ? 8 : descriptorBytes(t);
            if (d && !alias && !(d->flags & VEXA_SYMF_VARYING)) each = plus(each, bufferBytes(c, d, s));
            return times(a->count, each);
        }
        if (isScalar(t)) return times(a->count, alias ? 16 : scalarBytes(t) + 1);
        return times(a->count, 8);
    }
    if (isString(s->type) && (s->flags & VEXA_SYMF_ESA) && !(s->flags & VEXA_SYMF_CONS)) {
        const Sym *var = static_cast<const Sym *>(s->info);
        if (var && var->kind == VEXA_SymArr) return 0; // counted with its array
        return plus(descriptorBytes(s->type), bufferBytes(c, s, var));
    }
    if (isScalar(s->type)) return scalarBytes(s->type) + 1;
    return 8;
}

// The program's variable a symbol stands for: itself, or the variable a
// descriptor of the compiler's describes.
const Sym *programVariable(const Sym *s)
{
    if (!(s->flags & VEXA_SYMF_GENERATED)) return s;
    const Sym *var = static_cast<const Sym *>(s->info);
    if ((s->flags & VEXA_SYMF_ESA) && var && !(var->flags & VEXA_SYMF_GENERATED)) return var;
    return nullptr;
}

bool tooLarge(comp *c, const Sym *s, int64_t bytes)
{
    const Sym *named = programVariable(s);
    long long shown = (long long)bytes, limit = (long long)kMaxBytes;
    if (named)
        qvedOutputErr(c->vexa, VEXA_MSG_VARIABLE_TOO_LARGE, named->wnamelen, named->wname, shown, limit);
    else
        qvedOutputErr(c->vexa, VEXA_MSG_VALUE_TOO_LARGE, shown, limit);
    return true;
}

bool checkScope(comp *c, htbl *scope, int64_t *global)
{
    bool failed = false;
    htbl_itr it;
    for (htbl_itr_first(&it, scope); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        uint32_t k = s->kind;
        // A thread program's parameters live in its own storage as its
        // variables do; a method's parameters are the caller's values.
        if (k != VEXA_SymVar && k != VEXA_SymTemp && k != VEXA_SymArr && k != VEXA_SymThreadParm) continue;
        if (k != VEXA_SymThreadParm &&
            (s->flags & (VEXA_SYMF_INPARM | VEXA_SYMF_OUTPARM | VEXA_SYMF_BYREF | VEXA_SYMF_RETPTR)))
            continue;
        // The value a program declares: its bytes, or its length when it
        // did not fit 64 bits.
        if (!(s->flags & VEXA_SYMF_GENERATED) && isString(s->type) && (s->storsize > kMaxBytes || s->length < 0)) {
            failed |= tooLarge(c, s, s->storsize > 0 ? s->storsize : s->length);
            continue;
        }
        // A descriptor of a value already reported is not reported again.
        const Sym *var = static_cast<const Sym *>(s->info);
        if ((s->flags & VEXA_SYMF_GENERATED) && (s->flags & VEXA_SYMF_ESA) && var &&
            !(var->flags & VEXA_SYMF_GENERATED) && isString(var->type) &&
            (var->storsize > kMaxBytes || var->length < 0))
            continue;
        int64_t bytes = storageBytes(c, s);
        if (bytes > kMaxBytes) {
            failed |= tooLarge(c, s, bytes);
            continue;
        }
        if (scope == VEXAC_GLOBALSCOPE(c) && !failed) {
            *global = plus(*global, bytes);
            if (*global > kMaxBytes) {
                const Sym *named = programVariable(s);
                qvedOutputErr(c->vexa, VEXA_MSG_PROGRAM_TOO_LARGE, (long long)kMaxBytes,
                              named ? named->wnamelen : 0, named ? named->wname : s->wname);
                failed = true;
                *global = INT64_MIN / 2; // reported once
            }
        }
    }
    return failed;
}

} // namespace

extern "C" int qved_checkStorageSizes(comp *c)
{
    bool failed = false, sawGlobal = false;
    int64_t global = 0;
    htbl *g = VEXAC_GLOBALSCOPE(c);
    for (htbl *scope = c->scopes[VEXAC_SCOPE_ALL]; scope; scope = scope->nextScope) {
        sawGlobal |= scope == g;
        failed |= checkScope(c, scope, &global);
    }
    if (!sawGlobal && g) failed |= checkScope(c, g, &global);
    if (failed) c->flags |= VEXAC_SEMERR;
    return failed ? 1 : 0;
}
