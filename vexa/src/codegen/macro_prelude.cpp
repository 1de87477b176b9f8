/*
 * macro_prelude.cpp - the #define lines every unit opens with: run
 * statuses, integer limits, indicator constants and slots, and the macros
 * through which generated code handles a value together with its int8
 * null indicator (negative: null or missing).
 *
 * Macros that compute a value are expressions (usable as statements);
 * those that need locals or several statements are blocks.  Integer
 * division never traps: a zero divisor and the minimum of the division's
 * type divided by -1 both give the null-or-missing result.
 */
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <qvkernel/kernel/qvk.h>

#include "codegen/cg_csource.h"
#include "codegen/emit.h"
#include "codegen/prelude.h"
#include "host/identifiers/identifiers.h"
#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/names/names.h"
#include "sema/symtab.h"
#include "values/decimal/decimal_runtime.h"

namespace {


// A macro's lines, written one by one (multi-line macros end theirs with a
// backslash).
void lines(comp *c, const char *text)
{
    const char *p = text;
    while (*p) {
        const char *e = std::strchr(p, '\n');
        int32_t n = e ? int32_t(e - p) : int32_t(std::strlen(p));
        qved_genCode(c, n, p);
        GenByFormat(c, "\n");
        p += n + (e ? 1 : 0);
    }
}

struct Constant {
    const char *name;
    const char *value;
};

// Names and values of the constant group, in the order written.
struct ConstantTable {
    Constant rows[76];
    char text[56][40];
    int n = 0;
    int t = 0;

    const char *keep(const char *fmt, int v)
    {
        std::snprintf(text[t], sizeof text[t], fmt, v);
        return text[t++];
    }
    void add(const char *name, const char *value) { rows[n++] = {name, value}; }

    ConstantTable()
    {
        add("VEXA_CANCEL", "(((QVStatus)0) + 7)");
        add("MACUSHORT", "65535U");
        add("VEXAC_EXEC_EPI_CALLED", "(0x00000004)");
        add("VEXA_DONE", "(((QVStatus)0) + 6)");
        add("VEXA_GENERIC", "(((QVStatus)0) + 2)");
        add("VEXA_RC_NOMEM", "((QVStatus)0x817ff30aU)");
        add("VEXA_OK", "(((QVStatus)0))");
        add("QVM_ZERO", "0x80000000");
        add("QVTSBIGINT_MAX", "(9223372036854775807L)");
        add("QVTSBIGINT_MIN", "(-9223372036854775807L-1)");
        add("QVTS_C_DOUBLE", "((QVTSINTEGER )6)");
        add("QVTS_C_SINTEGER", "((QVTSINTEGER)10)");
        add("QVTS_C_QVCHAR", "((QVTSINTEGER)3)");
        add("QVTS_NULL_DATA", "(-1)");
        add("QVTSSINTEGER_MAX", "(2147483647)");
        add("QVTSSINTEGER_MIN", "(-2147483647-1)");
        add("QVTSSMALLINT_MAX", "(32767)");
        add("QVTSSMALLINT_MIN", "(-32767-1)");
        add("QVTSTINYINT_MAX", "(127)");
        add("QVTSTINYINT_MIN", "(-128)");
        add("QVTS_MISSING", "((((-100)+11)+1))");
        static const char *const missing[26] = {
            "QVTS_MISSING_A", "QVTS_MISSING_B", "QVTS_MISSING_C", "QVTS_MISSING_D", "QVTS_MISSING_E",
            "QVTS_MISSING_F", "QVTS_MISSING_G", "QVTS_MISSING_H", "QVTS_MISSING_I", "QVTS_MISSING_J",
            "QVTS_MISSING_K", "QVTS_MISSING_L", "QVTS_MISSING_M", "QVTS_MISSING_N", "QVTS_MISSING_O",
            "QVTS_MISSING_P", "QVTS_MISSING_Q", "QVTS_MISSING_R", "QVTS_MISSING_S", "QVTS_MISSING_T",
            "QVTS_MISSING_U", "QVTS_MISSING_V", "QVTS_MISSING_W", "QVTS_MISSING_X", "QVTS_MISSING_Y",
            "QVTS_MISSING_Z"};
        for (int i = 0; i < 26; i++) add(missing[i], keep("(((-100)+11)+%d)", i + 2));
        add("QVTS_MISSING_UNDERSCORE", "(((-100)+11)+0)");
        add("VEXA_INDIDX_MISSING", "((2)+1)");
        static const char *const slots[26] = {
            "VEXA_INDIDX_MISSING_A", "VEXA_INDIDX_MISSING_B", "VEXA_INDIDX_MISSING_C",
            "VEXA_INDIDX_MISSING_D", "VEXA_INDIDX_MISSING_E", "VEXA_INDIDX_MISSING_F",
            "VEXA_INDIDX_MISSING_G", "VEXA_INDIDX_MISSING_H", "VEXA_INDIDX_MISSING_I",
            "VEXA_INDIDX_MISSING_J", "VEXA_INDIDX_MISSING_K", "VEXA_INDIDX_MISSING_L",
            "VEXA_INDIDX_MISSING_M", "VEXA_INDIDX_MISSING_N", "VEXA_INDIDX_MISSING_O",
            "VEXA_INDIDX_MISSING_P", "VEXA_INDIDX_MISSING_Q", "VEXA_INDIDX_MISSING_R",
            "VEXA_INDIDX_MISSING_S", "VEXA_INDIDX_MISSING_T", "VEXA_INDIDX_MISSING_U",
            "VEXA_INDIDX_MISSING_V", "VEXA_INDIDX_MISSING_W", "VEXA_INDIDX_MISSING_X",
            "VEXA_INDIDX_MISSING_Y", "VEXA_INDIDX_MISSING_Z"};
        for (int i = 0; i < 26; i++) add(slots[i], keep("((2)+%d)", i + 2));
        add("VEXA_INDIDX_MISSING_UNDERSCORE", "(2)");
    }
};

const ConstantTable &constants()
{
    static const ConstantTable table;
    return table;
}

const char *const kMinMax = "#define _MIN(a,b) (((a) < (b)) ? (a) : (b))\n"
                           "#define _MAX(a,b) (((a) > (b)) ? (a) : (b))";

// A descriptor-initialisation macro: the fields from the arguments and,
// for a value that is not constant, the runtime's null of its kind.  A
// binary descriptor has no encoding parameter (cei 0).
void initMacro(comp *c, const char *name, bool withCei, const char *nullLine)
{
    GenByFormat(c, "#define %s(__t, __g, %s__pool, __s, __curlen, __maxlen, __alloclen, __isConst, __str) \\\n",
                name, withCei ? "__cei, " : "");
    static const char *const fields[] = {"vexa = (__t)",       "gcb = (__g)",   "curlen = (__curlen)",
                                         "maxlen = (__maxlen)", "alloclen = (__alloclen)", "pool = (__pool)",
                                         "s = (__s)"};
    GenByFormat(c, "  { \\\n");
    for (const char *f : fields) GenByFormat(c, "    (__str)->%s; \\\n", f);
    GenByFormat(c, "    (__str)->cei = %s; \\\n", withCei ? "(__cei)" : "0");
    GenByFormat(c, "%s \\\n  }\n", nullLine);
}

const char *const kStringMacros = R"(#define _SGROW(__str, __len) \
  ((((__str)->pool == NULL) || ((__str)->alloclen >= (__str)->maxlen)) ? (__str)->maxlen : \
   (((__len) > (__str)->alloclen) ? (QVTSLEN)_strgrow((__str), (__len)) : (__str)->alloclen))
#define _SMOVE(__s1, __s2, __l) \
  { if ((__l) > 0) __builtin_memcpy((__s2), (__s1), (unsigned int)((__l) * sizeof(QVChar))); }
#define _SFILL(__str, __l) \
  { \
    QVTSLEN __fill_i; \
    for (__fill_i = (__l); __fill_i < (__str)->maxlen; __fill_i++) (__str)->s[__fill_i] = QVCHAR(' '); \
  }
#define _CSGROW(__str, __len) \
  ((((__str)->pool == NULL) || ((__str)->alloclen >= (__str)->maxlen)) ? (__str)->maxlen : \
   (((__len) > (__str)->alloclen) ? (QVTSLEN)_cstrgrow((__str), (__len)) : (__str)->alloclen))
#define _CSMOVE(__s1, __s2, __l) \
  { if ((__l) > 0) __builtin_memcpy((__s2), (__s1), (unsigned int)(__l)); })";

const char *const kAssignments = R"(#define _ASGN_CONST(__t, __t1, __t2, __t2ind, __t1ind, __t2miss, __tind, __t1type, __ttype) \
  { (__t1ind) = (__t1type); (__tind) = (__ttype); (__t1) = (__t2); (__t) = (__t2); }
#define _ASGN(__t, __t1, __t2, __t2ind, __t1ind, __t2miss, __tind, __t1type, __ttype) \
  { \
    if ((__t2ind) >= 0) { (__t1ind) = (__t1type); (__tind) = (__ttype); (__t1) = (__t2); (__t) = (__t2); } \
    else { (__t1ind) = (__t2miss); (__tind) = (__t2miss); } \
  }
#define _DEREF(__t, __t1, __tind, __t1ind, __tsz, __type) \
  ((__t) = *(__t1), (__tind) = (((__t1ind) < 0) ? (__type) : (__tsz)))
#define _N2D(__t, __t1, __tind, __t1ind, __tsz, __type) \
  (((__t1ind) < 0) ? ((__tind) = (__type), (__t) = (QVTSDOUBLE)(__tind)) \
                   : ((__tind) = (__tsz), (__t) = (QVTSDOUBLE)(__t1))))";

// _N2F's lines, ending with a null entry.
const char *const kN2F[] = {
    "#define _N2F(__t, __t1, __tind, __t1ind, __tsz, __type) \\",
    "  { \\",
    "    if ((__t1ind) < 0) (__tind) = (__type); \\",
    "    else { \\",
    "      QVTSDOUBLE preconv_value = (QVTSDOUBLE)(__t1); \\",
    "      (__t) = (QVTSREAL)preconv_value; \\",
    "      (__tind) = (__tsz); \\",
    "    } \\",
    "  }",
    nullptr};

// A conversion to an integer type: null in, null out; a value at or below
// the type's minimum or above its maximum is reported and gives null.
// Floating sources are tested in the form that also refuses a NaN.
void integerConversion(comp *c, const char *macro, const char *type, const char *min, const char *max,
                       bool floating)
{
    GenByFormat(c, "#define %s(__t, __t1, __tind, __t1ind, __tsz, __thnd) \\\n", macro);
    GenByFormat(c, "  (((__t1ind) < 0) ? ((__tind) = QVTS_NULL_DATA) : \\\n");
    if (floating)
        GenByFormat(c, "   (!((__t1) > (QVTSDOUBLE)%s && (__t1) %s)) ? \\\n", min, max);
    else
        GenByFormat(c, "   ((__t1) <= %s || (__t1) > %s) ? \\\n", min, max);
    GenByFormat(c, "     (%s((__thnd), _gcb, (%s)(__t1)), (__tind) = QVTS_NULL_DATA) : \\\n",
                floating ? "_iovflow2" : "_iovflow", floating ? "double" : "intmax_t");
    GenByFormat(c, "     ((__tind) = (__tsz), (__t) = (%s)(__t1)))\n", type);
}

void constCast(comp *c, const char *macro, const char *type)
{
    GenByFormat(c, "#define %s(__t, __t1, __tind, __t1ind, __tsz, __thnd) \\\n", macro);
    GenByFormat(c, "  ((__tind) = (__tsz), (__t) = (%s)(__t1))\n", type);
}

const char *const kBop = R"(#define _BOP(__t, __t1, __op, __t2, __tind, __t1ind, __t2ind, __ttype, __restype) \
  (((((__t1ind) | (__t2ind))) >= 0) ? ((__tind) = (__ttype), (__t) = (__t1) __op (__t2)) \
                                    : ((__tind) = (__restype), (__t) = (__restype))))";

// Division and remainder: the divisor must not be 0, and an integer
// division must not be the minimum of its type divided by -1 (the one
// quotient that does not fit: _DOP reports it as an overflow of its
// value, as the checked sums do, and gives null).  The type of the
// division decides: an integer type gives 1 for (0*a*b+3)/2, a floating
// one 1.5.
const char *const kDivision = R"(#define _DIV_MIN(__t1, __t2) \
  ((__t2) == -1 && (0 * (__t1) * (__t2) + 3) / 2 == 1 && \
   (__t1) == (sizeof((__t1) / (__t2)) == 8 ? QVTSBIGINT_MIN : QVTSSINTEGER_MIN))
#define _DIV_SAFE(__t1, __t2) ((__t2) != 0 && !_DIV_MIN(__t1, __t2))
#define _DOP(__t, __t1, __t2, __tind, __t1ind, __t2ind, __ttype, __restype, __thnd) \
  ((((((__t1ind) | (__t2ind))) >= 0) && _DIV_SAFE((__t1), (__t2))) \
     ? ((__tind) = (__ttype), (__t) = (__t1) / (__t2)) \
   : (((((__t1ind) | (__t2ind))) >= 0) && _DIV_MIN((__t1), (__t2))) \
     ? ((sizeof((__t1) / (__t2)) == 8 ? _iovflow2((__thnd), _gcb, -(double)(__t1)) \
                                      : _iovflow((__thnd), _gcb, -(intmax_t)(__t1))), \
        (__tind) = QVTS_NULL_DATA, (__t) = 0) \
     : ((__tind) = (__restype), (__t) = (__restype)))
#define _MODOP(__t, __t1, __t2, __tind, __t1ind, __t2ind, __ttype, __restype, __thnd) \
  ((((((__t1ind) | (__t2ind))) >= 0) && _DIV_SAFE((__t1), (__t2))) \
     ? ((__tind) = (__ttype), (__t) = (__t1) % (__t2)) \
     : ((__tind) = (__restype), (__t) = (__restype)))
#define _DOP_DIV_ZERO(__tind, __restype, __thnd) ((__tind) = (__restype)))";

// Integer addition, subtraction and multiplication that never overflow in
// C: the 64-bit result is computed with unsigned wrap, and a result that
// wrapped or does not fit the target's width (its extremes are the
// overflow marks, as for conversions) is reported and gives null; a
// wrapped result is reported by its value as a double.  Each operand is
// read once into the method's scratch locals (qved_genArithmeticScratch),
// so that a back end without common subexpressions computes the result
// once; no operator declares locals of its own, which a back end that
// gives every block its own stack slots would multiply by the operators
// of the method.  The forms are statements with no value, so that a back
// end that keeps nothing in registers does not load the result again
// only to drop it.  A product wraps when the
// compiler's checked multiply says so; without one (libtcc) operands of
// 32 bits never do, and others are checked by a division.  With a
// constant right operand (the generator puts the constant of a sum or
// product on the right) the constant is not copied and the wrap test is
// a comparison with bounds the compiler folds: a + k wraps past
// QVTSBIGINT_MAX - k, a * k past QVTSBIGINT_MAX / k (_KPOS, _KNEG and
// _KDIV keep the arm not taken free of an overflow or a division by 0 or
// -1 in its constants); the result, the overflow test of the target's
// width and the reports are the general form's.  The wrap test is made
// again only on the way to a report, so the common path keeps no flag,
// and a 64-bit target's range test is the one comparison with its
// minimum.  Sums, differences and products by a constant first test the
// operands against bounds that keep the exact result inside the target's
// range (_IADD_FITS and the like: one comparison for a 64-bit target, the
// 64-bit result's range for narrower operands and target, folded bounds
// for a constant of at most 2^62); then the result is the C operation on
// the operands themselves, with no copies a back end without a register
// allocator would store and load again.  Anything else takes the general
// form, which reports.
const char *const kIntegerArithmetic = R"(#define _IMAX(__t) ((QVTSBIGINT)(~0ULL >> (65 - 8 * sizeof(__t))))
#define _WRAP(__a, __op, __b) \
  ((QVTSBIGINT)((unsigned long long)(QVTSBIGINT)(__a) __op (unsigned long long)(QVTSBIGINT)(__b)))
#define _IFITS(__t, __r) \
  (sizeof(__t) == 8 ? (__r) != QVTSBIGINT_MIN : ((__r) >= -_IMAX(__t) && (__r) <= _IMAX(__t)))
#define _IARITH(__t, __r, __wrapped, __exact, __tind, __ttype, __thnd) \
  ((!(__wrapped) && _IFITS(__t, __r)) ? ((__tind) = (__ttype), (__t) = (__r)) \
   : (!(__wrapped) ? _iovflow((__thnd), _gcb, (intmax_t)(__r)) : _iovflow2((__thnd), _gcb, (__exact)), \
      (__tind) = QVTS_NULL_DATA, (__t) = 0))
#define _IOP(__t, __t1, __t2, __wraps, __op, __tind, __t1ind, __t2ind, __ttype, __restype, __thnd) \
  do { if ((((__t1ind) | (__t2ind))) >= 0) { \
       _ovf_a = (QVTSBIGINT)(__t1); _ovf_b = (QVTSBIGINT)(__t2); \
       _IARITH(__t, _ovf_r, __wraps(_ovf_a, _ovf_b, _ovf_r), (double)_ovf_a __op (double)_ovf_b, __tind, __ttype, \
               __thnd); \
     } else { (__tind) = (__restype); (__t) = (__restype); } } while (0)
#define _IOP_FITS(__t, __t1, __t2, __fits, __wraps, __op, __tind, __t1ind, __t2ind, __ttype, __restype, __thnd) \
  do { if ((((__t1ind) | (__t2ind))) >= 0 && __fits(__t, __t1, __t2)) { \
       (__tind) = (__ttype); (__t) = _IEXACT(__t, __t1) __op _IEXACT(__t, __t2); \
     } else if ((((__t1ind) | (__t2ind))) >= 0) { \
       _ovf_a = (QVTSBIGINT)(__t1); _ovf_b = (QVTSBIGINT)(__t2); \
       _IARITH(__t, _ovf_r, __wraps(_ovf_a, _ovf_b, _ovf_r), (double)_ovf_a __op (double)_ovf_b, __tind, __ttype, \
               __thnd); \
     } else { (__tind) = (__restype); (__t) = (__restype); } } while (0)
#define _ISMALL(__t, __a, __b) (sizeof(__a) < 8 && sizeof(__b) < 8)
#define _IEXACT(__t, __x) ((__typeof__((__t) + (__x)))(__x))
#define _INARROW(__t, __r) ((unsigned long long)((__r) + _IMAX(__t)) <= 2ULL * (unsigned long long)_IMAX(__t))
#define _IADD_FITS(__t, __a, __b) \
  (sizeof(__t) == 8 ? (((QVTSBIGINT)(__b) > 0 && (QVTSBIGINT)(__a) <= QVTSBIGINT_MAX - (QVTSBIGINT)(__b)) || \
                       ((QVTSBIGINT)(__b) <= 0 && (QVTSBIGINT)(__a) >= -QVTSBIGINT_MAX - (QVTSBIGINT)(__b))) : \
   _ISMALL(__t, __a, __b) ? _INARROW(__t, (QVTSBIGINT)(__a) + (QVTSBIGINT)(__b)) : 0)
#define _ISUB_FITS(__t, __a, __b) \
  (sizeof(__t) == 8 ? (((QVTSBIGINT)(__b) >= 0 && (QVTSBIGINT)(__a) >= -QVTSBIGINT_MAX + (QVTSBIGINT)(__b)) || \
                       ((QVTSBIGINT)(__b) < 0 && (QVTSBIGINT)(__a) <= QVTSBIGINT_MAX + (QVTSBIGINT)(__b))) : \
   _ISMALL(__t, __a, __b) ? _INARROW(__t, (QVTSBIGINT)(__a) - (QVTSBIGINT)(__b)) : 0)
#define _IADD_WRAPS(__a, __b, __r) ((__r) = _WRAP(__a, +, __b), (((__a) ^ (__r)) & ((__b) ^ (__r))) < 0)
#define _ISUB_WRAPS(__a, __b, __r) ((__r) = _WRAP(__a, -, __b), (((__a) ^ (__b)) & ((__a) ^ (__r))) < 0)
#if !defined(__TINYC__) && defined(__has_builtin)
#if __has_builtin(__builtin_mul_overflow)
#define _IMUL_BUILTIN 1
#endif
#endif
#ifdef _IMUL_BUILTIN
#define _IMUL_WRAPS(__a, __b, __r) __builtin_mul_overflow((__a), (__b), &(__r))
#else
#define _IMUL_WRAPS(__a, __b, __r) \
  ((__r) = _WRAP(__a, *, __b), \
   (((unsigned long long)(__a) + 0x80000000ULL) | ((unsigned long long)(__b) + 0x80000000ULL)) >= 0x100000000ULL && \
   (__a) != 0 && (((__a) == -1 && (__b) == QVTSBIGINT_MIN) || (__r) / (__a) != (__b)))
#endif
#define _IADD(__t, __t1, __t2, __tind, __t1ind, __t2ind, __ttype, __restype, __thnd) \
  _IOP_FITS(__t, __t1, __t2, _IADD_FITS, _IADD_WRAPS, +, __tind, __t1ind, __t2ind, __ttype, __restype, __thnd)
#define _ISUB(__t, __t1, __t2, __tind, __t1ind, __t2ind, __ttype, __restype, __thnd) \
  _IOP_FITS(__t, __t1, __t2, _ISUB_FITS, _ISUB_WRAPS, -, __tind, __t1ind, __t2ind, __ttype, __restype, __thnd)
#define _IMUL(__t, __t1, __t2, __tind, __t1ind, __t2ind, __ttype, __restype, __thnd) \
  _IOP(__t, __t1, __t2, _IMUL_WRAPS, *, __tind, __t1ind, __t2ind, __ttype, __restype, __thnd)
#define _IOP_R_CONST(__t, __t1, __k, __fits, __wraps, __op, __tind, __t1ind, __ttype, __restype, __thnd) \
  do { if ((__t1ind) >= 0 && __fits(__t, __t1, __k)) { \
       (__tind) = (__ttype); (__t) = _IEXACT(__t, __t1) __op _IEXACT(__t, __k); \
     } else if ((__t1ind) >= 0) { \
       _ovf_a = (QVTSBIGINT)(__t1); \
       _ovf_r = _WRAP(_ovf_a, __op, (QVTSBIGINT)(__k)); \
       _IARITH(__t, _ovf_r, __wraps(_ovf_a, (QVTSBIGINT)(__k)), (double)_ovf_a __op (double)(QVTSBIGINT)(__k), \
               __tind, __ttype, __thnd); \
     } else { (__tind) = (__restype); (__t) = (__restype); } } while (0)
#define _KPOS(__k) ((__k) >= 0 ? (__k) : 0)
#define _KNEG(__k) ((__k) < 0 ? (__k) : 0)
#define _KDIV(__k) ((__k) > 0 || (__k) < -1 ? (__k) : 2)
#define _IADD_K_WRAPS(__a, __k) \
  ((__k) >= 0 ? (__a) > QVTSBIGINT_MAX - _KPOS(__k) : (__a) < QVTSBIGINT_MIN - _KNEG(__k))
#define _ISUB_K_WRAPS(__a, __k) \
  ((__k) >= 0 ? (__a) < QVTSBIGINT_MIN + _KPOS(__k) : (__a) > QVTSBIGINT_MAX + _KNEG(__k))
#define _IMUL_K_WRAPS(__a, __k) \
  ((__k) > 0 ? ((__a) > QVTSBIGINT_MAX / _KDIV(__k) || (__a) < QVTSBIGINT_MIN / _KDIV(__k)) : \
   (__k) < -1 ? ((__a) < QVTSBIGINT_MAX / _KDIV(__k) || (__a) > QVTSBIGINT_MIN / _KDIV(__k)) : \
   (__k) == -1 && (__a) == QVTSBIGINT_MIN)
#define _KSMALL(__k) ((__k) <= 0x3fffffffffffffffLL && (__k) >= -0x3fffffffffffffffLL)
#define _KSM(__k) (_KSMALL(__k) ? (__k) : 0)
#define _KMAG(__k) ((__k) > 0 ? (__k) : (__k) < 0 && _KSMALL(__k) ? -(__k) : 1)
#define _IADD_K_FITS(__t, __a, __k) \
  (sizeof(__t) == 8 ? ((__k) > 0 ? (QVTSBIGINT)(__a) <= QVTSBIGINT_MAX - _KPOS(__k) \
                                 : (QVTSBIGINT)(__a) >= -QVTSBIGINT_MAX - _KNEG(__k)) : \
   _KSMALL(__k) ? ((QVTSBIGINT)(__a) <= _IMAX(__t) - _KSM(__k) && (QVTSBIGINT)(__a) >= -_IMAX(__t) - _KSM(__k)) : 0)
#define _ISUB_K_FITS(__t, __a, __k) \
  (sizeof(__t) == 8 ? ((__k) >= 0 ? (QVTSBIGINT)(__a) >= -QVTSBIGINT_MAX + _KPOS(__k) \
                                  : (QVTSBIGINT)(__a) <= QVTSBIGINT_MAX + _KNEG(__k)) : \
   _KSMALL(__k) ? ((QVTSBIGINT)(__a) >= -_IMAX(__t) + _KSM(__k) && (QVTSBIGINT)(__a) <= _IMAX(__t) + _KSM(__k)) : 0)
#define _IMUL_K_FITS(__t, __a, __k) \
  ((__k) == 0 ? 1 : !_KSMALL(__k) ? 0 : \
   ((QVTSBIGINT)(__a) <= _IMAX(__t) / _KMAG(__k) && (QVTSBIGINT)(__a) >= -(_IMAX(__t) / _KMAG(__k))))
#define _IADD_R_CONST(__t, __t1, __k, __tind, __t1ind, __kind, __ttype, __restype, __thnd) \
  _IOP_R_CONST(__t, __t1, __k, _IADD_K_FITS, _IADD_K_WRAPS, +, __tind, __t1ind, __ttype, __restype, __thnd)
#define _ISUB_R_CONST(__t, __t1, __k, __tind, __t1ind, __kind, __ttype, __restype, __thnd) \
  _IOP_R_CONST(__t, __t1, __k, _ISUB_K_FITS, _ISUB_K_WRAPS, -, __tind, __t1ind, __ttype, __restype, __thnd)
#define _IMUL_R_CONST(__t, __t1, __k, __tind, __t1ind, __kind, __ttype, __restype, __thnd) \
  _IOP_R_CONST(__t, __t1, __k, _IMUL_K_FITS, _IMUL_K_WRAPS, *, __tind, __t1ind, __ttype, __restype, __thnd))";

const char *const kOperators = R"(#define _BOP_R_CONST(__t, __t1, __op, __t2, __tind, __t1ind, __t2ind, __ttype, __restype) \
  (((__t1ind) >= 0) ? ((__tind) = (__ttype), (__t) = (__t1) __op (__t2)) \
                    : ((__tind) = (__restype), (__t) = (__restype)))
#define _BOP_L_CONST(__t, __t1, __op, __t2, __tind, __t1ind, __t2ind, __ttype, __restype) \
  (((__t2ind) >= 0) ? ((__tind) = (__ttype), (__t) = (__t1) __op (__t2)) \
                    : ((__tind) = (__restype), (__t) = (__restype)))
#define _FOP(__t, __t1, __t2, __tind, __t1ind, __t2ind, __ttype, __op, __restype) \
  (((((__t1ind) | (__t2ind))) < 0) ? ((__tind) = (__restype)) \
                                   : ((__tind) = (__ttype), (__t) = __op((__t1), (__t2))))
#define _AND(__t, __t1, __t2, __ttype, __tind, __t1ind, __t2ind) \
  ((((__t1ind) == QVTS_NULL_DATA) || ((__t2ind) == QVTS_NULL_DATA)) \
     ? ((((__t1ind) == QVTS_NULL_DATA) ? (((__t2ind) == QVTS_NULL_DATA) || (((__t2ind) >= 0) && (__t2))) \
                                       : (((__t1ind) >= 0) && (__t1))) \
          ? ((__tind) = QVTS_NULL_DATA, (__t) = -1) : ((__tind) = (__ttype), (__t) = 0)) \
     : ((__tind) = (__ttype), (__t) = ((((__t1ind) < 0) || ((__t2ind) < 0)) ? 0 : ((__t1) && (__t2)))))
#define _OR(__t, __t1, __t2, __ttype, __tind, __t1ind, __t2ind) \
  ((((__t1ind) == QVTS_NULL_DATA) || ((__t2ind) == QVTS_NULL_DATA)) \
     ? ((((__t1ind) == QVTS_NULL_DATA) ? (((__t2ind) < 0) || !(__t2)) : (((__t1ind) < 0) || !(__t1))) \
          ? ((__tind) = QVTS_NULL_DATA, (__t) = -1) : ((__tind) = (__ttype), (__t) = 1)) \
     : ((__tind) = (__ttype), (__t) = ((((__t1ind) >= 0) && (__t1)) || (((__t2ind) >= 0) && (__t2)))))
#define _NOT(__t, __t1, __tind, __t1ind, __ttype) \
  (((__t1ind) == QVTS_NULL_DATA) ? ((__tind) = QVTS_NULL_DATA) \
                                 : ((__tind) = (__ttype), (__t) = (((__t1ind) < 0) ? 1 : !(__t1))))
#define _CMP(__t, __t1, __op, __t2, __ttype, __tind, __t1ind, __t2ind) \
  (((((__t1ind) | (__t2ind))) >= 0) ? ((__tind) = (__ttype), (__t) = ((__t1) __op (__t2))) : \
   (((__t1ind) == QVTS_NULL_DATA) || ((__t2ind) == QVTS_NULL_DATA)) ? ((__tind) = QVTS_NULL_DATA) : \
   ((__tind) = (__ttype), \
    (__t) = ((((__t1ind) < 0) && ((__t2ind) < 0)) ? ((__t1ind) __op (__t2ind)) : \
             ((__t1ind) < 0) ? (0 __op 1) : (1 __op 0))))
#define _CMP_L_CONST(__t, __t1, __op, __t2, __ttype, __tind, __t1ind, __t2ind) \
  (((__t2ind) >= 0) ? ((__tind) = (__ttype), (__t) = ((__t1) __op (__t2))) : \
   ((__t2ind) == QVTS_NULL_DATA) ? ((__tind) = QVTS_NULL_DATA) : ((__tind) = (__ttype), (__t) = (1 __op 0)))
#define _CMP_R_CONST(__t, __t1, __op, __t2, __ttype, __tind, __t1ind, __t2ind) \
  (((__t1ind) >= 0) ? ((__tind) = (__ttype), (__t) = ((__t1) __op (__t2))) : \
   ((__t1ind) == QVTS_NULL_DATA) ? ((__tind) = QVTS_NULL_DATA) : ((__tind) = (__ttype), (__t) = (0 __op 1)))
#define _CMP_LR_CONST(__t, __t1, __op, __t2, __ttype, __tind, __t1ind, __t2ind) \
  ((__tind) = (__ttype), (__t) = ((__t1) __op (__t2)))
#define _CMP_TRUE(__t1, __op, __t2, __t1ind, __t2ind) \
  (((((__t1ind) | (__t2ind))) >= 0) ? ((__t1) __op (__t2)) : \
   (((__t1ind) == QVTS_NULL_DATA) || ((__t2ind) == QVTS_NULL_DATA)) ? 0 : \
   (((__t1ind) < 0) && ((__t2ind) < 0)) ? ((__t1ind) __op (__t2ind)) : \
   ((__t1ind) < 0) ? (0 __op 1) : (1 __op 0))
#define _CMP_TRUE_L_CONST(__t1, __op, __t2, __t1ind, __t2ind) \
  (((__t2ind) >= 0) ? ((__t1) __op (__t2)) : ((__t2ind) == QVTS_NULL_DATA) ? 0 : (1 __op 0))
#define _CMP_TRUE_R_CONST(__t1, __op, __t2, __t1ind, __t2ind) \
  (((__t1ind) >= 0) ? ((__t1) __op (__t2)) : ((__t1ind) == QVTS_NULL_DATA) ? 0 : (0 __op 1))
#define _CMP_TRUE_LR_CONST(__t1, __op, __t2, __t1ind, __t2ind) ((__t1) __op (__t2))
#define _RHS(__t1, __t1ind, __tind, __ttype, __restype) \
  ((__tind) = (((__t1ind) < 0) ? (__restype) : (__ttype)), (__t1))
#define _RHS_CONST(__t1, __tind, __ttype) ((__tind) = (__ttype), (__t1))
#define _RHS_NULL(__t1, __tind, __ttype) ((__tind) = (__ttype), (__t1))
#define _RHS_CAST_DOUBLE(__t1, __tind, __ttype) ((__tind) = (__ttype), (QVTSDOUBLE)(__t1))
#define _RHS_CAST_REAL(__t1, __tind, __ttype) ((__tind) = (__ttype), (QVTSREAL)(__t1))
#define _RHS_CAST_INT_NOOF(__t1, __tind, __tlen) ((__tind) = (__tlen), (QVTSINTEGER)(__t1))
#define _RHS_CAST_BI_NOOF(__t1, __tind, __tlen) ((__tind) = (__tlen), (QVTSBIGINT)(__t1))
#define _RHS_CAST_SI_NOOF(__t1, __tind, __tlen) ((__tind) = (__tlen), (QVTSSMALLINT)(__t1))
#define _RHS_CAST_TI_NOOF(__t1, __tind, __tlen) ((__tind) = (__tlen), (QVTSTINYINT)(__t1))
#define _RHS_INT_OF(__t1, __tind, __thnd) \
  (_iovflow((__thnd), _gcb, (intmax_t)(__t1)), (__tind) = QVTS_NULL_DATA, 0)
#define _IFMISS(__t1, __t1ind, __miss) (((__t1ind) < 0) ? (__miss) : (__t1))
#define _MINOP(__t, __t1, __t2, __tind, __t1ind, __t2ind, __ttype) \
  ((((__t1ind) < 0) && ((__t2ind) < 0)) ? ((__tind) = _MIN((__t1ind), (__t2ind)), (__t) = (__tind)) : \
   ((__t1ind) < 0) ? ((__tind) = (__t1ind), (__t) = (__tind)) : \
   ((__t2ind) < 0) ? ((__tind) = (__t2ind), (__t) = (__tind)) : \
   ((__tind) = (__ttype), (__t) = _MIN((__t1), (__t2))))
#define _MAXOP(__t, __t1, __t2, __tind, __t1ind, __t2ind, __ttype) \
  ((((__t1ind) < 0) && ((__t2ind) < 0)) ? ((__tind) = _MAX((__t1ind), (__t2ind)), (__t) = (__tind)) : \
   ((__t1ind) < 0) ? ((__tind) = (__ttype), (__t) = (__t2)) : \
   ((__t2ind) < 0) ? ((__tind) = (__ttype), (__t) = (__t1)) : \
   ((__tind) = (__ttype), (__t) = _MAX((__t1), (__t2))))
#define _UOP(__t, __op, __t1, __tind, __t1ind, __ttype, __restype) \
  (((__t1ind) < 0) ? ((__tind) = (__restype)) : ((__tind) = (__ttype), (__t) = __op (__t1)))
#define _UOP_CONST(__t, __op, __t1, __tind, __t1ind, __ttype, __restype) \
  ((__tind) = (__ttype), (__t) = __op (__t1))
#define _CMPS(__t, __e1, __e2, __op, __tind) ((__t) = (_strcmp((__e1), (__e2), (__tind)) __op 0))
#define _CMPCS(__t, __e1, __e2, __op, __tind) ((__t) = (_cstrcmp((__e1), (__e2), (__tind)) __op 0))
#define _DTCMP(__t, __e1, __i1, __e2, __i2, __op, __tind, __fn) \
  ((__t) = ((__fn)((__e1), (__i1), (__e2), (__i2), (__tind)) __op 0)))";

const char *const kDecCmp = R"(#define _DECCMP(__t, __e1, __i1, __e2, __i2, __op, __tind, __tp) \
  ((__t) = (_decsextcmp((__tp), _gcb, (__e1), (__i1), (__e2), (__i2), (__tind)) __op 0)))";

// _COMMA's present indicator is the operand's own: the macro has no
// parameter for a result type.
const char *const kSums = R"(#define _SUMOP(__t, __t1, __op, __t2, __tind, __t1ind, __t2ind, __ttype, __restype) \
  ((((__t1ind) < 0) && ((__t2ind) < 0)) ? ((__tind) = (__restype)) : \
   ((__t1ind) < 0) ? ((__tind) = (__ttype), (__t) = (__t2)) : \
   ((__t2ind) < 0) ? ((__tind) = (__ttype), (__t) = (__t1)) : \
   ((__tind) = (__ttype), (__t) = (__t1) __op (__t2)))
#define _COMMA(__t, __t2, __tind, __t2ind, __t2miss) \
  (((__t2ind) < 0) ? ((__tind) = (__t2miss)) : ((__tind) = (__t2ind), (__t) = (__t2)))
#define _ARG(__t1, __t1ind, __miss) (((__t1ind) < 0) ? (__miss) : (__t1)))";

const char *const kFnclib = R"(#define __VEXA_FNCH(nfnc) (_gcb->static_gcb->vexa_fnch[nfnc])
#define __QVFNC_H(nfnc) (__VEXA_FNCH(nfnc)->h)
#define __QVFNC_ARG_FLOC(callsite, arg) (__QVFNC_PAR(callsite)->par[arg].loc.floc)
#define __QVFNC_ARG_TLOC(callsite, arg) (__QVFNC_PAR(callsite)->par[arg].loc.tloc)
#define __ERRORCHK_QVFNC(vexa,nfnc,ncall,rc) \
  (((rc) == 0) ? 0 : _errorchk_qvfnc((vexa), _gcb, (rc), __VEXA_FNCH(nfnc), __QVFNC_PAR(ncall)))
#define __QVFNC_COPY_PERS(nfncD, nfncS) (__QVFNC_H(nfncD)->persistent = __QVFNC_H(nfncS)->persistent))";

const char *const kDisabled = R"(#define _TRUVAL(_i, _t) (((_i) < 0) ? 1 : (_t))
#if 0
#undef _ASGN
#define _ASGN(__t, __t1, __t2, __t2ind, __t1ind, __t2miss, __tind, __t1type, __ttype) \
  { (__t1ind) = (__tind) = (((__t2ind) >= 0) ? (__ttype) : (__t2miss)); (__t1) = (__t) = (__t2); }
#endif
#if 0
#undef _AND
#define _AND(__t, __t1, __t2, __ttype, __tind, __t1ind, __t2ind) \
  ((__tind) = (__ttype), (__t) = ((((__t1ind) < 0) || ((__t2ind) < 0)) ? 0 : ((__t1) && (__t2))))
#endif
#if 0
#undef _BOP
#undef _BOP_R_CONST
#undef _BOP_L_CONST
#define _BOP(__t, __t1, __op, __t2, __tind, __t1ind, __t2ind, __ttype, __restype) \
  ((__tind) = ((((__t1ind) | (__t2ind)) >= 0) ? (__ttype) : (__restype)), (__t) = (__t1) __op (__t2))
#define _BOP_R_CONST(__t, __t1, __op, __t2, __tind, __t1ind, __t2ind, __ttype, __restype) \
  ((__tind) = (((__t1ind) >= 0) ? (__ttype) : (__restype)), (__t) = (__t1) __op (__t2))
#define _BOP_L_CONST(__t, __t1, __op, __t2, __tind, __t1ind, __t2ind, __ttype, __restype) \
  ((__tind) = (((__t2ind) >= 0) ? (__ttype) : (__restype)), (__t) = (__t1) __op (__t2))
#endif)";

// The strategy operations of YALDString, through the destination's table
// for stores and the source's for reads.
const char *const kStrategy = R"(#define _YALDNullToStr(D) ((D)->strategy->nullToStr((D)))
#define _YALDCharToStr(S, N, CEI, D) ((D)->strategy->charToStr((S), (N), (CEI), (D)))
#define _YALDQVCharToStr(S, N, D) ((D)->strategy->qvcharToStr((S), (N), (D)))
#define _YALDVEXACStrToStr(S, D) ((D)->strategy->vexaCStrToStr((S), (D)))
#define _YALDVEXAStrToStr(S, D) ((D)->strategy->vexaStrToStr((S), (D)))
#define _YALDFloatToStr(S, I, D) ((D)->strategy->floatToStr((S), (I), (D)))
#define _YALDStrMove(S, D) ((D)->strategy->strMove((S), (D)))
#define _YALDStrCopy(S, D) ((D)->strategy->strCopy((S), (D)))
#define _YALDStrToVEXACStr(S, D) ((S)->strategy->strToVEXACStr((S), (D)))
#define _YALDStrToVEXAStr(S, D) ((S)->strategy->strToVEXAStr((S), (D)))
#define _YALDStrToFloat(S, D, I) ((S)->strategy->strToFloat((S), (D), (I)))
#define _YALDStrGrow(S, N) ((S)->strategy->strGrow((S), (N)))
#define _YALDStrBlankPad(S, N) ((S)->strategy->strBlankPad((S), (N))))";

// The levels of a logger as generated code reads them, so that a method's
// entry and exit skip the calls logger's functions when it is off.  A
// logger whose levels are both unset asks its own test: the calls go as
// they are.
const char *const kLoggerLevels = R"(typedef struct _QVLogLevels { const void *ops; volatile int level; volatile int inherited; } _QVLogLevels;
#define _LOGOFF(__l, __lvl) \
  (((const _QVLogLevels *)(__l))->level != 0 ? ((const _QVLogLevels *)(__l))->level > (__lvl) \
   : (((const _QVLogLevels *)(__l))->inherited != 0 && ((const _QVLogLevels *)(__l))->inherited > (__lvl))))";
static_assert(offsetof(QVLogger, level) == sizeof(void *) && offsetof(QVLogger, inherited) == sizeof(void *) + 4 &&
                  sizeof(QVLogger) == sizeof(void *) + 8,
              "_QVLogLevels mirrors the head of QVLogger");
static_assert(sizeof(int) == sizeof(int32_t), "a logger level is an int of generated code");

// The cancellation test of a loop iteration, in line: the running task's
// stop request or the caller's cancel word (what qved_iscancel answers,
// without a call each iteration).  Both words are aligned, so a volatile
// load reads them whole.  A loop that keeps its variables in locals reads
// them through pointers it takes once, never null (_CANCELASKED_AT), and
// only at one round end in _CANCEL_ROUNDS of the loops of its nest
// (_CANCELASKED_EVERY counts them down in a local of the nest): the first
// round end tests, so a cancellation asked before the loop stops it as
// soon as before, and the rounds of such a loop only compute numbers, so
// the rounds between two tests take no time a user sees.
const char *const kCancelAsked = R"(typedef struct _QVTaskHead { const void *ops; volatile int state; } _QVTaskHead;
#define _CANCELASKED(__task, __word) \
  (((__task) != 0 && ((const _QVTaskHead *)(__task))->state == 1) || \
   ((__word) != 0 && *(volatile long long *)(__word) != 0))
#define _CANCELASKED_AT(__task, __word) ((__task)->state == 1 || *(__word) != 0)
#define _CANCEL_ROUNDS 1024
#define _CANCELASKED_EVERY(__left, __task, __word) \
  (--(__left) == 0 && ((__left) = _CANCEL_ROUNDS, _CANCELASKED_AT(__task, __word))))";
static_assert(offsetof(QVTask, state) == sizeof(void *) && sizeof(QVTask::state) == sizeof(int32_t),
              "_QVTaskHead mirrors the head of QVTask");
static_assert(QVTASK_STOP_REQUESTED == 1, "_CANCELASKED tests for a stop request");
static_assert(sizeof(long long) == sizeof(int64_t), "the cancel word is a long long of generated code");

int32_t checkAll(comp *c, const char *const *names, size_t n)
{
    int32_t clash = 0;
    for (size_t i = 0; i < n; i++) clash |= qved_checkDecAscii(c, names[i]);
    return clash;
}

// The thread-index name (the predefined __THREADID), or 0 without one.
void threadIndex(comp *c)
{
    if (c->threadId)
        GenByFormat(c, "%R", c->threadId);
    else
        GenByFormat(c, "0");
}

bool threadProgram(comp *c) { return c->vexa->threadProgram != nullptr; }
bool packageProgram(comp *c) { return c->vexa->packageFullName != nullptr; }

} // namespace

extern "C" {

int32_t CheckDec(comp *c, const QVChar *name, int32_t length)
{
    if (!name) return 0;
    if (length <= 0) {
        length = 0;
        while (name[length]) length++;
    }
    // Only a symbol whose name stands in the unit unchanged can meet the
    // unit's own name; a program's other names are encoded apart from it.
    auto clashes = [&](htbl *scope) {
        Sym *s = qved_symfnd(scope, name, length, 0);
        if (!s || !(s->kind == VEXA_SymVar || s->kind == VEXA_SymTemp || s->kind == VEXA_SymPointer ||
                    s->kind == VEXA_SymPointerPointer))
            return false;
        if (s->namelen != length) return false;
        for (int32_t i = 0; i < length; i++)
            if (s->name[i] != name[i]) return false;
        return (s->flags & VEXA_SYMF_GENERATED) != 0 || qved_isPlainCompilerName(s->name, s->namelen) != 0;
    };
    htbl *global = VEXAC_GLOBALSCOPE(c);
    bool found = false, sawGlobal = false;
    for (htbl *scope = c->scopes[VEXAC_SCOPE_ALL]; scope && !found; scope = scope->nextScope) {
        sawGlobal |= scope == global;
        found = clashes(scope);
    }
    // A compile whose global scope is not on the list of scopes.
    if (!found && !sawGlobal && global) found = clashes(global);
    if (!found) return 0;
    qvedOutputErr(c->vexa, VEXA_MSG_NAME_CLASH, length, name);
    return 1;
}

int32_t qved_unitCallsFnclib(comp *c)
{
    const htbl *used = c->vexa->hostFuncs;
    return used && used->nsyms > 0;
}

int32_t qved_unitUsesFormats(comp *c)
{
    const htbl *formats = c->vexa->formatScope;
    return formats && formats->nsyms > 0;
}

int32_t qved_checkDecAscii(comp *c, const char *name)
{
    QVChar wide[128];
    size_t n = std::strlen(name);
    if (n >= sizeof wide / sizeof wide[0]) n = sizeof wide / sizeof wide[0] - 1;
    for (size_t i = 0; i < n; i++) wide[i] = QVChar(static_cast<unsigned char>(name[i]));
    wide[n] = 0;
    return CheckDec(c, wide, int32_t(n));
}

int32_t qved_defineMacros(comp *c)
{
    const bool src = qved_cgCSource(c);
    int32_t clash = 0;

    lines(c, "#define _nbpdv ((_nbPDVp)(_gpdv->_nbPDV))\n#define _nbpdvi ((_nbPDVpi)(_gpdv->_nbPDVi))\n");
    GenByFormat(c, "\n");
    lines(c, "#define _MISS_TO_NULL(_i) (((_i) < 0) ? QVTS_NULL_DATA : (_i))\n"
             "#define _NULL_TO_MISS(_i) (((_i) == QVTS_NULL_DATA) ? QVTS_MISSING : (_i))\n");
    GenByFormat(c, "\n");
    clash |= qved_checkDecAscii(c, "NULL");
    lines(c, "#define NULL ((void *)0)");
    if (!src) {
        clash |= qved_checkDecAscii(c, "int8_t");
        lines(c, "#define int8_t signed char");
    }

    const ConstantTable &k = constants();
    for (int i = 0; i < k.n; i++) clash |= qved_checkDecAscii(c, k.rows[i].name);
    for (int i = 0; i < k.n; i++) GenByFormat(c, "#define %s %s\n", k.rows[i].name, k.rows[i].value);

    if (src) {
        lines(c, "/**\n * C source of a yald program for a build outside the system: the\n"
                 " * missing-value and text macros below stand for the system's own.\n */\n"
                 "#undef ZMISS\n#undef QVTEXT\n#undef QVCHAR\n#define ZMISS(d) _missn(d)\n"
                 "#define QVTEXT(s) s\n#define QVCHAR(s) s\n");
    } else {
        lines(c, "#define _YALD_FT(s,c,n) _yald_ft((QVChar *)(s), (int32_t)(c), (uint32_t)(n))\n"
                 "#define _memset(s,c,n) __builtin_memset((s), (c), (unsigned int)(n))\n"
                 "#define _memcpy(s1,s2,n) __builtin_memcpy((s1), (s2), (unsigned int)(n))\n");
    }

    lines(c, kMinMax);
    initMacro(c, "_CSINIT", true,
              src ? "    if (!(__isConst)) _nulltocstr((__str));" : "    if (!(__isConst)) _nulltocstr((__t), (__str));");
    if (!src) {
        initMacro(c, "_BINIT", false, "    if (!(__isConst)) _nulltobstr((__t), (__str));");
        initMacro(c, "_SINIT", true, "    if (!(__isConst)) _nulltostr((__t), (__str));");
        lines(c, kStringMacros);
    }

    lines(c, kAssignments);
    for (const char *const *l = kN2F; *l; l++) GenByFormat(c, "%s\n", *l);
    integerConversion(c, "_N2I", "QVTSINTEGER", "QVTSSINTEGER_MIN", "QVTSSINTEGER_MAX", false);
    integerConversion(c, "_F2I", "QVTSINTEGER", "QVTSSINTEGER_MIN", "<= (QVTSDOUBLE)QVTSSINTEGER_MAX", true);
    lines(c, "#define _N2D_CONST(__t, __t1, __tind, __t1ind, __tsz, __type) \\\n"
             "  ((__tind) = (__tsz), (__t) = (QVTSDOUBLE)(__t1))");
    constCast(c, "_2I_CONST_NOOF", "QVTSINTEGER");

    if (!src) {
        integerConversion(c, "_N2BI", "QVTSBIGINT", "QVTSBIGINT_MIN", "QVTSBIGINT_MAX", false);
        integerConversion(c, "_N2SI", "QVTSSMALLINT", "QVTSSMALLINT_MIN", "QVTSSMALLINT_MAX", false);
        integerConversion(c, "_N2TI", "QVTSTINYINT", "QVTSTINYINT_MIN", "QVTSTINYINT_MAX", false);
        // 2^63 itself does not fit: the upper bound is strict.
        integerConversion(c, "_F2BI", "QVTSBIGINT", "QVTSBIGINT_MIN", "< -(QVTSDOUBLE)QVTSBIGINT_MIN", true);
        integerConversion(c, "_F2SI", "QVTSSMALLINT", "QVTSSMALLINT_MIN", "<= (QVTSDOUBLE)QVTSSMALLINT_MAX", true);
        integerConversion(c, "_F2TI", "QVTSTINYINT", "QVTSTINYINT_MIN", "<= (QVTSDOUBLE)QVTSTINYINT_MAX", true);
        constCast(c, "_N2TI_CONST_NOOF", "QVTSTINYINT");
        constCast(c, "_N2SI_CONST_NOOF", "QVTSSMALLINT");
        constCast(c, "_N2BI_CONST_NOOF", "QVTSBIGINT");
    }

    lines(c, kBop);
    if (!src) {
        clash |= qved_checkDecAscii(c, "_DIV_SAFE");
        clash |= qved_checkDecAscii(c, "_DIV_MIN");
        lines(c, kDivision);
        static const char *const kArithmeticLocals[] = {"_ovf_a", "_ovf_b", "_ovf_r", "_ovf_w"};
        clash |= checkAll(c, kArithmeticLocals, sizeof kArithmeticLocals / sizeof kArithmeticLocals[0]);
        lines(c, kIntegerArithmetic);
    }
    lines(c, kOperators);
    if (c->vexa->flags & VEXA_INT_DECIMAL) lines(c, kDecCmp);
    lines(c, kSums);

    if (!src) {
        clash |= qved_checkDecAscii(c, "_TRUNC64K");
        lines(c, "#define _TRUNC64K(__t1ind) (((__t1ind) > MACUSHORT) ? MACUSHORT : (__t1ind))");
    }
    clash |= qved_checkDecAscii(c, "_LOGOFF");
    lines(c, kLoggerLevels);
    clash |= qved_checkDecAscii(c, "_CANCELASKED");
    clash |= qved_checkDecAscii(c, "_CANCELASKED_AT");
    clash |= qved_checkDecAscii(c, "_CANCEL_ROUNDS");
    clash |= qved_checkDecAscii(c, "_CANCELASKED_EVERY");
    clash |= qved_checkDecAscii(c, "_QVTaskHead");
    lines(c, kCancelAsked);
    clash |= qved_checkDecAscii(c, "_IND");
    lines(c, "#define _IND(__i) (__lind[(__i)])\n#define _INDF(__i) (__lindf[(__i)])\n"
             "#define _NBIND(__s) (_nbpdv->_ind##__s)\n");

    // __InThread and the thread-index macro named like the predefined
    // __THREADID, so that its every use gives the running thread's index.
    Sym *threadId = c->threadId;
    if (!src) {
        if (threadId) clash |= CheckDec(c, threadId->name, threadId->namelen);
        const char *inThread = "#define __InThread 0\n", *index = "(0)";
        // A thread program also runs on its own, outside any thread set,
        // and a package runs in either: both ask the run which it is.
        if (threadProgram(c) || packageProgram(c)) {
            inThread = "#define __InThread (!!((_gcb)->thread))\n";
            index = "(_gcb->thread ? _gcb->thread->threadId : 0)";
        }
        GenByFormat(c, inThread);
        if (threadId) GenByFormat(c, "#define %R %s\n", threadId, index);
    }

    if (qved_unitCallsFnclib(c)) {
        static const char *const names[] = {"qvfncFunction_1NA", "qvfncFunction_qv",  "qvfncFunction_zun",
                                            "__VEXA_FNCH",       "__QVFNC_H",         "__QVFNC_PAR",
                                            "__QVFNC_ARG_FLOC",  "__QVFNC_ARG_TLOC",  "__ERRORCHK_QVFNC"};
        clash |= checkAll(c, names, 9);
        QVCGSession *s = c->cgSession;
        s->ops->AddFormattedText(s, QVCG_TEXT_LINE,
                                 "#define qvfncFunction_1NA(fh,numarg,retval,jnl) "
                                 "((*(int32_t (**)())((char *)(fh) + %d))((numarg), (retval)))",
                                 0);
        s->ops->AddFormattedText(s, QVCG_TEXT_LINE,
                                 "#define qvfncFunction_qv(fh,args,retval,jnl) "
                                 "((*(int32_t (**)())((char *)(fh) + %d))((args), (retval), (fh)))",
                                 0);
        s->ops->AddFormattedText(s, QVCG_TEXT_LINE,
                                 "#define qvfncFunction_zun(fh,args,retval,jnl) "
                                 "((*(int32_t (**)())((char *)(fh) + %d))((fh), (args), (retval)))",
                                 0);
        GenByFormat(c, "#define __QVFNC_PAR(callsite) (_gcb->static_gcb->qvfncarr[__InThread][");
        threadIndex(c);
        GenByFormat(c, "].fncpar[callsite])\n");
        GenByFormat(c, "#define __QVFNC_RETXSTR (_gcb->static_gcb->qvfncarr[__InThread][");
        threadIndex(c);
        GenByFormat(c, "].xstr[0])\n");
        lines(c, kFnclib);
    }

    lines(c, kDisabled);
    if (!src) {
        lines(c, kStrategy);
        GenByFormat(c, "#define _YALDStrClearCache(S) ((S)->c.flags &= ~(0x%x))\n", 0x380u);
    }
    return clash ? 1 : 0;
}

} // extern "C"
