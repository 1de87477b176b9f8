/*
 * Inserts of many rows a statement: finding the one VALUES row of an
 * INSERT and writing the INSERT again with many, or with a query of its
 * rows.
 */
#include "ts/ts_many_rows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/* Case-insensitive: the text at p is the upper-case ASCII word w. */
bool wordAt(const char *p, const char *w) {
    for (; *w; p++, w++)
        if ((*p & ~0x20) != *w) return false;
    return true;
}

} // namespace

/* Finds the VALUES row of an INSERT whose text ends in one row of exactly
 * `markers` plain markers ("INSERT ... VALUES (?, ?)"): [*at, *end) is
 * that row.  False for any other text. */
bool tsFindValuesRow(const char *sql, int32_t markers, int32_t *at, int32_t *end) {
    const char *p = sql;
    while (isSpace(*p)) p++;
    if (!wordAt(p, "INSERT")) return false;
    const char *e = sql + std::strlen(sql);
    while (e > p && (isSpace(e[-1]) || e[-1] == ';')) e--;
    if (e == p || e[-1] != ')') return false;
    const char *q = e - 1;
    int32_t seen = 0;
    bool wantMarker = true;
    while (--q > p) {
        if (isSpace(*q)) continue;
        if (*q == '(') break;
        if (wantMarker ? *q != '?' : *q != ',') return false;
        if (*q == '?') seen++;
        wantMarker = !wantMarker;
    }
    if (q <= p || *q != '(' || wantMarker || seen != markers) return false;
    const char *v = q;
    while (v > p && isSpace(v[-1])) v--;
    if (v - p < 7 || !(isSpace(v[-7]) || v[-7] == ')') || !wordAt(v - 6, "VALUES")) return false;
    *at = static_cast<int32_t>(q - sql);
    *end = static_cast<int32_t>(e - sql);
    return true;
}

char *tsManyRowsText(const char *sql, int32_t at, int32_t end, int32_t rows, size_t *len) {
    size_t head = static_cast<size_t>(at), row = static_cast<size_t>(end - at);
    char *text = static_cast<char *>(std::malloc(head + static_cast<size_t>(rows) * (row + 2) + 1));
    if (!text) return nullptr;
    std::memcpy(text, sql, head);
    char *w = text + head;
    for (int32_t j = 0; j < rows; j++) {
        if (j) {
            *w++ = ',';
            *w++ = ' ';
        }
        std::memcpy(w, sql + head, row);
        w += row;
    }
    *w = 0;
    *len = static_cast<size_t>(w - text);
    return text;
}

char *tsRowsFromText(const char *sql, int32_t at, int32_t columns, const char *source, size_t *len) {
    // The head is the text before the word VALUES (found before the row by
    // tsFindValuesRow).
    int32_t head = at;
    while (head > 0 && isSpace(sql[head - 1])) head--;
    head -= 6;
    const size_t room = static_cast<size_t>(head) + 16 + static_cast<size_t>(columns) * 14 + std::strlen(source) + 8;
    char *text = static_cast<char *>(std::malloc(room));
    if (!text) return nullptr;
    std::memcpy(text, sql, static_cast<size_t>(head));
    char *w = text + head;
    std::memcpy(w, "SELECT ", 7);
    w += 7;
    for (int32_t i = 0; i < columns; i++)
        w += std::snprintf(w, room - static_cast<size_t>(w - text), i ? ", c%d" : "c%d", static_cast<int>(i));
    w += std::snprintf(w, room - static_cast<size_t>(w - text), " FROM %s(?)", source);
    *len = static_cast<size_t>(w - text);
    return text;
}
