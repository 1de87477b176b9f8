/*
 * objlayer.cpp - the object layer: the entries a native package extension
 * builds its extension object and its package instances from, the version
 * tags that mark such an extension, the reports its methods make and the
 * string services every instance carries.
 */
#include "runtime/objlayer.h"

#include <cstring>

#include "core/value_types.h"
#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "host/host.h"
#include "host/text/qvtext.h"
#include "host/identifiers/identifiers.h"

namespace {

// Extensions and their instances are each built inside a pool of their own, so destroying the pool
// frees the object with all that hangs from it. yaldExtCreate makes the extension and has
// yaldExtPopulate turn a flat descriptor array into method nodes and a matching function array.
// yaldObjCreate then makes an instance that borrows the function array and carries pointers to the
// string and report services. Notes, warnings and errors go through the instance's diagV and
// return to the caller, while yaldObjFatal and a failed yaldObjCreate unwind to the parent's
// execution block.
constexpr size_t kRenderCap = 4096; // QVChars of one rendered extension message

QVPool *makePool(void *jnl, const char *name)
{
    QVPoolParms pp{};
    pp.jnl = static_cast<QVJournal *>(jnl);
    pp.name = name;
    return Exported_QVHandle ? Exported_QVHandle->PoolCreate(&pp) : nullptr;
}

// A normalised, NUL-terminated copy of a name; its length after
// normalising goes to *outLen.  Null when memory ran out.
QVChar *normalisedCopy(QVPool *pool, const QVChar *name, int64_t len, uint32_t *outLen)
{
    // A missing name or a negative length is treated as an empty name, so the caller still gets a
    // valid string.
    if (len < 0 || name == nullptr)
        len = 0;
    auto *copy = static_cast<QVChar *>(pool->ops->Alloc(pool, size_t(len + 1) * sizeof(QVChar), QVM_ZERO));
    if (copy == nullptr)
        return nullptr;
    if (len > 0)
        std::memcpy(copy, name, size_t(len) * sizeof(QVChar));
    copy[len] = 0;
    // Normalising works in place in a buffer of len + 1 characters, so the terminator below relies
    // on the new length not exceeding len.
    int64_t n = qved_NormalizeAllIdents(copy, len);
    copy[n] = 0;
    *outLen = uint32_t(n);
    return copy;
}


// Reports on the instance that a package instance belongs to.
void report(void *vexa, QVStatus code, ...)
{
    va_list ap;
    va_start(ap, code);
    qvedOutputErrV(static_cast<VEXA_INT *>(vexa), code, ap);
    va_end(ap);
}

// Each report is a pair, a headline and then the rendered text; this gives the second code of the
// pair. Codes other than note and warning count as errors.
QVStatus followUp(QVStatus code)
{
    switch (code) {
    case YALD_MSG_NOTE: return YALD_MSG_NOTE_TEXT;
    case YALD_MSG_WARN: return YALD_MSG_WARN_TEXT;
    default: return YALD_MSG_ERROR_TEXT;
    }
}

// The status an unwind carries: the extension's id, never success.
QVStatus failureStatus(int id) { return id != 0 ? QVStatus(id) : QVStatus(VEXA_GENERIC); }

} // namespace

extern "C" {

YaldMethodNode *getMethods(YaldExt *ext) { return ext ? ext->methods : nullptr; }

// Reads the array up to its end mark; parameter descriptors belong to the method before them.
// Method, parm, parm, method gives two nodes with indexes 0 and 1 and 2 and 0 parameters. On -1
// the nodes made so far stay in the pool, and yaldExtCreate destroys it.
int yaldExtPopulate(YaldExt *ext, const YaldMethodDesc *methods)
{
    QVPool *pool = ext->pool;
    // The tail pointers hold the address of the link to fill next, so the first node needs no
    // special case and the order of the descriptors is kept.
    YaldMethodNode *first = nullptr, **tail = &first, *latest = nullptr;
    YaldParmNode **parmTail = nullptr;
    uint32_t count = 0;
    for (const YaldMethodDesc *d = methods; d && d->kind != YALD_DESC_END; d++) {
        if (d->kind == YALD_DESC_METHOD) {
            auto *m = static_cast<YaldMethodNode *>(pool->ops->Alloc(pool, sizeof(YaldMethodNode), QVM_ZERO));
            if (m == nullptr || (m->name = normalisedCopy(pool, d->name, d->namelen, &m->namelen)) == nullptr)
                return -1;
            m->type = uint32_t(d->type);
            // The index is also the method's position in ext->functions.
            m->index = count++;
            uint32_t secondLen = 0;
            if (d->second && (m->second = normalisedCopy(pool, d->second, zwStrTLen(d->second), &secondLen)) == nullptr)
                return -1;
            *tail = m;
            tail = &m->next;
            latest = m;
            // Later parameters now go to this method; those met before the first method are
            // skipped, as latest is still null.
            parmTail = &m->parms;
        } else if (d->kind == YALD_DESC_PARM && latest != nullptr) {
            auto *p = static_cast<YaldParmNode *>(pool->ops->Alloc(pool, sizeof(YaldParmNode), QVM_ZERO));
            if (p == nullptr || (p->name = normalisedCopy(pool, d->name, d->namelen, &p->namelen)) == nullptr)
                return -1;
            p->type = uint32_t(d->type);
            p->wordC = uint32_t(d->wordC);
            p->wordD = uint32_t(d->wordD);
            *parmTail = p;
            parmTail = &p->next;
            latest->nparms++;
        }
    }
    ext->nmethods = count;
    ext->methods = first;
    ext->getMethods = getMethods;
    ext->functions = nullptr;
    // Returning here also covers a null descriptor array, which the second loop would otherwise
    // read.
    if (count == 0)
        return 0;
    ext->functions = static_cast<void **>(pool->ops->Alloc(pool, sizeof(void *) * count, QVM_ZERO));
    if (ext->functions == nullptr)
        return -1;
    uint32_t i = 0;
    // A second pass is needed because the array's size is known only after the first. Both count
    // methods in the same order, so functions[i] belongs to the node with index i.
    for (const YaldMethodDesc *d = methods; d->kind != YALD_DESC_END; d++)
        if (d->kind == YALD_DESC_METHOD)
            ext->functions[i++] = d->function;
    return 0;
}

YaldExt *yaldExtCreate(YaldObjParms *info, const YaldMethodDesc *methods, YaldCreateInstanceFn create)
{
    if (info == nullptr)
        return nullptr;
    QVPool *pool = makePool(info->jnl, info->poolName);
    if (pool == nullptr)
        return nullptr;
    // A larger size lets an extension put its own fields behind the common part; they start
    // zeroed. A smaller one is raised to the base size.
    size_t size = info->size > sizeof(YaldExt) ? size_t(info->size) : sizeof(YaldExt);
    auto *ext = static_cast<YaldExt *>(pool->ops->Alloc(pool, size, QVM_ZERO));
    if (ext == nullptr) {
        pool->ops->Destroy(pool);
        return nullptr;
    }
    std::memcpy(ext->eye, YALD_OBJ_EYE, 4);
    ext->nameWord = info->nameWord;
    ext->word7 = info->word7;
    ext->pool = pool;
    ext->jnl = info->jnl;
    ext->getMethods = getMethods;
    ext->createInstance = create;
    ext->mark = YALD_EXT_MARK;
    if (yaldExtPopulate(ext, methods) != 0) {
        // The extension and any nodes already built live in this pool, so this one call releases
        // them all.
        pool->ops->Destroy(pool);
        return nullptr;
    }
    return ext;
}

// Both words are tested before either is changed, so a result of 1 or 2, naming the word whose tag
// bits are in use, leaves both as they were.
int yaldAddVersionMask(uint64_t *major, uint64_t *minor)
{
    if (*major & YALD_VERSION_TAG_BITS)
        return 1;
    if (*minor & YALD_VERSION_TAG_BITS)
        return 2;
    *major |= YALD_VERSION_MAJOR_TAG;
    *minor |= YALD_VERSION_MINOR_TAG;
    return 0;
}

// Only the tag bits are compared, so the rest of each version word can hold any value. The results
// 1 and 2 name the words as in yaldAddVersionMask.
int yaldCheckVersionMask(uint64_t major, uint64_t minor, uint64_t /*revision*/)
{
    if ((major & YALD_VERSION_TAG_BITS) != YALD_VERSION_MAJOR_TAG)
        return 1;
    if ((minor & YALD_VERSION_TAG_BITS) != YALD_VERSION_MINOR_TAG)
        return 2;
    return 0;
}

// Does not report failure by its result: it makes a report and unwinds to parms->parentGcb. parms
// must not be null, while ext may be.
YaldObj *yaldObjCreate(YaldExt *ext, YaldObjParms *parms)
{
    QVPool *pool = makePool(parms->jnl, parms->poolName);
    size_t size = parms->size > sizeof(YaldObj) ? size_t(parms->size) : sizeof(YaldObj);
    auto *obj = pool ? static_cast<YaldObj *>(pool->ops->Alloc(pool, size, QVM_ZERO)) : nullptr;
    if (obj == nullptr) {
        // The pool has to go before the jump, because no code after it would release it.
        if (pool)
            pool->ops->Destroy(pool);
        report(parms->vexa, YALD_MSG_NO_INSTANCE, parms->nameWord ? parms->nameWord : "");
        qved_ljmp_gcb(static_cast<VEXAC_EXEC *>(parms->parentGcb), YALD_MSG_NO_INSTANCE);
        return nullptr;
    }
    std::memcpy(obj->eye, YALD_OBJ_EYE, 4);
    obj->nameWord = parms->nameWord;
    obj->word7 = parms->word7;
    obj->jnl = parms->jnl;
    obj->pool = pool;
    obj->vexa = parms->vexa;
    obj->parentGcb = parms->parentGcb;
    obj->gcb = parms->gcb;
    obj->link = parms->link;
    obj->poolName = parms->poolName;
    // The array is shared with the extension and not copied, so the extension must outlive its
    // instances.
    obj->functions = ext ? ext->functions : nullptr;
    obj->rewrap = reinterpret_cast<void *(*)(YaldObj *, void *, const void *, int64_t, int)>(yald_rewrap);
    obj->unwrap = reinterpret_cast<void *(*)(YaldObj *, void *, int)>(yald_unwrap);
    obj->ansimode = yald_ansimode;
    obj->diagV = yald_diagV;
    obj->mark = YALD_OBJ_MARK;
    return obj;
}

// Strings made by yald_rewrap come from the same pool and end with the instance.
int yaldObjDestroy(YaldObj *obj)
{
    if (obj && obj->pool)
        obj->pool->ops->Destroy(obj->pool); // the object lives in it
    return 0;
}

// Renders the extension's own message from id and args, then reports a headline with the
// instance's name and id, followed by the text. It returns id, which the note, warning and error
// calls pass on.
int yald_diagV(YaldObj *obj, int code, int id, va_list args)
{
    QVChar buf[kRenderCap];
    size_t len = 0;
    auto *jnl = static_cast<QVJournal *>(obj->jnl);
    va_list copy;
    // Rendering uses up an argument list, so it works on a copy and the caller's list stays
    // intact.
    va_copy(copy, args);
    // Without a journal, or when rendering fails, the text is empty but both reports are still
    // made.
    if (jnl == nullptr || jnl->ops->StatusToBuf(jnl, QVStatus(id), buf, kRenderCap, &len, copy) != 0)
        len = 0;
    va_end(copy);
    // The length goes into the report next to buf, so it must never exceed the buffer.
    if (len > kRenderCap)
        len = kRenderCap;
    QVStatus c = QVStatus(code);
    report(obj->vexa, c, obj->nameWord ? obj->nameWord : "", unsigned(id));
    report(obj->vexa, followUp(c), int(len), buf);
    return id;
}

int yaldObjNote(YaldObj *obj, int id, ...)
{
    va_list ap;
    va_start(ap, id);
    int r = obj->diagV(obj, int(YALD_MSG_NOTE), id, ap);
    va_end(ap);
    return r;
}

int yaldObjWarn(YaldObj *obj, int id, ...)
{
    va_list ap;
    va_start(ap, id);
    int r = obj->diagV(obj, int(YALD_MSG_WARN), id, ap);
    va_end(ap);
    return r;
}

int yaldObjError(YaldObj *obj, int id, ...)
{
    va_list ap;
    va_start(ap, id);
    int r = obj->diagV(obj, int(YALD_MSG_ERROR), id, ap);
    va_end(ap);
    return r;
}

// The argument list is ended before the unwind, since a jump skips whatever would follow.
void yaldObjFatal(YaldObj *obj, int id, ...)
{
    va_list ap;
    va_start(ap, id);
    obj->diagV(obj, int(YALD_MSG_ERROR), id, ap);
    va_end(ap);
    // An id of 0 would read as success where the unwind lands.
    QVStatus st = failureStatus(id);
    report(obj->vexa, VEXA_MSG_UNWIND, unsigned(st));
    qved_ljmp_gcb(static_cast<VEXAC_EXEC *>(obj->parentGcb), st);
}

// With asPointer the value of data is itself the content, not the memory it points to. The string
// is allocated from the instance's pool; null means memory ran out.
VEXAC_CHARSTRING *yald_rewrap(YaldObj *obj, void * /*context*/, const void *data, int64_t length, int asPointer)
{
    if (length < 0)
        length = 0;
    // A pointer has no more bytes than this to copy: with 8-byte pointers, a length of 20 becomes
    // 8.
    if (asPointer && length > int64_t(sizeof(void *)))
        length = int64_t(sizeof(void *));
    QVPool *pool = obj->pool;
    auto *s = static_cast<VEXAC_CHARSTRING *>(pool->ops->Alloc(pool, sizeof(VEXAC_CHARSTRING), QVM_ZERO));
    // One unit more than the length, so that the text is terminated.
    char *buf = s ? static_cast<char *>(pool->ops->Alloc(pool, size_t(length) + 1, QVM_ZERO)) : nullptr;
    if (buf == nullptr) {
        if (s)
            pool->ops->Free(pool, s);
        return nullptr;
    }
    if (length > 0)
        std::memcpy(buf, asPointer ? static_cast<const void *>(&data) : data, size_t(length));
    buf[length] = 0;
    s->curlen = length;
    s->maxlen = length;
    // The spare byte is not counted. A length of 5 allocates 6 bytes but records 5, so yald_unwrap
    // sees no room and leaves the terminator alone.
    s->alloclen = length;
    s->s = buf;
    s->pool = pool;
    s->cei = 28;
    s->vexa = nullptr;
    return s;
}

// Reverses yald_rewrap. An empty string gives null just as a missing one does. Without asPointer
// the result is the string's own buffer, valid only as long as the string.
void *yald_unwrap(YaldObj * /*obj*/, VEXAC_CHARSTRING *s, int asPointer)
{
    if (s == nullptr || s->s == nullptr || s->curlen <= 0)
        return nullptr;
    if (asPointer) {
        // Starting from null leaves the missing bytes zero when fewer than a pointer's worth are
        // stored.
        void *p = nullptr;
        size_t n = size_t(s->curlen) < sizeof p ? size_t(s->curlen) : sizeof p;
        std::memcpy(&p, s->s, n);
        return p;
    }
    // The terminator goes only where the allocation has room for it; a
    // descriptor without that room keeps the one yald_rewrap wrote.
    if (s->alloclen > s->curlen)
        s->s[s->curlen] = 0;
    return s->s;
}

// Gives the lowest flag bit of the parent's block as 0 or 1, and 0 when there is no instance or
// parent.
int yald_ansimode(YaldObj *obj)
{
    auto *gcb = obj ? static_cast<VEXAC_EXEC *>(obj->parentGcb) : nullptr;
    return gcb ? (gcb->flags & 0x1) : 0;
}

} // extern "C"
