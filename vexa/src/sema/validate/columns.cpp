// Column sets of the output tables.  The output variables are read from
// the list the validation made, never from the extern output table while it
// changes: variables the rows-to-caller table drops are remembered and
// taken out only after every table has its columns.
#include "sema/validate/columns.h"

#include <cstddef>

#include <qvkernel/containers/qveaa.h>
#include <qvkernel/containers/qveavl.h>

#include "core/table_records.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"
#include "sema/validate/validate.h"

static_assert(offsetof(VexaColumnNode, serial) == 16, "the key follows the two link words");

namespace {

bool named(htbl *names, const Sym *s)
{
    return names && qved_symfnd(names, s->name, s->namelen, 0) != nullptr;
}

// Whether the table's options keep the variable out.
bool droppedBy(const VexaTableOptions *o, const Sym *s)
{
    if (!o)
        return false;
    if (o->keep && !named(o->keep, s))
        return true;
    return named(o->drop, s);
}

QVEAVL *newColumnSet(comp *c)
{
    auto *f = c->vexa ? c->vexa->qveavl : nullptr;
    if (!f)
        return nullptr;
    QVEAVLParms p{1, 16, QVEAVL_KEY_U32, 1};
    return f->ops->Create(f, &p, c->pool, "output columns");
}

} // namespace

extern "C" int qved_buildColumnSets(comp *c, Sym *const *outputs, uint32_t count)
{
    VEXA_INT *v = c->vexa;
    // Without the tree extension (a bare test instance) no sets are built.
    if (!v || !v->qveavl)
        return 0;
    VEXAC_TABLE_INT *rowset = v ? v->rowsetTable : nullptr;
    auto **dropped = static_cast<Sym **>(qved_alloc(c, c->pool, sizeof(Sym *) * (count + 1), QVM_ZERO));
    uint32_t ndropped = 0;
    for (VexaTableInfo *info = qved_tableInfo(c->outputList); info; info = info->next) {
        VEXAC_TABLE_INT *out = info->out;
        if (!out)
            continue;
        QVEAVL *set = newColumnSet(c);
        if (!set) {
            qvedOutputErr(v, VEXA_MSG_TABLE_REFUSED);
            return 1;
        }
        out->ncolumns = 0;
        for (uint32_t i = 0; i < count; i++) {
            Sym *s = outputs[i];
            if (s->flags & VEXA_SYMF_DROP2)
                continue;
            if (droppedBy(info->options, s)) {
                if (out == rowset)
                    dropped[ndropped++] = s;
                continue;
            }
            auto *node = static_cast<VexaColumnNode *>(
                qved_alloc(c, c->pool, sizeof(VexaColumnNode), QVM_ZERO));
            node->serial = qved_symSerial(c, s);
            node->sym = s;
            void *existing = nullptr;
            QVStatus st = set->ops->Insert(set, node, &existing);
            if (st == 0)
                out->ncolumns++;
            else if (st != QVEAVL_PRESENT) {
                qvedOutputErr(v, VEXA_MSG_TABLE_REFUSED);
                return 1;
            }
        }
        out->columns = set;
    }
    auto *table = static_cast<QVEAA *>(v ? v->externOutTable : nullptr);
    for (uint32_t i = 0; table && i < ndropped; i++) {
        uint32_t key = qved_symSerial(c, dropped[i]);
        table->ops->Remove(table, &key, sizeof key);
    }
    return 0;
}
