/* A PUT call as generated C code makes it: through the "_put" pointer of
 * the declared prototype, with C's default argument promotions (a short
 * and an 8-bit indicator travel as int, a float as double). */
#include <stdint.h>

#include "values/put/put_statement.h"

static void (*_put)(void *, void *, struct VEXAC_STRING *, QVChar *, int, ...);

static QVChar named[] = {'%', 's', '=', '%', 'd', ' '};
static QVChar real[] = {'%', 'g', ' '};
static QVChar big[] = {'%', 'l', '/', '%', 'f'};
static QVChar name[] = {'t', 'i', 'n', 'y'};

void yald_c_put(void *instance, void *gcb, struct VEXAC_STRING *target)
{
    int16_t tiny = -3;
    int8_t present = 4, missing = QVTS_MISSING_C;
    float r = 2.25f;
    int64_t b = INT64_MIN;
    double d = 0.0;
    _put = qved_put;
    _put(instance, gcb, target, named, 6, name, (int64_t)4, tiny, present, real, 3, r, present, big,
         5, b, (int8_t)8, d, missing, (QVChar *)0);
}
