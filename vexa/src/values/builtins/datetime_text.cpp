/*
 * datetime_text.cpp - TO_DATE, TO_TIME and TO_TIMESTAMP from NCHAR and
 * CHAR text, through the date and time text parsers the literals use.
 * Text that does not parse gives null without a report.
 */
#include "core/vexa_int.h"
#include "host/dates/dates.h"
#include "values/builtins/builtin_support.h"
#include "values/builtins/datetime_builtins.h"
#include "values/convert/convert.h"

namespace {

// The fields are 64 bits wide because the parsers write through their addresses; they are narrowed
// only when stored in a record. Parts that a kind does not parse stay 0.
struct Parsed {
    int64_t year = 0, month = 0, day = 0;
    int64_t hour = 0, minute = 0, second = 0, fraction = 0;
};

enum class Kind { Date, Time, Stamp };

/* A clock the records can hold, by the rule of the time literals. */
bool clockInRange(const Parsed &p) { return p.hour <= 23 && p.minute <= 59 && p.second <= 59; }

/* The text without trailing U+0020 blanks, parsed as the kind asks. */
bool parse(VEXAC_STRING *text, Kind kind, Parsed &p)
{
    // A negative length marks null text. The null pointer that ncharOf returns also ends here,
    // which is how an unusable CHAR argument becomes a null result.
    if (text == nullptr || text->curlen < 0 || text->s == nullptr)
        return false;
    // Only the length shrinks, the text is not changed: "2024-05-01" followed by two blanks goes
    // to the parser with length 10 instead of 12.
    const int64_t n = qvzsStripBlanks(text->s, text->curlen, 0);
    auto *vexa = static_cast<VEXA_INT *>(text->vexa);
    switch (kind) {
    case Kind::Date:
        return qvedParseDate(vexa, text->s, n, &p.year, &p.month, &p.day) == 0;
    case Kind::Time:
        // The parser returns 0 on success, and the clock is checked only then. An hour of 24 or a
        // second of 60 that the parser lets through still gives null.
        return qvedParseTime(vexa, text->s, n, &p.hour, &p.minute, &p.second, &p.fraction) == 0 &&
               clockInRange(p);
    case Kind::Stamp:
        return qvedParseTimeStamp(vexa, text->s, n, &p.year, &p.month, &p.day, &p.hour, &p.minute,
                                  &p.second, &p.fraction) == 0 &&
               clockInRange(p);
    }
    return false;
}

// A template because date and timestamp records name these three fields alike.
template <typename Rec> void storeDate(Rec *t, const Parsed &p)
{
    t->year = QVTSSMALLINT(p.year);
    t->month = QVTSUSMALLINT(p.month);
    t->day = QVTSUSMALLINT(p.day);
}

void storeClock(QVTS_TIMESTAMP_STRUCT *t, const Parsed &p)
{
    t->hour = QVTSUSMALLINT(p.hour);
    t->minute = QVTSUSMALLINT(p.minute);
    t->second = QVTSUSMALLINT(p.second);
    t->fraction = QVTSUINTEGER(p.fraction);
}

/* The CHAR text as NCHAR text in the block's scratch string, or null. */
VEXAC_STRING *ncharOf(VEXAC_EXEC *gcb, VEXAC_CHARSTRING *text)
{
    if (gcb == nullptr || gcb->scratch == nullptr || text == nullptr || text->curlen < 0)
        return nullptr;
    // Each conversion reuses the same scratch string, so the returned pointer serves only until
    // the next one; the entries below parse it at once.
    qved_cstrtostr(gcb, text->vexa, text, gcb->scratch);
    return gcb->scratch;
}

} // namespace

extern "C" {

// The indicator starts as null and changes only after the record is stored, so text that fails to
// parse leaves the target's fields as they were. The target is returned either way, and the caller
// must look at the indicator.
QVTS_DATE_STRUCT *qved_strtodate(QVTS_DATE_STRUCT *target, int8_t *tind, VEXAC_STRING *text)
{
    Parsed p;
    *tind = QVTS_NULL_DATA;
    if (parse(text, Kind::Date, p)) {
        storeDate(target, p);
        *tind = QVTS_IND_DATE;
    }
    return target;
}

// The year, month and day of the target keep their earlier contents, even on success.
QVTS_TIMESTAMP_STRUCT *qved_strtotime(QVTS_TIMESTAMP_STRUCT *target, int8_t *tind,
                                      VEXAC_STRING *text)
{
    Parsed p;
    *tind = QVTS_NULL_DATA;
    if (parse(text, Kind::Time, p)) {
        storeClock(target, p);
        *tind = QVTS_IND_TIMESTAMP;
    }
    return target;
}

// Date and clock are stored only once the whole text has parsed, so a bad clock never leaves a new
// date behind in the target.
QVTS_TIMESTAMP_STRUCT *qved_strtotimestamp(QVTS_TIMESTAMP_STRUCT *target, int8_t *tind,
                                           VEXAC_STRING *text)
{
    Parsed p;
    *tind = QVTS_NULL_DATA;
    if (parse(text, Kind::Stamp, p)) {
        storeDate(target, p);
        storeClock(target, p);
        *tind = QVTS_IND_TIMESTAMP;
    }
    return target;
}

// A null from ncharOf needs no test here, because parse refuses it and the indicator stays null.
QVTS_DATE_STRUCT *qved_cstrtodate(VEXAC_EXEC *gcb, QVTS_DATE_STRUCT *target, int8_t *tind,
                                  VEXAC_CHARSTRING *text)
{
    return qved_strtodate(target, tind, ncharOf(gcb, text));
}

QVTS_TIMESTAMP_STRUCT *qved_cstrtotime(VEXAC_EXEC *gcb, QVTS_TIMESTAMP_STRUCT *target,
                                       int8_t *tind, VEXAC_CHARSTRING *text)
{
    return qved_strtotime(target, tind, ncharOf(gcb, text));
}

QVTS_TIMESTAMP_STRUCT *qved_cstrtotimestamp(VEXAC_EXEC *gcb, QVTS_TIMESTAMP_STRUCT *target,
                                            int8_t *tind, VEXAC_CHARSTRING *text)
{
    return qved_strtotimestamp(target, tind, ncharOf(gcb, text));
}

} // extern "C"
