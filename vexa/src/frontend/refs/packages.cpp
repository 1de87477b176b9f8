// Packages and stored programs in the compile: the package cache, the
// symbols made from a package's description, loading and storing programs
// through their tables, DROP requests and the host-wide program registry.
#include "frontend/refs/packages.h"

#include <cstdio>

#include "core/parm_flags.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/arrays.h"
#include "frontend/refs/catalogs.h"
#include "frontend/options/options.h"
#include "frontend/refs/table_text.h"
#include "frontend/compile_services.h"
#include "frontend/refs/qualified_names.h"
#include "frontend/build/varlists.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

#include <qvkernel/runtime/qvedp.h>

namespace {

// Longest class name the cache keys take, in QVChars.
constexpr int64_t kMaxClassName = 513;

// Picks the pool for package records: the instance's package pool when it has one, otherwise the
// program pool. LoadPackage takes the record, its copied name and its method scope from here, so
// all three come from the same pool.
QVPool *packagePool(comp *c)
{
    VEXA_INT *v = c->vexa;
    return v && v->packagePool ? v->packagePool : qved_progPool(c);
}

// Makes a host string in the given pool. A missing factory or a failed Create is reported as out
// of memory and leaves through qved_ljmp_comp, so StoreProgram uses the result without a null
// test.
QVString *hostString(comp *c, QVPool *pool, const QVChar *text, int64_t len)
{
    QVStringFactory *f = c->vexa ? c->vexa->qvstring : nullptr;
    QVString *s = f ? f->ops->Create(f, pool, text, len, 0) : nullptr;
    if (!s) {
        qvedOutputErr(c->vexa, (QVStatus)QV_NOMEM);
        qved_ljmp_comp(c, 0x817ff30au);
    }
    return s;
}

// Looks the name up first and enters it only when it is absent. A symbol that already exists keeps
// its kind and type, because the two arguments apply to new entries alone; callers must therefore
// read s->type back instead of assuming the type they passed.
Sym *findOrEnter(htbl *scope, const QVChar *name, int64_t len, uint32_t kind, uint32_t type)
{
    if (Sym *s = qved_symfnd(scope, name, len, 0))
        return s;
    Sym *s = qved_syment(scope, name, len);
    s->kind = kind;
    s->type = type;
    return s;
}

// The class of a package-typed value: found or made in comp's class scope
// and loaded through the cache.
Sym *packageClass(comp *c, const QualifiedName *cls)
{
    if (!c->scopes[VEXAC_SCOPE_CLASS])
        c->scopes[VEXAC_SCOPE_CLASS] = qved_allocHash(c, c->pool, 64);
    // The class is entered under the full dotted text, so classes with the same last part in
    // different schemas stay apart.
    Sym *s = findOrEnter(c->scopes[VEXAC_SCOPE_CLASS], cls->cmp, zwStrTLen(cls->cmp), VEXA_SymClass,
                         VEXA_TypeNone);
    LoadPackage(c, s, cls, nullptr);
    return s;
}

// Gives an object-typed symbol its class. This can load another package through packageClass, so
// describing one package may recurse into LoadPackage.
void objectOf(comp *c, Sym *s, const QualifiedName *cls)
{
    auto *obj = static_cast<ObjInfo *>(qved_alloc(c, c->pool, sizeof(ObjInfo), QVM_ZERO));
    obj->cls = packageClass(c, cls);
    s->info = obj;
}

// Enters parameter j of a package method in the method's own parameter scope under a generated
// name, and records the symbol in m->parms[j], where methodRecord later picks it up.
void makeParm(comp *c, PackageMethod *m, uint32_t j, const VexaParmInfo &p)
{
    QVChar name[24];
    char buf[24];
    // The counter is raised before use, so a counter at 0 gives "_parm1". The copy loop runs to n
    // inclusive to take the terminating NUL along, while the lookup gets n, the length without it.
    int n = std::snprintf(buf, sizeof buf, "_parm%u", ++m->parmCounter);
    for (int i = 0; i <= n; i++)
        name[i] = (QVChar)(unsigned char)buf[i];
    bool array = p.flags & VEXA_PPARM_ARRAY;
    Sym *s = findOrEnter(m->parmScope, name, n, array ? VEXA_SymParmArr : VEXA_SymParm,
                         (p.flags & VEXA_PPARM_VARINFO) ? (uint32_t)VEXA_TypeVarinfo
                                                        : qved_packageSqlType(p.sqltype));
    s->flags |= VEXA_SYMF_GENERATED;
    s->length = p.length;
    s->cei = p.cei;
    s->scale = p.scale;
    if (p.flags & VEXA_PPARM_INOUT)
        s->flags |= VEXA_SYMF_BYREF;
    // Tests the symbol's type rather than the SQL code, since only the object type needs a class,
    // and only when the description names one.
    if (s->type == VEXA_TypeObj && p.cls)
        objectOf(c, s, p.cls);
    // An array parameter carries its array record in info and goes by reference even when it is
    // not marked as in-out.
    if (array) {
        ArrayRec *arr = AllocArray(c, (int32_t)p.arraySize);
        if (p.flags & VEXA_PPARM_VARARRAY)
            arr->flags |= VEXA_ARRF_ALIAS;
        s->info = arr;
        qved_ArrBoundCheck(c, s, 0);
        s->flags |= VEXA_SYMF_BYREF;
    }
    m->parms[j].sym = s;
}

// The method record of a package method: its parameters as a list, its
// return value, and the way back to the package for code generation.
MethodRec *methodRecord(comp *c, PackageRec *pkg, PackageMethod *m)
{
    // A fresh record on each call, taken from the compile pool. It is not linked into the method's
    // overload chain here; LoadPackageInfo does that for the packages it loads.
    auto *r = static_cast<MethodRec *>(qved_alloc(c, c->pool, sizeof(MethodRec), QVM_ZERO));
    r->nparms = m->nparms;
    r->sym = m->sym;
    // A return symbol of type none means that the method returns nothing, which the record
    // expresses as a null retval.
    r->retval = m->retval && m->retval->type != VEXA_TypeNone ? m->retval : nullptr;
    // Appending through a tail pointer keeps the parameters in declaration order, which a list
    // built at its head would reverse.
    SList **tail = &r->parms;
    for (uint32_t j = 0; j < m->nparms; j++) {
        auto *n = static_cast<SList *>(qved_alloc(c, c->pool, sizeof(SList), QVM_ZERO));
        n->u.sym = m->parms[j].sym;
        *tail = n;
        tail = &n->next;
    }
    m->pkg = pkg;
    r->kindFlags |= VEXAC_MKIND_PACKAGE;
    r->extMethod = m;
    return r;
}

// A stand-alone compile's package: the registry's record (compiled in a
// child instance when the registry keeps its text); a one-level name the
// registry does not know is the host-extension package of that name
// (*registered false).
VexaLoadedProgram *registeredPackage(comp *c, const QualifiedName *name, bool *registered)
{
    auto *reg = static_cast<QVEDPRegistry *>(qved_qvedp(c->vexa));
    auto *stored = reg ? static_cast<VexaLoadedProgram *>(reg->ops->FindPackage(reg, name->cmp, zwStrTLen(name->cmp)))
                       : nullptr;
    *registered = stored != nullptr;
    // A record that already has its description is used as it is, and so is one without a text,
    // since there is nothing to compile it from.
    if (stored && (stored->info || !stored->text))
        return stored;
    // Only the text is kept, so it is compiled again. It is passed as already checked, which
    // limits the reports to errors, and with its first source line for their positions.
    if (stored)
        return qved_loadPackageText(c, nullptr, 0, stored->text, 1, stored->firstLine);
    // An extension has a plain one-level name, so a name with a schema or catalog that the
    // registry lacks cannot be found here.
    if (name->num != 1)
        return nullptr;
    const QVChar *last = qved_nameLast(name);
    return qved_loadPackageText(c, last, zwStrTLen(last), nullptr, 0, 0);
}

} // namespace

extern "C" {

// The entry point for callers outside this source, with C linkage; the work is done by
// methodRecord.
MethodRec *qved_packageMethodRecord(comp *c, PackageRec *pkg, PackageMethod *m) { return methodRecord(c, pkg, m); }

// Maps the SQL type code of a parameter or return value to a yald type. Wide character codes give
// the string type and narrow ones the char-string type. A code not listed gives type none, which
// for a return value makes methodRecord record no return at all.
uint32_t qved_packageSqlType(int32_t sqltype)
{
    switch (sqltype) {
    case -12: case QVTS_VARBINARY: case QVTS_BINARY: return VEXA_TypeBinary;
    case QVTS_WVARCHAR: case QVTS_WCHAR: return VEXA_TypeString;
    case QVTS_TINYINT: return VEXA_TypeTinyInt;
    case QVTS_BIGINT: return VEXA_TypeBigInt;
    case QVTS_CHAR: case QVTS_VARCHAR: return VEXA_TypeCharString;
    case QVTS_NUMERIC: return VEXA_TypeNum;
    case QVTS_DECIMAL: return VEXA_TypeDec;
    case QVTS_INTEGER: return VEXA_TypeInt;
    case QVTS_SMALLINT: return VEXA_TypeSmallInt;
    case QVTS_REAL: return VEXA_TypeReal;
    case QVTS_DOUBLE: return VEXA_TypeDouble;
    case QVTS_TYPE_DATE: return VEXA_TypeDate;
    case QVTS_TYPE_TIME: return VEXA_TypeTime;
    case QVTS_TYPE_TIMESTAMP: return VEXA_TypeTimeStamp;
    case QVTS_YALD_PACKAGE: return VEXA_TypeObj;
    default: return VEXA_TypeNone;
    }
}

// Attaches a package record to the class symbol, from the cache when possible. Otherwise it makes
// a record, caches it, and fills it from the methods being compiled (the compile's own package) or
// from a loaded program. On a failed load it sets SEMERR and returns before the symbol is marked
// as a package.
void LoadPackage(comp *c, Sym *cls, const QualifiedName *name, TableOpt *options)
{
    VEXA_INT *v = c->vexa;
    bool own = qved_equalName(c->defaultCatalog, name, static_cast<QualifiedName *>(c->ownPackageName));
    // The compile's own package is cached with this compile; any other goes to the first compile
    // context, when there is one, so that different compile contexts can share one record.
    comp *owner = own || !v->firstComp ? c : v->firstComp;

    QVChar key[kMaxClassName + 1];
    // Cuts the key to the buffer: a name of 600 characters gives a key of 513 with its NUL at
    // index 513, the last element. The symbol's own name is left alone, as the folding works on
    // the copy.
    int64_t len = cls->namelen < kMaxClassName ? cls->namelen : kMaxClassName;
    zwMemCpy(cls->name, key, len * int64_t(sizeof(QVChar)));
    qvzstlo(key, len);
    key[len] = 0;

    PackageRec *pkg = qved_packageCacheFindIn(owner, key, len);
    if (!pkg) {
        pkg = static_cast<PackageRec *>(qved_alloc(c, packagePool(c), sizeof(PackageRec), QVM_ZERO));
        pkg->lang = c->packageLang;
        if (pkg->lang == VEXA_PackLang_PLIX && c->packageInfo) {
            auto *lib = static_cast<QVString *>(c->packageInfo);
            pkg->fnclib = qved_stringCreate(c, lib->text, lib->length);
        }
        // The record is cached before its description is read. A package whose method takes or
        // returns an object of its own class comes back here through objectOf and must find this
        // entry; otherwise the loading would not end.
        qved_packageCacheAddFor(owner, key, len, pkg, c);
        if (own) {
            // The package being compiled needs no load: its record shares the method scope that
            // this compile is filling.
            pkg->methods = c->scopes[VEXAC_SCOPE_METHOD];
            pkg->name = qved_copyName(c, packagePool(c), name);
        } else {
            pkg->methods = qved_allocHash(c, packagePool(c), 256);
            VexaLoadedProgram *prog = nullptr;
            bool registered = false;
            // A stand-alone compile reads no stored-program tables, so it asks the registry and
            // then the host extensions; any other compile reads the program from its table.
            if (qved_pfTest(v, VEXA_PF_STANDALONE)) {
                prog = registeredPackage(c, name, &registered);
                if (!prog) {
                    qvedOutputErr(v, VEXA_MSG_PROGRAM_NOT_FOUND, "package", (int32_t)zwStrTLen(name->cmp), name->cmp);
                    qvedOutputErr(v, VEXA_MSG_STORED_ONLY_WITH_TABLES);
                }
            } else {
                prog = LoadProgram(c, name, options, VEXA_PROG_PACKAGE);
            }
            if (registered)
                pkg->state |= VEXA_PKG_REGISTERED;
            if (!prog) {
                c->flags |= VEXAC_SEMERR;
                return;
            }
            pkg->program = prog;
            pkg->name = qved_copyName(c, packagePool(c), name);
            // Runs after program is set, because the description is taken from pkg->program.
            LoadPackageInfo(c, pkg);
            pkg->state |= VEXA_PKG_LOADED;
        }
    }
    cls->flags |= VEXA_SYMF_PACKAGE;
    cls->info = pkg;
    // A thread program sent to the database takes the packages of the
    // program repository with it and finds the host's extensions there; a
    // package of this process's registry stays here.
    if ((pkg->state & VEXA_PKG_REGISTERED) && !v->registeredPackage && v->qvstring)
        v->registeredPackage = v->qvstring->ops->Create(v->qvstring, v->pool, name->cmp, zwStrTLen(name->cmp), 0);
}

// Turns a loaded description into symbols in two passes: the first makes the method, return and
// parameter symbols, the second builds the method records and chains them. Both passes stop at the
// smaller of the two method counts, so neither array is overrun. A program without a description
// leaves the record as it is.
void LoadPackageInfo(comp *c, PackageRec *pkg)
{
    VexaPackageInfo *info = pkg->program ? pkg->program->info : nullptr;
    if (!info)
        return;
    packageInit(pkg, info, c);
    for (uint32_t i = 0; i < info->nmethods && i < pkg->nmethods; i++) {
        const VexaMethodInfo &mi = info->methods[i];
        PackageMethod *m = &pkg->entries[i];
        Sym *msym = qved_createmeth(pkg->methods, mi.name, zwStrTLen(mi.name));
        // Clears the overload chain before the second pass builds it. Overloads share one method
        // symbol, so doing this in the same loop as the chaining would drop the records of earlier
        // overloads.
        msym->info = nullptr;
        Sym *ret = findOrEnter(pkg->methods, mi.retName, zwStrTLen(mi.retName), VEXA_SymVar,
                               qved_packageSqlType(mi.retSqlType));
        ret->length = mi.retLength;
        ret->cei = mi.retCei;
        if (ret->type == VEXA_TypeObj && mi.retClass)
            objectOf(c, ret, mi.retClass);
        m->retval = ret;
        m->sym = msym;
        // The mask 120 lets only bits 3 to 6 of the description's flags through (8 + 16 + 32 +
        // 64); the entry's other flags stay as they were.
        m->flags |= mi.flags & 120u;
        m->nparms = mi.nparms;
        for (uint32_t j = 0; j < mi.nparms; j++)
            makeParm(c, m, j, mi.parms[j]);
    }
    // Each entry goes at the end of its method's overload chain, as the
    // method record calls of it are resolved against.
    for (uint32_t i = 0; i < info->nmethods && i < pkg->nmethods; i++) {
        PackageMethod *m = &pkg->entries[i];
        MethodRec *r = methodRecord(c, pkg, m);
        auto **tail = reinterpret_cast<MethodRec **>(&m->sym->info);
        while (*tail)
            tail = &(*tail)->overload;
        *tail = r;
    }
}

VexaLoadedProgram *LoadProgram(comp *c, const QualifiedName *name, TableOpt *options, uint32_t kind)
{
    // The name becomes a table symbol first, as both the options and the program store work on the
    // table. LoadPackage passes its caller's options, while a thread load passes none.
    Sym *table = qved_resolveTableName(c, name);
    applyTableOptions(c, table, options, 0);
    return qvedLoadStoredProgram(c, table, kind);
}

// Notes the table that the compiled program goes to. The instance is marked as storing a program
// in every mode, but a stand-alone compile stops there, without resolving a table.
void StoreProgram(comp *c, const QualifiedName *name)
{
    VEXA_INT *v = c->vexa;
    v->ioFlags |= VEXA_IO_STORES_PROGRAM;
    if (qved_pfTest(v, VEXA_PF_STANDALONE))
        return;
    Sym *table = qved_resolveTableName(c, name);
    VexaTableInfo *info = qved_tableInfo(table);
    static const char32_t kMatrix[] = U"matrix_factory";
    const QVChar *last = qved_nameLast(name);
    // This name gets an extra request holding the table's name and options as text. Only the
    // one-level form counts; with a schema it is an ordinary table.
    if (info && name->num == 1 &&
        qvzseqn(last, zwStrTLen(last), reinterpret_cast<const QVChar *>(kMatrix), 14)) {
        auto *req = static_cast<VexaMatrixStore *>(
            qved_alloc(c, qved_progPool(c), sizeof(VexaMatrixStore), QVM_ZERO));
        req->one = 1;
        req->table = hostString(c, qved_progPool(c), nullptr, 0);
        req->options = hostString(c, qved_progPool(c), nullptr, 0);
        // The request is published only when both texts were written. If either fails, the strings
        // are destroyed before the request that points to them is freed.
        if (qved_writeTableName(req->table, info) == 0 && qved_writeTableOpts(req->options, c, info) == 0) {
            v->matrixStore = req;
        } else {
            req->table->ops->Destroy(req->table);
            req->options->ops->Destroy(req->options);
            qved_progPool(c)->ops->Free(qved_progPool(c), req);
        }
    }
    if (!info) {
        qvedOutputErr(v, VEXA_MSG_NO_STORE_TABLE, (int32_t)zwStrTLen(name->cmp), name->cmp);
        c->flags |= VEXAC_SEMERR;
        return;
    }
    info->out->role |= VEXA_TROLE_OUTPUT;
    c->storedProgTable = table;
    if (c->storedProgLine <= 0)
        c->storedProgLine = c->ps && c->ps->ruleLine > 0 ? c->ps->ruleLine : c->line;
}

// Builds a DROP request with the table's SQL name and options. It returns 0 with *out set, or 1
// with *out untouched and everything allocated here released.
int DropPkgOrThread(comp *c, uint32_t kind, Sym *table, VexaDropRequest **out)
{
    VexaTableInfo *info = qved_tableInfo(table);
    QVPool *pool = qved_progPool(c);
    QVStringFactory *f = c->vexa->qvstring;
    if (!info || !f)
        return 1;
    auto *req = static_cast<VexaDropRequest *>(qved_alloc(c, pool, sizeof(VexaDropRequest), QVM_ZERO));
    req->kind = kind;
    req->table = f->ops->Create(f, pool, nullptr, 0, 0);
    req->options = f->ops->Create(f, pool, nullptr, 0, 0);
    // The name of the table in SQL: the catalog names the connection, not
    // a part of the name.
    static const QVChar dot[] = {'.'};
    const Sym *schema = info->schema;
    // The chain stops at the first failure, and testing the strings first covers a Create that
    // gave null. Schema S and table T give "S.T"; without a schema the result is just "T".
    bool named = req->table && req->options &&
                 (!schema || (req->table->ops->Append(req->table, schema->name, schema->namelen, 27) == 0 &&
                              req->table->ops->Append(req->table, dot, 1, 27) == 0)) &&
                 req->table->ops->Append(req->table, info->out->name, info->out->namelen, 27) == 0;
    if (named && qved_writeTableOpts(req->options, c, info) == 0) {
        *out = req;
        return 0;
    }
    if (req->table)
        req->table->ops->Destroy(req->table);
    if (req->options)
        req->options->ops->Destroy(req->options);
    pool->ops->Free(pool, req);
    return 1;
}

// Finds the registry under a named value of the host, so that every caller in the process shares
// one. The first call loads the extension, creates the registry and publishes it; null means that
// no host handle or registry could be had.
void *qved_qvedp(VEXA_INT * /*vexa*/)
{
    QVHandle *h = Exported_QVHandle;
    if (!h)
        return nullptr;
    static const char kName[] = QVEDP_NAMED_VALUE;
    const size_t nlen = sizeof kName - 1;
    void *reg = nullptr;
    if (h->NamedExists(kName, nlen))
        return h->NamedGet(kName, nlen, QVNAMED_OBJECT, &reg) == 0 ? reg : nullptr;
    static const char32_t kExt[] = U"qvedp", kIface[] = U"QVEDP";
    QVExtension *e = h->ExtLoad(reinterpret_cast<const QVChar *>(kExt), 5, nullptr);
    auto *f = e ? static_cast<QVEDPFactory *>(
                      e->ops->Interface(e, reinterpret_cast<const QVChar *>(kIface), 5, nullptr))
                : nullptr;
    uint64_t parm = 0;
    auto *r = f ? f->ops->Create(f, &parm) : nullptr;
    if (!r)
        return nullptr;
    // If publishing fails, the registry is destroyed before its extension, whose code its Destroy
    // runs.
    if (h->NamedSet(kName, nlen, QVNAMED_OBJECT, &r) != 0) {
        r->ops->Destroy(r);
        e->ops->Destroy(e);
        return nullptr;
    }
    // The registry outlives every instance: its extension stays loaded.
    static QVExtension *keptLoaded = e;
    // The static is set on the first pass only. If a later call has to create the registry again,
    // its different extension handle is given back here.
    if (keptLoaded != e)
        e->ops->Destroy(e);
    return r;
}

// The record comes zeroed from the compile pool; FreeDclThread returns it to the same pool and
// accepts null.
DclThread *AllocDclThread(comp *c)
{
    return static_cast<DclThread *>(qved_alloc(c, c->pool, sizeof(DclThread), QVM_ZERO));
}

void FreeDclThread(comp *c, DclThread *d)
{
    if (d)
        c->pool->ops->Free(c->pool, d);
}

} // extern "C"
