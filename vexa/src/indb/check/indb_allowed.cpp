// The compile driver's veto: a program that uses a package the database
// cannot run (SQL statements, HTTP, a hash package loaded from a table)
// runs here.
#include "indb/indb.h"

#include <string.h>

#include "core/parm_flags.h"
#include "frontend/refs/packages.h"
#include "host/host.h"
#include "core/sym.h"
#include "host/log/log.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"

#define QV(s) VEXA_QV(s)

namespace {

// Widens the plain ASCII name to QVChars for the cache lookup. The key holds 15 characters and the
// terminator; the longest name passed below has 9.
PackageRec *used(comp *c, const char *name)
{
    QVChar key[16];
    size_t n = strlen(name);
    for (size_t i = 0; i < n; i++)
        key[i] = QVChar(name[i]);
    key[n] = 0;
    return qved_packageCacheFind(c, key, int64_t(n));
}

PackageRec *packageOfClass(const Sym *cls) { return cls ? static_cast<PackageRec *>(cls->info) : nullptr; }

// Goes from an object's symbol through its class to the package record. Null means that the symbol
// is no object or has no class information.
PackageRec *packageOfObject(const Sym *obj)
{
    if (!obj || obj->type != VEXA_TypeObj || !obj->info)
        return nullptr;
    return packageOfClass(static_cast<const ObjInfo *>(obj->info)->cls);
}

// Compares without regard to ASCII case: D is 68, plus 32 gives 100, which is d. The length test
// comes first, so the loop never reads past the name.
bool isDataset(const Sym *s)
{
    static const char kName[] = "dataset";
    if (!s || s->namelen != 7)
        return false;
    for (int i = 0; i < 7; i++) {
        QVChar ch = s->name[i];
        if ((ch >= 'A' && ch <= 'Z' ? ch + 32 : ch) != QVChar(kName[i]))
            return false;
    }
    return true;
}

} // namespace

extern "C" {

// Visitor callback run on expressions. It reports through found in the payload, and its return
// value is 0 in every case. A hash counts as loaded from a table either by a dataset method call
// on one of its objects or by a data-set name given to its constructor.
uint32_t FindInitializedHash(Expr *e, visitor *vis)
{
    auto *h = static_cast<VexaHashSearch *>(vis->payload);
    if (!e || !h)
        return 0;
    if (e->kind == VEXAC_ExprMeth) {
        auto *m = static_cast<MethodRec *>(e->right.ptr);
        if (m && (m->kindFlags & VEXAC_MKIND_SYMRESULT) && packageOfObject(e->left.sym) == h->pkg &&
            isDataset(m->sym ? m->sym : e->u.sym))
            h->found = 1;
    } else if (e->kind == VEXAC_ExprNew && packageOfClass(e->right.sym) == h->pkg) {
        // Only the first constructor argument is looked at.
        auto *args = static_cast<ArgNode *>(e->args.ptr);
        Expr *a = args ? args->expr : nullptr;
        // Parentheses and conversions around the argument are peeled off, so that a wrapped name
        // is still recognised as a scalar.
        while (a && (a->kind == VEXAC_ExprParen || a->kind == VEXAC_ExprConvert))
            a = a->u.expr;
        // A quoted data-set name: longer than its two quotes.
        if (a && a->kind == VEXAC_ExprScalar && a->u.sym && a->u.sym->namelen > 2)
            h->found = 1;
    }
    return 0;
}

// Returns 1 when the program may run in the database, else 0. With VEXA_PF_IPOFF set the answer is
// 0 without any message. Otherwise all checks run even after one has failed, so that each reason
// is reported.
int32_t qved_INDBAllowed(Stmt *list, comp *c)
{
    VEXA_INT *v = c->vexa;
    QVLogger *l = qved_getLogger(v, VEXA_LOG_YALDIP_ANY);
    VEXA_LOGF(l, 2, QV("entering %hs"), "qved_INDBAllowed");
    int32_t result = 0;
    if (!qved_pfTest(v, VEXA_PF_IPOFF)) {
        result = 1;
        static const char *const kSql[] = {"sqlstmt", "qxsqlstmt", "qvsqlstmt"};
        static const char *const kHttp[] = {"http", "qxhttp", "qvhttp"};
        static const char *const kHash[] = {"hash", "qxhash", "qvhash"};
        for (const char *n : kSql)
            if (used(c, n)) {
                qvedOutputErr(v, VEXA_MSG_INDB_SQLSTMT);
                result = 0;
            }
        for (const char *n : kHttp)
            if (used(c, n)) {
                qvedOutputErr(v, VEXA_MSG_INDB_HTTP);
                result = 0;
            }
        // Unlike the packages above, a hash is not refused for being used; the statements are
        // searched for one that loads a table.
        for (const char *n : kHash) {
            PackageRec *pkg = used(c, n);
            if (!pkg)
                continue;
            // Each package gets its own search record, so found starts at 0 and cannot carry over
            // from the previous name.
            VexaHashSearch h = {c, pkg, 0};
            visitor vis;
            // Zeroing leaves the callbacks other than exprPost null.
            memset(&vis, 0, sizeof vis);
            vis.exprPost = FindInitializedHash;
            vis.payload = &h;
            qved_VisitStmtRange(list, nullptr, &vis);
            if (h.found) {
                qvedOutputErr(v, VEXA_MSG_INDB_HASH);
                result = 0;
            }
        }
    }
    VEXA_LOGF(l, 2, QV("exiting %hs, returns %d"), "qved_INDBAllowed", int(result));
    return result;
}

} // extern "C"
