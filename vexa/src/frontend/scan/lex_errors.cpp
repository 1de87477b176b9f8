// Errors the scanner finds in a token: the message text of the code,
// reported with the line and the token it was found in.
#include "frontend/scan/lex_errors.h"

#include "host/kernel_access.h"

namespace {
constexpr size_t kMessageCap = 200;
}

namespace {

// The code's text into msg (at most kMessageCap QVChars, NUL-terminated);
// its length.
int32_t messageText(comp *c, QVStatus code, QVChar *msg)
{
    size_t mlen = 0;
    QVJournal *j = c->jnl ? c->jnl : Exported_QVHandle->DefaultJournal();
    if (!j || qvlStatusToBuf(j, code, msg, kMessageCap, &mlen) != 0)
        mlen = 0;
    if (mlen > kMessageCap)
        mlen = kMessageCap;
    msg[mlen] = 0;
    return (int32_t)mlen;
}

} // namespace

extern "C" void yyerror3(comp *c, QVStatus code)
{
    ParseState *ps = c->ps;
    if (ps && ps->tokText && ps->tokLen > 0) {
        yyerror3Token(c, code, ps->tokText, ps->tokLen);
        return;
    }
    QVChar msg[kMessageCap + 1];
    int32_t mlen = messageText(c, code, msg);
    c->flags |= VEXAC_SYNERR;
    qvedOutputErr(c->vexa, VEXA_MSG_LEX_AT_END, mlen, msg);
}

extern "C" void yyerror3Token(comp *c, QVStatus code, const QVChar *text, int32_t len)
{
    QVChar msg[kMessageCap + 1];
    int32_t mlen = messageText(c, code, msg);
    c->flags |= VEXAC_SYNERR;
    qvedOutputErr(c->vexa, VEXA_MSG_LEX_AT_TOKEN, c->line, mlen, msg, len > 0 ? len : 0, text);
}
