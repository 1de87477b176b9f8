/*
 * emit_buffer.cpp - comp's line buffer: appending with indentation, ending
 * a line (log, session), and the transcoding of QVChar text to UTF-8.
 */
#include <cstring>

#include <qvkernel/kernel/nls.h>
#include <qvkernel/runtime/qvcg.h>

#include "codegen/emit.h"
#include "codegen/rtlink.h"
#include "core/parm_flags.h"
#include "host/host.h"
#include "host/log/log.h"

namespace {

// Generated C text gathers piece by piece in comp's line buffer until a line end passes it,
// newline added, to the session and starts the buffer over. QVChar text is turned into UTF-8 in a
// separate transcode buffer, using the transcoder that qved_emitInit sets up beforehand. Both
// buffers live in the compile pool and keep their size from line to line. A failed allocation or
// transcoding reports a message and jumps out of the compile, so callers get no error value to
// test.
[[noreturn]] void outOfMemory(comp *c)
{
    qvedOutputErr(c->vexa, QV_NOMEM);
    qved_ljmp_comp(c, VEXA_MSG_NOMEM);
}

// Grows a compile-pool buffer (zero-filled) or unwinds the compile.
void *grow(comp *c, void *block, size_t size)
{
    void *p = c->pool->ops->Realloc(c->pool, block, size, QVM_ZERO);
    if (!p) outOfMemory(c);
    return p;
}

} // namespace

extern "C" {

void qved_emitInit(comp *c, QVCGSession *session)
{
    c->cgSession = session;
    if (!c->transcoder && c->vexa->nls)
        c->transcoder = c->vexa->nls->ops->FromQVChar(c->vexa->nls, QVNLS_CEI_UTF8);
    if (!c->tcBuf) {
        c->tcBuf = static_cast<char *>(grow(c, nullptr, 2));
        c->tcCap = 2;
        c->tcLen = 0;
    }
    if (session && c->secretCode) session->ops->SetOption(session, QVCG_OPT_QUIET, 1, 0.0);
    qved_rtlBeginUnit(c);
}

void qved_genCode(comp *c, int32_t length, const char *text)
{
    // An empty piece leaves the indentation pending for the first real text of the line.
    if (length <= 0) return;
    if ((c->flags & VEXAC_PRINTIND) && qved_pfTest(c->vexa, VEXA_PF_CDUMP)) {
        // Cleared before the loop, because the spaces go through this same function and would
        // otherwise indent again without end.
        c->flags &= ~VEXAC_PRINTIND;
        for (int32_t i = 0; i < c->indent; i++) qved_genCode(c, 1, " ");
    }
    // One byte past the text stays free: with 500 bytes held, 12 to add and a capacity of 512, the
    // buffer grows to 1024.
    if (c->lineLen + length >= c->lineCap) {
        int32_t cap = c->lineLen + length + 512;
        c->lineBuf = static_cast<char *>(grow(c, c->lineBuf, static_cast<size_t>(cap)));
        c->lineCap = cap;
    }
    std::memcpy(c->lineBuf + c->lineLen, text, static_cast<size_t>(length));
    c->lineLen += length;
}

// The newline of a format: the line goes to the log and to the session.
void qved_genLineEnd(comp *c)
{
    QVLogger *l = qved_getLogger(c->vexa, VEXA_LOG_CODEGEN);
    if (!c->secretCode && qved_loggerTakes(l, QVLOG_TRACE))
        VEXA_LOGF(l, QVLOG_TRACE, VEXA_QV("%.*hs"), static_cast<int>(c->lineLen),
                  c->lineBuf ? c->lineBuf : "");
    // Room for the newline and the NUL; it also gives an empty first line its buffer.
    if (c->lineLen + 2 >= c->lineCap) {
        int32_t cap = c->lineLen + 514;
        c->lineBuf = static_cast<char *>(grow(c, c->lineBuf, static_cast<size_t>(cap)));
        c->lineCap = cap;
    }
    c->lineBuf[c->lineLen] = '\n';
    c->lineBuf[c->lineLen + 1] = 0;
    if (c->cgSession) c->cgSession->ops->AddText(c->cgSession, QVCG_TEXT_LINE, c->lineBuf, -1);
    c->lineLen = 0;
    c->flags |= VEXAC_PRINTIND;
}

const char *qved_transcode(comp *c, const QVChar *text, int32_t length)
{
    auto *t = static_cast<QVNlsTranscoder *>(c->transcoder);
    if (!c->tcBuf) {
        c->tcBuf = static_cast<char *>(grow(c, nullptr, 2));
        c->tcCap = 2;
    }
    // Empty text succeeds even without a transcoder.
    if (length <= 0 || !text) {
        c->tcBuf[0] = 0;
        c->tcLen = 0;
        return c->tcBuf;
    }
    if (!t) {
        qvedOutputErr(c->vexa, VEXA_MSG_TRANSCODE);
        qved_ljmp_comp(c, VEXA_GENERIC);
    }
    for (;;) {
        size_t written = 0;
        // One byte is held back for the NUL. Each retry converts the whole text again: five ASCII
        // characters fail at capacities 2 and 4, then fit at 8, where 7 bytes are usable.
        QVStatus st = t->ops->Transcode(t, text, static_cast<size_t>(length) * sizeof(QVChar),
                                        c->tcBuf, static_cast<size_t>(c->tcCap - 1), &written);
        if (st == QVNLS_TRUNCATED || st == QVNLS_INCOMPLETE) {
            int64_t cap = c->tcCap * 2;
            void *p = c->pool->ops->Realloc(c->pool, c->tcBuf, static_cast<size_t>(cap), QVM_ZERO);
            if (!p) {
                qvedOutputErr(c->vexa, VEXA_MSG_TRANSCODE);
                qved_ljmp_comp(c, VEXA_MSG_NOMEM);
            }
            c->tcBuf = static_cast<char *>(p);
            c->tcCap = cap;
            continue;
        }
        // Substituted or malformed input still gives complete text.
        if (st != 0 && st != QVNLS_SUBSTITUTED && st != QVNLS_MALFORMED) {
            qvedOutputErr(c->vexa, VEXA_MSG_TRANSCODE);
            qved_ljmp_comp(c, VEXA_GENERIC);
        }
        c->tcLen = static_cast<int64_t>(written);
        c->tcBuf[written] = 0;
        return c->tcBuf;
    }
}

} // extern "C"
