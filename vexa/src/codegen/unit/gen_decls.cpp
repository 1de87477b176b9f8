/*
 * gen_decls.cpp - every symbol of a program as C storage: the members of
 * `struct _pdv` (the global scope under GLOBALDEC), the locals of a method,
 * the file-scope constants and host object handles, and the indicator
 * slots of the program's variables.
 */
#include <cstdio>
#include <cstring>

#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/unit/gen_types.h"
#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "core/table_records.h"
#include "sema/symtab.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/run/frame.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

namespace {

bool globalDec(comp *c) { return (c->flags & VEXAC_GLOBALDEC) != 0; }

// Bytes of locals the C function being written keeps on its stack.
thread_local int64_t tFrameBytes = 0;

// Whether a local of this many bytes goes to the run's pool: every large
// object, and whatever would take the frame past its budget.
bool pooledLocal(comp *c, Sym *s, int64_t bytes)
{
    if (globalDec(c)) return false;
    if (bytes > VEXA_FRAME_OBJECT_MAX || tFrameBytes + bytes > VEXA_FRAME_BUDGET) {
        s->flags |= VEXA_SYMF_POOLED;
        return true;
    }
    tFrameBytes += bytes;
    return false;
}

// Whether the scope being declared is a DO block's rather than a method's.
thread_local bool tBlockScope = false;

// The method's scalars past the budget, declared as members of its spill
// record (one block from the run's pool) once its scope is declared.
thread_local SymList *tSpilled = nullptr;
thread_local bool tSpillRecord = false;

// Bytes of a local that stays in the frame, however many.
void frameLocal(int64_t bytes) { tFrameBytes += bytes; }

// Whether a scalar local of the method (value and indicator) goes to the
// spill record: when the frame has no room left for it.  A DO block's
// locals and a parameter's copies stay in the frame.
bool spilledScalar(comp *c, Sym *s, int64_t bytes)
{
    bool local = s->kind == VEXA_SymVar || s->kind == VEXA_SymTemp;
    if (tBlockScope || !local || tFrameBytes + bytes <= VEXA_FRAME_BUDGET) {
        frameLocal(bytes);
        return false;
    }
    auto *n = static_cast<SymList *>(qved_alloc(c, c->pool, sizeof(SymList), QVM_ZERO));
    n->sym = s;
    n->next = tSpilled;
    tSpilled = n;
    return true;
}

bool isBlockScope(comp *c, htbl *scope) { return !c->curMethod || scope != c->curMethod->scope; }

// The pooled storage's initialiser: bytes from the run's pool, every byte fill.
void pooledInit(comp *c, long long bytes, const char *fill)
{
    GenByFormat(c, tBlockScope ? " = _blockalloc(%H,_gcb,_gpdv->_pool,(size_t)%lldULL,%s)"
                               : " = _localalloc(%H,_gcb,_gpdv->_pool,(size_t)%lldULL,%s)",
                c, bytes, fill);
}

int64_t elementBytes(uint32_t t, bool alias)
{
    if (alias) return 8;
    int32_t n = qved_typeByteSize(t);
    return n > 0 ? n : 8;
}

bool isParmIO(const Sym *s) { return (s->flags & (VEXA_SYMF_INPARM | VEXA_SYMF_OUTPARM)) != 0; }

bool declaredKind(uint32_t k)
{
    return k == VEXA_SymVar || k == VEXA_SymTemp || k == VEXA_SymPointer || k == VEXA_SymPointerPointer ||
           k == VEXA_SymParm || k == VEXA_SymThreadParm;
}

ArrayRec *arrayOf(const Sym *s) { return s->kind == VEXA_SymArr ? static_cast<ArrayRec *>(s->info) : nullptr; }

// Bytes (or characters for NCHAR and under INDB_NLS) of one string value.
long long stringUnits(comp *c, const Sym *d)
{
    bool chars = qved_cgStringBase(d->type) == VEXA_TypeString || qved_pfTest(c->vexa, VEXA_PF_INDB_NLS);
    if (chars || d->storsize <= 0) return d->length > 0 ? d->length : 0;
    return d->storsize;
}

const char *bufferElement(comp *c, const Sym *d)
{
    if (qved_cgStringBase(d->type) == VEXA_TypeString) return "QVChar ";
    return qved_pfTest(c->vexa, VEXA_PF_INDB_NLS) ? "chartype " : "char ";
}

long long unitBytes(comp *c, const Sym *d)
{
    return qved_cgStringBase(d->type) == VEXA_TypeString ? (long long)sizeof(QVChar) : 1LL;
}

// The variable a descriptor describes, or null.
Sym *describedVar(const Sym *desc) { return static_cast<Sym *>(desc->info); }

bool isNullClassObj(comp *c, const Sym *s, const ObjInfo *o)
{
    (void)s;
    return !o || !o->cls || (o->cls->flags & VEXA_SYMF_PACKAGE) || o->cls == c->nullClass;
}

// A descriptor's buffer of units characters (or bytes): in the frame, or
// from the run's pool when it is large.
void stringBuffer(comp *c, const char *stat, Sym *d, long long units)
{
    if (pooledLocal(c, d, units * unitBytes(c, d))) {
        GenByFormat(c, "%s%s*%Narr", stat, bufferElement(c, d), d);
        pooledInit(c, units * unitBytes(c, d), "0");
        GenByFormat(c, ";\n");
    } else {
        GenByFormat(c, "%s%s%Narr[%lld];\n", stat, bufferElement(c, d), d, units);
    }
}

void stringDescriptor(comp *c, Sym *d)
{
    const char *stat = ""; // Teradata builds (not a target here) make these static
    Sym *var = describedVar(d);
    if (var && var->kind == VEXA_SymArr) {
        ArrayRec *a = arrayOf(var);
        if (!a) return;
        bool alias = (a->flags & VEXA_ARRF_ALIAS) != 0;
        if (!alias && !(d->flags & VEXA_SYMF_VARYING)) {
            stringBuffer(c, stat, d, (long long)a->count * stringUnits(c, d));
            c->flags |= VEXAC_STRARR_INIT;
        }
        // The descriptors themselves: pooled as a pointer to the rows of the array.
        long long descBytes = (long long)a->count * (long long)qved_cgDescriptorSize(d->type) * (alias ? 0 : 1);
        if (!alias && pooledLocal(c, var, descBytes)) {
            GenByFormat(c, "%s%s (*%N)%D", stat, qved_cgDescriptorType(d->type), d, a->bounds->next);
            pooledInit(c, descBytes, "0");
            GenByFormat(c, ";\n");
        } else {
            GenByFormat(c, "%s%s%s %N%D;\n", stat, qved_cgDescriptorType(d->type), alias ? "*" : "", d, a->bounds);
        }
        return;
    }
    bool bound = var && (var->flags & VEXA_SYMF_NATIVEBIND);
    bool varying = (d->flags & VEXA_SYMF_VARYING) != 0;
    long long units = stringUnits(c, d);
    if ((!varying && !bound) || (varying && d->storsize <= 4096)) stringBuffer(c, stat, d, units > 0 ? units : 1LL);
    frameLocal(qved_cgDescriptorSize(d->type));
    GenByFormat(c, "%s%s %N;\n", stat, qved_cgDescriptorType(d->type), d);
}

void scalarDec(comp *c, Sym *s, bool global)
{
    uint32_t t = s->type;
    if (isParmIO(s)) {
        GenByFormat(c, "#define %N %s[%d].data.fnum.d\n", s, (s->flags & VEXA_SYMF_INPARM) ? "_indata" : "_outdata",
                    s->indSlot);
        return;
    }
    if (s->flags & VEXA_SYMF_BYREF) {
        GenByFormat(c, "/* Pass By Reference: %N */\n", s);
        return;
    }
    if (s->flags & VEXA_SYMF_NATIVEBIND) return;
    uint32_t kind = s->kind;
    if (qved_cgIsByAddress(t) && kind != VEXA_SymPointer && kind != VEXA_SymPointerPointer) kind = VEXA_SymVar;
    const char *init = (t == VEXA_TypeDec || t == VEXA_TypeNum) ? "" : " = { 0 }";
    // Value and indicator as a back end lays them out one after the other.
    const int64_t bytes = (elementBytes(t, false) + 1 + 7) & ~int64_t(7);
    if (global) {
        GenByFormat(c, "%T %R;", (int)t, (int)kind, s);
    } else if (spilledScalar(c, s, s->kind == VEXA_SymParm && !qved_cgIsByAddress(t) ? 1 : bytes)) {
        return;
    } else if (s->kind == VEXA_SymParm) {
        if (qved_cgIsByAddress(t)) GenByFormat(c, "%T %R%s;\n", (int)t, (int)kind, s, init);
        // The local indicator starts as the caller's; the copy-in points the
        // indicator parameter at it.
        Sym *ind = static_cast<Sym *>(s->info);
        if (ind)
            GenByFormat(c, "%T %R_ind = *%R;", (int)VEXA_TypeInd8, (int)VEXA_SymVar, s, ind);
        else
            GenByFormat(c, "%T %R_ind = %M;", (int)VEXA_TypeInd8, (int)VEXA_SymVar, s, (int)t);
    } else {
        GenByFormat(c, "%T %R%s;\n", (int)t, (int)kind, s, init);
        GenByFormat(c, "%T %R_ind = %M;", (int)VEXA_TypeInd8, (int)VEXA_SymVar, s, (int)t);
    }
    GenByFormat(c, "\n");
}

void ArrayDec(comp *c, Sym *s)
{
    ArrayRec *a = arrayOf(s);
    if (!a) return;
    bool alias = (a->flags & VEXA_ARRF_ALIAS) != 0;
    if (alias && !(a->flags & VEXA_ARRF_EXPANDED)) qved_cgPending(c, "alias array expansion");
    bool global = globalDec(c);
    uint32_t t = a->elemType ? a->elemType : s->type;
    if (t == VEXA_TypeVarinfo) {
        GenByFormat(c, "%T %R%D;\n", (int)t, (int)VEXA_SymVar, s, a->bounds);
    } else if (qved_cgIsString(t)) {
        GenByFormat(c, "%s%s (*%N)%D", qved_cgDescriptorType(t), alias ? "*" : "", s,
                    a->bounds ? a->bounds->next : nullptr);
        if (!global && a->aux) GenByFormat(c, " = %N", a->aux);
        GenByFormat(c, ";\n");
    } else if (!global && pooledLocal(c, s, (long long)a->count * (elementBytes(t, alias) + 1))) {
        // Values and indicators from the run's pool, as pointers to the
        // rows of the arrays.
        GenByFormat(c, "%T%s (*%N)%D", (int)t, (int)VEXA_SymVar, alias ? "*" : "", s, a->bounds->next);
        pooledInit(c, (long long)a->count * elementBytes(t, alias), "0");
        GenByFormat(c, ";\n");
        GenByFormat(c, "%T %s(*%R_ind)%D", (int)VEXA_TypeInd8, (int)VEXA_SymVar, alias ? "*" : "", s,
                    a->bounds->next);
        if (alias) {
            pooledInit(c, (long long)a->count * 8, "0");
        } else {
            GenByFormat(c, tBlockScope ? " = _blockalloc(%H,_gcb,_gpdv->_pool,(size_t)%lldULL,(unsigned char)%M)"
                                       : " = _localalloc(%H,_gcb,_gpdv->_pool,(size_t)%lldULL,(unsigned char)%M)",
                        c, (long long)a->count, (int)t);
        }
        GenByFormat(c, ";\n");
    } else {
        GenByFormat(c, "%T%s %N%D", (int)t, (int)VEXA_SymVar, alias ? "*" : "", s, a->bounds);
        if (!global && t != VEXA_TypeDec && t != VEXA_TypeNum) GenByFormat(c, " = { 0 }");
        GenByFormat(c, ";\n");
        GenByFormat(c, "%T %s%R_ind%D", (int)VEXA_TypeInd8, (int)VEXA_SymVar, alias ? "*" : "", s, a->bounds);
        if (!global) {
            GenByFormat(c, " =");
            GenByFormat(c, "{ ");
            for (uint32_t i = 0; i < a->count; i++) {
                if (i % 4 == 0) GenByFormat(c, "\n");
                GenByFormat(c, i + 1 < a->count ? "%M, " : "%M", (int)t);
            }
            GenByFormat(c, "\n}");
        }
        GenByFormat(c, ";\n");
    }
    if (global) s->flags |= VEXA_SYMF_GLOBAL;
}

void varinfoRecord(comp *c, Sym *s)
{
    // A local's record lives in the data vector, reached through `_gpdv`.
    if (!globalDec(c)) return;
    // An alias array's elements are other variables: its record is one
    // pointer per element, to the element variable's own record.
    if (ArrayRec *a = arrayOf(s)) {
        GenByFormat(c, "struct VEXA_VARINFO *__%R_varinfo%D;\n", s, a->bounds);
        return;
    }
    GenByFormat(c, "struct VEXA_VARINFO __%R_varinfo;\n", s);
}

// First pass: scalars, descriptors, objects, tables; true when written.
bool firstPass(comp *c, htbl *scope, Sym *s)
{
    if (s->flags & VEXA_SYMF_RETPTR) return false;
    bool global = globalDec(c);
    bool wrote = false;
    if (s->kind == VEXA_SymArr) {
        ArrayRec *a = arrayOf(s);
        uint32_t t = a && a->elemType ? a->elemType : s->type;
        if (qved_cgIsScalar(t) || t == VEXA_TypeVarinfo) {
            ArrayDec(c, s);
            wrote = true;
        }
        if (s->flags & VEXA_SYMF_VARINFO) varinfoRecord(c, s);
        return wrote;
    }
    if (!declaredKind(s->kind)) return false;
    if (global && isParmIO(s)) return false;
    uint32_t t = qved_cgStringBase(s->type);
    bool cons = (s->flags & VEXA_SYMF_CONS) != 0;
    bool inPdv = global && s->scope == scope;
    if ((t >= VEXA_TypeTinyInt && t <= VEXA_TypeDouble && t != VEXA_TypeDec && t != VEXA_TypeNum) ||
        (!cons && qved_cgIsByAddress(t))) {
        scalarDec(c, s, inPdv);
        wrote = true;
    } else if (qved_cgIsString(t)) {
        if ((s->flags & VEXA_SYMF_ESA) && !cons) {
            stringDescriptor(c, s);
            wrote = true;
        }
    } else if (t == VEXA_TypeObj) {
        if (s->kind == VEXA_SymParm) return false;
        auto *o = static_cast<ObjInfo *>(s->info);
        if (o && !o->cls) {
            if (!global) qvedOutputErr(c->vexa, VEXA_MSG_CG_INTERNAL, 7, VEXA_QV("GenDecs"));
            return false;
        }
        if (isNullClassObj(c, s, o)) {
            if (!global) frameLocal(8);
            GenByFormat(c, global ? "%T %N;\n" : "%T %N = NULL;\n", (int)VEXA_TypePackage, (int)VEXA_SymVar, s);
            wrote = true;
        } else if (!global) {
            qved_genExtName(c, s, o);
            wrote = true;
        }
    } else if (t == VEXA_TypeTable) {
        auto *info = static_cast<VexaTableInfo *>(s->info);
        if (!global && info) {
            // The table's handle name is kept with its table information.
            auto *o = static_cast<ObjInfo *>(qved_alloc(c, c->pool, sizeof(ObjInfo), QVM_ZERO));
            qved_genExtName(c, s, o);
            info->spare = o;
            wrote = true;
        }
    } else if (t == VEXA_TypeVarinfo) {
        if (s->kind != VEXA_SymParm) {
            GenByFormat(c, "%T %R;\n", (int)t, (int)VEXA_SymVar, s);
            wrote = true;
        }
    }
    if (wrote && global) s->flags |= VEXA_SYMF_GLOBAL;
    if (s->flags & VEXA_SYMF_VARINFO) varinfoRecord(c, s);
    return wrote;
}

// The spill record of the method: its scalars past the budget with their
// indicators, zeroed, the indicators then set as a frame's would start.
void spillRecord(comp *c)
{
    if (!tSpilled || tSpillRecord) return;
    tSpillRecord = true;
    GenByFormat(c, "struct __spill_rec\n{\n");
    for (SymList *n = tSpilled; n; n = n->next) {
        Sym *s = n->sym;
        uint32_t kind = qved_cgIsByAddress(s->type) ? uint32_t(VEXA_SymVar) : s->kind;
        GenByFormat(c, "%T %R;\n", (int)s->type, (int)kind, s);
        GenByFormat(c, "%T %R_ind;\n", (int)VEXA_TypeInd8, (int)VEXA_SymVar, s);
    }
    GenByFormat(c, "} *__spill = _localalloc(%H,_gcb,_gpdv->_pool,sizeof(struct __spill_rec),0);\n", c);
    for (SymList *n = tSpilled; n; n = n->next) {
        n->sym->flags |= VEXA_SYMF_SPILLED;
        GenByFormat(c, "%N_ind = %M;\n", n->sym, (int)n->sym->type);
    }
}

} // namespace

extern "C" {

void qved_assignIndSlots(comp *c)
{
    for (uint32_t i = 0; i < c->nvars; i++) {
        Sym *s = c->vars[i];
        if (!s || isParmIO(s)) continue;
        if (!qved_cgIsScalar(s->type) && !(s->flags & VEXA_SYMF_ALLORV)) continue;
        s->indSlot = s->type == VEXA_TypeDouble ? c->nextIndf++ : c->nextInd++;
    }
}

// Second pass: the pointer of a string variable and string arrays.
void GenDec(comp *c, Sym *s, int *written)
{
    if (s->flags & VEXA_SYMF_RETPTR) return;
    uint32_t k = s->kind;
    if (!(declaredKind(k) || k == VEXA_SymArr)) return;
    if (!qved_cgIsString(s->type)) return;
    bool global = globalDec(c);
    if (global && isParmIO(s)) return;
    if (s->flags & VEXA_SYMF_BYREF) {
        GenByFormat(c, "/* Pass By Reference: %N */\n", s);
        *written = 1;
        return;
    }
    if (s->flags & (VEXA_SYMF_ESA | VEXA_SYMF_CONS)) return;
    *written = 1;
    if (k == VEXA_SymArr) {
        ArrayDec(c, s);
        return;
    }
    if (isParmIO(s)) {
        GenByFormat(c, "#define %N %s[%d].data.str\n", s, (s->flags & VEXA_SYMF_INPARM) ? "_indata" : "_outdata",
                    s->indSlot);
        return;
    }
    if (!global) frameLocal(8);
    GenByFormat(c, "%s*%s %N", qved_cgDescriptorType(s->type), k == VEXA_SymPointerPointer ? "*" : "", s);
    Sym *desc = static_cast<Sym *>(s->info);
    if (global)
        s->flags |= VEXA_SYMF_GLOBAL;
    else if (k != VEXA_SymPointer && k != VEXA_SymPointerPointer && desc)
        GenByFormat(c, " = &%N", desc);
    GenByFormat(c, ";\n");
}

void qved_genFrameStart(comp *c)
{
    tFrameBytes = 0;
    tSpilled = nullptr;
    tSpillRecord = false;
    // The operands and result of the checked integer operators: one set
    // for the function, however many operators it has.
    if (qved_cgCSource(c)) return;
    GenByFormat(c, "QVTSBIGINT _ovf_a, _ovf_b, _ovf_r;\nint _ovf_w;\n");
    frameLocal(4 * 8);
}

void qved_genPooledFrees(comp *c, htbl *scope)
{
    const char *release = isBlockScope(c, scope) ? "_blockfree(_gcb, %N);\n" : "_localfree(_gpdv->_pool, %N);\n";
    const char *releaseInd = isBlockScope(c, scope) ? "_blockfree(_gcb, %R_ind);\n" : "_localfree(_gpdv->_pool, %R_ind);\n";
    const char *releaseBuf = isBlockScope(c, scope) ? "_blockfree(_gcb, %Narr);\n" : "_localfree(_gpdv->_pool, %Narr);\n";
    if (!isBlockScope(c, scope) && tSpillRecord) GenByFormat(c, "_localfree(_gpdv->_pool, __spill);\n");
    htbl_itr it;
    for (htbl_itr_first(&it, scope); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        if (!(s->flags & VEXA_SYMF_POOLED)) continue;
        if (s->kind == VEXA_SymArr) {
            ArrayRec *a = arrayOf(s);
            uint32_t t = a && a->elemType ? a->elemType : s->type;
            if (qved_cgIsString(t)) {
                if (a && a->aux) GenByFormat(c, release, a->aux);
            } else {
                GenByFormat(c, release, s);
                GenByFormat(c, releaseInd, s);
            }
        } else {
            GenByFormat(c, releaseBuf, s);
        }
    }
}

void qved_genDecs(comp *c, htbl *scope)
{
    if (!scope) return;
    tBlockScope = isBlockScope(c, scope);
    bool any = false;
    htbl_itr it;
    for (htbl_itr_first(&it, scope); it.cur; htbl_itr_next(&it)) {
        it.cur->flags &= ~VEXA_SYMF_SPILLED;
        any |= firstPass(c, scope, it.cur);
    }
    for (htbl_itr_first(&it, scope); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        if (s->kind == VEXA_SymParm && !qved_cgIsString(s->type)) continue;
        int w = 0;
        GenDec(c, s, &w);
        any |= w != 0;
    }
    if (!tBlockScope && !globalDec(c)) spillRecord(c);
    if (any && !globalDec(c)) GenByFormat(c, "\n");
}

void qved_genExtName(comp *c, Sym *s, ObjInfo *name)
{
    if (qved_pfTest(c->vexa, VEXA_PF_CSOURCE)) return;
    char text[32];
    int n = std::snprintf(text, sizeof text, "_obj%u", ++c->objCounter);
    char *kept = static_cast<char *>(qved_alloc(c, c->pool, size_t(n) + 1, 0));
    std::memcpy(kept, text, size_t(n) + 1);
    if (name) {
        name->varName = kept;
        name->varNameLen = n;
    }
    GenByFormat(c, "static void *%s;", kept);
    if (s) {
        GenByFormat(c, " // ");
        qved_genCommentText(c, s->name, s->namelen);
    }
    GenByFormat(c, "\n");
}

} // extern "C"
