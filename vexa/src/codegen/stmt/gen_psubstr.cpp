/*
 * gen_psubstr.cpp - SUBSTR on the left of an assignment: one call that
 * replaces a part of the target string by the value, from the position to
 * the given length or to the end of the target's declared length.
 */
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/unit/gen_types.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "sema/symtab.h"

namespace {

// The replacing value: its temporary, or the bare operand's own form.
void source(comp *c, Expr *e)
{
    if (Sym *t = qved_exprTemp(e))
        GenByFormat(c, "%V", t);
    else
        GenScalar(c, e);
}

} // namespace

extern "C" {

void PSubstrStmtGen(comp *c, Stmt *s)
{
    Sym *target = s->u.psubstr.target;
    Expr *value = s->u.psubstr.value;
    ArgNode *start = s->u.psubstr.args;
    if (!target || !value || !start || !start->expr) return;
    Expr *length = start->next ? start->next->expr : nullptr;
    qved_genStmtInstrs(c, s);
    uint32_t t = qved_cgStringBase(target->type);
    bool bytes = t == VEXA_TypeCharString || t == VEXA_TypeBinary;
    const char *entry = length ? (bytes ? "_cpsubstr3" : "_psubstr3") : (bytes ? "_cpsubstr2" : "_psubstr2");
    GenByFormat(c, "%s(%V,", entry, target);
    source(c, value);
    Sym *p = qved_exprSymbol(start->expr);
    GenByFormat(c, ",%V,%I", p, p);
    if (length) {
        Sym *l = qved_exprSymbol(length);
        GenByFormat(c, ",%V,%I", l, l);
    }
    GenByFormat(c, ");\n");
    GenUniqLabel(c, nullptr);
}

} // extern "C"
