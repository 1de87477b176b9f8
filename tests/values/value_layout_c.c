/* The value records as a plain C compiler lays them out, for the layout test. */
#include <stddef.h>

#include "core/value_types.h"
#include "values/strategy/strategy_string.h" /* its static checks, under a C compiler */

/* The order is a contract: the C++ test pairs entry i with row i of its own table by index alone,
   so an entry added, dropped or moved here needs the same change there. Each struct gives its size
   first, then its offsets. Entry 9, for example, is sizeof(VEXAC_CHARSTRING), after the one size
   and eight offsets of VEXAC_STRING. */
const size_t yald_c_value_layout[] = {
    sizeof(VEXAC_STRING),
    offsetof(VEXAC_STRING, curlen),
    offsetof(VEXAC_STRING, maxlen),
    offsetof(VEXAC_STRING, alloclen),
    offsetof(VEXAC_STRING, s),
    offsetof(VEXAC_STRING, pool),
    offsetof(VEXAC_STRING, cei),
    offsetof(VEXAC_STRING, vexa),
    offsetof(VEXAC_STRING, gcb),
    sizeof(VEXAC_CHARSTRING),
    offsetof(VEXAC_CHARSTRING, curlen),
    offsetof(VEXAC_CHARSTRING, maxlen),
    offsetof(VEXAC_CHARSTRING, alloclen),
    offsetof(VEXAC_CHARSTRING, s),
    offsetof(VEXAC_CHARSTRING, pool),
    offsetof(VEXAC_CHARSTRING, cei),
    offsetof(VEXAC_CHARSTRING, vexa),
    offsetof(VEXAC_CHARSTRING, gcb),
    offsetof(VEXAC_CHARSTRING, flags),
    sizeof(QVTS_DATE_STRUCT),
    offsetof(QVTS_DATE_STRUCT, year),
    offsetof(QVTS_DATE_STRUCT, month),
    offsetof(QVTS_DATE_STRUCT, day),
    sizeof(QVTS_TIMESTAMP_STRUCT),
    offsetof(QVTS_TIMESTAMP_STRUCT, year),
    offsetof(QVTS_TIMESTAMP_STRUCT, month),
    offsetof(QVTS_TIMESTAMP_STRUCT, day),
    offsetof(QVTS_TIMESTAMP_STRUCT, hour),
    offsetof(QVTS_TIMESTAMP_STRUCT, minute),
    offsetof(QVTS_TIMESTAMP_STRUCT, second),
    offsetof(QVTS_TIMESTAMP_STRUCT, fraction),
    sizeof(decSext),
};
/* Exported because the C++ test declares the array without a bound and cannot apply sizeof to it. */
const size_t yald_c_value_layout_count = sizeof(yald_c_value_layout) / sizeof(yald_c_value_layout[0]);
