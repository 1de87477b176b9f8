// The parameter block: copying it into an instance, back out of one, and
// logging every field.
#include "driver/instance/vexa.h"

#include <string.h>

#include "host/log/log.h"
#include "host/log/log_writers.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"

// Carries settings between a VEXA_PARMS block and an instance. initSteps calls initFromParms early
// in the initialisation, and vexaCreateMatrixEnv uses extractParms to give a child its parent's
// settings; both log the block through qved_Options2Log. Pointers are copied, not what they point
// to, so texts, callback contexts and the debug record must stay valid while an instance uses
// them. The one text converted into the instance's pool is vosktdir.
#define QV(s) VEXA_QV(s)

namespace {

uint64_t flagsOf(const VEXA_INT *vexa)
{
    uint64_t f = 0;
    // Byte i supplies bits 8i to 8i+7: bytes 0x02 and 0x01 in the first two places give 0x0102.
    // The cast comes before the shift because shifts of 32 and more would not fit an int.
    for (int i = 0; i < 8; i++)
        f |= (uint64_t)vexa->parmFlags[i] << (8 * i);
    return f;
}

// The 8-bit (UTF-8) form of a text, in the pool; null for no text.
char *utf8Copy(QVPool *pool, const QVString *s)
{
    if (s == nullptr || pool == nullptr)
        return nullptr;
    // Allows four bytes for each character, the most UTF-8 needs, and one for the terminating
    // zero: a text of 3 characters gets 13 bytes.
    char *out = static_cast<char *>(pool->ops->Alloc(pool, (size_t)s->length * 4 + 1, 0));
    if (out == nullptr)
        return nullptr;
    int64_t n = zwQVCharToUtf8(s->text, s->length, out);
    out[n] = 0;
    return out;
}

} // namespace

extern "C" {

void qved_Options2Log(QVLogger *l, int32_t level, const VEXA_PARMS *p)
{
    // Asking the logger first saves building the flag names and formatting every line when the
    // level is not taken.
    if (p == nullptr || !qved_loggerTakes(l, level))
        return;
    VEXA_LOGF(l, level, QV("attrMemlimit=%lld"), (long long)p->attrMemlimit);
    VEXA_LOGF(l, level, QV("cancelTrack=0x%08p"), p->cancelTrack);
    VEXA_LOGF(l, level, QV("cancelled=0x%08p"), (void *)p->cancelled);
    VEXA_LOGF(l, level, QV("cei=%d"), p->cei);
    VEXA_LOGF(l, level, QV("childDriverFlags=%u"), p->childDriverFlags);
    qved_logQVString(l, level, QV("csource"), p->csource);
    VEXA_LOGF(l, level, QV("debug=0x%08p"), (void *)p->debug);
    if (p->debug != nullptr) {
        // The labels differ from the fields: suspend shows suspended, start shows quiet and step
        // shows stepping.
        VEXA_LOGF(l, level, QV("debug->suspend=%d"), p->debug->suspended);
        VEXA_LOGF(l, level, QV("debug->start=%d"), p->debug->quiet);
        VEXA_LOGF(l, level, QV("debug->step=%d"), p->debug->stepping);
    }
    VEXA_LOGF(l, level, QV("errorMsgFP=0x%08p"), (void *)p->errorMsgFP);
    VEXA_LOGF(l, level, QV("errorMsgH=0x%08p"), p->errorMsgH);
    QVChar names[1024];
    uint8_t bytes[8];
    // Splits the flags lowest byte first, the same order as parmFlags in the instance, because
    // nameParmFlagBits works on bytes.
    for (int i = 0; i < 8; i++)
        bytes[i] = (uint8_t)(p->flags >> (8 * i));
    nameParmFlagBits(names, 1024, bytes);
    VEXA_LOGF(l, level, QV("flags=%s"), names);
    VEXA_LOGF(l, level, QV("getConHandleFP=0x%08p"), (void *)p->getConHandleFP);
    VEXA_LOGF(l, level, QV("getConHandleH=0x%08p"), p->getConHandleH);
    qved_logStringL(l, level, QV("keeplist"), (int32_t)p->keeplistLen, p->keeplist);
    VEXA_LOGF(l, level, QV("lineoffset=%u"), p->lineoffset);
    VEXA_LOGF(l, level, QV("locale=0x%08p"), p->locale);
    qved_logQVString(l, level, QV("modelEncoding"), p->modelEncoding);
    qved_logQVString(l, level, QV("modelLocale"), p->modelLocale);
    VEXA_LOGF(l, level, QV("outcei=%d"), p->outcei);
    VEXA_LOGF(l, level, QV("parentCon=0x%08p"), (void *)p->parentCon);
    qved_logQVString(l, level, QV("scorecode"), p->scorecode);
    qved_logQVString(l, level, QV("scorexml"), p->scorexml);
    VEXA_LOGF(l, level, QV("sqlSpecial=0x%08x"), p->sqlSpecial);
    VEXA_LOGF(l, level, QV("storeBufferFP=0x%08p"), (void *)p->storeBufferFP);
    VEXA_LOGF(l, level, QV("storeBufferH=0x%08p"), p->storeBufferH);
    qved_logQVString(l, level, QV("vosktdir"), p->vosktdir);
    qved_logQVString(l, level, QV("vosktgdir"), p->vosktgdir);
    qved_logQVString(l, level, QV("vosktname"), p->vosktname);
}

// Needs v->ext for the logger and v->pool for the vosktdir copy, so both must be set before the
// call.
void initFromParms(VEXA_INT *v, VEXA_PARMS *p)
{
    QVLogger *log = v->ext->loggers[VEXA_LOG_OPTIONS];
    VEXA_LOGF(log, QVLOG_DEBUG, QV("initializing yald from options..."));
    // Logged before the debug record is changed below, so the log shows the values the caller
    // passed.
    qved_Options2Log(log, QVLOG_DEBUG, p);
    for (int i = 0; i < 8; i++)
        v->parmFlags[i] = (uint8_t)(p->flags >> (8 * i));
    v->storeBufferFP = p->storeBufferFP;
    v->storeBufferH = p->storeBufferH;
    v->getConHandleFP = p->getConHandleFP;
    v->getConHandleH = p->getConHandleH;
    v->errorMsgFP = p->errorMsgFP;
    v->errorMsgH = p->errorMsgH;
    v->childDriverFlags = p->childDriverFlags;
    // May be null; initSteps then puts the en_US locale here once NLS is available.
    v->locale = p->locale;
    v->cancelled = p->cancelled;
    v->cancelTrack = p->cancelTrack;
    v->scorecode = p->scorecode;
    v->scorexml = p->scorexml;
    v->csource = p->csource;
    v->vosktname = p->vosktname;
    // Two forms are kept: the caller's text, which extractParms hands on, and an 8-bit copy that
    // lives and dies with the instance's pool.
    v->vosktdirText = p->vosktdir;
    v->vosktdir = utf8Copy(v->pool, p->vosktdir);
    v->vosktgdir = p->vosktgdir;
    v->modelEncoding = p->modelEncoding;
    v->modelLocale = p->modelLocale;
    v->encryptMethod = p->encryptMethod;
    v->decryptInput = p->decryptInput;
    v->parentCon = p->parentCon;
    v->cei = p->cei;
    v->outcei = p->outcei;
    v->lineoffset = p->lineoffset;
    v->debug = p->debug;
    // The record belongs to the caller and is changed in place: it starts suspended and quiet,
    // with stepping off. A child initialised from extractParms shares the same record, so creating
    // it sets these fields again.
    if (v->debug != nullptr) {
        v->debug->suspended = 1;
        v->debug->quiet = 1;
        v->debug->stepping = 0;
    }
    v->keeplistLen = p->keeplistLen;
    v->keeplist = p->keeplist;
    v->errorMode = p->errorMode;
    v->attrMemlimit = p->attrMemlimit;
    v->dromOutParms = p->dromOutParms;
    v->transcodeErrorMode = p->transcodeErrorMode;
    v->indbValueA = p->indbValueA;
    v->indbValueB = p->indbValueB;
    v->sqlSpecial = p->sqlSpecial;
}

// Clear the block before the call, as vexaCreateMatrixEnv does with memset, because the fields not
// written here keep whatever they held.
void extractParms(VEXA_PARMS *p, VEXA_INT *v)
{
    // csource, vosktgdir, formatService and dromOutParms keep the block's
    // defaults.
    p->flags = flagsOf(v);
    p->storeBufferFP = v->storeBufferFP;
    p->storeBufferH = v->storeBufferH;
    p->getConHandleFP = v->getConHandleFP;
    p->getConHandleH = v->getConHandleH;
    // While a stand-alone diagnostics manager is installed, these two are StandAloneErrorMsg and
    // that manager, so a child created then reports to it too.
    p->errorMsgFP = v->errorMsgFP;
    p->errorMsgH = v->errorMsgH;
    p->childDriverFlags = v->childDriverFlags;
    // On an initialised instance this is the en_US fallback if the caller gave no locale, so a
    // child starts with its parent's choice.
    p->locale = v->locale;
    p->cancelled = v->cancelled;
    p->cancelTrack = v->cancelTrack;
    p->scorecode = v->scorecode;
    p->scorexml = v->scorexml;
    p->vosktname = v->vosktname;
    // Hands on the original text, not the 8-bit copy, so that the new instance converts it into
    // its own pool and does not depend on this one's.
    p->vosktdir = v->vosktdirText;
    p->modelEncoding = v->modelEncoding;
    p->modelLocale = v->modelLocale;
    p->encryptMethod = v->encryptMethod;
    p->decryptInput = v->decryptInput;
    p->parentCon = v->parentCon;
    p->cei = v->cei;
    p->outcei = v->outcei;
    p->lineoffset = v->lineoffset;
    p->debug = v->debug;
    p->keeplistLen = v->keeplistLen;
    p->keeplist = v->keeplist;
    p->errorMode = v->errorMode;
    p->attrMemlimit = v->attrMemlimit;
    p->transcodeErrorMode = v->transcodeErrorMode;
    p->indbValueA = v->indbValueA;
    p->indbValueB = v->indbValueB;
    p->sqlSpecial = v->sqlSpecial;
    QVLogger *log = v->ext->loggers[VEXA_LOG_OPTIONS];
    VEXA_LOGF(log, QVLOG_TRACE, QV("capturing yald options"));
    // Comes last so that the log shows the filled block, at the trace level where initFromParms
    // uses debug.
    qved_Options2Log(log, QVLOG_TRACE, p);
}

} // extern "C"
