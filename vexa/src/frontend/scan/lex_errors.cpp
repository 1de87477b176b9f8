// Errors the scanner finds in a token: the message text of the code,
// reported with the line and the token it was found in.
#include "frontend/scan/lex_errors.h"

#include "host/kernel_access.h"

namespace {
constexpr size_t kMessageCap = 200;
}

extern "C" void yyerror3(comp *c, QVStatus code)
{
    QVChar msg[kMessageCap + 1];
    size_t mlen = 0;
    QVJournal *j = c->jnl ? c->jnl : Exported_QVHandle->DefaultJournal();
    if (!j || qvlStatusToBuf(j, code, msg, kMessageCap, &mlen) != 0)
        mlen = 0;
    if (mlen > kMessageCap)
        mlen = kMessageCap;
    msg[mlen] = 0;
    c->flags |= VEXAC_SYNERR;
    ParseState *ps = c->ps;
    if (ps && ps->tokText && ps->tokLen > 0)
        qvedOutputErr(c->vexa, VEXA_MSG_LEX_AT_TOKEN, c->line, (int32_t)mlen, msg, ps->tokLen,
                      ps->tokText);
    else
        qvedOutputErr(c->vexa, VEXA_MSG_LEX_AT_END, (int32_t)mlen, msg);
}
