// The factory entry `vexa`: the factory record with its version, destroy
// and create slots, its loggers and lock, and the forced-ORV-mode byte read
// from OSENV.YALD_ORVMISSING.
#include "driver/instance/vexa.h"

#include <string.h>

#include "host/kernel_access.h"
#include "host/log/log.h"
#include "host/text/qvtext.h"

// Builds and tears down the factory record that instances are made from. vexa allocates the record
// inside a pool of its own, fills its slots, sets up the loggers and the lock, and reads the
// environment variable last, because readOrvMissing logs through a logger of the record.
// VEXARealDestroy releases what the record holds and ends with the pool, which takes the record
// with it.
#define QV(s) VEXA_QV(s)

namespace {

constexpr int64_t kOrvValueChars = 256; // the value is read into 1024 bytes

void readOrvMissing(VEXA_EXT *ext)
{
    static const char kName[] = "OSENV.YALD_ORVMISSING";
    char text[kOrvValueChars * 4];
    size_t n = 0;
    QVLogger *log = ext->loggers[VEXA_LOG_OPTIONS];
    if (Exported_QVHandle->NamedGetText(kName, sizeof kName - 1, text, sizeof text, &n) != 0) {
        VEXA_LOGF(log, QVLOG_DEBUG, QV("YALD not forced into ORV mode by YALD_ORVMISSING environment "
                                       "variable.  YALD_ORVMISSING = <not set>"));
        return;
    }
    QVChar value[kOrvValueChars];
    // At most 256 characters are examined, one for each byte read; with n = 300, len is 256 and
    // the rest is ignored.
    int64_t len = (int64_t)(n < (size_t)kOrvValueChars ? n : (size_t)kOrvValueChars);
    // The cast to unsigned char keeps a byte such as 0xE9 at 0xE9 instead of letting a signed char
    // widen it to a negative number.
    for (int64_t i = 0; i < len; i++)
        value[i] = (unsigned char)text[i];
    int64_t content = 0;
    bool forced = qved_orvMissingForces(value, len, &content) != 0;
    if (forced)
        ext->forcedOrvMode = 1;
    // The call above left-justified value in place, so its first content characters are the text
    // without the blanks around it.
    VEXA_LOGF(log, QVLOG_DEBUG,
              forced ? QV("YALD forced into ORV mode by YALD_ORVMISSING environment variable.  "
                          "YALD_ORVMISSING = %.*s")
                     : QV("YALD not forced into ORV mode by YALD_ORVMISSING environment variable.  "
                          "YALD_ORVMISSING = %.*s"),
              (int)content, value);
}

// A cipher handle begins with its operations table, whose first slot
// releases it.
struct CipherHandle {
    const struct {
        void (*Release)(void *self);
    } *ops;
};

void releaseCipher(void *cipher)
{
    if (cipher != nullptr)
        static_cast<CipherHandle *>(cipher)->ops->Release(cipher);
}

VEXA_INT *createSlot(VEXA_EXT *ext, VEXA_PARMS *parms, void *output, const char *name)
{
    return vexaCreate(ext, parms, output, name);
}

} // namespace

extern "C" {

int qved_orvMissingForces(QVChar *value, int64_t len, int64_t *contentLen)
{
    int64_t content = 0;
    qvzsjls(value, len, 'L', &content, nullptr);
    if (contentLen != nullptr)
        *contentLen = content;
    static const QVChar kTrue[] = {'T', 'R', 'U', 'E'};
    // The length is tested before value[0] is read, so an empty or blank value gives 0. "10" has
    // length 2 and matches neither form.
    return (content == 1 && value[0] == '1') || (content == 4 && qvzseqn(value, 4, kTrue, 4));
}

QVStatus VEXAGetReqVersion(VEXA_EXT *, uint64_t *major, uint64_t *minor, uint64_t *revision)
{
    if (major != nullptr)
        *major = VEXA_RELEASE_MAJOR;
    if (minor != nullptr)
        *minor = VEXA_RELEASE_MINOR;
    if (revision != nullptr)
        *revision = VEXA_RELEASE_REVISION;
    return 0;
}

QVStatus VEXAGetVersion(VEXA_EXT *ext, uint64_t *major, uint64_t *minor, uint64_t *revision)
{
    return VEXAGetReqVersion(ext, major, minor, revision);
}

VEXA_EXT *vexa(void *, void *)
{
    QVHandle *h = Exported_QVHandle;
    if (h == nullptr)
        return nullptr;
    QVPoolParms pp;
    memset(&pp, 0, sizeof pp);
    pp.name = "VEXA Extension";
    QVPool *pool = h->PoolCreate(&pp);
    if (pool == nullptr)
        return nullptr;
    // Zeroed memory leaves the cipher fields null, which VEXARealDestroy relies on to skip ciphers
    // that were never set.
    auto *ext = static_cast<VEXA_EXT *>(pool->ops->Alloc(pool, sizeof(VEXA_EXT), QVM_ZERO));
    if (ext == nullptr) {
        pool->ops->Destroy(pool);
        return nullptr;
    }
    ext->pool = pool;
    ext->getReqVersion = VEXAGetReqVersion;
    ext->getVersion = VEXAGetVersion;
    memcpy(ext->eye, "nevo", 4);
    ext->destroy = VEXARealDestroy;
    qved_InitLoggers(ext->loggers);
    ext->create = createSlot;
    QVLockParms lp;
    memset(&lp, 0, sizeof lp);
    ext->extlock = h->LockCreate(&lp, nullptr, "YALD EXTINT SHMEM LOCK");
    ext->forcedOrvMode = 0;
    readOrvMissing(ext);
    return ext;
}

QVStatus VEXARealDestroy(VEXA_EXT *ext)
{
    if (ext == nullptr)
        return 0;
    if (ext->cipherExt != nullptr) {
        // Both handles are released before the cipher extension is destroyed; releaseCipher skips
        // one that is null.
        releaseCipher(ext->orvCipher);
        releaseCipher(ext->aesCipher);
        ext->cipherExt->ops->Destroy(ext->cipherExt);
    }
    if (ext->extlock != nullptr)
        ext->extlock->ops->Destroy(ext->extlock);
    // The record lies in this pool, so the pointer is taken out first and ext must not be used
    // after Destroy.
    QVPool *pool = ext->pool;
    pool->ops->Destroy(pool);
    return 0;
}

} // extern "C"
