// SQL statement text built in a compile's pool (sql_text.h).
#include "driver/output/sql_text.h"

#include <cstring>

#include <qvkernel/kernel/utf8.h>

#include "core/sym.h"
#include "host/run/rtpool.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/text/qvtext.h"

namespace vexa_sql {

void reserve(SqlText &t, int64_t more)
{
    if (t.n + more + 1 <= t.cap)
        return;
    int64_t cap = t.cap ? t.cap * 2 : 256;
    while (cap < t.n + more + 1)
        cap *= 2;
    auto *p = static_cast<QVChar *>(qved_alloc(t.c, t.c->pool, size_t(cap) * sizeof(QVChar), 0));
    if (t.n)
        std::memcpy(p, t.p, size_t(t.n) * sizeof(QVChar));
    t.p = p;
    t.cap = cap;
}

void put(SqlText &t, const char *ascii)
{
    int64_t n = int64_t(std::strlen(ascii));
    reserve(t, n);
    for (int64_t i = 0; i < n; i++)
        t.p[t.n++] = (unsigned char)ascii[i];
    t.p[t.n] = 0;
}

void putText(SqlText &t, const QVChar *s, int64_t n)
{
    reserve(t, n);
    for (int64_t i = 0; i < n; i++)
        t.p[t.n++] = s[i];
    t.p[t.n] = 0;
}

// A name as an SQL identifier: a well-formed quoted name (one the program
// wrote in double quotes, or a column name quoted as it was read) stays as
// written; any other is put in double quotes with inner ones doubled.
void putIdentifier(SqlText &t, const QVChar *s, int64_t n)
{
    if (qved_isQuotedName(s, n)) {
        putText(t, s, n);
        return;
    }
    reserve(t, 2 * n + 2);
    t.p[t.n++] = '"';
    const int64_t start = t.n;
    for (int64_t i = 0; i < n; i++) {
        if (s[i] == '"')
            t.p[t.n++] = '"';
        t.p[t.n++] = s[i];
    }
    // A bare name takes the case the connection gives bare names, so that
    // the table reads back by the same name, quoted or not, as the reader
    // reads it.
    qved_foldIdentifierCase(t.p + start, t.n - start, t.identCase);
    t.p[t.n++] = '"';
    t.p[t.n] = 0;
}

QVTSHandle *connectionOf(const VEXAC_TABLE_INT *t) { return static_cast<QVTSHandle *>(t->connection); }

const QVTSService *tableServices()
{
    return Exported_QVHandle ? static_cast<const QVTSService *>(Exported_QVHandle->Service(QVTS_SERVICE_NAME))
                             : nullptr;
}

int32_t identifierCase(QVTSHandle *conn)
{
    const QVTSService *ts = tableServices();
    uint32_t v = 0;
    if (conn == nullptr || ts == nullptr || ts->GetInfo(conn, QVTS_COLUMN_IDENTIFIER_CASE, &v, QVTS_IS_UINTEGER, nullptr) != 0)
        return 0;
    return int32_t(v);
}

int64_t keptTableNameLength(QVTSHandle *conn, const QVChar *text, int64_t len)
{
    const QVTSService *ts = tableServices();
    uint32_t limit = 0;
    if (!conn || !ts || ts->GetInfo(conn, QVTS_MAX_TABLE_NAME_LEN, &limit, QVTS_IS_UINTEGER, nullptr) != 0 ||
        limit == 0)
        return len;
    return int64_t(qvUtf8CharsWithin(text, size_t(len), limit));
}

int64_t unquoteInto(QVChar *out, const QVChar *name, int64_t len)
{
    int64_t n = 0;
    for (int64_t i = 1; i + 1 < len; i++) {
        out[n++] = name[i];
        if (name[i] == '"' && i + 2 < len && name[i + 1] == '"')
            i++;
    }
    return n;
}

const QVChar *nameText(QVPool *pool, const QVChar *name, int64_t len, int64_t *outlen)
{
    *outlen = len;
    if (!qved_isQuotedName(name, len))
        return name;
    auto *bare = static_cast<QVChar *>(pool->ops->Alloc(pool, sizeof(QVChar) * size_t(len), 0));
    if (!bare)
        return nullptr;
    *outlen = unquoteInto(bare, name, len);
    return bare;
}

bool tableNameCut(comp *c, const VexaTableInfo *info, QVStatus code)
{
    const VEXAC_TABLE_INT *out = info->out;
    if (!out)
        return false;
    int64_t len = 0;
    const QVChar *name = nameText(c->pool, out->name, out->namelen, &len);
    if (!name)
        return false;
    const int64_t kept = keptTableNameLength(connectionOf(out), name, len);
    if (kept == len)
        return false;
    qvedOutputErr(c->vexa, code, int32_t(out->namelen), out->name, int32_t(kept), int32_t(kept), name);
    return true;
}

void writeTableName(SqlText &t, const VexaTableInfo *info)
{
    if (info->schema && info->schema->namelen > 0) {
        putIdentifier(t, info->schema->name, info->schema->namelen);
        put(t, ".");
    }
    if (info->out->namelen >= 1)
        putIdentifier(t, info->out->name, info->out->namelen);
}



} // namespace vexa_sql
