/*
 * unit_helpers.cpp - the C functions every unit carries besides the
 * program's methods: the NCHAR string helpers generated expressions call
 * by name, the integer moves of strategy strings, and the function that
 * resets the non-retained globals at the top of each pass through the
 * program.  Under CSOURCE the unit gets none of them.
 */
#include "codegen/cg_csource.h"
#include "codegen/emit.h"
#include "codegen/prelude.h"
#include "codegen/unit/gen_rowbind.h"
#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "host/names/names.h"
#include "sema/symtab.h"

namespace {


// Splits the text at each newline and hands every line to the emitter by pointer and length, then
// ends it with a separate "\n". The text is not used as a GenByFormat format string, where the
// percent sign in code such as "u % 10" would start a directive.
void text(comp *c, const char *t)
{
    for (const char *p = t; *p;) {
        const char *e = p;
        while (*e && *e != '\n') e++;
        qved_genCode(c, int32_t(e - p), p);
        GenByFormat(c, "\n");
        // Steps over the newline, or stays on the terminator at the end, so "a\nb\n" gives two
        // lines and no empty third one, while a blank line inside the text is kept.
        p = *e ? e + 1 : e;
    }
}

// _strmov cuts the source to the room that _SGROW reports; a target without a pool ends with
// curlen equal to maxlen. _strcat takes a null operand as empty and may append in place when res
// is s1: with lengths 3 and 4 and room for 5, k starts at 3, two characters are added and curlen
// becomes 5. _strcmp ignores trailing blanks, so "ab" equals "ab  "; for a null operand it returns
// 1, which means something only after *ind has been tested.
const char *const kStringHelpers = R"(static void _strmov(const struct VEXAC_STRING * const s1, struct VEXAC_STRING *s2)
{
  QVTSLEN n;
  if (s1 == s2) return;
  if (s1->curlen == QVTS_NULL_DATA) {
    _nulltostr(s2->vexa, s2);
    return;
  }
  n = _SGROW(s2, s1->curlen);
  if (n > s1->curlen) n = s1->curlen;
  _SMOVE(s1->s, s2->s, n);
  if (s2->pool == NULL) {
    _SFILL(s2, n);
    s2->curlen = s2->maxlen;
  } else {
    s2->curlen = n;
  }
}

static struct VEXAC_STRING *_strcat(const struct VEXAC_STRING *s1, const struct VEXAC_STRING *s2,
                                    struct VEXAC_STRING *res)
{
  QVTSLEN l1 = s1->curlen == QVTS_NULL_DATA ? 0 : s1->curlen;
  QVTSLEN l2 = s2->curlen == QVTS_NULL_DATA ? 0 : s2->curlen;
  QVTSLEN need = l1 + l2, n, k = 0, i;
  n = _SGROW(res, need);
  if (n > need) n = need;
  if (s1 == res)
    k = l1 < n ? l1 : n; /* appending: the first operand is in place */
  else if (s1->s != NULL)
    for (i = 0; i < l1 && k < n; i++) res->s[k++] = s1->s[i];
  if (s2->s != NULL)
    for (i = 0; i < l2 && k < n; i++) res->s[k++] = s2->s[i];
  res->curlen = k;
  return res;
}

static int _strcmp(const struct VEXAC_STRING *s1, const struct VEXAC_STRING *s2, int8_t *ind)
{
  QVTSLEN i, n;
  if (s1->curlen == QVTS_NULL_DATA || s2->curlen == QVTS_NULL_DATA) {
    *ind = QVTS_NULL_DATA;
    return 1;
  }
  *ind = sizeof(QVTSINTEGER);
  n = s1->curlen < s2->curlen ? s1->curlen : s2->curlen;
  for (i = 0; i < n; i++)
    if (s1->s[i] != s2->s[i]) return (QVChar)s1->s[i] < (QVChar)s2->s[i] ? -1 : 1;
  for (i = n; i < s1->curlen; i++)
    if (s1->s[i] != QVCHAR(' ')) return 1;
  for (i = n; i < s2->curlen; i++)
    if (s2->s[i] != QVCHAR(' ')) return -1;
  return 0;
}

static void _yald_ft(QVChar *buff, int32_t c, uint32_t len)
{
  uint32_t i;
  for (i = 0; i < len; i++) buff[i] = c;
}
)";

// The integer moves of strategy strings, through the operations of the
// string's own table: digits are handed over as UTF-8 text, numbers are
// read as a double and kept when they fit a 64-bit integer.
const char *const kStrategyIntegers = R"(static QVStatus _YALDIntToStr(intmax_t v, int8_t ind, YALDString *d)
{
  char buf[24];
  int n = 0, k = 0;
  uint64_t u;
  char digits[24];
  if (ind < 0) return _YALDNullToStr(d);
  u = v < 0 ? (uint64_t)0 - (uint64_t)v : (uint64_t)v;
  do { digits[k++] = (char)('0' + (int)(u % 10)); u /= 10; } while (u != 0);
  if (v < 0) buf[n++] = '-';
  while (k > 0) buf[n++] = digits[--k];
  return _YALDCharToStr(buf, (QVTSLEN)n, 20, d);
}

static QVStatus _YALDStrToInt(const YALDString *s, int64_t *v, int8_t *ind)
{
  double d = 0;
  QVStatus st = _YALDStrToFloat(s, &d, ind);
  if (*ind < 0) return st;
  if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) {
    *ind = QVTS_NULL_DATA;
    return st;
  }
  *v = (int64_t)d;
  *ind = sizeof(int64_t);
  return st;
}
)";

// These types keep their length and null state in curlen; strategy strings are left out because
// they are reset through their own table.
bool isStringType(uint32_t t)
{
    return t == VEXA_TypeCharString || t == VEXA_TypeString || t == VEXA_TypeBinary;
}

bool isStrategyType(uint32_t t) { return t == VEXA_TypeYALDChar || t == VEXA_TypeYALDBinary; }

// A global that each pass through the program starts afresh.
bool isReset(const Sym *s)
{
    // Any one of these flags is enough to exempt a symbol from the reset.
    const uint64_t keeps = VEXA_SYMF_INPARM | VEXA_SYMF_OUTPARM | VEXA_SYMF_ESA | VEXA_SYMF_RETAIN |
                           VEXA_SYMF_IRETAIN;
    return s->kind == VEXA_SymVar && !(s->flags & keeps) && !qved_symIsConst(s) && qved_symIsIOType(s);
}

// Writes the reset of one global, chosen by type first: VEXA_SYMF_INEQ is looked at only when the
// type is neither a string nor a strategy string.
void resetLine(comp *c, Sym *s)
{
    const bool ansi = qved_pfTest(c->vexa, VEXA_PF_ANSIMODE) != 0;
    const bool varying = (s->flags & VEXA_SYMF_VARYING) != 0;
    const int type = int(s->type);
    if (isStringType(s->type)) {
        // Tested before the type, so a varying string never reaches the calls below; those serve
        // fixed-length strings outside ANSI mode.
        if (ansi || varying)
            GenByFormat(c, "%N->curlen = %M;\n", s, type);
        else if (s->type == VEXA_TypeCharString)
            GenByFormat(c, "_nulltocstr(%H,%N);\n", c, s);
        else if (s->type == VEXA_TypeString)
            GenByFormat(c, "_nulltostr(%H,%N);\n", c, s);
        else
            GenByFormat(c, "_nulltobstr(%H,%N);\n", c, s);
    } else if (isStrategyType(s->type)) {
        // Null through the string's own null operation, in every mode.
        GenByFormat(c, "_YALDNullToStr(%N);\n", s);
    } else if (s->flags & VEXA_SYMF_INEQ) {
        // No newline ends this format, so the indicator and the zeroed value share one generated
        // line.
        GenByFormat(c, "%I = %L; ", s, type);
        GenByFormat(c, "%N = 0;\n", s);
    } else {
        GenByFormat(c, "%I = %M;\n", s, type);
    }
}

// Writes __nonretainfill by walking the global scope once, with one reset for each symbol that
// isReset accepts.
void nonRetainFill(comp *c)
{
    GenByFormat(c, "\n");
    GenByFormat(c, "void __nonretainfill(struct VEXAC_EXEC *_gcb)\n{\n");
    GenByFormat(c, "_pdvp _gpdv = (_gcb->pdv);\n");
    GenByFormat(c, "int8_t *__lindf = &_gpdv->_indf[0];\n");
    GenByFormat(c, "int8_t *__lind = &_gpdv->_ind[0];\n");
    int resets = 0;
    htbl_itr it;
    for (htbl_itr_first(&it, VEXAC_GLOBALSCOPE(c)); it.cur; htbl_itr_next(&it)) {
        if (!isReset(it.cur)) continue;
        resetLine(c, it.cur);
        resets++;
    }
    // The function is closed and defined even when no symbol qualified. The flag set below comes
    // too late to suppress it and only affects code that runs later, so whatever decides on
    // writing the call must come after this.
    GenByFormat(c, "}\n\n");
    // Nothing to reset: no caller of the function is written.
    if (resets == 0) c->flags |= VEXAC_GRETAIN;
}

} // namespace

// Returns 1 when a checked name clashes with a declaration of the program, else 0. A clash does
// not stop the writing: results are gathered with |= so that every applicable name is still
// checked.
extern "C" int32_t qved_defineFunctions(comp *c)
{
    const bool src = qved_cgCSource(c);
    int32_t clash = 0;
    if (!src) {
        clash |= qved_checkDecAscii(c, "_dblmiss2ind");
        clash |= qved_checkDecAscii(c, "_ind2dblmiss");
        if (qved_unitUsesFormats(c)) clash |= qved_checkDecAscii(c, "_bind_vexa_fmt");
    }
    // Runs under CSOURCE too, where this is the only check of the two dblmiss names.
    if (qved_unitCallsFnclib(c)) {
        static const char *const names[] = {"_bind_vexa_qvfnc", "_errorchk_qvfnc", "_dblmiss2ind", "_ind2dblmiss"};
        for (const char *n : names) clash |= qved_checkDecAscii(c, n);
    }
    GenByFormat(c, "\n");
    // Must stay below the checks, since CSOURCE skips the helper texts but still reports clashes.
    if (src) return clash ? 1 : 0;

    text(c, kStringHelpers);
    text(c, kStrategyIntegers);
    GenByFormat(c, "int qved_strip(char *, long, int);\n");
    // When VEXAC_GRETAIN is already set, __nonretainfill is not defined at all, so no call to it
    // may be generated.
    if (!(c->flags & VEXAC_GRETAIN)) nonRetainFill(c);
    qved_genColScatters(c);
    GenByFormat(c, "\n");
    return clash ? 1 : 0;
}
