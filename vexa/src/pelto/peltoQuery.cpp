// The query of one input: every output column in output order under its
// output name (cast where the input's type differs, a typed constant where
// the input lacks the column, an unnamed typed null where the program
// never observes it or the reader writes it itself), FROM the input, then the statement's WHERE
// condition and the ORDER BY of the BY keys.
//
// The ORDER BY must make the data source return rows in the order the
// BY-vector encoding compares them (the interleave and the match are
// merges that trust that order): character keys are selected under the
// back end's binary collation, and nulls are placed first for ascending
// keys and last for descending ones, as the encoding places them.
#include "pelto/pelto.h"

#include <string.h>

#define QV(s) VEXA_QV(s)

extern "C" {

static const QVChar kDq = '"';

QVString *AddColName(QVString *s, const QVChar *name, int32_t len)
{
    if (s == nullptr || name == nullptr)
        return s == nullptr ? nullptr : s;
    if (len == -3)
        for (len = 0; name[len] != 0; len++) {
        }
    // A column's name is data: whatever it holds, quotes too, it goes in
    // as one quoted name with its quotes doubled.
    s = qved_qvstrcatTextL(s, &kDq, 1);
    s = qved_qvstrqqcatTextL(s, name, len);
    return qved_qvstrcatTextL(s, &kDq, 1);
}

const QVChar *SQL4SortType(int32_t sortType)
{
    switch (sortType) {
    case PELTO_SORTTYPE_ASCENDING:
        return QV(" ASC");
    case PELTO_SORTTYPE_DESCENDING:
        return QV(" DESC");
    default:
        return QV("");
    }
}

const QVChar *peltoIntAsText(PELTO_INT *r, int32_t v)
{
    QVChar *buf = peltoNextScratchBuffer(r);
    safeBufWrapup(safecatInt(buf, buf + PELTO_SCRATCH_CHARS, v), buf + PELTO_SCRATCH_CHARS);
    return buf;
}

const QVChar *peltoBinaryCollation(PELTO_INT *r)
{
    switch (r->dialect) {
    case PELTO_DIALECT_SQLITE:
        return QV(" COLLATE BINARY");
    case PELTO_DIALECT_POSTGRES:
        return QV(" COLLATE \"C\"");
    default:
        return QV("");
    }
}

// A BY key of character type is selected under the binary collation, so
// that ORDER BY its output name sorts by code point as the encoding does.
static int collatedKey(PELTO_INT *r, const PELTO_COLINFO *o)
{
    return o->flav == PELTO_COLFLAV_BYVAR && peltoIsaCharType(o->type) && r->dialect != PELTO_DIALECT_OTHER;
}

// A timestamp BY key reads as the session's local time, also from a
// PostgreSQL timestamp with time zone: the key is selected as that local
// timestamp, so that ORDER BY it sorts the times as the program reads them
// (by instant, an hour a daylight-saving change repeats would come back).
static bool localTimeKey(PELTO_INT *r, const PELTO_COLINFO *o)
{
    return o->flav == PELTO_COLFLAV_BYVAR && o->type == QVTS_TYPE_TIMESTAMP && r->dialect == PELTO_DIALECT_POSTGRES;
}

static bool holdsNaN(int32_t type)
{
    switch (type) {
    case QVTS_NUMERIC: case QVTS_DECIMAL: case QVTS_FLOAT: case QVTS_REAL: case QVTS_DOUBLE:
        return true;
    default:
        return false;
    }
}

// Outside ANSI mode a PostgreSQL NaN reads as a missing value, as a null
// does, but the server sorts it above every number: a BY key of a type
// that holds NaN (in the input and as read) selects it as null, so that
// its rows sort and group with the other missing values, as on SQLite,
// which keeps no NaN.  In ANSI mode a NaN and a null read apart.
static bool nanAsNullKey(PELTO_INT *r, const PELTO_COLINFO *o, int32_t inputType)
{
    return o->flav == PELTO_COLFLAV_BYVAR && r->dialect == PELTO_DIALECT_POSTGRES && r->parms.nullBehavior != 0 &&
           holdsNaN(o->type) && holdsNaN(inputType);
}

static QVString *catQualifier(PELTO_INT *r, QVString *s, PeltoTab *tab)
{
    if (tab->isTable)
        return peltoCatIdentifier(r, s, tab->name, tab->nameLen);
    return qved_qvstrcatText(s, QV("\"SQLTAB\""));
}

static QVChar counterpartType(int32_t type, int32_t *out)
{
    switch (type) {
    case QVTS_VARCHAR:
    case QVTS_LONGVARCHAR:
        *out = QVTS_CHAR;
        return 1;
    case QVTS_CHAR:
        *out = QVTS_VARCHAR;
        return 1;
    case QVTS_WVARCHAR:
    case QVTS_WLONGVARCHAR:
        *out = QVTS_WCHAR;
        return 1;
    case QVTS_WCHAR:
        *out = QVTS_WVARCHAR;
        return 1;
    default:
        *out = type;
        return 0;
    }
}

// PostgreSQL turns CHAR into VARCHAR by dropping the trailing blanks, so the
// fixed-length middle step of a widening cast would change a varying value
// ('a ' read as 'a') and lose the BY matches of keys with trailing blanks.
// A varying column cast straight to the wider varying type keeps its value
// as it stands there, as every value stands on SQLite.
static bool castKeepsBlanksDirectly(PELTO_INT *r, const PELTO_COLINFO *o)
{
    if (r->dialect != PELTO_DIALECT_POSTGRES)
        return false;
    switch (o->type) {
    case QVTS_VARCHAR:
    case QVTS_LONGVARCHAR:
    case QVTS_WVARCHAR:
    case QVTS_WLONGVARCHAR:
        return true;
    default:
        return false;
    }
}

// The literal of a flag column that the input does not have.
static const QVChar *defaultValue(PELTO_INT *r, PeltoTab *tab, PeltoCol *out)
{
    const PELTO_COLINFO &o = out->colinfo;
    switch (o.flav) {
    case PELTO_COLFLAV_INDSFLAG:
        return out->tab == tab ? QV("1") : QV("0");
    case PELTO_COLFLAV_FIRST:
    case PELTO_COLFLAV_LAST:
        return QV("0");
    case PELTO_COLFLAV_INDSNUM:
        return peltoIntAsText(r, tab->number);
    case PELTO_COLFLAV_INDSNAME: {
        QVChar *buf = peltoNextScratchBuffer(r);
        QVChar *p = buf, *end = buf + PELTO_SCRATCH_CHARS;
        p = safecatText(p, end, QV("'"));
        for (int32_t i = 0; i < tab->nameLen && p < end - 3; i++) {
            *p++ = tab->name[i];
            if (tab->name[i] == '\'')
                *p++ = '\'';
        }
        p = safecatText(p, end, QV("'"));
        safeBufWrapup(p, end);
        return buf;
    }
    default:
        return peltoTypeDefault(r, o.type, o.colsize, o.colscale);
    }
}

// A value cast to the column's type; a type the data source's SQL has no
// name for (one only its driver describes) takes the value as it is.
static QVString *catTypedValue(QVString *s, const QVChar *value, const QVChar *type)
{
    if (type[0] == 0)
        return qved_qvstrcatText(s, value);
    s = qved_qvstrcatText(s, QV("CAST ("));
    s = qved_qvstrcatText(s, value);
    s = qved_qvstrcatText(s, QV(" AS "));
    s = qved_qvstrcatText(s, type);
    return qved_qvstrcatText(s, QV(")"));
}

QVString *AddColumnReference(QVString *s, PELTO_INT *r, PeltoTab *tab, PeltoCol *out)
{
    const PELTO_COLINFO &o = out->colinfo;
    const QVChar *type = peltoTypeForColinfo(r, &o);
    if (peltoNotFetched(r, out)) {
        // A typed null holds the column's place: the later columns keep
        // their numbers (the data source's messages name columns by them)
        // and the row's place of this one is filled with a null.
        return catTypedValue(s, QV("NULL"), type);
    }
    PeltoCol *c = (PeltoCol *)peltoFindByClientName(r, tab->byName, o.clientname, o.clientnameLen);
    if (c != nullptr && c->dropped)
        c = nullptr;
    bool keepsName = false;
    if (c != nullptr) {
        const PELTO_COLINFO &ci = c->colinfo;
        const bool nanAsNull = nanAsNullKey(r, &o, ci.type);
        if (nanAsNull)
            s = qved_qvstrcatText(s, QV("NULLIF ("));
        if (peltoColumnNeedsCast(r, &o, &ci)) {
            s = qved_qvstrcatText(s, QV("CAST ("));
            int32_t other;
            if (peltoIsaCharType(o.type) && counterpartType(o.type, &other) && !castKeepsBlanksDirectly(r, &o)) {
                s = qved_qvstrcatText(s, QV("CAST("));
                s = catQualifier(r, s, tab);
                s = qved_qvstrcatText(s, QV("."));
                s = AddColName(s, ci.drivername, ci.drivernameLen);
                s = qved_qvstrcatText(s, QV(" AS "));
                s = qved_qvstrcatText(s, peltoTypeName(r, other, o.colsize, o.colscale));
                s = qved_qvstrcatText(s, QV(")"));
                s = qved_qvstrcatText(s, QV(" AS "));
                s = qved_qvstrcatText(s, type);
                const QVNlsEncProps *props = nullptr;
                if (o.cei != ci.cei && r->nls != nullptr &&
                    r->nls->ops->EncodingProperties(r->nls, o.cei, &props) == 0 && props != nullptr &&
                    props->name != nullptr && props->name[0] != 0) {
                    s = qved_qvstrcatText(s, QV(" CHARACTER SET \""));
                    for (const char *p = props->name; *p != 0 && s != nullptr; p++) {
                        QVChar ch = (QVChar)(unsigned char)*p;
                        s = qved_qvstrcatTextL(s, &ch, 1);
                    }
                    s = qved_qvstrcatText(s, QV("\""));
                }
            } else {
                s = catQualifier(r, s, tab);
                s = qved_qvstrcatText(s, QV("."));
                s = AddColName(s, ci.drivername, ci.drivernameLen);
                s = qved_qvstrcatText(s, QV(" AS "));
                s = qved_qvstrcatText(s, type);
            }
            s = qved_qvstrcatText(s, QV(")"));
            if (nanAsNull)
                s = qved_qvstrcatText(s, QV(", 'NaN')"));
            if (collatedKey(r, &o))
                s = qved_qvstrcatText(s, peltoBinaryCollation(r));
            s = qved_qvstrcatText(s, QV(" AS "));
        } else {
            // PostgreSQL's driver reads some types that take no collation
            // (an enum, boolean, interval) as varying text: such a key is
            // collated as the text the program reads.
            const bool asText = collatedKey(r, &o) && castKeepsBlanksDirectly(r, &o);
            const bool asLocal = localTimeKey(r, &o);
            if (asText || asLocal)
                s = qved_qvstrcatText(s, QV("CAST ("));
            s = catQualifier(r, s, tab);
            s = qved_qvstrcatText(s, QV("."));
            s = AddColName(s, ci.drivername, ci.drivernameLen);
            if (asText)
                s = qved_qvstrcatText(s, QV(" AS VARCHAR)"));
            if (asLocal)
                s = qved_qvstrcatText(s, QV(" AS TIMESTAMP)"));
            if (nanAsNull)
                s = qved_qvstrcatText(s, QV(", 'NaN')"));
            if (collatedKey(r, &o))
                s = qved_qvstrcatText(s, peltoBinaryCollation(r));
            else if (!asLocal && !nanAsNull && ci.drivernameLen == o.clientnameLen &&
                     memcmp(ci.drivername, o.clientname, sizeof(QVChar) * (size_t)o.clientnameLen) == 0)
                keepsName = true;
            if (!keepsName)
                s = qved_qvstrcatText(s, QV(" AS "));
        }
    } else {
        s = catTypedValue(s, defaultValue(r, tab, out), type);
        s = qved_qvstrcatText(s, QV(" AS "));
    }
    if (!keepsName)
        s = AddColName(s, o.clientname, o.clientnameLen);
    return s;
}

QVString *AddTableReference(PELTO_INT *r, QVString *s, PeltoTab *tab) { return peltoCatTableRef(r, s, tab); }

QVString *peltoDataQueryForTable(PELTO_INT *r, PeltoTab *tab, uint32_t withSeq)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p)", "peltoDataQueryForTable", (void *)tab);
    PELTO_LOG(l, 2, "creating query for 0x%p", (void *)tab);
    QVString *s = peltoStringCreate(r, nullptr, 0, 1024);
    for (int32_t i = 1; i <= r->outColCount; i++) {
        s = qved_qvstrcatText(s, i == 1 ? QV("SELECT ") : QV(", "));
        s = AddColumnReference(s, r, tab, r->outCols[i]);
    }
    if (withSeq) {
        s = qved_qvstrcatText(s, r->outColCount > 0 ? QV(", ") : QV("SELECT "));
        s = qved_qvstrcatText(s, peltoIntAsText(r, tab->number));
        s = qved_qvstrcatText(s, QV(" AS "));
        s = AddColName(s, QV("ORV_TABLE_SEQNO"), -3);
    }
    s = qved_qvstrcatText(s, QV(" FROM "));
    s = AddTableReference(r, s, tab);
    PELTO_LOG(l, 3, "%hs returns 0x%p", "peltoDataQueryForTable", (void *)s);
    return s;
}

int peltoHasWhere(PELTO_INT *r)
{
    if (r->where == nullptr)
        return 0;
    for (int64_t i = 0; i < r->where->length; i++) {
        QVChar c = r->where->text[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return 1;
    }
    return 0; // an empty condition is no condition
}

QVString *peltoAddWhere(PELTO_INT *r, QVString *s)
{
    if (!peltoHasWhere(r))
        return s;
    s = qved_qvstrcatText(s, QV(" WHERE ("));
    s = qved_qvstrcat(s, r->where);
    return qved_qvstrcatText(s, QV(")"));
}

QVString *peltoAddClauses(PELTO_INT *r, QVString *s)
{
    s = peltoAddWhere(r, s);
    if (r->parms.localOnly || r->byVarCount <= 0)
        return s;
    for (int32_t j = 1; j <= r->byVarCount; j++) {
        PeltoByVar *k = r->byVars[j];
        s = qved_qvstrcatText(s, j == 1 ? QV(" ORDER BY ") : QV(", "));
        s = AddColName(s, k->byCol->colinfo.clientname, k->byCol->colinfo.clientnameLen);
        s = qved_qvstrcatText(s, SQL4SortType(k->sortType));
        // Nulls sort lowest, as the BY-vector encoding places them.
        if (r->dialect != PELTO_DIALECT_OTHER)
            s = qved_qvstrcatText(s, k->sortType == PELTO_SORTTYPE_DESCENDING ? QV(" NULLS LAST")
                                                                              : QV(" NULLS FIRST"));
    }
    return s;
}

} // extern "C"
