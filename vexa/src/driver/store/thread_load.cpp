// Loading a thread program for a SET FROM: its text is compiled in a clone
// of the instance, which becomes the thread program's child instance; the
// record that describes it (its output columns with their places in the
// row, its parameters) goes on the instance's child list, and the clone is
// told of it (`vexaSetThreadInfo`).
#include <cstring>

#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "core/output_moves.h"
#include "driver/compile/compile.h"
#include "driver/instance/vexa.h"
#include "driver/store/quiet_compile.h"
#include "frontend/refs/catalogs.h"
#include "frontend/refs/packages.h"
#include "host/host.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"

#include <qvkernel/tables/ts.h>

namespace {

bool isDecimal(uint32_t t) { return t == VEXA_TypeDec || t == VEXA_TypeNum; }

// The columns of the clone's row set, as the parent reads them.
bool describeColumns(VEXA_INT *clone, QVPool *pool, VexaLoadedProgram *rec)
{
    VEXAC_TABLE_INT *t = clone->rowsetTable;
    if (!t || t->ncols <= 0 || !t->moves)
        return true;
    auto *cols = static_cast<VexaThreadColumn *>(pool->ops->Alloc(pool, sizeof(VexaThreadColumn) * size_t(t->ncols), QVM_ZERO));
    if (!cols)
        return false;
    for (int32_t i = 0; i < t->ncols && i < t->nmoves; i++) {
        const VexaMove &m = t->moves[i];
        const Sym *s = m.sym;
        VexaThreadColumn &col = cols[i];
        auto *name = static_cast<QVChar *>(pool->ops->Alloc(pool, sizeof(QVChar) * size_t(s->namelen + 1), QVM_ZERO));
        if (!name)
            return false;
        std::memcpy(name, s->name, sizeof(QVChar) * size_t(s->namelen));
        col.name = name;
        col.namelen = s->namelen;
        col.sqltype = isDecimal(s->type) ? (s->type == VEXA_TypeDec ? QVTS_DECIMAL : QVTS_NUMERIC) : s->sqltype;
        col.length = s->length;
        col.scale = s->scale;
        col.cei = (s->type == VEXA_TypeCharString || s->type == VEXA_TypeString) ? s->cei : 0;
        col.dataOffset = m.offset;
        col.indOffset = m.pair;
        // The indicator items follow the values in the same order.
        const VexaMove *ind = i + t->ncols < t->nmoves ? &t->moves[i + t->ncols] : nullptr;
        col.indWidth = ind && ind->length == 1 ? 1 : 8;
    }
    rec->columns = cols;
    rec->ncolumns = uint32_t(t->ncols);
    return true;
}

} // namespace

extern "C" {

VEXA_INT *qved_loaderClone(comp *c)
{
    VEXA_INT *v = c->vexa;
    VEXA_INT *clone = vexaClone(v);
    if (!clone)
        return nullptr;
    // The program is compiled for this run only: it is not stored again.
    qved_pfSet(clone, VEXA_PF_NOSTORE);
    clone->getConHandleFP = v->getConHandleFP;
    clone->getConHandleH = v->getConHandleH;
    clone->cancelled = v->cancelled;
    // One tree of instances: the first compile context (and with it the
    // package cache and the cipher handles) and one program repository.
    clone->firstComp = v->firstComp ? v->firstComp : c;
    if (clone->noreset) {
        void *held = v->noreset ? v->noreset->programRepo : nullptr;
        clone->noreset->programRepo = held ? held : (c->ps ? c->ps->repository : nullptr);
    }
    if (v->threadProgram)
        clone->threadProgram = v->threadProgram;
    if (v->dataProgram)
        clone->dataProgram = v->dataProgram;
    return clone;
}

VexaLoadedProgram *qved_loadThreadText(comp *c, const VexaLoadedProgram *stored, int checked)
{
    VEXA_INT *v = c->vexa;
    const QVString *name = stored ? stored->name : nullptr;
    auto fail = [&]() -> VexaLoadedProgram * {
        qvedOutputErr(v, VEXA_MSG_THREAD_NOT_LOADED, name ? int32_t(name->length) : 0, name ? name->text : nullptr);
        return nullptr;
    };
    if (!stored || !stored->text || !v->qvstring)
        return fail();
    VEXA_INT *clone = qved_loaderClone(c);
    if (!clone)
        return fail();
    if (stored->firstLine > 1)
        clone->lineoffset = uint32_t(stored->firstLine - 1);
    QVString *text = v->qvstring->ops->Create(v->qvstring, clone->pool, stored->text->text, stored->text->length, 0);
    QuietCompile quiet{};
    if (checked)
        qved_quietCompileBegin(clone, &quiet);
    QVStatus st = text ? clone->iface.compileQVString(clone, text) : QVStatus(2);
    clone->firstComp = nullptr; // the compile context ends with this compile
    if (checked)
        qved_quietCompileEnd(clone, &quiet);
    if (text)
        text->ops->Destroy(text);
    if (st != 0 || !clone->threadName || !clone->compiledModule) {
        clone->iface.destroy(clone);
        if (st == 0)
            c->flags |= VEXAC_SEMERR;
        return fail();
    }
    QVPool *pool = v->pool;
    auto *rec = static_cast<VexaLoadedProgram *>(pool->ops->Alloc(pool, sizeof(VexaLoadedProgram), QVM_ZERO));
    if (!rec || !describeColumns(clone, pool, rec)) {
        clone->iface.destroy(clone);
        qvedOutputErr(v, VEXA_MSG_NOMEM);
        return nullptr;
    }
    rec->kind = 1;
    rec->child = clone;
    rec->name = v->qvstring->ops->Create(v->qvstring, pool, clone->threadName->text, clone->threadName->length, 0);
    rec->text = stored->text;
    rec->noutputs = 0;
    for (VEXAC_TABLE_INT *t = clone->outputTables; t; t = t->next)
        rec->noutputs++;
    if (auto *parms = static_cast<const VexaThreadParmTable *>(clone->threadParmTable)) {
        rec->nparms = parms->count;
        rec->parmTypes = const_cast<uint32_t *>(parms->types);
    }
    clone->iface.setThreadInfo(clone, rec);
    rec->next = v->children;
    v->children = rec;
    return rec;
}

void qved_destroyChildren(VEXA_INT *v)
{
    for (VexaLoadedProgram *p = v->children; p; p = p->next)
        if (p->child) {
            p->child->iface.destroy(p->child);
            p->child = nullptr;
        }
    v->children = nullptr;
}

} // extern "C"
