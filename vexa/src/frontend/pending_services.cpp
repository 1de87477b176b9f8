// Services the front end calls whose owners are not built yet, each in the
// form that keeps the front end working meanwhile.
#include "frontend/pending_services.h"

#include "core/vexa_int.h"

#include "host/names/names.h"

#include "driver/compile/compile.h"
#include "driver/instance/vexa.h"
#include "frontend/parse/parse_engine.h"
#include "runtime/package_load.h"

#include "frontend/refs/catalogs.h"
#include "frontend/options/options.h"
#include "frontend/refs/packages.h"
#include "host/host.h"
#include "runtime/qvedset.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"

#include "frontend/refs/formats.h"
#include "host/names/names.h"
#include "runtime/package_find.h"
#include "sema/output_vars.h"
#include "sema/symtab.h"

// A placeholder asked to do real work says that it cannot, so that nothing
// silently does nothing; the compile goes on without the service.
static void notAvailable(VEXA_INT *vexa, const char *service)
{
    qvedOutputErr(vexa, VEXA_MSG_PENDING_SERVICE, service);
}

extern "C" {

/* -- statements -- */


int qved_writeTableName(QVString *text, const VexaTableInfo *t)
{
    static const QVChar dot[] = {'.', 0};
    const Sym *parts[2] = {t->catalog, t->schema};
    for (const Sym *p : parts) {
        if (!p)
            continue;
        if (text->ops->Append(text, p->name, p->namelen, 27) || text->ops->Append(text, dot, 1, 27))
            return 1;
    }
    return text->ops->Append(text, t->out->name, t->out->namelen, 27) != 0;
}

int qved_writeTableOpts(QVString *text, comp * /*c*/, const VexaTableInfo *t)
{
    const QVString *o = t->options ? t->options->dsOptions : nullptr;
    return o ? text->ops->Append(text, o->text, o->length, 27) != 0 : 0;
}

} // extern "C"
