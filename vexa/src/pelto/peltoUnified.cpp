// The unified queries that do a whole statement in the data source: for
// SET the per-input queries joined by UNION ALL (each keeping the
// statement's WHERE condition), for MERGE a FULL JOIN of one subquery per
// input that matches the rows of a BY group by their position in it.
#include "pelto/pelto.h"

#include <string.h>

// Builds one SQL text from all inputs and leaves it in r->unifiedQuery, with peltoUnifiedQuery
// choosing between the SET and the MERGE builder. The MERGE text has an outer select list over one
// subquery per input, named ORV_T and the input's number. Each subquery supplies the columns under
// their output names, a flag ORV_IS_T with the same number, and the row's position in its BY
// group. The outer list and the ON conditions refer to exactly these names, so the two halves must
// change together. Each append returns the string to go on with, so its result must be assigned
// back.
#define QV(s) VEXA_QV(s)

extern "C" {

// Holds its own quotes, for places where the name is appended as plain text.
static const QVChar kRowNo[] = {'"', 'o', 'r', 'v', '_', 'r', 'o', 'w', 'n', 'o', '"', 0};
// The same column as a name for AddColName, which quotes it.
static const QVChar *const kRowNoName = kRowNo + 1;
// Counts orv_rowno without the closing quote, which still follows in the array; kRowNoName must
// therefore be passed with this length and not read up to the terminator.
static const int32_t kRowNoNameLen = 9;

// Returns 0 even when no text could be built; r->unifiedQuery is null then, and that is what tells
// the two outcomes apart.
static QVStatus peltoUnifiedSet(PELTO_INT *r, QVLogger *l)
{
    // Is 1 only with two or more inputs.
    uint32_t withSeq = r->firstTab != nullptr && r->firstTab->next != nullptr;
    QVString *s = peltoStringCreate(r, nullptr, 0, 1024);
    for (PeltoTab *t = r->firstTab; t != nullptr && s != nullptr; t = t->next) {
        if (t != r->firstTab)
            s = qved_qvstrcatText(s, QV(" UNION ALL "));
        // The query of each input belongs to this loop and is destroyed once appended. If one
        // cannot be made, the partial union is destroyed too, so no statement lacking an input is
        // left behind.
        QVString *q = peltoAddWhere(r, peltoDataQueryForTable(r, t, withSeq));
        if (q == nullptr) {
            if (s != nullptr)
                s->ops->Destroy(s);
            s = nullptr;
            break;
        }
        PELTO_LOG(l, 2, "table query: %.*S", (int)q->length, q->text);
        s = qved_qvstrcat(s, q);
        q->ops->Destroy(q);
    }
    r->unifiedQuery = s;
    if (s != nullptr)
        PELTO_LOG(l, 2, "unified query: %.*S", (int)s->length, s->text);
    return 0;
}

// E(n, x): ORV_Tn."x".
static QVString *catE(PELTO_INT *r, QVString *s, int32_t n, const QVChar *name, int32_t len)
{
    s = qved_qvstrcatText(s, QV("ORV_T"));
    s = qved_qvstrcatText(s, peltoIntAsText(r, n));
    s = qved_qvstrcatText(s, QV("."));
    return AddColName(s, name, len);
}

// C(x) over the inputs before stop (all when stop is none).
static QVString *catC(PELTO_INT *r, QVString *s, PeltoTab *stop, const QVChar *name, int32_t len)
{
    // With stop at the third input, x becomes coalesce(ORV_T1."x", ORV_T2."x"). After a FULL JOIN
    // the columns of an unmatched input are null, so this takes the value from an input that has
    // the row. A single input is written plainly, as coalesce wants at least two arguments. The
    // list must not be empty before stop.
    int count = 0;
    for (PeltoTab *t = r->firstTab; t != stop; t = t->next)
        count++;
    if (count == 1)
        return catE(r, s, r->firstTab->number, name, len);
    s = qved_qvstrcatText(s, QV("coalesce("));
    for (PeltoTab *t = r->firstTab; t != stop; t = t->next) {
        if (t != r->firstTab)
            s = qved_qvstrcatText(s, QV(", "));
        s = catE(r, s, t->number, name, len);
    }
    return qved_qvstrcatText(s, QV(")"));
}

// The input's name without its first qualifying part.
static void shortName(PeltoTab *t, const QVChar **name, int32_t *len)
{
    // Dots inside quotes do not separate parts: a.b.c gives b.c, but "a.b" stays whole. The result
    // points into t->name, so it lives no longer than the input's name and has no terminator of
    // its own at len.
    bool quoted = false;
    for (int32_t i = 0; i < t->nameLen; i++) {
        if (t->name[i] == '"')
            quoted = !quoted;
        else if (t->name[i] == '.' && !quoted) {
            *name = t->name + i + 1;
            *len = t->nameLen - i - 1;
            return;
        }
    }
    *name = t->name;
    *len = t->nameLen;
}

// A dropped column is treated like one the input never had, so callers need only test for null.
static PeltoCol *inputColumn(PELTO_INT *r, PeltoTab *t, const PELTO_COLINFO &o)
{
    PeltoCol *c = (PeltoCol *)peltoFindByClientName(r, t->byName, o.clientname, o.clientnameLen);
    return c != nullptr && !c->dropped ? c : nullptr;
}

// The WHEN branches of one data column for the input and every input
// after it, the last input first: the row of the latest input that has
// the column gives its value.
QVString *WhenColumn(PELTO_INT *r, QVString *s, PeltoTab *t, int32_t depth, const QVChar *name, int32_t len)
{
    if (t == nullptr || depth >= 256)
        return s;
    // Recursing before appending puts the later inputs first, and CASE takes the first branch that
    // holds. With x in inputs 1 and 2, the branch for ORV_T2 precedes the one for ORV_T1.
    s = WhenColumn(r, s, t->next, depth + 1, name, len);
    PeltoCol *c = (PeltoCol *)peltoFindByClientName(r, t->byName, name, len);
    if (c == nullptr || c->dropped)
        return s;
    // Testing the flag and not the value lets a null from the latest input win over an earlier
    // input's value. On an unmatched row the flag is null, so the branch does not hold.
    s = qved_qvstrcatText(s, QV(" WHEN ORV_T"));
    s = qved_qvstrcatText(s, peltoIntAsText(r, t->number));
    s = qved_qvstrcatText(s, QV(".ORV_IS_T"));
    s = qved_qvstrcatText(s, peltoIntAsText(r, t->number));
    s = qved_qvstrcatText(s, QV(" = 1 THEN "));
    return catE(r, s, t->number, name, len);
}

// Numbers the rows within each key so that the join can pair them. If a key has three rows in one
// input and two in another, they get 1 to 3 and 1 to 2: the first two pair up and the third stands
// alone.
static QVString *addInGroupRowNumber(PELTO_INT *r, QVString *s, PeltoTab *t)
{
    const QVChar *sn;
    int32_t snLen;
    shortName(t, &sn, &snLen);
    s = qved_qvstrcatText(s, QV("ROW_NUMBER() OVER ("));
    // The first pass writes the keys as PARTITION BY, the second writes the same keys as ORDER BY
    // with their sort direction.
    for (int pass = 0; pass < 2; pass++)
        for (int32_t j = 1; j <= r->byVarCount; j++) {
            PeltoCol *c = inputColumn(r, t, r->byVars[j]->byCol->colinfo);
            if (c == nullptr)
                continue;
            s = qved_qvstrcatText(s, j == 1 ? (pass == 0 ? QV(" PARTITION BY ") : QV(" ORDER BY ")) : QV(", "));
            s = qved_qvstrcatTextL(s, sn, snLen);
            s = qved_qvstrcatText(s, QV("."));
            s = AddColName(s, c->colinfo.drivername, c->colinfo.drivernameLen);
            if (pass == 1)
                s = qved_qvstrcatText(s, SQL4SortType(r->byVars[j]->sortType));
        }
    s = qved_qvstrcatText(s, QV(") AS "));
    return qved_qvstrcatText(s, kRowNo);
}

static QVStatus peltoUnifiedMerge(PELTO_INT *r, QVLogger *l)
{
    QVString *s = peltoStringCreate(r, nullptr, 0, 1024);
    bool any = false;
    for (int32_t i = 1; i <= r->outColCount; i++) {
        const PELTO_COLINFO &o = r->outCols[i]->colinfo;
        // These columns get no place in the select list; the test comes before the separator is
        // written, so no stray comma appears.
        if (o.flav == PELTO_COLFLAV_INDSNUM || o.flav == PELTO_COLFLAV_INDSNAME)
            continue;
        s = qved_qvstrcatText(s, any ? QV(", ") : QV("SELECT "));
        any = true;
        const QVChar *type = peltoTypeForColinfo(r, &o);
        // A type the SQL has no name for keeps the value as it is.
        const bool cast = type[0] != 0;
        switch (o.flav) {
        case PELTO_COLFLAV_DATA: {
            // Both openings leave one parenthesis open, which the shared tail below the switch
            // closes: cast (CASE ... END as type) as "x", or (CASE ... END) as "x".
            s = qved_qvstrcatText(s, cast ? QV("cast (CASE") : QV("(CASE"));
            s = WhenColumn(r, s, r->firstTab, 0, o.clientname, o.clientnameLen);
            s = qved_qvstrcatText(s, QV(" END"));
            break;
        }
        case PELTO_COLFLAV_BYVAR:
            s = qved_qvstrcatText(s, cast ? QV("cast (") : QV("("));
            // The key is taken over all inputs, since a joined row may lack any one of them.
            s = catC(r, s, nullptr, o.clientname, o.clientnameLen);
            break;
        case PELTO_COLFLAV_INDSFLAG:
            // Turns the null flag of an unmatched input into 0, so the output is 0 or 1. This
            // branch writes its own alias and skips the shared tail.
            s = qved_qvstrcatText(s, QV("coalesce (ORV_IS_T"));
            s = qved_qvstrcatText(s, peltoIntAsText(r, r->outCols[i]->tab != nullptr ? r->outCols[i]->tab->number : 0));
            s = qved_qvstrcatText(s, QV(",0) AS "));
            s = AddColName(s, o.clientname, o.clientnameLen);
            continue;
        default: // FIRST. and LAST.
            // A constant keeps the place of these columns in the select list.
            s = qved_qvstrcatText(s, QV("0 as "));
            s = AddColName(s, o.clientname, o.clientnameLen);
            continue;
        }
        if (cast) {
            s = qved_qvstrcatText(s, QV(" as "));
            s = qved_qvstrcatText(s, type);
        }
        s = qved_qvstrcatText(s, QV(") as "));
        s = AddColName(s, o.clientname, o.clientnameLen);
    }
    s = qved_qvstrcatText(s, any ? QV(", ") : QV("SELECT "));
    s = catC(r, s, nullptr, kRowNoName, kRowNoNameLen);
    s = qved_qvstrcatText(s, QV(" as "));
    s = qved_qvstrcatText(s, kRowNo);
    s = qved_qvstrcatText(s, QV(" FROM"));
    for (PeltoTab *t = r->firstTab; t != nullptr && s != nullptr; t = t->next) {
        const QVChar *num = peltoIntAsText(r, t->number);
        s = qved_qvstrcatText(s, t == r->firstTab ? QV(" ") : QV(" FULL JOIN "));
        s = qved_qvstrcatText(s, QV("("));
        bool col = false;
        for (int32_t i = 1; i <= r->outColCount; i++) {
            const PELTO_COLINFO &o = r->outCols[i]->colinfo;
            // Only data and key columns are read from the inputs; the other kinds are formed in
            // the outer select list.
            if (o.flav != PELTO_COLFLAV_DATA && o.flav != PELTO_COLFLAV_BYVAR)
                continue;
            PeltoCol *c = inputColumn(r, t, o);
            if (c == nullptr)
                continue;
            s = qved_qvstrcatText(s, col ? QV(", ") : QV("SELECT "));
            col = true;
            // The outer query knows columns by their client names, so an input whose own name
            // differs needs an alias. The comparison is exact, so a difference in case alone also
            // gets one. Comparing lengths first keeps memcmp within both names.
            if (c->colinfo.drivernameLen == o.clientnameLen &&
                memcmp(c->colinfo.drivername, o.clientname, sizeof(QVChar) * (size_t)o.clientnameLen) == 0) {
                s = AddColName(s, o.clientname, o.clientnameLen);
            } else {
                s = AddColName(s, c->colinfo.drivername, c->colinfo.drivernameLen);
                s = qved_qvstrcatText(s, QV(" AS "));
                s = AddColName(s, o.clientname, o.clientnameLen);
            }
        }
        // If the input has none of the output columns, the flag itself opens the select list.
        s = qved_qvstrcatText(s, col ? QV(", ") : QV("SELECT "));
        s = qved_qvstrcatText(s, QV("1 AS ORV_IS_T"));
        s = qved_qvstrcatText(s, num);
        s = qved_qvstrcatText(s, QV(", "));
        s = addInGroupRowNumber(r, s, t);
        const QVChar *sn;
        int32_t snLen;
        shortName(t, &sn, &snLen);
        s = qved_qvstrcatText(s, QV(" FROM "));
        // Must be the same short name that addInGroupRowNumber puts before its key columns, or
        // those references would not resolve.
        s = qved_qvstrcatTextL(s, sn, snLen);
        s = qved_qvstrcatText(s, QV(") AS ORV_T"));
        s = qved_qvstrcatText(s, peltoIntAsText(r, t->number));
        if (t != r->firstTab) {
            s = qved_qvstrcatText(s, QV(" ON ( ("));
            for (int32_t j = 1; j <= r->byVarCount; j++) {
                const PELTO_COLINFO &k = r->byVars[j]->byCol->colinfo;
                if (j > 1)
                    s = qved_qvstrcatText(s, QV(") AND ("));
                // Compares with all earlier inputs together: a key found only in input 2 has null
                // in ORV_T1, so joining input 3 on ORV_T1 alone would leave its row unmatched.
                s = catC(r, s, t, k.clientname, k.clientnameLen);
                s = qved_qvstrcatText(s, QV(" = "));
                s = catE(r, s, t->number, k.clientname, k.clientnameLen);
            }
            // Without BY variables the position is the only condition, so the inputs are paired
            // row by row.
            if (r->byVarCount > 0)
                s = qved_qvstrcatText(s, QV(") AND ("));
            s = catC(r, s, t, kRowNoName, kRowNoNameLen);
            s = qved_qvstrcatText(s, QV(" = ORV_T"));
            s = qved_qvstrcatText(s, peltoIntAsText(r, t->number));
            s = qved_qvstrcatText(s, QV("."));
            s = qved_qvstrcatText(s, kRowNo);
            s = qved_qvstrcatText(s, QV(") )"));
        }
    }
    r->unifiedQuery = s;
    if (s != nullptr)
        PELTO_LOG(l, 2, "unified merge: %.*S", (int)s->length, s->text);
    return 0;
}

QVStatus peltoUnifiedQuery(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs()", "peltoUnifiedQuery");
    QVStatus st = peltoIsaMerge(r) ? peltoUnifiedMerge(r, l) : peltoUnifiedSet(r, l);
    PELTO_RETURNS(l, "peltoUnifiedQuery", st);
    return st;
}

} // extern "C"
