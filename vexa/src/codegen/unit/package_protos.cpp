/*
 * package_protos.cpp - the declarations of a loaded package's methods in
 * the unit of a program that uses it, and the head of a package method
 * call.  Each method is a function pointer "_package<n><C name>" that the
 * unit's prologue binds from the runtime linkage vector to the function of
 * the package program's module.
 */
#include "codegen/unit/package_protos.h"

#include <cstdio>

#include <qvkernel/runtime/qvcg.h>

#include "codegen/emit.h"
#include "codegen/rtlink.h"
#include "codegen/unit/gen_types.h"
#include "core/arrayrec.h"
#include "core/vexa_int.h"
#include "core/program_records.h"
#include "host/host.h"
#include "host/text/qvtext.h"
#include "host/log/log.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "runtime/plix_dispatch.h"

#include <qvkernel/runtime/vorlex.h>
#include "values/decimal/decimal_runtime.h"

#define QV(s) VEXA_QV(s)

namespace {

// Kept as int because they travel through the variable arguments of GenByFormat, where %T takes a
// type and a symbol kind.
constexpr int kInd8 = VEXA_TypeInd8;
constexpr int kInt = VEXA_TypeInt;
constexpr int kPointer = VEXA_SymPointer;
constexpr int kParm = VEXA_SymParm;

QVLogger *packageLogger(VEXA_INT *v) { return qved_getLogger(v, VEXA_LOG_PACKAGE_ANY); }

// Runs before the int pair of a decimal is declared; a failure ends the compile.
void enableDecimal(comp *c)
{
    if (qved_EnableDecimal(c->vexa) != 0) qved_ljmp_comp(c, VEXA_GENERIC);
}

// The type is tested before info is read as ObjInfo, since symbols of other kinds keep other
// records there, such as the ArrayRec of an array parameter. An object without a class is not a
// package object.
bool packageObject(const Sym *s)
{
    if (!s || s->type != VEXA_TypeObj || !s->info) return false;
    const Sym *cls = static_cast<const ObjInfo *>(s->info)->cls;
    return cls && (cls->flags & VEXA_SYMF_PACKAGE);
}

// The type a value is written with: a package object is a package.
int typeOf(const Sym *s) { return packageObject(s) ? VEXA_TypePackage : int(s->type); }

// Before each C argument of a parameter: a comma in a parameter list; in
// an argument block (members not null) the name of the member before.
void nextArgument(comp *c, int32_t *members)
{
    if (!members) {
        GenByFormat(c, ", ");
        return;
    }
    // A member's name follows its type, so it is written when the next member begins. From 0, the
    // first call writes nothing and counts 1, the second writes _m1 and counts 2. The last member
    // stays open, and the caller must close it.
    if (*members > 0) GenByFormat(c, " _m%d;\n", int(*members));
    ++*members;
}

// Without members the two ints go into a parameter list, as for a result; with members they become
// two more fields of the argument block.
void decimalPair(comp *c, int32_t *members = nullptr)
{
    enableDecimal(c);
    nextArgument(c, members);
    GenByFormat(c, "%T ", kInt, kParm);
    nextArgument(c, members);
    GenByFormat(c, "%T ", kInt, kParm);
}

// Plain numbers come back as the C return value and need just an indicator pointer. Decimals and
// times also get a pointer for the value, decimals two ints more. Strings and objects get one
// argument of their type, and a method without a result gets none. Each piece starts with a comma
// because the list already holds its first void *.
void resultArguments(comp *c, int t, int kind)
{
    switch (t) {
    case VEXA_TypeDec: case VEXA_TypeNum: case VEXA_TypeDate: case VEXA_TypeTime: case VEXA_TypeTimeStamp:
        GenByFormat(c, ", %T", t, kPointer);
        GenByFormat(c, ", %T", kInd8, kPointer);
        if (t == VEXA_TypeDec || t == VEXA_TypeNum) decimalPair(c);
        break;
    case VEXA_TypeTinyInt: case VEXA_TypeSmallInt: case VEXA_TypeInt: case VEXA_TypeBigInt: case VEXA_TypeReal:
    case VEXA_TypeDouble:
        GenByFormat(c, ", %T", kInd8, kPointer);
        break;
    case VEXA_TypeYALDChar: case VEXA_TypeCharString: case VEXA_TypeString: case VEXA_TypeObj:
    case VEXA_TypeYALDBinary: case VEXA_TypePackage:
        GenByFormat(c, ", %T", t, kind);
        break;
    default: break;
    }
}

// One parameter can become several C arguments: a Double gives a value and an indicator pointer, a
// decimal adds two ints to those. Order and count must equal what the package's own unit declares
// for the method, or the call would pass its arguments in the wrong places.
void parameterText(comp *c, const Sym *p, int32_t *members)
{
    int t = typeOf(p);
    int k = int(p->kind);
    bool ref = (p->flags & VEXA_SYMF_BYREF) != 0;
    uint32_t ut = uint32_t(t);
    bool str = qved_cgIsString(ut);
    nextArgument(c, members);
    if (p->kind == VEXA_SymParmArr) {
        auto *arr = static_cast<const ArrayRec *>(p->info);
        bool byAddr = arr && (arr->flags & VEXA_ARRF_ALIAS);
        // For a by-value array, const goes on string, decimal and time elements; plain number
        // arrays do not get it.
        GenByFormat(c, (!ref && (qved_cgIsByAddress(ut) || str)) ? "const %T" : "%T", t, k);
        if (!str) GenByFormat(c, "*");
        // An array with the alias flag takes one more level of pointer, here and on its indicators
        // below.
        if (byAddr) GenByFormat(c, "*");
        if (qved_cgIsPlainNumber(ut) || qved_cgIsByAddress(ut)) {
            nextArgument(c, members);
            GenByFormat(c, "%T", kInd8, kPointer);
            if (byAddr) GenByFormat(c, "*");
        }
        // An int follows for every array, whatever its element type; for decimals the pair comes
        // after it.
        nextArgument(c, members);
        GenByFormat(c, "%T", kInt, kParm);
        if (qved_cgIsDecimal(ut)) decimalPair(c, members);
        return;
    }
    if (qved_cgIsPlainNumber(ut)) {
        GenByFormat(c, "%T", t, k);
        // By reference the number itself becomes a pointer. The indicator is passed by pointer in
        // both cases.
        if (ref) GenByFormat(c, "*");
        nextArgument(c, members);
        GenByFormat(c, "%T", kInd8, kPointer);
    } else if (qved_cgIsByAddress(ut)) {
        // These types go by address either way, so const is what tells the two forms apart: a
        // by-value parameter has it on both sides of the type, a by-reference one has none.
        GenByFormat(c, ref ? "%T" : "const %T", t, k);
        if (!ref) GenByFormat(c, " const");
        nextArgument(c, members);
        GenByFormat(c, "%T", kInd8, kPointer);
        if (qved_cgIsDecimal(ut)) decimalPair(c, members);
    } else if (str) {
        GenByFormat(c, ref ? "%T" : "const %T", t, k);
        if (!ref) GenByFormat(c, " const");
    } else if (t == VEXA_TypeObj || t == VEXA_TypePackage || t == VEXA_TypeVarinfo) {
        GenByFormat(c, "%T", t, k);
        if (ref) GenByFormat(c, "*");
    }
}

// The package method table entry a record was made from.
const VexaMethodInfo *infoOf(const PackageRec *pkg, const PackageMethod *m)
{
    const VexaPackageInfo *info = pkg->program ? pkg->program->info : nullptr;
    // A record outside pkg->entries has no table entry. Inside, its offset is the index: the
    // record at entries + 2 belongs to methods[2], so both arrays must keep the same order.
    if (!info || m < pkg->entries || m >= pkg->entries + pkg->nmethods) return nullptr;
    return &info->methods[m - pkg->entries];
}

// A missing program, instance, module or name gives a null address instead of a failed read, so
// callers can pass on what they have.
void *moduleFunction(const PackageRec *pkg, const char *name)
{
    VEXA_INT *child = pkg->program ? pkg->program->child : nullptr;
    auto *module = child ? static_cast<QVCGModule *>(child->compiledModule) : nullptr;
    return module && name ? module->ops->FindFunction(module, name) : nullptr;
}

// Binds the package program's module to its own instance's runtime
// linkage.  The methods this unit calls may run on objects that another
// unit made from another compile of the same package, so no prologue of
// this module need ever have run.
void linkModule(const PackageRec *pkg)
{
    using Linkage = void (*)(void **, int);
    // Program and child are read without a test; the caller checks both first.
    VEXA_INT *child = pkg->program->child;
    // The vector and length are those of the package's child instance, not of the unit being
    // compiled. A module without __linkage is passed over.
    if (auto link = reinterpret_cast<Linkage>(moduleFunction(pkg, "__linkage")))
        link(child->rtVector, int(child->rtLength));
}

QVString *externName(comp *c, uint32_t number, const char *cname)
{
    char buf[1100];
    int n = std::snprintf(buf, sizeof buf, "_package%u%s", unsigned(number), cname ? cname : "");
    // snprintf returns the length the whole text would have had, so a result of 1200 is cut to
    // 1023. That keeps the copy below within both arrays.
    if (n < 0 || n >= 1024) n = 1023;
    QVChar q[1024];
    // The step through uint8_t keeps a byte above 127 from being sign-extended into a wrong wide
    // character.
    for (int i = 0; i < n; i++) q[i] = QVChar(uint8_t(buf[i]));
    QVStringFactory *f = c->vexa->qvstring;
    QVString *s = f ? f->ops->Create(f, c->pool, q, n, 0) : nullptr;
    // A missing factory and a failed creation are both reported as lack of memory. The jump does
    // not come back, so callers use the result without a test.
    if (!s) {
        qvedOutputErr(c->vexa, QV_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    return s;
}

// Undoes the widening of externName, where each character came from one byte; wider characters
// would lose their upper bits. The copy belongs to the compile's pool and is not freed here.
const char *narrow(comp *c, const QVString *s)
{
    auto *out = static_cast<char *>(qved_alloc(c, c->pool, size_t(s->length) + 1, 0));
    for (int64_t i = 0; i < s->length; i++) out[i] = char(s->text[i]);
    out[s->length] = 0;
    return out;
}


// The three plix dispatchers, each as a pointer to a function with the
// dispatcher's own parameters.
void declareDispatchers(comp *c, uint32_t number)
{
    // The words must stay the same as those packageMethodCall picks, since both build the name
    // from the same pattern. The open end of each prototype takes the arguments of the method
    // itself.
    static const struct {
        const char *word;
        void *entry;
        const char *decl;
    } kDispatchers[] = {
        {"num", reinterpret_cast<void *>(&pkgDispatchNumPLIX),
         "QVTSDOUBLE (*%s)(void *, void *, int, int, void *, void *, int8_t *, ...)"},
        {"char", reinterpret_cast<void *>(&pkgDispatchCharPLIX),
         "struct VEXAC_CHARSTRING *(*%s)(void *, void *, int, int, void *, void *, struct VEXAC_CHARSTRING *, ...)"},
        {"void", reinterpret_cast<void *>(&pkgDispatchVoidPLIX), "void (*%s)(void *, void *, int, int, void *, void *, ...)"},
    };
    for (const auto &d : kDispatchers) {
        char name[64];
        std::snprintf(name, sizeof name, "_package%u_dispatch_%s", unsigned(number), d.word);
        qved_rtlDeclDef(c, name, d.entry, d.decl);
    }
}

} // namespace

extern "C" {

void packageMethodPrototypes(PackageRec *pkg, comp *c)
{
    QVLogger *log = packageLogger(c->vexa);
    const QVChar *pname = pkg->name ? pkg->name->cmp : QV("");
    VEXA_LOGF(log, QVLOG_DEBUG, QV("generating prototypes for package %.*S"), int(zwStrTLen(pname)), pname);
    auto *plix = pkg->lang == VEXA_PackLang_PLIX ? static_cast<VexaPlixProgram *>(pkg->plixProgram) : nullptr;
    if (plix && plix->vc) plix->vc->ops->Prepare(plix->vc, 0);
    GenByFormat(c, "\n");
    for (uint32_t i = 0; i < pkg->nmethods; i++) {
        PackageMethod *m = &pkg->entries[i];
        const VexaMethodInfo *mi = infoOf(pkg, m);
        Sym *r = m->retval;
        int t = r ? int(r->type) : int(VEXA_TypeNone);
        int kind = kParm;
        // An object result flagged VEXA_PMETH_VOID_OBJ is declared as no result at all, so
        // resultArguments adds nothing for it. The changed kind applies to both the return type
        // and the result argument.
        if (t == VEXA_TypeObj) {
            if (m->flags & VEXA_PMETH_VOID_OBJ) t = VEXA_TypeNone;
            else if (packageObject(r)) t = VEXA_TypePackage;
            kind = int(VEXA_SymVar);
        }
        const char *cname = mi ? mi->cname : nullptr;
        void *addr = moduleFunction(pkg, cname);
        // The name is kept on the method record because packageMethodCall prints it later; the
        // prototypes have to be generated before the calls.
        m->externName = externName(c, pkg->number, cname);
        const char *ext = narrow(c, m->externName);
        VEXA_LOGF(log, QVLOG_DEBUG, QV("extern name: %.*S"), int(m->externName->length), m->externName->text);
        VEXA_LOGF(log, QVLOG_DEBUG, QV("method addr: %p"), addr);
        // Just the name and address are registered here, since the declaration depends on the
        // method's signature and is written out below. Entries with a fixed prototype go through
        // qved_rtlDeclDef instead.
        qved_rtlDef(c, ext, addr);
        // 48 parameters still go as a list; 49 go into a block.
        const bool block = qved_cgArgBlock(m->nparms) != 0;
        if (block) {
            // The block as the package's unit lays it out: the count, then
            // the parameters' C arguments in order.
            GenByFormat(c, "struct %s__args\n{\n%T _nparms;\n", ext, kInt, kParm);
            int32_t members = 0;
            for (uint32_t j = 0; j < m->nparms; j++)
                if (Sym *p = m->parms[j].sym) parameterText(c, p, &members);
            // Closes the member nextArgument left open: after two C arguments the struct holds
            // _nparms, _m1 and _m2.
            if (members > 0) GenByFormat(c, " _m%d;\n", int(members));
            GenByFormat(c, "};\n");
        }
        GenByFormat(c, "%T (*%s)(void *", t, kind, ext);
        // The result arguments stand ahead of the parameters and stay outside the block when there
        // is one.
        resultArguments(c, t, kind);
        if (block)
            GenByFormat(c, ", struct %s__args *", ext);
        else
            for (uint32_t j = 0; j < m->nparms; j++)
                if (Sym *p = m->parms[j].sym) parameterText(c, p, nullptr);
        GenByFormat(c, ");\n");
    }
    // Without a child instance there is no module to link or to look up __scope in, so both are
    // left out, and so are the PLIX dispatchers.
    if (pkg->program && pkg->program->child) {
        linkModule(pkg);
        char scope[64];
        std::snprintf(scope, sizeof scope, "_package%u__scope", unsigned(pkg->number));
        qved_rtlDeclDef(c, scope, moduleFunction(pkg, "__scope"), "void *(*%s)(struct VEXAC_OBJ_EXEC *)");
        if (pkg->lang == VEXA_PackLang_PLIX) declareDispatchers(c, pkg->number);
    }
}

// Writes just the head of the call; the closing parenthesis and the method's own arguments are
// left to the caller. YALD and QVEX methods are called through their own pointer, PLIX methods
// through one of the package's three dispatchers.
void packageMethodCall(PackageRec *pkg, PackageMethod *method, int32_t line, comp *c)
{
    VEXA_LOGF(packageLogger(c->vexa), QVLOG_DEBUG, QV("calling method %.*S in package %u"),
              method->sym ? int(method->sym->namelen) : 0, method->sym ? method->sym->name : QV(""),
              unsigned(pkg->number));
    if (pkg->lang == VEXA_PackLang_YALD || pkg->lang == VEXA_PackLang_QVEX) {
        if (method->externName)
            GenByFormat(c, "%.S(", int(method->externName->length), method->externName->text);
    } else if (pkg->lang == VEXA_PackLang_PLIX) {
        auto *plix = static_cast<VexaPlixProgram *>(pkg->plixProgram);
        auto *fn = static_cast<VorlexFunction *>(method->plixFunction);
        VorlexCompiler *vc = plix ? plix->vc : nullptr;
        // "void" also serves when the compiler or the function is missing, or the result is
        // neither character nor numeric. A numeric function of package 3 gives
        // _package3_dispatch_num.
        const char *word = "void";
        if (vc && fn && vc->ops->HasResult(vc, fn)) {
            uint32_t kind = fn->flags & VORLEX_RESULT_MASK;
            word = kind == VORLEX_RESULT_CHARACTER ? "char" : kind == VORLEX_RESULT_NUMERIC ? "num" : "void";
        }
        GenByFormat(c, "_package%d_dispatch_%s\n", int(pkg->number), word);
        c->indent += 2;
        // These fill the dispatcher's first four parameters in order, the last being the source
        // line. The program and function are printed as addresses, so both must still exist when
        // the generated code runs.
        GenByFormat(c, "(%p, %p, %d, %d\n", static_cast<void *>(plix), static_cast<void *>(fn), 0, int(line));
        GenByFormat(c, ", %H, ", c);
        c->indent -= 2;
    }
}

} // extern "C"
