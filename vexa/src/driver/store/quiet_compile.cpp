// The quiet message callback of a clone that compiles a text this run's
// compile has already checked.
#include "driver/store/quiet_compile.h"

#include "frontend/refs/packages.h"
#include "sema/fold/fold.h"

namespace {

// Notes that only this compile can give: a SET refused the query of the
// whole statement, which is asked for only once the data program that
// uses the thread is known.
bool onlyHere(uint64_t code)
{
    switch (code) {
    case 0x817ff154u: case 0x817ff153u: case 0x817ff137u: case 0x817ff138u: return true;
    default: return false;
    }
}

// Errors the text gives whatever compiles it, that do not stop the
// compile: a constant expression that cannot be computed.  The compile
// that checked the text reported them at their lines already.
bool textsOwn(uint64_t code)
{
    switch (code) {
    case VEXA_MSG_FOLD_DBZ_DOUBLE: case VEXA_MSG_FOLD_DBZ_INT: case VEXA_MSG_FOLD_FAILED: return true;
    default: return false;
    }
}

QVStatus errorsOnly(void *ctx, const QVChar *sqlstate, uint64_t code, void *handle, int32_t kind, va_list args)
{
    auto *q = static_cast<QuietCompile *>(ctx);
    const bool mild = sqlstate && sqlstate[0] == '0' && (sqlstate[1] == '1' || sqlstate[1] == '2');
    if ((mild && !onlyHere(code)) || textsOwn(code) || !q->fp)
        return QV_OK;
    return q->fp(q->h, sqlstate, code, handle, kind, args);
}

} // namespace

void qved_quietCompileBegin(VEXA_INT *clone, QuietCompile *quiet)
{
    quiet->fp = clone->errorMsgFP;
    quiet->h = clone->errorMsgH;
    clone->errorMsgFP = errorsOnly;
    clone->errorMsgH = quiet;
}

void qved_quietCompileEnd(VEXA_INT *clone, const QuietCompile *quiet)
{
    clone->errorMsgFP = quiet->fp;
    clone->errorMsgH = quiet->h;
    for (VexaLoadedProgram *p = clone->children; p; p = p->next)
        if (p->child && p->child->errorMsgH == quiet)
            qved_quietCompileEnd(p->child, quiet);
}
