// The package loader: a package compiled in a clone of the instance,
// which keeps the package program's module and method table for as long
// as the instance lives; a one-level name without a text is the
// host-extension package of that name, compiled from a REQUIRE statement.
#include <cstdio>
#include <cstring>

#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "driver/compile/compile.h"
#include "driver/instance/vexa.h"
#include "driver/store/quiet_compile.h"
#include "frontend/refs/packages.h"
#include "host/extload.h"
#include "host/host.h"
#include "host/run/rtpool.h"

namespace {

constexpr size_t kRequireCap = 200; // characters of the generated program text

// "require package NAME;" after the dump options the instance has.  Only
// a plain extension name (quotes around it dropped) goes into the text.
QVString *requireText(comp *c, VEXA_INT *clone, const QVChar *name, int64_t len)
{
    if (len > 2 && name[0] == '"' && name[len - 1] == '"') {
        name++;
        len -= 2;
    }
    if (!qved_isPackageExtensionName(name, size_t(len))) return nullptr;
    char head[64];
    bool cdump = qved_pfTest(clone, VEXA_PF_CDUMP), xml = qved_pfTest(clone, VEXA_PF_XMLDUMP);
    int n = (cdump || xml) ? std::snprintf(head, sizeof head, "yald_options %s %s; ", cdump ? "cdump" : "",
                                           xml ? "xmldump" : "")
                           : 0;
    n += std::snprintf(head + n, sizeof head - size_t(n), "require package ");
    if (size_t(n) + size_t(len) + 1 > kRequireCap) return nullptr;
    QVChar text[kRequireCap];
    int64_t k = 0;
    for (int i = 0; i < n; i++) text[k++] = QVChar(uint8_t(head[i]));
    for (int64_t i = 0; i < len; i++) text[k++] = name[i];
    text[k++] = ';';
    QVStringFactory *f = c->vexa->qvstring;
    return f ? f->ops->Create(f, c->pool, text, k, 0) : nullptr;
}

} // namespace

extern "C" {

VexaLoadedProgram *qved_loadPackageText(comp *c, const QVChar *name, int64_t len, const QVString *kept, int checked,
                                        int32_t firstLine)
{
    VEXA_INT *v = c->vexa;
    // A clone in this compile's tree: the connection, the package cache,
    // the cipher handles and the program repository are the tree's.  It
    // is not stored again.
    VEXA_INT *clone = qved_loaderClone(c);
    if (!clone) return nullptr;
    qved_pfSet(clone, VEXA_PF_LOADQVX);
    // The package's lines are numbered as the run's source numbers them,
    // also when the compile of a thread's text (which starts further on in
    // the source) loads it, and for a package that does not begin the
    // source: its text starts at the line it started on.
    if (firstLine > 1)
        clone->lineoffset = uint32_t(firstLine - 1);
    else if (clone->firstComp && clone->firstComp->vexa)
        clone->lineoffset = clone->firstComp->vexa->lineoffset;
    QVStringFactory *f = v->qvstring;
    QVString *text = kept ? (f ? f->ops->Create(f, c->pool, kept->text, kept->length, 0) : nullptr)
                          : requireText(c, clone, name, len);
    QuietCompile quiet{};
    if (checked)
        qved_quietCompileBegin(clone, &quiet);
    QVStatus st = text ? clone->iface.compileQVString(clone, text) : QVStatus(VEXA_GENERIC);
    clone->firstComp = nullptr; // the compile context ends with this compile
    if (checked)
        qved_quietCompileEnd(clone, &quiet);
    if (text) text->ops->Destroy(text);
    if (st != 0 || !clone->packageFullName || !clone->packageTable) {
        clone->iface.destroy(clone);
        c->flags |= VEXAC_SEMERR;
        return nullptr;
    }
    auto *rec = static_cast<VexaLoadedProgram *>(qved_alloc(c, v->pool, sizeof(VexaLoadedProgram), QVM_ZERO));
    rec->kind = 1;
    rec->child = clone;
    if (f)
        rec->name = f->ops->Create(f, v->pool, clone->packageFullName->text, clone->packageFullName->length, 0);
    rec->info = clone->packageTable;
    rec->next = v->children; // destroyed with the instance's other children
    v->children = rec;
    return rec;
}

} // extern "C"
