/*
 * nls_classes.h - the class word of the NLS class test for each of ICU's
 * general categories.  Shared by the kernel's Unicode database and the
 * generator of the system's built-in tables, so both class alike.
 */
#ifndef QVKERNEL_SRC_NLS_CLASSES_H
#define QVKERNEL_SRC_NLS_CLASSES_H

#include <qvkernel/kernel/nls.h>
#include <unicode/uchar.h>

/* Translates a general category, as u_charType returns it, into the matching QVNLS_CL_ constant
   through one switch. The function keeps no state, and being static inline it can be included by
   several source files without clashing at link time. */
static inline uint32_t qvk_nlsClassOfCategory(int category)
{
    switch (category) {
    /* The letter A has this category and gives QVNLS_CL_LU; the digit 5 is a decimal digit number
       and gives QVNLS_CL_ND. */
    case U_UPPERCASE_LETTER: return QVNLS_CL_LU;
    case U_LOWERCASE_LETTER: return QVNLS_CL_LL;
    case U_TITLECASE_LETTER: return QVNLS_CL_LT;
    case U_NON_SPACING_MARK: return QVNLS_CL_MN;
    case U_COMBINING_SPACING_MARK: return QVNLS_CL_MC;
    case U_ENCLOSING_MARK: return QVNLS_CL_ME;
    case U_DECIMAL_DIGIT_NUMBER: return QVNLS_CL_ND;
    case U_LETTER_NUMBER: return QVNLS_CL_NL;
    case U_OTHER_NUMBER: return QVNLS_CL_NO;
    case U_SPACE_SEPARATOR: return QVNLS_CL_ZS;
    case U_LINE_SEPARATOR: return QVNLS_CL_ZL;
    case U_PARAGRAPH_SEPARATOR: return QVNLS_CL_ZP;
    case U_CONTROL_CHAR: return QVNLS_CL_CC;
    case U_FORMAT_CHAR: return QVNLS_CL_CF;
    /* Applies to a surrogate code point on its own; a proper UTF-16 pair is classed by the
       character it encodes. */
    case U_SURROGATE: return QVNLS_CL_CS;
    case U_PRIVATE_USE_CHAR: return QVNLS_CL_CO;
    case U_MODIFIER_LETTER: return QVNLS_CL_LM;
    case U_OTHER_LETTER: return QVNLS_CL_LO;
    case U_CONNECTOR_PUNCTUATION: return QVNLS_CL_PC;
    case U_DASH_PUNCTUATION: return QVNLS_CL_PD;
    case U_START_PUNCTUATION: return QVNLS_CL_PS;
    case U_END_PUNCTUATION: return QVNLS_CL_PE;
    case U_INITIAL_PUNCTUATION: return QVNLS_CL_PI;
    case U_FINAL_PUNCTUATION: return QVNLS_CL_PF;
    case U_OTHER_PUNCTUATION: return QVNLS_CL_PO;
    case U_MATH_SYMBOL: return QVNLS_CL_SM;
    case U_CURRENCY_SYMBOL: return QVNLS_CL_SC;
    case U_MODIFIER_SYMBOL: return QVNLS_CL_SK;
    case U_OTHER_SYMBOL: return QVNLS_CL_SO;
    /* Takes in unassigned code points, and also any number that is not an ICU category. */
    default: return QVNLS_CL_CN;
    }
}

#endif
