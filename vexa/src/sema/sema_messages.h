/*
 * sema_messages.h - the message codes of expression typing, call
 * resolution and the statement checks.
 */
#ifndef VEXA_SEMA_MESSAGES_H
#define VEXA_SEMA_MESSAGES_H

/* Messages of expression typing. */
#define VEXA_MSG_TYPEWARN_CONVERT 0x817ff1a4u /* (source type, target type, line) warning */
#define VEXA_MSG_NOT_AN_ARRAY_K   0x817ff1fdu /* (line, name) */
#define VEXA_MSG_NOT_AN_ARRAY_V   0x817ff1feu /* (line, name) */
#define VEXA_MSG_NOT_WHOLE_ARRAY  0x817ff1ffu /* (line) */
#define VEXA_MSG_BINARY_CONVERT   0x817ff217u /* (line) */
#define VEXA_MSG_DATE_CONVERT     0x817ff23au /* (line) */
#define VEXA_MSG_NO_CONVERSION    0x817ff2a9u /* (line) */
#define VEXA_MSG_SUBSCRIPT_COUNT  0x817ff314u /* (line, array) */
#define VEXA_MSG_OBJ_CONVERT      0x817ff316u /* (line) */
#define VEXA_MSG_INCOMPARABLE     0x817ff33fu /* (line) */
#define VEXA_MSG_DATE_COMPARE     0x817ff340u /* (line) */
#define VEXA_MSG_NOT_A_VARIABLE   0x817ff347u /* (line, name) */
#define VEXA_MSG_ARRAY_AS_SCALAR  0x817ff348u /* (line, name) */
#define VEXA_MSG_WHOLE_ARRAY_USE  0x817ff349u /* (line) */
#define VEXA_MSG_VARINFO_ARRAY    0x817ff34au /* (line, name) */
#define VEXA_MSG_IMPLDEF_ARRAY    0x817ff34bu /* (line) */
#define VEXA_MSG_SELECT_FORM      0x817ff35du /* (line) */
#define VEXA_MSG_VARINFO_SOURCE   0x817ff396u /* (line) */
#define VEXA_MSG_UNTYPED_VALUE    0x817ff39du /* (line) */
/* Journal texts at level 4 with NOCODEGEN: internal faults of the tree. */
#define VEXA_JNL_INTERNAL 4

/* An expression or type the compiler cannot handle (line, what). */
#define VEXA_MSG_INTERNAL_TREE    0x817ffe10u

/* Messages of call resolution. */
#define VEXA_MSG_ARRAY_LAYOUT     0x817ff200u /* (line, argument array, parameter) */
#define VEXA_MSG_AMBIGUOUS_METHOD 0x817ff220u /* (line, method) */
#define VEXA_MSG_BYREF_DECIMAL    0x817ff221u /* (method, position, p, s, p, s) */
#define VEXA_MSG_BYREF_NOT_VAR    0x817ff222u /* (method, position) */
#define VEXA_MSG_BYREF_TYPE       0x817ff223u /* (method, position, parameter type, argument type) */
#define VEXA_MSG_BYREF_CONSTANT   0x817ff224u /* (method, position) */
#define VEXA_MSG_UNKNOWN_FUNCTION 0x817ff25du /* (line, name) */
#define VEXA_MSG_NO_SIGNATURE     0x817ff25eu /* (line, name) */
#define VEXA_MSG_FNC_LITERAL      0x817ff271u /* (position, name) */
#define VEXA_MSG_FNC_NO_PARMS     0x817ff272u /* (name) */
#define VEXA_MSG_FNC_EVEN_COUNT   0x817ff274u /* (name) */
#define VEXA_MSG_FNC_ODD_COUNT    0x817ff276u /* (name) */
#define VEXA_MSG_FNC_TOO_FEW      0x817ff278u /* (name) */
#define VEXA_MSG_FNC_TOO_MANY     0x817ff279u /* (name) */
#define VEXA_MSG_FNC_ARG_TYPE     0x817ff27bu /* (name) */
#define VEXA_MSG_FNC_CHAR_VAR     0x817ff3c8u /* (name) */
#define VEXA_MSG_RESERVED_CALL    0x817ff2b7u /* (method) */
#define VEXA_MSG_CTOR_NO_CLASS    0x817ff2ceu
#define VEXA_MSG_NO_METHOD_NAMED  0x817ff2d0u /* (name) */
#define VEXA_MSG_NO_METHOD_FITS   0x817ff2fcu /* (line, method) */
#define VEXA_MSG_CLASS_MISMATCH   0x817ff322u /* (target, line) */
#define VEXA_MSG_THREAD_NO_PARMS  0x817ff36fu /* (thread) */
#define VEXA_MSG_THREAD_ARGCOUNT  0x817ff371u /* (thread) */
#define VEXA_MSG_THREAD_UNLOADED  0x817ff394u /* (thread) */

/* Messages of the assignment check. */
#define VEXA_MSG_IDENTITY_ASSIGN  0x817ff19cu /* (line, name) warning */
#define VEXA_MSG_VARINFO_ASSIGN   0x817ff398u /* (line, name) */
#define VEXA_MSG_CONST_ASSIGN     0x817ff3a3u /* (line, name) */
#define VEXA_MSG_TARGET_TYPING    0x817ff3ceu /* (line, name) */

/* Messages of the statement checks. */
#define VEXA_MSG_UNREACHABLE      0x817ff0ceu /* (line, statement kind) warning */
#define VEXA_MSG_LOOP_PART_WIDER  0x817ff1a1u /* (line, index, index type, word, part type) warning */
#define VEXA_MSG_CONTINUE_NO_LOOP 0x817ff22eu
#define VEXA_MSG_SUBSTR_PARTS     0x817ff25du /* (line, 6, "SUBSTR") */
#define VEXA_MSG_SUBSTR_TARGET    0x817ff25eu /* (line, 6, "SUBSTR") */
#define VEXA_MSG_PUT_TYPE_NAMED   0x817ff2c5u /* (line, name) */
#define VEXA_MSG_PUT_TYPE         0x817ff2c6u /* (line) */
#define VEXA_MSG_LABEL_TWICE      0x817ff2f3u /* (label) */
#define VEXA_MSG_LEAVE_NO_LOOP    0x817ff2f5u
#define VEXA_MSG_SELECT_VALUES    0x817ff35eu /* (line) */
#define VEXA_MSG_LEAVE_LABEL      0x817ff392u /* (label) */
#define VEXA_MSG_RETURN_VALUE     0x817ff39eu /* (line, method) */
#define VEXA_MSG_RETURN_NO_VALUE  0x817ff39fu /* (method) */
/* A DO index that is not numeric (line, name); CALL of something that is
 * no object of a class (line, name). */
#define VEXA_MSG_DO_INDEX_TYPE    0x817ffe11u
#define VEXA_MSG_CALL_NOT_OBJECT  0x817ffe12u

/* Messages of the semantic driver. */
#define VEXA_MSG_FIRSTLAST_NOT_INPUT 0x817ff2b0u /* (line, flag variable, BY variable) */
#define VEXA_MSG_FIRSTLAST_NOT_BY    0x817ff2b1u /* (line, flag variable, BY variable) */
#define VEXA_MSG_IFACE_TWICE         0x817ff2b5u /* (method) */
#define VEXA_MSG_IFACE_PARMS         0x817ff2b6u /* (method) */

/* Messages of array and variable-list expansion. */
#define VEXA_MSG_ARRAY_NO_DESCRIPTOR 0x817ff38cu /* (array) */
#define VEXA_MSG_ARRAY_BOUNDS_OPEN   0x817ff2b9u /* (array) */
#define VEXA_MSG_ALIAS_NO_ELEMENTS   0x817ff204u /* (array) */
#define VEXA_MSG_VARLIST_EMPTY       0x817ff2f7u /* (array) */
#define VEXA_MSG_ELEMENT_NOT_IO      0x817ff2ecu /* (element) */
#define VEXA_MSG_ELEMENT_TYPE        0x817ff2e5u /* (element, type, array, type) */
#define VEXA_MSG_ELEMENT_PRECISION   0x817ff2e1u /* (element, type, p, s, array, type, p, s) */
#define VEXA_MSG_ELEMENT_LENGTH      0x817ff2e2u /* (element, type, length, array, type, length) */
#define VEXA_MSG_ELEMENT_ENCODING    0x817ff2e3u /* (element, type, encoding, array, type, encoding) */
#define VEXA_MSG_ELEMENT_CEI         0x817ff2e4u /* (element, type, id, array, type, id) */
#define VEXA_MSG_ALIAS_TOO_LONG      0x817ff2e0u /* (array) */
#define VEXA_MSG_VARLIST_TOO_LONG    0x817ff2e9u /* (array) */
#define VEXA_MSG_ALIAS_TOO_SHORT     0x817ff2dfu /* (array) */
#define VEXA_MSG_VARLIST_TOO_SHORT   0x817ff2e8u /* (array) */
#define VEXA_MSG_RANGE_ORDER         0x817ff2eeu /* (first, last) */

/* Messages of def/use marking. */
#define VEXA_MSG_USED_UNDECLARED     0x817ff0cau /* (line, name, type) */
#define VEXA_MSG_SET_UNDECLARED      0x817ff0cbu /* (line, name, type) */

#endif
