/*
 * gen_prologue.cpp - the two hidden methods of every program: the opening
 * of `_prologue` (runtime entries bound from the linkage vector, the run's
 * pool, the program data vector, the indicator slots and the constants),
 * the Prologue statement (scope registration and the initialisation of
 * strings and arrays) and the Epilogue statement (flushes and releases).
 */
#include <cstring>

#include "codegen/unit/gen_rowbind.h"
#include "codegen/unit/gen_threads.h"
#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/prelude.h"
#include "codegen/unit/gen_alias_arrays.h"
#include "codegen/unit/gen_types.h"
#include "codegen/rtlink.h"
#include "codegen/stmt/gen_output.h"
#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "core/objlayer.h"
#include "core/vexa_int.h"
#include "core/table_records.h"
#include "sema/symtab.h"
#include "host/host.h"
#include "sema/symtab.h"
#include "host/identifiers/identifiers.h"
#include "host/run/rtpool.h"
#include "host/run/scope.h"
#include "sema/sema_text.h"

namespace {


bool isHostObject(comp *c, const Sym *s)
{
    auto *o = static_cast<const ObjInfo *>(s->info);
    return s->type == VEXA_TypeObj && o && o->cls && !(o->cls->flags & VEXA_SYMF_PACKAGE) && o->cls != c->nullClass;
}

// The run-time object a host object handle is bound to: the instance for
// `_this`, else the object the record names.
void *hostObject(comp *c, const Sym *s)
{
    if (s == c->thisSym) return c->vexa;
    return static_cast<const ObjInfo *>(s->info)->setStmt;
}

// The program's name for its pool: a C string literal.
void poolName(comp *c)
{
    VEXA_INT *v = c->vexa;
    const QVString *name = v->packageFullName ? v->packageFullName : v->threadName;
    const char *kind = v->packageFullName ? "package" : v->threadName ? "thread" : "data";
    if (!name) {
        GenByFormat(c, ", \"%s\", \"%s\");\n", kind, "data");
        return;
    }
    size_t need = VEXA_ENCODED_NAME_SIZE(name->length);
    auto *buf = static_cast<char *>(qved_alloc(c, c->pool, need, 0));
    qved_encodeFileNameForCompiler(buf, name->text, name->length);
    GenByFormat(c, ", \"%s\", \"%s\");\n", kind, buf);
}

// The package scope's name "<name>.this" as a wide literal, the package's
// name escaped like any program text.
void packageScopeName(comp *c, const QVString *name)
{
    static const QVChar suffix[] = {'.', 't', 'h', 'i', 's'};
    int32_t n = int32_t(name->length);
    auto *text = static_cast<QVChar *>(qved_alloc(c, c->pool, (size_t(n) + 5) * sizeof(QVChar), 0));
    std::memcpy(text, name->text, size_t(n) * sizeof(QVChar));
    std::memcpy(text + n, suffix, sizeof suffix);
    qved_genCString(c, text, n + 5, 1);
}

// The symbol of a string descriptor's variable when it is an array.
bool describesArray(const Sym *d)
{
    auto *var = static_cast<const Sym *>(d->info);
    return var && var->kind == VEXA_SymArr;
}

// "_gpdv->" before a variable-information record unless the unit is
// declaring the data vector's members.
const char *varinfoScope(comp *c) { return (c->flags & VEXAC_GLOBALDEC) ? "" : "_gpdv->"; }

// A variable list: each element points at its variable's record.
void varinfoArray(comp *c, Sym *s, ArrayRec *a)
{
    int32_t i = 0;
    for (VarList *v = a->vars; v && uint32_t(i) < a->count; v = v->next, i++)
        if (v->sym) GenByFormat(c, "%N%Z = &%s__%R_varinfo;\n", s, a, i, varinfoScope(c), v->sym);
}

// A variable's record: its symbol, the address of its value and of its
// indicator (a string's current length).
void varinfoFill(comp *c, Sym *s)
{
    const char *scope = varinfoScope(c);
    GenByFormat(c, "%s__%R_varinfo.sym     = %p;\n", scope, s, (void *)s);
    if (qved_cgIsString(s->type)) {
        bool yald = s->type == VEXA_TypeYALDChar || s->type == VEXA_TypeYALDBinary;
        GenByFormat(c, "%s__%R_varinfo.dataPtr = (void*)(%N);\n", scope, s, s);
        GenByFormat(c, "%s__%R_varinfo.indPtr  = (void*)(&%N->%s);\n", scope, s, s, yald ? "c.curlen" : "curlen");
    } else {
        GenByFormat(c, "%s__%R_varinfo.dataPtr = (void*)(&%N);\n", scope, s, s);
        GenByFormat(c, "%s__%R_varinfo.indPtr  = (void*)(&%I);\n", scope, s, s);
    }
}

} // namespace

extern "C" {

// Loop indices for a string array's initialisation, declared in a block
// of their own.
SymList *qved_genArrayCounters(comp *c, const ArrayRec *a)
{
    SymList *head = nullptr, **tail = &head;
    int32_t i = 0;
    for (const ArrayBound *b = a->bounds; b; b = b->next, i++) {
        auto *s = static_cast<Sym *>(qved_alloc(c, c->pool, sizeof(Sym), QVM_ZERO));
        auto *name = static_cast<QVChar *>(qved_alloc(c, c->pool, 16 * sizeof(QVChar), QVM_ZERO));
        int n = qved_formatQV(name, 16, "__ai%d", i);
        s->name = name;
        s->namelen = n;
        s->kind = VEXA_SymVar;
        s->type = VEXA_TypeInt;
        s->flags |= VEXA_SYMF_GENERATED;
        auto *node = static_cast<SymList *>(qved_alloc(c, c->pool, sizeof(SymList), QVM_ZERO));
        node->sym = s;
        *tail = node;
        tail = &node->next;
    }
    return head;
}

} // extern "C"

namespace {

// A host-extension package: the prologue makes the package instance of
// its own extension object, whose method table the wrapper methods call
// through.  The object comes from the extension's "yaldapi" each time, so
// that the epilogue destroys what the prologue made.
void hostExtensionPrologue(comp *c)
{
    const QVString *ext = c->pkgExtName;
    if (!ext) {
        qved_cgPending(c, "host extension packages without an extension");
        return;
    }
    GenByFormat(c, "_gcb->cpkg.ext = _qvExtensionLoad(_gpdv->_pool, ");
    qved_genCString(c, ext->text, ext->length, 1);
    GenByFormat(c, ", %d, _gcb->jnlh);\n", int(ext->length));
    GenByFormat(c, "if (_gcb->cpkg.ext == NULL)\n");
    GenByFormat(c, "  _longjump(%H, _gcb, VEXA_GENERIC);\n", c);
    GenByFormat(c, "_gcb->cpkg.inst = _vexaExtCreate(_gcb->cpkg.ext,_gcb);\n");
    GenByFormat(c, "if (_gcb->cpkg.inst == NULL)\n");
    GenByFormat(c, "  _longjump(%H, _gcb, VEXA_GENERIC);\n", c);
    GenByFormat(c, "_gcb->cpkg.vtbl = *(void**)((char*)(_gcb->cpkg.inst)+%llu);\n",
                (unsigned long long)YALD_OBJ_METHODS_OFFSET);
}


// Where the debugger reads a global variable live: the offsets of its
// value (a string's descriptor pointer) and of its indicator in the
// program data vector, written into the symbol's place record.  Constants
// live outside the vector and keep no place.
void placeDebuggerVariables(comp *c, htbl *g)
{
    htbl_itr it;
    for (htbl_itr_first(&it, g); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        if (s->kind != VEXA_SymVar || !qved_debuggerShows(s) ||
            (s->flags & (VEXA_SYMF_NATIVEBIND | VEXA_SYMF_BYREF | VEXA_SYMF_INPARM | VEXA_SYMF_OUTPARM |
                         VEXA_SYMF_CONS)))
            continue;
        const bool string = s->type == VEXA_TypeString || s->type == VEXA_TypeCharString || s->type == VEXA_TypeBinary;
        const bool scalar = (s->type >= VEXA_TypeTinyInt && s->type <= VEXA_TypeDouble) ||
                            s->type == VEXA_TypeDate || s->type == VEXA_TypeTime || s->type == VEXA_TypeTimeStamp;
        if (!string && !scalar) continue;
        GenByFormat(c, "{ int64_t *__dp = (int64_t *)%p; __dp[0] = (char *)&%V - (char *)_gpdv; ",
                    static_cast<void *>(&s->debugPlace), s);
        if (string)
            GenByFormat(c, "__dp[1] = -1; __dp[2] = 1; }\n");
        else
            GenByFormat(c, "__dp[1] = (char *)&%J - (char *)_gpdv; __dp[2] = 1; }\n", s);
    }
}

void initStringArray(comp *c, Sym *d)
{
    Sym *array = static_cast<Sym *>(d->info);
    auto *a = static_cast<ArrayRec *>(array->info);
    if (!a) return;
    if (d->flags & VEXA_SYMF_GLOBAL) GenByFormat(c, "%V = %V;\n", array, d);
    if (a->flags & VEXA_ARRF_ALIAS) return;
    SymList *idx = qved_genArrayCounters(c, a);
    GenByFormat(c, "{\n");
    for (SymList *n = idx; n; n = n->next) GenByFormat(c, "QVTSINTEGER %N;\n", n->sym);
    if (!(d->flags & VEXA_SYMF_VARYING)) GenByFormat(c, "_cnt = 0;\n");
    GenStringArrayInit(c, array, idx);
    GenByFormat(c, "}\n");
}

} // namespace

extern "C" {

// The unit's linkage: its runtime entries, host objects, table and thread
// handles bound from a runtime linkage vector.  The prologue binds them from
// the vector of the object's execution block; a unit that calls the methods
// of a package binds that package's module once when it links it, so a
// method called on an object made elsewhere finds its entries bound even
// when no object was ever made from this module.
void GenLinkageFunction(comp *c)
{
    if (qved_cgCSource(c)) return;
    VEXA_INT *v = c->vexa;
    // The parameters' names are no runtime entry's (those begin with one
    // underscore: "_length" is the LENGTH built-in).
    GenByFormat(c, "void __linkage(void **__rtlvector, int __rtllength)\n{\n");
    GenByFormat(c, "rtl_vector = __rtlvector;\n");
    GenByFormat(c, "rtl_length = __rtllength;\n");
    htbl_itr it;
    for (htbl_itr_first(&it, VEXAC_GLOBALSCOPE(c)); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        if (s->type == VEXA_TypeTable) qved_cgPending(c, "table handles");
        if (!isHostObject(c, s)) continue;
        auto *o = static_cast<ObjInfo *>(s->info);
        if (!o->varName) continue;
        GenByFormat(c, "%s = %p; // ", o->varName, hostObject(c, s));
        qved_genCommentText(c, s->name, s->namelen);
        GenByFormat(c, "\n");
    }
    if (c->scopes[VEXAC_SCOPE_TABLE]) {
        for (htbl_itr_first(&it, c->scopes[VEXAC_SCOPE_TABLE]); it.cur; htbl_itr_next(&it)) {
            Sym *s = it.cur;
            auto *info = s->type == VEXA_TypeTable ? static_cast<VexaTableInfo *>(s->info) : nullptr;
            auto *handle = info ? static_cast<ObjInfo *>(info->spare) : nullptr;
            if (!handle || !handle->varName) continue;
            GenByFormat(c, "%s = %p; // ", handle->varName, info->out ? (void *)info->out : (void *)info);
            qved_genCommentText(c, s->name, s->namelen);
            GenByFormat(c, "\n");
        }
    }
    qved_genThreadHandles(c);
    if (v->cancelled) GenByFormat(c, "__cancelled = %p;\n", (void *)v->cancelled);
    qved_rtlDump(c, "rtl_vector");
    GenByFormat(c, "}\n\n");
}

void GenPrologueInit(comp *c)
{
    VEXA_INT *v = c->vexa;
    if (c->flags & VEXAC_STRARR_INIT) GenByFormat(c, "intmax_t _cnt;\n");
    GenByFormat(c, qved_cgCSource(c) ? "_pdvp _gpdv = (_pdvp)(_gcb->pdv);\n" : "_pdvp _gpdv;\n");
    GenByFormat(c, "int8_t *__lindf;\n");
    GenByFormat(c, "int8_t *__lind;\n");
    if (!qved_cgCSource(c)) {
        GenByFormat(c, "struct QVPoolCreateParms_S pcp = {0};\n");
        GenByFormat(c, "void *_pool;\n");
        GenByFormat(c, "\n");
        GenByFormat(c, "__linkage(_gcb->rt_vector, _gcb->rt_length);\n");
        if (v->packageFullName) GenByFormat(c, "_initgcb(%H, _gcb);\n", c);
        GenByFormat(c, "_pool = _makepool(%H, _gcb, sizeof(struct _pdv)", c);
        if (c->flags & VEXAC_NATIVEBIND) GenByFormat(c, " + sizeof(struct _nativeBindPDV)");
        poolName(c);
        GenByFormat(c, "_gcb->pdv = _qvmalloc(%H, _gcb, _pool, sizeof(struct _pdv), QVM_ZERO, NULL);\n", c);
        GenByFormat(c, "_gpdv = _gcb->pdv;\n");
        GenByFormat(c, "_gpdv->_pool = _pool;\n");
        if (c->flags & VEXAC_NATIVEBIND)
            GenByFormat(c, "_gpdv->_nbPDV = _qvmalloc(%H,_gcb, _pool, sizeof(struct _nativeBindPDV), QVM_ZERO, NULL);\n",
                        c);
    }
    if (qved_pfTest(v, VEXA_PF_NEO)) {
        GenByFormat(c, "_gpdv = _gcb->pdv = malloc(sizeof(struct _pdv));\n");
        GenByFormat(c, "if (_gpdv == NULL) return; \n");
        GenByFormat(c, "_memset(_gpdv, 0, sizeof(struct _pdv));\n");
    }
    GenByFormat(c, "__lind  = &_gpdv->_ind[0];\n");
    GenByFormat(c, "__lindf = &_gpdv->_indf[0];\n");
    GenByFormat(c, "_initind(__lind, %d, %M);\n", c->nextInd, (int)VEXA_TypeInt);
    GenByFormat(c, "_initind(__lindf, %d, %M);\n", c->nextIndf, (int)VEXA_TypeDouble);
    qved_genBoundInit(c);
    htbl_itr it;
    for (htbl_itr_first(&it, VEXAC_GLOBALSCOPE(c)); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        if (s->kind != VEXA_SymLiteral) continue;
        uint32_t t = qved_cgStringBase(s->type);
        if (t == VEXA_TypeDec || t == VEXA_TypeNum) {
            // The literal's constant variable keeps the decimal value in its information.
            const Sym *cons = static_cast<const Sym *>(s->info);
            if (cons && cons->info) GenByFormat(c, "*(decSext **)&%N = %p;\n", s, cons->info);
        } else if (qved_cgIsString(t)) {
            Sym *ptr = static_cast<Sym *>(s->info);
            Sym *desc = ptr ? static_cast<Sym *>(ptr->info) : nullptr;
            if (desc) InitOneStrBin(c, desc, s);
        }
    }
}

void GenPrologueCode(comp *c, Stmt *)
{
    VEXA_INT *v = c->vexa;
    htbl *g = VEXAC_GLOBALSCOPE(c);
    if (!qved_cgCSource(c)) {
        if (v->packageFullName) {
            GenByFormat(c, "_allocscope(%H,_gcb,_gpdv->_pool, %p, ", c, g);
            packageScopeName(c, v->packageFullName);
            GenByFormat(c, ", 0, 0);\n");
        } else {
            GenByFormat(c, "_allocscope(%H,_gcb,_gpdv->_pool, %p, %{data.this%}, 0, 0);\n", c, g);
        }
        if (v->debug) {
            GenByFormat(c, "_debvars(%H,_gcb);\n", c);
            placeDebuggerVariables(c, g);
            GenByFormat(c, "_debug(_gcb, %H, %d);\n", c, 0);
        }
    }
    htbl_itr it;
    MethodRec *pro = c->prologue ? &c->prologue->u.method : nullptr;
    if (pro && pro->scope) {
        for (htbl_itr_first(&it, pro->scope); it.cur; htbl_itr_next(&it)) {
            Sym *s = it.cur;
            if (s->kind == VEXA_SymTemp && qved_cgIsString(s->type) && !(s->flags & (VEXA_SYMF_ESA | VEXA_SYMF_CONS)) &&
                s->info)
                GenByFormat(c, "%V = &%V;\n", s, static_cast<Sym *>(s->info));
        }
    }
    // First pass: integers compared for equality, strings, package objects.
    for (htbl_itr_first(&it, g); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        if ((s->kind != VEXA_SymVar && s->kind != VEXA_SymTemp) || !s->type) continue;
        if (s->flags & (VEXA_SYMF_INPARM | VEXA_SYMF_OUTPARM)) continue;
        uint32_t t = qved_cgStringBase(s->type);
        if (t >= VEXA_TypeTinyInt && t <= VEXA_TypeBigInt && (s->flags & VEXA_SYMF_INEQ)) {
            GenByFormat(c, "%V = 0;\n", s);
            GenByFormat(c, "%J = %L;\n", s, (int)t);
        } else if (qved_cgIsString(t) && s->length >= 0 && (s->flags & VEXA_SYMF_ESA) &&
                   !(s->flags & VEXA_SYMF_CONS) && !describesArray(s)) {
            InitOneStrBin(c, s, nullptr);
        } else if (t == VEXA_TypeObj && (s->flags & VEXA_SYMF_GLOBAL)) {
            GenByFormat(c, "_obindout(_gcb, %H,%p,", c, g);
            GenByFormat(c, "%Q", s); // the run looks the object up by the program's name
            GenByFormat(c, ",%d,%N,&%J,\n__offsetof(struct _pdv,%R), __offsetof(struct _pdv,_ind)+%d);\n",
                        s->namelen, s, s, s, s->indSlot);
        }
    }
    // Second pass: string variables point at their descriptors.
    for (htbl_itr_first(&it, g); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        uint32_t k = s->kind;
        if (k != VEXA_SymVar && k != VEXA_SymTemp && k != VEXA_SymThreadParm) continue;
        if (s->flags & (VEXA_SYMF_INPARM | VEXA_SYMF_OUTPARM | VEXA_SYMF_ESA | VEXA_SYMF_CONS)) continue;
        if (!qved_cgIsString(s->type) || !s->info) continue;
        if (s->flags & VEXA_SYMF_GLOBAL) GenByFormat(c, "%V = &%N;\n", s, static_cast<Sym *>(s->info));
        if ((s->flags & VEXA_SYMF_INBOUND) && (s->flags & VEXA_SYMF_VARYING)) GenByFormat(c, "_vstralloc(_gcb,%V);\n", s);
    }
    // Third pass: arrays.
    for (htbl_itr_first(&it, g); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        auto *a = s->kind == VEXA_SymArr ? static_cast<ArrayRec *>(s->info) : nullptr;
        if (a && !(a->flags & VEXA_ARRF_ALIAS) && qved_cgIsScalar(a->elemType ? a->elemType : s->type))
            GenByFormat(c, "_memset(%V_ind, %M, %d);\n", s, (int)(a->elemType ? a->elemType : s->type), int(a->count));
        if ((s->flags & VEXA_SYMF_ESA) && !(s->flags & VEXA_SYMF_CONS) && qved_cgIsString(s->type) && describesArray(s))
            initStringArray(c, s);
        if (a && (a->elemType ? a->elemType : s->type) == VEXA_TypeVarinfo) varinfoArray(c, s, a);
    }
    // Fourth pass: the records of the variables that variable information reaches.
    for (htbl_itr_first(&it, g); it.cur; htbl_itr_next(&it))
        if ((it.cur->flags & VEXA_SYMF_VARINFO) && it.cur->kind != VEXA_SymArr) varinfoFill(c, it.cur);
    qved_genAliasArrayBinding(c, g);
    if (!qved_cgCSource(c)) qved_genOutputPrologue(c);
    // The run's table of the program's formats, bound once.
    if (!qved_cgCSource(c) && qved_unitUsesFormats(c)) {
        GenByFormat(c, "if (!_gcb->static_gcb->fmtarr[__InThread])\n");
        GenByFormat(c, "  _bind_vexa_fmt(_gcb,%H);\n", c);
    }
    if (v->hostCallCounter > 0) {
        GenByFormat(c, "if (!_gcb->static_gcb->qvfncarr[__InThread])\n");
        GenByFormat(c, "  _bind_vexa_qvfnc(_gcb,%H);\n", c);
    }
    qved_genThreadPrologue(c);
    if (c->packageLang == VEXA_PackLang_QVEX && v->packageFullName) hostExtensionPrologue(c);
    if (qved_cgCSource(c)) GenByFormat(c, "xfinit();\n");
}

void GenEpilogueCode(comp *c, Stmt *)
{
    VEXA_INT *v = c->vexa;
    // Where the end of a statement that failed goes on (gen_rowbind).
    GenByFormat(c, "__epilogue: ;\n");
    GenByFormat(c, "_gcb->flags |= VEXAC_EXEC_EPI_CALLED;\n");
    if (qved_pfTest(v, VEXA_PF_TRACE) && c->traces) GenByFormat(c, "_ptrace(%H, %p);\n", c, c->traces);
    if (!qved_cgCSource(c)) qved_genOutputEpilogue(c);
    htbl_itr it;
    for (htbl_itr_first(&it, VEXAC_GLOBALSCOPE(c)); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        if (s->type != VEXA_TypeObj || s == c->thisSym) continue;
        if (s->kind != VEXA_SymVar && s->kind != VEXA_SymTemp) continue;
        if (s->flags & (VEXA_SYMF_RETPTR | VEXA_SYMF_BYREF)) continue;
        auto *o = static_cast<ObjInfo *>(s->info);
        if (o && o->setStmt) continue; // SET and MERGE statement objects
        GenByFormat(c, "_objdec(%H, &%V);\n", c, s);
    }
    // The invalid-argument conditions counted under missing_note.
    if ((v->noteFuncErrors & VEXA_NOTE_FUNC_ERRORS) && qved_unitCallsFnclib(c)) GenByFormat(c, "_func_err(%H);\n", c);
    qved_genThreadEpilogue(c);
    if (c->packageLang == VEXA_PackLang_QVEX && v->packageFullName) {
        GenByFormat(c, "_qvsDestroy(_gcb->cpkg.inst);\n");
        GenByFormat(c, "_qvsDestroy(_gcb->cpkg.ext);\n");
    }
    if (!qved_cgCSource(c)) GenByFormat(c, "_freescope(%H,_gcb,1);\n", c);
    if (!qved_cgCSource(c)) {
        GenByFormat(c, "if (_gpdv && _gpdv->_pool) qvmPoolDestroy(_gpdv->_pool);\n");
        return;
    }
    for (htbl_itr_first(&it, VEXAC_GLOBALSCOPE(c)); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        if (!(s->flags & VEXA_SYMF_ESA) || !(s->flags & VEXA_SYMF_VARYING) || (s->flags & VEXA_SYMF_CONS)) continue;
        if (!qved_cgIsString(s->type) || describesArray(s)) continue;
        GenByFormat(c, "if (%N.s)\n", s);
        c->indent += 2;
        GenByFormat(c, "free(%N.s);\n", s);
        c->indent -= 2;
    }
    if (qved_pfTest(v, VEXA_PF_NEO)) GenByFormat(c, "free(_gcb->pdv);\n");
}

} // extern "C"
