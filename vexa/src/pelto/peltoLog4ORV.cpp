// The reader's loggers, the names of its enumerations and of table-services
// numbers in its lines, the rotating scratch buffers with their bounded
// builders, and the dumps of inputs and name trees.
#include "pelto/pelto.h"

#include <string.h>

// Turns the reader's numbers and structures into text for its logs. Loggers are fetched into an
// array once and then looked up by index; the dumps return at once when given a null logger. Names
// come from static tables, while longer texts are built in the reader's rotating scratch buffers:
// a builder takes the next buffer, passes a write position and a fixed end through the safecat
// functions, and closes with safeBufWrapup. Such a text lasts only until the rotation comes back
// to its buffer, so it should be logged at once and not kept.
#define QV(s) VEXA_QV(s)

extern "C" {

// ---- loggers -------------------------------------------------------------------

static const QVChar *const kLoggerNames[PELTO_LOG_COUNT] = {
    nullptr,
    QV("App.Nubrel.pelto.api.callback"),
    QV("App.Nubrel.pelto.api.private"),
    QV("App.Nubrel.pelto.api.public"),
    QV("App.Nubrel.pelto.api.qvts"),
    QV("App.Nubrel.pelto.sql.any"),
    QV("App.Nubrel.pelto.factory.all"),
};

// The array must have PELTO_LOG_COUNT slots, since the second argument is not consulted. Without
// an exported handle each slot becomes null, which the lookups below pass on to their callers.
void peltoInitLoggers(QVLogger **loggers, int32_t)
{
    QVHandle *h = Exported_QVHandle;
    loggers[PELTO_LOG_ROOT] = h != nullptr ? h->RootLogger() : nullptr;
    // Starts at 1 because entry 0 of kLoggerNames is null and has no length to measure; the root
    // logger was fetched by its own call. A new index needs its name at the same position in the
    // table.
    for (int i = 1; i < PELTO_LOG_COUNT; i++)
        loggers[i] = h != nullptr ? h->GetLogger(kLoggerNames[i], (size_t)zwStrTLen(kLoggerNames[i]))
                                  : nullptr;
}

QVLogger *peltoFactoryLogger(PELTO_EXT *factory, int32_t index)
{
    // A bad index gives null just as a missing factory does, so callers have one case to handle.
    if (factory == nullptr || index < 0 || index >= PELTO_LOG_COUNT)
        return nullptr;
    return factory->loggers[index];
}

QVLogger *peltoGetLogger(PELTO_INT *reader, int32_t index)
{
    return reader != nullptr ? peltoFactoryLogger(reader->factory, index) : nullptr;
}

// ---- names --------------------------------------------------------------------------

struct NamedNumber {
    int32_t value;
    const QVChar *text;
};

// The array reference lets the compiler supply the table size, so a table can grow without a count
// to maintain. The C++ linkage is spelled out because a template cannot have the C linkage of the
// enclosing block. The search is linear and the first match wins.
extern "C++" template <size_t N> const QVChar *lookup(const NamedNumber (&table)[N], int32_t value)
{
    for (const NamedNumber &n : table)
        if (n.value == value)
            return n.text;
    return nullptr;
}

static const NamedNumber kAttrKinds[] = {
    {PELTO_ATTR_LABEL, QV("LABEL")}, {PELTO_ATTR_FORMAT, QV("FORMAT")}, {PELTO_ATTR_INFORMAT, QV("INFORMAT")}};
static const NamedNumber kSortFlavs[] = {{PELTO_SORTFLAV_PARTITION, QV("PARTITION")},
                                         {PELTO_SORTFLAV_ORDERBY, QV("ORDERBY")}};
static const NamedNumber kSortTypes[] = {{PELTO_SORTTYPE_UNORDERED, QV("UNORDERED")},
                                         {PELTO_SORTTYPE_ASCENDING, QV("ASCENDING")},
                                         {PELTO_SORTTYPE_DESCENDING, QV("DESCENDING")}};
// Values 1 and 2 are the ones for which catPart folds a regular identifier; with 3 or 4 it writes
// the name unfolded.
static const NamedNumber kIdentifierCases[] = {
    {1, QV("UPPER")}, {2, QV("LOWER")}, {3, QV("SENSITIVE")}, {4, QV("MIXED")}};
static const NamedNumber kColFlavs[] = {
    {PELTO_COLFLAV_DATA, QV("PELTO_COLFLAV_DATA")},         {PELTO_COLFLAV_BYVAR, QV("PELTO_COLFLAV_BYVAR")},
    {PELTO_COLFLAV_INDSFLAG, QV("PELTO_COLFLAV_INDSFLAG")}, {PELTO_COLFLAV_FIRST, QV("PELTO_COLFLAV_FIRST")},
    {PELTO_COLFLAV_LAST, QV("PELTO_COLFLAV_LAST")},         {PELTO_COLFLAV_INDSNUM, QV("PELTO_COLFLAV_INDSNUM")},
    {PELTO_COLFLAV_INDSNAME, QV("PELTO_COLFLAV_INDSNAME")}};
// Each family of numbers needs its own table because values repeat between them: 20020 is
// QVTS_ATTR_NATIVE_ROW_BIND_TYPE here but QVTS_COLUMN_IDENTIFIER_CASE in kStmtInfos.
static const NamedNumber kStmtAttrs[] = {
    {5, QV("QVTS_ATTR_ROW_BIND_TYPE")},
    {25, QV("QVTS_ATTR_ROW_STATUS_PTR")},
    {20020, QV("QVTS_ATTR_NATIVE_ROW_BIND_TYPE")},
    {20023, QV("QVTS_ATTR_OUTPUT_NTS")},
    {20032, QV("QVTS_ATTR_VORN_REQUESTED")},
    {20033, QV("QVTS_ATTR_VORN_LEN")},
    {20034, QV("QVTS_ATTR_VORN_TEXT")},
    {20100, QV("QVTS_ATTR_QVSQL_SPECIAL_FLAGS")},
    {20106, QV("QVTS_ATTR_QVSQL_CHILD_FLAGS")},
    {20114, QV("QVTS_ATTR_QVSQL_STMT_MEM_LIMIT")},
    {20129, QV("QVTS_ATTR_QVSQL_UNIQUE_CATALOG")},
    {20130, QV("QVTS_ATTR_QVSQL_FULLY_OFFLOADED")},
    {20301, QV("QVTS_ATTR_NULL_BEHAVIOR")},
    {20305, QV("QVTS_ATTR_BUF_WRITE_VOIDS")},
    {20309, QV("QVTS_ATTR_XCODE_WARN")},
};
static const NamedNumber kStmtInfos[] = {
    {17, QV("QVTS_DBMS_NAME")},
    {146, QV("QVTS_FORWARD_ONLY_CURSOR_ATTRIBUTES1")},
    {20000, QV("QVTS_ORV_MISSING")},
    {20020, QV("QVTS_COLUMN_IDENTIFIER_CASE")},
    {20025, QV("QVTS_COLUMN_QUOTED_IDENTIFIER_CASE")},
};
static const NamedNumber kColAttrs[] = {
    {6, QV("QVTS_DESC_DISPLAY_SIZE")},
    {8, QV("QVTS_DESC_UNSIGNED")},
    {1003, QV("QVTS_DESC_LENGTH")},
    {10001, QV("QVTS_DESC_CEI")},
    {10002, QV("QVTS_DESC_NATIVE_DATA_CTYPE")},
    {10003, QV("QVTS_DESC_NATIVE_DATA_OFFSET")},
    {10004, QV("QVTS_DESC_NATIVE_IND_OFFSET")},
    {10006, QV("QVTS_DESC_NATIVE_IND_SIZE")},
    {10015, QV("QVTS_DESC_NATIVE_CEI")},
};
// Holds only negative codes, because NameBlen answers for zero and above before it looks here.
static const NamedNumber kBlens[] = {
    {-11, QV("QVTS_IS_VALUE")},    {-10, QV("QVTS_IS_UBIGINT")},   {-9, QV("QVTS_IS_BIGINT")},
    {-8, QV("QVTS_IS_SMALLINT")},  {-7, QV("QVTS_IS_USMALLINT")}, {-6, QV("QVTS_IS_INTEGER")},
    {-5, QV("QVTS_IS_UINTEGER")},  {-4, QV("QVTS_IS_POINTER")},
};

static const QVChar *orText(const QVChar *text, const QVChar *other)
{
    return text != nullptr ? text : other;
}

// This function and the three after it substitute a visible marker for an unknown value, so their
// result can go straight into a format string.
const QVChar *AttrKindAsText(int32_t kind) { return orText(lookup(kAttrKinds, kind), QV("***BAD_ATTRKIND***")); }
const QVChar *SortFlavAsText(int32_t flav) { return orText(lookup(kSortFlavs, flav), QV("***BAD_SORTFLAV***")); }
const QVChar *SortTypeAsText(int32_t type) { return orText(lookup(kSortTypes, type), QV("***BAD_SORTTYPE***")); }
const QVChar *IdentifierCaseAsText(int32_t c)
{
    return orText(lookup(kIdentifierCases, c), QV("***BAD_IDENTIFIERCASE***"));
}
// Unlike the four above, this and the statement and column lookups below return null for an
// unknown number. peltoShowColInfo may pass that on, because safecatText adds nothing for null.
const QVChar *ColFlavAsText(int32_t flav) { return lookup(kColFlavs, flav); }
const QVChar *NameStmtAttr(int32_t attr) { return lookup(kStmtAttrs, attr); }
const QVChar *NameStmtInfo(int32_t info) { return lookup(kStmtInfos, info); }
const QVChar *NameColAttr(int32_t field) { return lookup(kColAttrs, field); }
// A non-negative value is a real length and a negative one a type code: 16 gives "<length>", -6
// gives "QVTS_IS_INTEGER", and -3, which is not in the table, gives null.
const QVChar *NameBlen(int32_t blen) { return blen >= 0 ? QV("<length>") : lookup(kBlens, blen); }

// ---- scratch buffers and bounded builders -------------------------------------------

QVChar *peltoNextScratchBuffer(PELTO_INT *reader)
{
    // The counter modulo PELTO_SCRATCH_COUNT picks the buffer, so that many successive texts can
    // be in use together. If the count were 4, calls 0 to 3 would get different buffers and call 4
    // would overwrite the text of call 0.
    QVChar *b = reader->scratch[reader->scratchCounter % PELTO_SCRATCH_COUNT];
    reader->scratchCounter++;
    return b;
}

// Returns the new write position, which never passes end. With three cells left and n = 5, three
// characters are copied and end comes back; later calls then add nothing. No terminator is written
// here, so each chain of calls must finish with safeBufWrapup.
QVChar *safecatTextL(QVChar *pos, QVChar *end, const QVChar *text, int64_t n)
{
    if (text == nullptr)
        return pos;
    for (int64_t i = 0; i < n && pos < end; i++)
        *pos++ = text[i];
    return pos;
}

QVChar *safecatText(QVChar *pos, QVChar *end, const QVChar *text)
{
    return text != nullptr ? safecatTextL(pos, end, text, zwStrTLen(text)) : pos;
}

static QVChar *catFormatted(QVChar *pos, QVChar *end, const QVChar *fmt, ...)
{
    // One formatted piece is built here first and then copied under the same bound as plain text.
    // The 128 cells limit a single piece, not the whole line, so this suits numbers and pointers
    // rather than long strings.
    QVChar buf[128];
    size_t n = 0;
    va_list ap;
    va_start(ap, fmt);
    if (qvzFormatBuffV(nullptr, fmt, 0, buf, 128, &n, ap) != 0 && n == 0)
        n = 0;
    va_end(ap);
    return safecatTextL(pos, end, buf, (int64_t)n);
}

QVChar *safecatULL(QVChar *pos, QVChar *end, uint64_t v)
{
    return catFormatted(pos, end, QV("%llu"), (unsigned long long)v);
}
QVChar *safecatLL(QVChar *pos, QVChar *end, int64_t v) { return catFormatted(pos, end, QV("%lld"), (long long)v); }
// Widens to 64 bits so that one signed format serves both sizes.
QVChar *safecatInt(QVChar *pos, QVChar *end, int32_t v) { return safecatLL(pos, end, (int64_t)v); }
QVChar *safecatPtr(QVChar *pos, QVChar *end, const void *p) { return catFormatted(pos, end, QV("0x%08p"), p); }

QVChar *safecatHexL(QVChar *pos, QVChar *end, const uint8_t *bytes, int64_t n)
{
    // A new line with the decimal offset starts at every sixteenth byte: 20 bytes give a row
    // marked 0 with sixteen values and a row marked 16 with four. A full buffer does not end the
    // loop; the remaining rounds just add nothing.
    for (int64_t i = 0; i < n; i++) {
        if (i % 16 == 0)
            pos = catFormatted(pos, end, QV("\n  [%3d]"), (int)i);
        pos = catFormatted(pos, end, QV(" %02x"), (unsigned)bytes[i]);
    }
    return pos;
}

void safeBufWrapup(QVChar *pos, QVChar *end)
{
    // Reaching end counts as cut even if the text fitted exactly, because no cell is left for the
    // terminator. In an 8-cell buffer, cells 0 to 3 keep their text, 4 to 6 become dots and 7 the
    // zero. The buffer therefore needs at least four cells.
    if (pos >= end) {
        // Cut: "..." and the terminator take the last four cells.
        end[-4] = '.';
        end[-3] = '.';
        end[-2] = '.';
        end[-1] = 0;
        return;
    }
    *pos = 0;
}

// ---- texts built in a scratch buffer ---------------------------------------------------

const QVChar *peltoShowColInfo(PELTO_INT *reader, const PELTO_COLINFO *ci)
{
    QVChar *buf = peltoNextScratchBuffer(reader);
    QVChar *p = buf, *end = buf + PELTO_SCRATCH_CHARS;
    p = safecatPtr(p, end, ci);
    p = safecatText(p, end, QV("={ clientname: "));
    // Names are copied by their stored length, so they need no terminator.
    p = safecatTextL(p, end, ci->clientname, ci->clientnameLen);
    p = safecatText(p, end, QV(", drivername: "));
    p = safecatTextL(p, end, ci->drivername, ci->drivernameLen);
    p = safecatText(p, end, QV(", type: "));
    p = safecatText(p, end, peltoTypeForColinfo(reader, ci));
    p = safecatText(p, end, QV(", colsize: "));
    p = safecatULL(p, end, ci->colsize);
    p = safecatText(p, end, QV(", colscale: "));
    p = safecatULL(p, end, (uint64_t)(int64_t)ci->colscale);
    p = safecatText(p, end, QV(", indsize: "));
    p = safecatULL(p, end, ci->indsize);
    if (ci->isaNullable)
        p = safecatText(p, end, QV(", isaNullable"));
    if (ci->isaUnsigned)
        p = safecatText(p, end, QV(", isaUnsigned"));
    if (ci->isaIdentity)
        p = safecatText(p, end, QV(", isaIdentity"));
    if (ci->hasCharset)
        p = safecatText(p, end, QV(", hasCharset"));
    p = safecatText(p, end, QV(", cei: "));
    p = safecatLL(p, end, ci->cei);
    p = safecatText(p, end, QV(", flav: "));
    p = safecatText(p, end, ColFlavAsText(ci->flav));
    p = safecatText(p, end, QV(" }"));
    safeBufWrapup(p, end);
    return buf;
}

const QVChar *peltoShowPDVInfo(PELTO_INT *reader, const PeltoCol *col)
{
    QVChar *buf = peltoNextScratchBuffer(reader);
    QVChar *p = buf, *end = buf + PELTO_SCRATCH_CHARS;
    // The address printed is that of boundCtype inside the column, not of the column itself, so it
    // differs from the address peltoEmitByName puts before it.
    p = safecatPtr(p, end, &col->boundCtype);
    p = safecatText(p, end, QV("={ valposn: "));
    p = safecatULL(p, end, col->valueOffset);
    p = safecatText(p, end, QV(", valsize: "));
    p = safecatULL(p, end, (uint64_t)col->valueLength);
    p = safecatText(p, end, QV(", ctype: "));
    p = safecatLL(p, end, col->boundCtype);
    p = safecatText(p, end, QV(", cei: "));
    p = safecatLL(p, end, col->boundCei);
    p = safecatText(p, end, QV(", indposn: "));
    p = safecatULL(p, end, col->indOffset);
    p = safecatText(p, end, QV(", indsize: "));
    p = safecatULL(p, end, (uint64_t)col->indSize);
    p = safecatText(p, end, col->retained ? QV(", retained") : QV(", unretained"));
    p = safecatText(p, end, QV(" }"));
    safeBufWrapup(p, end);
    return buf;
}

const QVChar *peltoShowAttrValue(PELTO_INT *reader, const void *value, int32_t blen)
{
    QVChar *buf = peltoNextScratchBuffer(reader);
    QVChar *p = buf, *end = buf + PELTO_SCRATCH_CHARS;
    // A null value, or a blen that is not one of the listed codes, leaves the text empty but still
    // terminated.
    if (value != nullptr) {
        switch (blen) {
        case QVTS_IS_VALUE:
        // The code decides how many bytes are read through value, so the caller must point at
        // storage of at least that width. QVTS_IS_VALUE is read as a signed 64-bit number, like
        // QVTS_IS_BIGINT.
        case QVTS_IS_BIGINT: p = safecatLL(p, end, *(const int64_t *)value); break;
        case QVTS_IS_UBIGINT: p = safecatULL(p, end, *(const uint64_t *)value); break;
        case QVTS_IS_SMALLINT: p = safecatLL(p, end, *(const int16_t *)value); break;
        case QVTS_IS_USMALLINT: p = safecatULL(p, end, *(const uint16_t *)value); break;
        case QVTS_IS_INTEGER: p = safecatLL(p, end, *(const int32_t *)value); break;
        case QVTS_IS_UINTEGER: p = safecatULL(p, end, *(const uint32_t *)value); break;
        // Prints the address held in value and reads nothing through it.
        case QVTS_IS_POINTER: p = safecatPtr(p, end, value); break;
        default: break;
        }
    }
    safeBufWrapup(p, end);
    return buf;
}

const QVChar *peltoShowVector(PELTO_INT *reader, const uint8_t *bytes, int64_t n)
{
    QVChar *buf = peltoNextScratchBuffer(reader);
    QVChar *p = buf, *end = buf + PELTO_SCRATCH_CHARS;
    // An empty vector is shown the same way as a missing one.
    if (bytes == nullptr || n <= 0)
        p = safecatText(p, end, QV("<NULL>"));
    else
        p = safecatHexL(p, end, bytes, n);
    safeBufWrapup(p, end);
    return buf;
}

const QVChar *peltoShowBindInfo(PELTO_INT *reader, const PELTO_BINDINFO *b)
{
    QVChar *buf = peltoNextScratchBuffer(reader);
    QVChar *p = buf, *end = buf + PELTO_SCRATCH_CHARS;
    p = safecatText(p, end, QV("{ ordinal: "));
    p = safecatULL(p, end, b->ordinal);
    p = safecatText(p, end, QV(", ctype: "));
    p = safecatULL(p, end, b->ctype);
    p = safecatText(p, end, QV(", bindtype:"));
    p = safecatULL(p, end, b->bindtype);
    p = safecatText(p, end, QV(", target: "));
    // target and len_ind are cast by way of uintptr_t so that they print as addresses, while tlen
    // stays a signed number.
    p = safecatPtr(p, end, (const void *)(uintptr_t)b->target);
    p = safecatText(p, end, QV(", tlen: "));
    p = safecatLL(p, end, b->tlen);
    p = safecatText(p, end, QV(", len_ind: "));
    p = safecatPtr(p, end, (const void *)(uintptr_t)b->len_ind);
    p = safecatText(p, end, QV(", flags: "));
    p = safecatULL(p, end, b->flags);
    p = safecatText(p, end, QV(", cei: "));
    p = safecatLL(p, end, b->cei);
    p = safecatText(p, end, QV(" }"));
    safeBufWrapup(p, end);
    return buf;
}

// ---- dumps ---------------------------------------------------------------------------

void peltoEmitTabInfo(PELTO_INT *reader, PeltoTab *tab, QVLogger *l)
{
    // Asking the logger first avoids formatting a text for each column when nobody takes level 2.
    if (l == nullptr || tab == nullptr || !qved_loggerTakes(l, 2))
        return;
    PELTO_LOG(l, 2, "table=%.*s, %d cols", tab->nameLen, tab->name, tab->colCount);
    if (tab->dbopts != nullptr)
        PELTO_LOG(l, 2, "opts=%.*s", tab->dboptsLen, tab->dbopts);
    // Columns are numbered from 1, so cols[0] is not shown and cols[colCount] is a valid entry.
    for (int32_t i = 1; i <= tab->colCount && tab->cols != nullptr; i++) {
        // The address of the column is also its node address in the name tree, so this line can be
        // matched with the "byname" lines that follow.
        PELTO_LOG(l, 2, "[%d] avlnode=0x%p", i, (void *)&tab->cols[i]);
        PELTO_LOG(l, 2, "[%d] %s", i, peltoShowColInfo(reader, &tab->cols[i].colinfo));
    }
    // The tree dump checks for a null tree and for level 3 by itself, so a logger that takes only
    // level 2 gets just the column list.
    peltoEmitByNameAVL(reader, l, tab->byName);
}

void peltoEmitByNameAVL(PELTO_INT *reader, QVLogger *l, QVEAVL *tree)
{
    if (l == nullptr || tree == nullptr || !qved_loggerTakes(l, 3))
        return;
    PELTO_LOG(l, 3, "byname avl 0x%p {", (void *)tree);
    // Starts at the tree's first node and follows the next links, without descending through the
    // tree. The casts rely on a node pointer being the address of its PeltoCol.
    for (PeltoCol *c = (PeltoCol *)tree->ops->First(tree); c != nullptr; c = (PeltoCol *)c->links.next)
        peltoEmitByName(reader, l, c);
    PELTO_LOG(l, 3, "} byname avl 0x%p", (void *)tree);
}

void peltoEmitByName(PELTO_INT *reader, QVLogger *l, PeltoCol *c)
{
    // The key is printed by length; the precision argument of a format must be an int, hence the
    // cast. This function tests neither l nor c, so callers do that first.
    PELTO_LOG(l, 3, "byname 0x%p key=%.*s", (void *)c, (int)c->key.len, c->key.text);
    PELTO_LOG(l, 3, "byname 0x%p colinfo=%s", (void *)c, peltoShowColInfo(reader, &c->colinfo));
    PELTO_LOG(l, 3, "byname 0x%p pdvinfo=%s", (void *)c, peltoShowPDVInfo(reader, c));
}

void peltoEmitByVarAVL(PELTO_INT *reader, QVLogger *l, QVEAVL *tree)
{
    if (l == nullptr || tree == nullptr || !qved_loggerTakes(l, 3))
        return;
    PELTO_LOG(l, 3, "byvar avl 0x%p {", (void *)tree);
    // The same walk as for the name tree, but here the nodes are PeltoByVar entries.
    for (PeltoByVar *b = (PeltoByVar *)tree->ops->First(tree); b != nullptr;
         b = (PeltoByVar *)b->links.next)
        peltoEmitByVar(reader, l, b);
    PELTO_LOG(l, 3, "} byvar avl 0x%p", (void *)tree);
}

void peltoEmitByVar(PELTO_INT *, QVLogger *l, PeltoByVar *b)
{
    PELTO_LOG(l, 3, "byvar 0x%p key=%.*s", (void *)b, (int)b->key.len, b->key.text);
    // byCol, firstCol and lastCol are logged as addresses only; their contents can be found under
    // the same addresses in the name tree dump, if they are in that tree.
    PELTO_LOG(l, 3, "byvar 0x%p byname=0x%p", (void *)b, (void *)b->byCol);
    PELTO_LOG(l, 3, "byvar 0x%p isFirst=0x%p", (void *)b, (void *)b->firstCol);
    PELTO_LOG(l, 3, "byvar 0x%p isLast=0x%0p", (void *)b, (void *)b->lastCol);
}

} // extern "C"
