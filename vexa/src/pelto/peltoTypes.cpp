// Column types: families, the merge of same-named columns of several
// inputs, the type of a BY key column, the cast test and the SQL text of a
// type.
#include "pelto/pelto.h"

// One table maps each known type code to its family and SQL text, and both the merging of columns
// and the text for casts rest on lookups in it. mergedType picks the common type of two columns,
// and peltoAlignColumnTypes writes that type, with a matching size and encoding, into its first
// column in place, so the result can be aligned again with a further input. peltoColumnNeedsCast
// then only compares two finished columns, and peltoTypeName turns a type into SQL text. A code
// absent from the table has family 0 and no table text.
#define QV(s) VEXA_QV(s)

extern "C" {

namespace {

// The family is the type that differing members of one group merge to. The length kind decides
// what follows the text: nothing, "(size)" or "(size,scale)".
struct TypeRow {
    int32_t code;
    int32_t family;
    const QVChar *text;
    enum { kNone, kSize, kPrecision } length;
};

const TypeRow kTypes[] = {
    {QVTS_CHAR, QVTS_VARCHAR, QV(" CHAR "), TypeRow::kSize},
    {QVTS_VARCHAR, QVTS_VARCHAR, QV(" VARCHAR "), TypeRow::kSize},
    {QVTS_LONGVARCHAR, QVTS_VARCHAR, QV(" VARCHAR "), TypeRow::kSize},
    {QVTS_WCHAR, QVTS_WVARCHAR, QV(" CHAR "), TypeRow::kSize},
    {QVTS_WVARCHAR, QVTS_WVARCHAR, QV(" VARCHAR "), TypeRow::kSize},
    {QVTS_WLONGVARCHAR, QVTS_WVARCHAR, QV(" VARCHAR "), TypeRow::kSize},
    {QVTS_BINARY, QVTS_VARBINARY, QV(" BINARY "), TypeRow::kSize},
    {QVTS_VARBINARY, QVTS_VARBINARY, QV(" VARBINARY "), TypeRow::kSize},
    {QVTS_LONGVARBINARY, QVTS_VARBINARY, QV(" VARBINARY "), TypeRow::kSize},
    {QVTS_TINYINT, QVTS_INTEGER, QV(" TINYINT "), TypeRow::kNone},
    {QVTS_SMALLINT, QVTS_INTEGER, QV(" SMALLINT "), TypeRow::kNone},
    {QVTS_INTEGER, QVTS_INTEGER, QV(" INTEGER "), TypeRow::kNone},
    {QVTS_BIGINT, QVTS_BIGINT, QV(" BIGINT "), TypeRow::kNone},
    {QVTS_NUMERIC, QVTS_DECIMAL, QV(" NUMERIC "), TypeRow::kPrecision},
    {QVTS_DECIMAL, QVTS_DECIMAL, QV(" DECIMAL "), TypeRow::kPrecision},
    {QVTS_FLOAT, QVTS_DOUBLE, QV(" FLOAT "), TypeRow::kNone},
    {QVTS_REAL, QVTS_DOUBLE, QV(" REAL "), TypeRow::kNone},
    {QVTS_DOUBLE, QVTS_DOUBLE, QV(" DOUBLE "), TypeRow::kNone},
    {QVTS_TYPE_DATE, QVTS_TYPE_DATE, QV(" DATE "), TypeRow::kNone},
    {QVTS_TYPE_TIME, QVTS_TYPE_TIME, QV(" TIME "), TypeRow::kNone},
    {QVTS_TYPE_TIMESTAMP, QVTS_TYPE_TIMESTAMP, QV(" TIMESTAMP "), TypeRow::kNone},
};

const TypeRow *rowOf(int32_t code)
{
    for (const TypeRow &t : kTypes)
        if (t.code == code)
            return &t;
    return nullptr;
}

// Family 0 stands for a code without a row in kTypes, so callers must not take it for a type.
int32_t familyOf(int32_t code)
{
    const TypeRow *t = rowOf(code);
    return t != nullptr ? t->family : 0;
}

bool isNumericFamily(int32_t f)
{
    return f == QVTS_BIGINT || f == QVTS_DECIMAL || f == QVTS_INTEGER || f == QVTS_DOUBLE;
}

bool isDecimal(int32_t t) { return t == QVTS_NUMERIC || t == QVTS_DECIMAL; }

bool isBinary(int32_t t) { return t == QVTS_BINARY || t == QVTS_VARBINARY || t == QVTS_LONGVARBINARY; }

// The merged type of two same-named columns, 0 when there is none.
int32_t mergedType(const PELTO_COLINFO *cur, const PELTO_COLINFO *next)
{
    int32_t c = cur->type, n = next->type, fc = familyOf(c), fn = familyOf(n);
    if (peltoIsaCharType(c) && peltoIsaCharType(n)) {
        // Only columns alike in type, size and encoding keep a fixed type: CHAR(5) with CHAR(8)
        // falls through and becomes VARCHAR. Mixing the two character families gives
        // QVTS_WVARCHAR.
        if (c == n && cur->colsize == next->colsize && cur->cei == next->cei)
            return c;
        return fc == fn ? fc : QVTS_WVARCHAR;
    }
    // This test has to precede the family test, because BIGINT is a family of its own and BIGINT
    // with INTEGER would otherwise end up as DOUBLE. TINYINT with SMALLINT gives INTEGER.
    if (peltoIsaIntegralType(c) && peltoIsaIntegralType(n)) {
        if (c == n)
            return c;
        return c == QVTS_BIGINT || n == QVTS_BIGINT ? QVTS_BIGINT : QVTS_INTEGER;
    }
    // Different families meet only when both are numeric, so BIGINT with DECIMAL gives DOUBLE,
    // while DATE with VARCHAR gives 0, a mismatch.
    if (fc != fn)
        return isNumericFamily(fc) && isNumericFamily(fn) ? QVTS_DOUBLE : 0;
    if (isDecimal(c) && isDecimal(n)) {
        // Differing precision or scale is not widened: DECIMAL(10,2) with DECIMAL(12,2) becomes
        // DOUBLE.
        if (cur->colsize != next->colsize || cur->colscale != next->colscale)
            return QVTS_DOUBLE;
        return c == n ? c : QVTS_DECIMAL;
    }
    if (c == n)
        return c;
    // Different codes of one family end here, such as FLOAT with REAL, which gives DOUBLE. Two
    // different codes that are both missing from kTypes share family 0 and so count as a mismatch.
    return fc;
}

// Replaces a size left over from the type before the merge; types not named here keep theirs.
void setFixedSize(PELTO_COLINFO *ci)
{
    if (ci->type == QVTS_INTEGER)
        ci->colsize = 10;
    else if (ci->type == QVTS_DOUBLE)
        ci->colsize = 15;
    else if (ci->type == QVTS_BIGINT)
        ci->colsize = 19;
}

} // namespace

int peltoIsaCharType(int32_t type)
{
    return type == QVTS_CHAR || type == QVTS_VARCHAR || type == QVTS_LONGVARCHAR || type == QVTS_WCHAR ||
           type == QVTS_WVARCHAR || type == QVTS_WLONGVARCHAR;
}

int peltoIsaIntegralType(int32_t type)
{
    return type == QVTS_TINYINT || type == QVTS_SMALLINT || type == QVTS_INTEGER || type == QVTS_BIGINT;
}

// On a mismatch cur stays untouched and PELTO_ST_TYPE_MISMATCH is returned; next is never changed.
QVStatus peltoAlignColumnTypes(PELTO_INT *r, PELTO_COLINFO *cur, const PELTO_COLINFO *next)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p, 0x%p)", "peltoAlignColumnTypes", (void *)cur, (const void *)next);
    PELTO_LOG(l, 2, "curr type %d", cur->type);
    PELTO_LOG(l, 2, "next type %d", next->type);
    int32_t u = mergedType(cur, next);
    PELTO_LOG(l, 2, "used type %d", u);
    QVStatus st = 0;
    if (u == 0) {
        st = PELTO_ST_TYPE_MISMATCH;
    } else {
        if (peltoIsaCharType(u) || isBinary(u)) {
            // The encoding is settled only for character and binary results, and only if the two
            // differ and r->nls is present; otherwise cur keeps its own. mergedType has already
            // run, so it compared the original encodings.
            if (cur->cei != next->cei && r->nls != nullptr &&
                r->nls->ops->NeedsTranscoding(r->nls, next->cei, cur->cei, 0)) {
                // Neither encoding holds the other's text: the wide one does.
                cur->cei = r->nls->ops->NeedsTranscoding(r->nls, cur->cei, next->cei, 0) ? QV_CEI_UTF32
                                                                                         : next->cei;
            }
            if (next->colsize > cur->colsize)
                cur->colsize = next->colsize;
        }
        cur->type = u;
        // Must follow the assignment of the type, since the size is chosen by the new one:
        // SMALLINT merged with INTEGER gets 10.
        setFixedSize(cur);
    }
    PELTO_RETURNS(l, "peltoAlignColumnTypes", st);
    return st;
}

// Decimal keys are handled as DOUBLE, so their size becomes 15 as well; other types keep their
// code.
QVStatus peltoByVarColumnType(PELTO_INT *, PELTO_COLINFO *ci)
{
    if (isDecimal(ci->type))
        ci->type = QVTS_DOUBLE;
    setFixedSize(ci);
    return 0;
}

int peltoColumnNeedsCast(PELTO_INT *, const PELTO_COLINFO *out, const PELTO_COLINFO *in)
{
    if (peltoIsaCharType(out->type))
        return out->type != in->type || out->colsize != in->colsize || out->cei != in->cei;
    if (isBinary(out->type))
        return out->type != in->type || out->colsize != in->colsize;
    // NUMERIC and DECIMAL count as equal here, so with the same precision and scale no cast is
    // needed. For the types below, size plays no part.
    if (isDecimal(out->type))
        return !isDecimal(in->type) || out->colsize != in->colsize || out->colscale != in->colscale;
    return out->type != in->type;
}

// The text lies in a scratch buffer obtained from r, so the caller must not free it. DECIMAL with
// size 10 and scale 2 gives " DECIMAL (10,2)". A type without a name gives empty text, which
// peltoUnifiedMerge takes as the sign to leave out the cast.
const QVChar *peltoTypeName(PELTO_INT *r, int32_t type, uint64_t size, int32_t scale)
{
    QVChar *buf = peltoNextScratchBuffer(r);
    QVChar *p = buf, *end = buf + PELTO_SCRATCH_CHARS;
    // PostgreSQL spells a few types its own way.
    if (r->dialect == PELTO_DIALECT_POSTGRES) {
        const QVChar *own = type == QVTS_DOUBLE    ? QV(" DOUBLE PRECISION ")
                            : type == QVTS_TINYINT ? QV(" SMALLINT ")
                            : type == QVTS_BINARY || type == QVTS_VARBINARY || type == QVTS_LONGVARBINARY
                                ? QV(" BYTEA ")
                            : type == QVTS_GUID ? QV(" UUID ")
                                                : nullptr;
        // Returning here skips the table and its length part, so a BINARY of size 16 becomes plain
        // " BYTEA ".
        if (own != nullptr) {
            safeBufWrapup(safecatText(p, end, own), end);
            return buf;
        }
    }
    if (const TypeRow *t = rowOf(type)) {
        p = safecatText(p, end, t->text);
        if (t->length != TypeRow::kNone) {
            p = safecatText(p, end, QV("("));
            p = safecatULL(p, end, size);
            if (t->length == TypeRow::kPrecision) {
                p = safecatText(p, end, QV(","));
                p = safecatInt(p, end, scale);
            }
            p = safecatText(p, end, QV(")"));
        }
    }
    safeBufWrapup(p, end);
    return buf;
}

const QVChar *peltoTypeForColinfo(PELTO_INT *r, const PELTO_COLINFO *ci)
{
    return peltoTypeName(r, ci->type, ci->colsize, ci->colscale);
}

const QVChar *peltoTypeDefault(PELTO_INT *, int32_t, uint64_t, int32_t) { return QV("NULL"); }

} // extern "C"
