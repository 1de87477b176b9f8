/*
 * pending_codegen.cpp - entries of the code generator whose owners are not
 * built yet.  Each reports that it is not available and stops the compile.
 */
#include <cstring>

#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"

namespace {

// A label at indentation 0: "__done" as it is, any other name encoded.
void label(comp *c, Stmt *s)
{
    const InternedName *n = s->u.label.name;
    int32_t indent = c->indent;
    c->indent = 0;
    static const QVChar done[] = {'_', '_', 'd', 'o', 'n', 'e'};
    if (n && n->len == 6 && std::memcmp(n->text, done, sizeof done) == 0) {
        GenByFormat(c, "__done:\n");
    } else if (n) {
        size_t need = VEXA_ENCODED_NAME_SIZE(n->len);
        auto *buf = static_cast<char *>(qved_alloc(c, c->pool, need, 0));
        qved_encodeNameForCompiler(buf, n->text, n->len);
        GenByFormat(c, "LAB_%s:\n", buf);
    }
    c->indent = indent;
}

} // namespace

extern "C" {

// The expression writer (%E) comes with expression generation.
void GenExpr(comp *c, Expr *)
{
    qvedOutputErr(c->vexa, 0x817ff2b8u, 7, VEXA_QV("GenExpr"));
    qved_ljmp_comp(c, VEXA_GENERIC);
}

// The statement writer: methods, labels, the Prologue and the Epilogue are
// written here; every other statement comes with statement generation.
void qved_genStmt(comp *c, Stmt *list)
{
    for (Stmt *s = list; s; s = s->next) {
        switch (s->kind) {
        case VEXAC_StmtMethod: MethodStmt(c, s); break;
        case VEXAC_StmtPrologue: GenPrologueCode(c, s); break;
        case VEXAC_StmtEpilogue: GenEpilogueCode(c, s); break;
        case VEXAC_StmtNull: break;
        case VEXAC_StmtLabel: label(c, s); break;
        default: {
            static const char *const what = "statement generation";
            qvedOutputErr(c->vexa, VEXA_MSG_CG_PENDING, what);
            qvedOutputErr(c->vexa, VEXA_MSG_CG_STMT_KIND, int32_t(s->kind), s->line);
            qved_ljmp_comp(c, VEXA_GENERIC);
        }
        }
    }
}

} // extern "C"
