// Generated code of output tables.  A table is reached through its handle
// (the C name the declarations gave its table symbol), bound in the
// prologue to the table's run-time record.
#include "codegen/stmt/gen_output.h"

#include <qvkernel/containers/qveaa.h>
#include <qvkernel/containers/qveai.h>

#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/unit/gen_types.h"
#include "core/vexa_int.h"
#include "core/table_records.h"
#include "sema/symtab.h"
#include "host/host.h"
#include "sema/symtab.h"

namespace {

// The handle record hangs off the table info's spare pointer. Null comes back when the table has
// no info or no record there, and callers also check varName before printing it.
const ObjInfo *handleOf(const Sym *table)
{
    const VexaTableInfo *info = qved_tableInfo(table);
    return info ? static_cast<const ObjInfo *>(info->spare) : nullptr;
}

// A table without an info or an out record counts as discarded too, so code past this test may
// read info->out freely.
bool discarded(const VexaTableInfo *info) { return !info || !info->out || (info->out->role & VEXA_TROLE_NULL); }

void outputTo(comp *c, const Sym *table)
{
    // A missing handle stops code generation here with an internal error, whereas eachTable and
    // qved_genStreamOutput pass over such a table silently.
    const ObjInfo *h = handleOf(table);
    if (!h || !h->varName) {
        qvedOutputErr(c->vexa, VEXA_MSG_CG_INTERNAL, 13, VEXA_QV("GenOutputStmt"));
        c->flags |= VEXAC_NOCODEGEN;
        return;
    }
    GenByFormat(c, "_output(_gcb,%s);\n", h->varName);
    // The check follows each call, so in the generated code a failed output skips the outputs
    // after it and goes straight to __done.
    GenByFormat(c, "if (_gcb->status != VEXA_OK) goto __done;\n");
}

// Calls entry(_gcb, table) for every output table but "_NULL_".
void eachTable(comp *c, const char *rowsetEntry, const char *tableEntry)
{
    for (VexaTableInfo *info = qved_tableInfo(c->outputList); info; info = info->next) {
        if (discarded(info))
            continue;
        const ObjInfo *h = handleOf(info->table);
        if (!h || !h->varName)
            continue;
        // The role picks the entry: in the epilogue a rowset table gets _flushbuf and any other
        // gets _flushtbuf.
        const char *entry = (info->out->role & VEXA_TROLE_ROWSET) ? rowsetEntry : tableEntry;
        GenByFormat(c, "%s(_gcb, %s);\n", entry, h->varName);
    }
}

bool anyOutput(comp *c)
{
    for (VexaTableInfo *info = qved_tableInfo(c->outputList); info; info = info->next)
        if (!discarded(info))
            return true;
    return false;
}

} // namespace

extern "C" {

void GenOutputStmt(comp *c, Stmt *s)
{
    // The fallback depends on the list being absent, not on its content: a statement naming only
    // "_NULL_" emits no output call.
    if (s->u.output.tables) {
        for (const ArgNode *a = s->u.output.tables; a; a = a->next)
            if (Sym *t = qved_GetTable(a); !discarded(qved_tableInfo(t)))
                outputTo(c, t);
    } else {
        qved_genImplicitOutput(c);
    }
    GenUniqLabel(c, nullptr);
}

void qved_genStreamOutput(comp *c)
{
    for (VexaTableInfo *info = qved_tableInfo(c->outputList); info; info = info->next) {
        // Tables that are discarded or have no handle are passed over, so the one named is the
        // first usable table, not necessarily the head of the list.
        const ObjInfo *h = discarded(info) ? nullptr : handleOf(info->table);
        if (h && h->varName) {
            GenByFormat(c, "_output_gant(_gcb,%s);\n", h->varName);
            return;
        }
    }
}

void qved_genImplicitOutput(comp *c)
{
    for (VexaTableInfo *info = qved_tableInfo(c->outputList); info; info = info->next)
        if (!discarded(info))
            outputTo(c, info->table);
}

int32_t GenBindout(comp *c, Sym *v)
{
    // The fourth argument depends on this base type: the address of the current length for a
    // string, a second address for a scalar, NULL otherwise.
    uint32_t t = qved_cgStringBase(v->type);
    GenByFormat(c, "_nbbindout(_gcb,%H,%p,", c, (void *)v);
    if (qved_cgIsString(t)) {
        // These two types keep curlen inside the member c, so they yield "->c.curlen" where other
        // strings yield "->curlen".
        const char *len = (t == VEXA_TypeYALDChar || t == VEXA_TypeYALDBinary) ? "c.curlen" : "curlen";
        GenByFormat(c, "%V,&%N->%s", v, v, len);
    } else if (qved_cgIsScalar(t)) {
        GenByFormat(c, "&%V, &%J", v, v);
    } else {
        GenByFormat(c, "&%V, NULL", v);
    }
    // Every move finds its variable through the two addresses; the offsets
    // are those of a program data vector per thread, which no run here has.
    GenByFormat(c, ",\n           0,0);\n");
    return 0;
}

void qved_genOutputPrologue(comp *c)
{
    VEXA_INT *v = c->vexa;
    // The epilogue makes the same test, so allocation and flush calls appear together or not at
    // all.
    if (!anyOutput(c))
        return;
    auto *table = static_cast<QVEAA *>(v->externOutTable);
    if (table && v->qveai) {
        QVEAI *it = v->qveai->ops->Create(v->qveai, table, "YALD output bindings");
        if (!it) {
            qvedOutputErr(v, VEXA_MSG_CG_INTERNAL, 14, VEXA_QV("BindOutputVars"));
            // This call must not return, since the loop below dereferences the iterator.
            qved_ljmp_comp(c, VEXA_MSG_NOMEM);
        }
        const void *key = nullptr;
        size_t keylen = 0;
        void *value = nullptr;
        while (it->ops->Next(it, &key, &keylen, &value) == QVEAA_OK) {
            // The stored value is the address of a symbol pointer, hence the extra dereference;
            // empty entries are skipped.
            Sym *s = value ? *static_cast<Sym **>(value) : nullptr;
            if (!s || !(qved_cgIsScalar(qved_cgStringBase(s->type)) || qved_cgIsString(s->type)))
                continue;
            GenBindout(c, s);
            GenUniqLabel(c, nullptr);
        }
        it->ops->Destroy(it);
    }
    // Both roles share one allocation entry, so the name is passed twice.
    eachTable(c, "_alloctbuf", "_alloctbuf");
}

void qved_genOutputEpilogue(comp *c)
{
    if (!anyOutput(c))
        return;
    eachTable(c, "_flushbuf", "_flushtbuf");
    // Emitted once after all the flushes, even if the prologue found no variable to bind.
    GenByFormat(c, "_releaseBindout(%H,_gcb);\n", c);
}

} // extern "C"
