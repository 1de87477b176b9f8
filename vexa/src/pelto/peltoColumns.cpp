// Column records: describing one result column of a metadata query, its
// LABEL, FORMAT and INFORMAT texts, copying a description into an output
// column, the flag columns (IN=, FIRST., LAST., INDSNUM=, INDSNAME=) and the
// output column array by number.
#include "pelto/pelto.h"

#include <string.h>

// Turns the metadata of a query's result columns into PELTO_COLINFO records and registers the
// columns the reader adds to its own output. DescribeColumn fills type, sizes and names first;
// ColumnDetails then relies on that type and takes the attribute texts from peltoLoadAttribute.
// peltoAddColumn checks a new column against the output name tree, the last table or the current
// BY variable before it links and numbers it. peltoBuildOutputColumns indexes that tree by number,
// so it has to run again once more columns have been added.
#define QV(s) VEXA_QV(s)

extern "C" {

// The single quote that peltoLoadAttribute puts on both sides of a label text.
static const QVChar kSq = 0x27;

// The name and label buffers of a description: 2056 bytes each.
enum { kNameBufChars = 514, kAttrBufBytes = 2056 };

// Bits are tested from the largest down, so the widest one set wins: info1 = 6 gives 4, and 0 in
// the low four bits gives 0, no indicator.
static int32_t indicatorSizeOf(uint32_t info1)
{
    if (info1 & 8)
        return 8;
    if (info1 & 4)
        return 4;
    if (info1 & 2)
        return 2;
    return (info1 & 1) ? 1 : 0;
}

// Needs ci->type already set, because the type decides which further query is made. If the first
// query fails, the rest of ci stays as it was.
static QVStatus ColumnDetails(PELTO_INT *r, QVTSHandle *stmt, PELTO_COLINFO *ci, int32_t n)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p, 0x%p, %d)", "ColumnDetails", (void *)stmt, (void *)ci, n);
    const QVTSService *ts = peltoTS();
    uint32_t info1 = 0;
    int32_t outlen = 0;
    QVStatus st = ts->ColAttribute(stmt, n, QVTS_DESC_COLUMN_INFO1, &info1, QVTS_IS_UINTEGER, &outlen);
    if (!PELTO_PASSED(st)) {
        PELTO_LOG(l, 2, "QVTSColAttribute of QVTS_DESC_COLUMN_INFO1 failed");
        // What the flush returns replaces the failed status and is what the caller sees.
        st = peltoFlushHandleMsgs(r, stmt, st);
    } else {
        ci->indsize = (uint32_t)indicatorSizeOf(info1);
        // A null text does not change st: a column without a format, informat or label is still a
        // described column.
        ci->format = peltoLoadAttribute(r, n, stmt, PELTO_ATTR_FORMAT);
        ci->informat = peltoLoadAttribute(r, n, stmt, PELTO_ATTR_INFORMAT);
        ci->label = peltoLoadAttribute(r, n, stmt, PELTO_ATTR_LABEL);
        if (peltoIsaCharType(ci->type)) {
            uint32_t cei = 0;
            // A status of its own, so that the result of the first query is kept unless this one
            // fails.
            QVStatus cst = ts->ColAttribute(stmt, n, QVTS_DESC_CEI, &cei, QVTS_IS_UINTEGER, &outlen);
            if (!PELTO_PASSED(cst)) {
                PELTO_LOG(l, 2, "QVTSColAttribute of QVTS_DESC_CEI failed");
                st = peltoFlushHandleMsgs(r, stmt, cst);
            } else if (cei != 0) {
                ci->cei = (int32_t)cei;
                // For the narrow types each nonzero encoding sets hasCharset; for the other
                // character types UTF-32 does not. QVTS_CHAR with QV_CEI_UTF32 gives true, a wide
                // type with the same value gives false. A cei of 0 leaves both fields alone.
                bool narrow = ci->type == QVTS_LONGVARCHAR || ci->type == QVTS_CHAR || ci->type == QVTS_VARCHAR;
                ci->hasCharset = narrow || cei != QV_CEI_UTF32;
            }
        } else if (ci->type == QVTS_BIGINT) {
            uint32_t autoUnique = 0;
            st = ts->ColAttribute(stmt, n, QVTS_DESC_AUTO_UNIQUE_VALUE, &autoUnique, QVTS_IS_UINTEGER, &outlen);
            if (PELTO_PASSED(st) && autoUnique != 0)
                ci->isaIdentity = 1;
        }
    }
    PELTO_RETURNS(l, "ColumnDetails", st);
    return st;
}

// The service writes the type straight into ci, while the sizes go through locals and reach ci
// only after the call has passed. If ColumnDetails fails afterwards, the names and sizes already
// stored remain in ci.
QVStatus DescribeColumn(PELTO_INT *r, QVTSHandle *stmt, PELTO_COLINFO *ci, int32_t n)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p, 0x%p, %d)", "DescribeColumn", (void *)stmt, (void *)ci, n);
    QVChar name[kNameBufChars];
    int32_t namelen = 0, digits = 0, nullable = 0;
    uint64_t colsize = 0;
    // The buffer size is given here in characters; peltoLoadAttribute gives its own in bytes.
    QVStatus st = peltoTS()->DescribeCol(stmt, n, name, kNameBufChars, &namelen, &ci->type, &colsize,
                                         &digits, &nullable);
    if (!PELTO_PASSED(st)) {
        PELTO_LOG(l, 2, "QVTSDescribeCol failed @ col=%d", n);
        st = peltoFlushHandleMsgs(r, stmt, st);
        PELTO_RETURNS(l, "DescribeColumn", st);
        return st;
    }
    // A longer name than the buffer holds keeps what the buffer got.
    if (namelen > kNameBufChars - 1)
        namelen = kNameBufChars - 1;
    // Keeps a negative length away from the pool copy and from the precision of the log text
    // below.
    if (namelen < 0)
        namelen = 0;
    ci->colsize = colsize;
    ci->colscale = digits;
    ci->isaNullable = nullable;
    // The name sits in a stack buffer, so the record needs a copy that outlives this call.
    ci->drivername = peltoPoolCopyText(r->pool, name, namelen);
    if (ci->drivername == nullptr) {
        PELTO_RETURNS(l, "DescribeColumn", PELTO_ST_NOMEM);
        return PELTO_ST_NOMEM;
    }
    ci->drivernameLen = namelen;
    // Both names share one pool buffer here, so neither may be freed or changed in place without
    // the other.
    ci->clientname = ci->drivername;
    ci->clientnameLen = namelen;
    PELTO_LOG(l, 2, "col %d name: %.*s", n, namelen, ci->drivername);
    // dst replaces st only on failure; otherwise the caller gets the status of the describe call
    // itself.
    QVStatus dst = ColumnDetails(r, stmt, ci, n);
    if (!PELTO_PASSED(dst)) {
        PELTO_LOG(l, 2, "ColumnDetails failed");
        st = dst;
    } else {
        PELTO_LOG(l, 2, "col %d %s", n, peltoShowColInfo(r, ci));
    }
    PELTO_RETURNS(l, "DescribeColumn", st);
    return st;
}

// The three column fields that together make up one FORMAT or INFORMAT text; a label needs only a
// single field.
struct AttrFields {
    uint32_t text, width, decimals;
};
static const AttrFields kFormatFields = {QVTS_DESC_FORMAT_NAME, QVTS_DESC_FORMAT_WIDTH, QVTS_DESC_FORMAT_DECIMALS};
static const AttrFields kInformatFields = {QVTS_DESC_INFORMAT_NAME, QVTS_DESC_INFORMAT_WIDTH,
                                           QVTS_DESC_INFORMAT_DECIMALS};

// The suffix of a format text: "w.d", "w.", ".d" or ".".
static QVString *catWidthDecimals(QVString *s, int32_t w, int32_t d)
{
    // A width or decimals of 0 or less counts as absent: 8 and 2 give "8.2", 8 and 0 give "8.", 0
    // and 2 give ".2". The longest result, two ten-digit numbers and a point, is 21 characters and
    // fits.
    QVChar buf[32];
    size_t n = 0;
    if (w > 0 && d > 0)
        qvzFormatBuff(nullptr, QV("%d.%d"), 0, buf, 32, &n, w, d);
    else if (w > 0)
        qvzFormatBuff(nullptr, QV("%d."), 0, buf, 32, &n, w);
    else if (d > 0)
        qvzFormatBuff(nullptr, QV(".%d"), 0, buf, 32, &n, d);
    else
        qvzFormatBuff(nullptr, QV("."), 0, buf, 32, &n);
    return qved_qvstrcatTextL(s, buf, (int)n);
}

// Asks for everything in one ColAttrArray call, with one request for a label and three for a
// format or informat. A label comes back within single quotes; a format text ABC with width 9 and
// no decimals comes back as ABC9. with its point. Null stands for a failed query, an absent
// attribute and a string that could not be built alike, and only the log tells them apart.
QVString *peltoLoadAttribute(PELTO_INT *r, int32_t n, QVTSHandle *stmt, int32_t kind)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(%d, 0x%p, %s)", "peltoLoadAttribute", n, (void *)stmt, AttrKindAsText(kind));
    QVChar text[kAttrBufBytes / sizeof(QVChar)];
    // Both start at 0, which catWidthDecimals reads as absent.
    int32_t width = 0, decimals = 0;
    int32_t lens[3] = {0, 0, 0};
    int32_t statuses[3] = {0, 0, 0};
    QVTSColAttrReq reqs[3];
    memset(reqs, 0, sizeof reqs);
    int32_t count = 1;
    reqs[0].column = n;
    reqs[0].value = text;
    reqs[0].buflen = kAttrBufBytes;
    reqs[0].outlen = &lens[0];
    if (kind == PELTO_ATTR_LABEL) {
        reqs[0].field = QVTS_DESC_LABEL;
    } else {
        // Any kind other than label and format is handled as an informat.
        const AttrFields &f = kind == PELTO_ATTR_FORMAT ? kFormatFields : kInformatFields;
        count = 3;
        reqs[0].field = f.text;
        int32_t *values[] = {&width, &decimals};
        uint32_t fields[] = {f.width, f.decimals};
        // Request 0 is the text, so requests 1 and 2 take their field and target from index i - 1.
        for (int i = 1; i < 3; i++) {
            reqs[i].column = n;
            reqs[i].field = fields[i - 1];
            reqs[i].value = values[i - 1];
            // For the integer fields buflen carries a type code, not a byte count as it does for
            // the text.
            reqs[i].buflen = QVTS_IS_INTEGER;
            reqs[i].outlen = &lens[i];
        }
    }
    QVString *s = nullptr;
    QVStatus st = peltoTS()->ColAttrArray(stmt, count, reqs, statuses, 0);
    if (!PELTO_PASSED(st)) {
        PELTO_LOG(l, 2, "QVTSColAttrArray failed (status=0x%08xU)", (unsigned)st);
    } else if (!PELTO_PASSED((QVStatus)statuses[0]) || lens[0] <= 0) {
        PELTO_LOG(l, 2, "QVTSColAttrArray succeeded, no attribute");
    } else {
        // A text longer than the buffer keeps what the buffer holds.
        int64_t len = lens[0] / 4;
        // The reported length is in bytes, four to a character, and the last place of the 514 is
        // kept free: 40 bytes give 10 characters, 4000 bytes give 1000 and are cut to 513.
        if (len > (int64_t)(sizeof text / sizeof text[0]) - 1)
            len = (int64_t)(sizeof text / sizeof text[0]) - 1;
        s = peltoStringCreate(r, nullptr, 0, 1024);
        if (kind == PELTO_ATTR_LABEL) {
            s = qved_qvstrcatTextL(s, &kSq, 1);
            s = qved_qvstrqcatTextL(s, text, (int)len);
            s = qved_qvstrcatTextL(s, &kSq, 1);
        } else {
            s = qved_qvstrcatTextL(s, text, (int)len);
            s = catWidthDecimals(s, width, decimals);
        }
        if (s == nullptr)
            PELTO_LOG(l, 2, "failed to construct valu");
        else
            PELTO_LOG(l, 2, "%s=%.*s", AttrKindAsText(kind), (int)s->length, s->text);
    }
    PELTO_LOG(l, 3, "%hs returns (0x%p)", "peltoLoadAttribute", (void *)s);
    return s;
}

// Makes a deep copy, so that target does not depend on the source's names and texts. Whatever
// target held before is overwritten without being released.
QVStatus ColinfoCopyData(PELTO_INT *r, PELTO_COLINFO *target, const PELTO_COLINFO *source)
{
    *target = *source;
    // The assignment above copied the source's pointers; clearing these three means an early
    // return never leaves target holding the source's string objects.
    target->label = target->format = target->informat = nullptr;
    if (source->clientname != nullptr &&
        (target->clientname = peltoPoolCopyText(r->pool, source->clientname, source->clientnameLen)) == nullptr)
        return PELTO_ST_NOMEM;
    if (source->drivername != nullptr &&
        (target->drivername = peltoPoolCopyText(r->pool, source->drivername, source->drivernameLen)) == nullptr)
        return PELTO_ST_NOMEM;
    QVString *PELTO_COLINFO::*const objects[] = {&PELTO_COLINFO::label, &PELTO_COLINFO::format,
                                                 &PELTO_COLINFO::informat};
    // Walks the three texts through member pointers; one that is null in the source stays null in
    // target.
    for (QVString *PELTO_COLINFO::*o : objects) {
        const QVString *from = source->*o;
        if (from == nullptr)
            continue;
        QVString *copy = peltoStringCreate(r, from->text, from->length, 0);
        if (copy == nullptr)
            return PELTO_ST_NOMEM;
        target->*o = copy;
    }
    return 0;
}

int peltoIsFlagFlavour(int32_t flav)
{
    return flav == PELTO_COLFLAV_INDSFLAG || flav == PELTO_COLFLAV_FIRST || flav == PELTO_COLFLAV_LAST ||
           flav == PELTO_COLFLAV_INDSNUM || flav == PELTO_COLFLAV_INDSNAME;
}

// Every refusal comes before the column is allocated, so a rejected request leaves the tree, the
// column count and the table and BY links unchanged.
QVStatus peltoAddColumn(PELTO_INT *r, int32_t flav, const QVChar *name, int32_t len, int32_t type, uint64_t size)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(%s, 0x%p, %d, %d, %llu)", "peltoAddColumn", ColFlavAsText(flav), (const void *)name, len,
                type, (unsigned long long)size);
    // st, key and c are declared before the first goto because C++ does not allow a jump past an
    // initialised declaration.
    QVStatus st = 0;
    PeltoKey key = {nullptr, 0};
    PeltoCol *c = nullptr;
    // A length of 0 passes this test and goes on to LoadKey.
    if (name == nullptr || len < 0) {
        PELTO_LOG(l, 2, "name is null");
        st = PELTO_ST_BADARG;
        goto done;
    }
    PELTO_LOG(l, 2, "name is %.*s", len, name);
    if ((st = LoadKey(&key, name, len, r->pool)) != 0)
        goto done;
    if (peltoFindByKey(r, r->outByName, &key) != nullptr) {
        PELTO_LOG(l, 2, "found previous table column with same name");
        st = PELTO_ST_DUPLICATE;
        goto done;
    }
    // An IN= column belongs to the table added last, so there has to be one.
    if (flav == PELTO_COLFLAV_INDSFLAG && r->lastTab == nullptr) {
        PELTO_LOG(l, 2, "LinkColToTable failed");
        st = PELTO_ST_NOTSUP;
        goto done;
    }
    // These belong to the current BY variable, which holds at most one of each; a second FIRST.
    // under another name is still a duplicate.
    if (flav == PELTO_COLFLAV_FIRST || flav == PELTO_COLFLAV_LAST) {
        if (r->curByVar == nullptr)
            st = PELTO_ST_NOTSUP;
        else if ((flav == PELTO_COLFLAV_FIRST ? r->curByVar->firstCol : r->curByVar->lastCol) != nullptr)
            st = PELTO_ST_DUPLICATE;
        if (st != 0) {
            PELTO_LOG(l, 2, "LinkColToByVar failed");
            goto done;
        }
    }
    c = (PeltoCol *)r->pool->ops->Alloc(r->pool, sizeof(PeltoCol), QVM_ZERO);
    // A flag column is delivered under the name the program wrote, quotes
    // taken off; FIRST. and LAST. columns keep their whole written name.
    if (c != nullptr && (flav == PELTO_COLFLAV_FIRST || flav == PELTO_COLFLAV_LAST)) {
        c->colinfo.clientname = peltoPoolCopyText(r->pool, name, len);
        c->colinfo.clientnameLen = len;
    } else if (c != nullptr) {
        c->colinfo.clientname = peltoColumnNameFromWritten(r, name, len, &c->colinfo.clientnameLen);
    }
    if (c == nullptr || c->colinfo.clientname == nullptr) {
        PELTO_LOG(l, 2, "failed to create candidate");
        r->pool->ops->Free(r->pool, c);
        st = PELTO_ST_NOMEM;
        goto done;
    }
    c->colinfo.flav = flav;
    c->colinfo.type = type;
    c->colinfo.colsize = size;
    // The key must be in place before the insertion, since peltoAddByKey is handed only the
    // column.
    c->key = key;
    if (peltoAddByKey(r, r->outByName, c) != c) {
        r->pool->ops->Free(r->pool, c);
        st = PELTO_ST_NOMEM;
        goto done;
    }
    // Counted only after the insertion, so a failed one uses up no number; the first column gets
    // 1.
    c->number = ++r->outColCount;
    PELTO_LOG(l, 2, "%.*s becomes output col %d", len, name, c->number);
    // The links are set last and so never point to a column that was freed above. INDSNUM= and
    // INDSNAME= columns get none.
    if (flav == PELTO_COLFLAV_INDSFLAG)
        c->tab = r->lastTab;
    else if (flav == PELTO_COLFLAV_FIRST)
        r->curByVar->firstCol = c;
    else if (flav == PELTO_COLFLAV_LAST)
        r->curByVar->lastCol = c;
done:
    PELTO_RETURNS(l, "peltoAddColumn", st);
    return st;
}

// Numbers start at 1, so there is one slot more than columns: three columns take four pointers,
// and cols[0] stays null.
QVStatus peltoBuildOutputColumns(PELTO_INT *r)
{
    size_t bytes = sizeof(PeltoCol *) * ((size_t)r->outColCount + 1);
    PeltoCol **cols = (PeltoCol **)r->pool->ops->Alloc(r->pool, bytes, QVM_ZERO);
    if (cols == nullptr)
        return PELTO_ST_NOMEM;
    // The tree is ordered by name, so each column is placed by its own number and not by its
    // position in the walk.
    for (PeltoCol *c = (PeltoCol *)r->outByName->ops->First(r->outByName); c != nullptr;
         c = (PeltoCol *)c->links.next)
        if (c->number >= 1 && c->number <= r->outColCount)
            cols[c->number] = c;
    // The old array goes only once the new one is filled; a failed allocation leaves it in use.
    // The columns themselves still belong to the tree.
    r->pool->ops->Free(r->pool, r->outCols);
    r->outCols = cols;
    return 0;
}

} // extern "C"
