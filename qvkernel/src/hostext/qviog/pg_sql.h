/*
 * pg_sql.h - SQL text the PostgreSQL gateway writes: identifiers quoted with
 * embedded quotes doubled, names as a program wrote them, literals, the
 * partition keys and table options a program may give, and connect strings.
 */
#ifndef QVKERNEL_QVIOG_PG_SQL_H
#define QVKERNEL_QVIOG_PG_SQL_H

#include <string>
#include <vector>

#include <qvkernel/kernel/qvk.h>

namespace qviog {

using Text = std::u32string;

Text fromAscii(const char *s);
std::string toUtf8(const Text &t);
Text fromUtf8(const std::string &s);

// "name" with every embedded double quote doubled.
Text quoteIdent(const Text &name);
// 'text' with every embedded single quote doubled.
Text quoteLiteral(const Text &text);

// The identifier a program's name stands for: a name in double quotes is
// that one quoted name (false unless it is exactly one, well formed); a
// bare name is folded to lower case, as the database folds it, when fold
// is set.  False for an empty name.
bool nameOf(const Text &written, bool fold, Text &ident);

// A partition key option: identifiers separated by commas (blanks around
// them allowed), each bare or quoted.  False for anything else.
bool identifierList(const Text &text, std::vector<Text> &idents);

// Table options a program may give for a table the gateway creates:
// UNLOGGED, and WITH (name=value, ...) of the storage settings fillfactor,
// toast_tuple_target, parallel_workers, autovacuum_enabled and the
// autovacuum thresholds, with a number or a truth value.  The CREATE word
// before TABLE and the WITH clause, as SQL; false when the text holds
// anything else.
bool tableOptions(const Text &text, Text &beforeTable, Text &withClause);

// ---- connect strings -------------------------------------------------------------

struct ConnPair {
    Text key;   // as written
    Text value; // braces removed
};
std::vector<ConnPair> parseConnStr(const Text &s);
// The value of a key (ASCII case ignored), or null.
const Text *connValue(const std::vector<ConnPair> &pairs, const char *key);
// The pairs as a connect string, values in braces where they need them.
Text joinConnStr(const std::vector<ConnPair> &pairs);
bool equalsNoCase(const Text &a, const char *b);
bool equalsNoCase(const Text &a, const Text &b);

} // namespace qviog

#endif
