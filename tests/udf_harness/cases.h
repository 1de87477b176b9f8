/*
 * cases.h - the calls every harness makes, through its own
 * call(label, age or null, region or null): values, null inputs, blank and
 * empty text, text of the longest length, non-ASCII and astral text.
 */
#ifndef UDF_HARNESS_CASES_H
#define UDF_HARNESS_CASES_H

#define UDF_HARNESS_CASES(call)                                                                            \
    do {                                                                                                   \
        double age = 21;                                                                                   \
        call("normal", &age, "north");                                                                     \
        call("null age", 0, "south");                                                                      \
        call("null region", &age, 0);                                                                      \
        call("blank region", &age, "    ");                                                                \
        call("empty region", &age, "");                                                                    \
        call("longest region", &age, "abcdefgh");                                                          \
        call("non-ascii", &age, "\xc5\xbc\xc3\xb3\xc5\x82w");                                              \
        call("astral", &age, "a\xf0\x9d\x84\x9e" "b");                                                     \
    } while (0)

#endif
