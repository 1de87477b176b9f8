/*
 * PostgreSQL's input text of the values the table services send it in
 * bulk: the elements of an array parameter and the fields of a COPY.  Both
 * take exactly the same values, so a row reads back the same whichever
 * way it travelled.
 */
#ifndef QVKERNEL_TS_PG_TEXT_H
#define QVKERNEL_TS_PG_TEXT_H

#include "ts/ts_convert.h"

#include <cstdint>
#include <string>

/* The server's type of the values of a column of an SQL type sent as
 * text ("bigint", "float8", "text", "bytea", "date", "time",
 * "timestamp"), or null for a column whose values do not travel so. */
const char *tsPgTextType(int32_t sqltype);

/* Appends the UTF-8 input text of a value that is not null for a column of
 * the SQL type.  False (out unchanged in meaning, possibly longer) when the
 * column's text type cannot carry the value as it is: the caller sends it
 * another way. */
bool tsPgValueText(int32_t sqltype, const TSValue &v, std::string *out);

/* Whether an array element of the type is written in double quotes. */
bool tsPgQuotedInArray(int32_t sqltype);

#endif
