/*
 * vorlex.h - the host function compiler "vorlex" and its language, plix.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "VORLEX", which answers VorlexOps.  Open gives a compiler
 * object; Compile turns plix text into functions, found by name.  Each
 * function has frames; a frame has one value slot per parameter, which
 * the caller points at the parameter's storage before a run:
 *
 *   numeric scalar      double
 *   character scalar    X_STRING (qvefnc.h): the text is bytes of the
 *                       compiler's encoding; a by-reference parameter may
 *                       be lengthened up to maxlen
 *   array               the array value NewArray gives, filled by SetArray
 *                       before each run (its elements are read, not copied)
 *
 * Missing numbers are NaNs and pass through arithmetic unchanged.
 *
 * The language (plix):
 *
 *   function NAME ( [PARM {, PARM}] ) [returns num | returns char] ;
 *     STATEMENT ...
 *   end ;
 *
 *   PARM       [ref] num NAME | [ref] char NAME | num NAME[] | char NAME[]
 *   STATEMENT  NAME = EXPR ;                 a parameter or a local (made
 *                                            by its first assignment)
 *              if EXPR then STATEMENT ... [else STATEMENT ...] end ;
 *              return [EXPR] ;
 *              error EXPR ;                  stops the function; the text
 *                                            is the function's error message
 *   EXPR       or / and / not, = <> < <= > >=, || (concatenation),
 *              + -, * /, unary -, ( EXPR ), numbers, 'text' ('' is a
 *              quote), . (missing), NAME, NAME[EXPR] (1-based),
 *              dim(ARRAY), length(TEXT), missing(EXPR)
 *
 * Keywords and names are case-insensitive; a comment runs from slash-star
 * to star-slash.
 * A missing number compares below every number and equal to another
 * missing number; texts compare without their trailing blanks.  Division
 * by zero gives missing.  Arithmetic on text, a subscript outside the
 * array or a result of the wrong kind stops the function with an error.
 *
 * Plain C.
 */
#ifndef QVKERNEL_VORLEX_H
#define QVKERNEL_VORLEX_H

#include <stddef.h>
#include <stdint.h>

#include <qvkernel/runtime/qvefnc.h>
#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VORLEX_EXT_NAME "vorlex"
#define VORLEX_INTERFACE "VORLEX"
#define VORLEX_MAJOR 1
#define VORLEX_MINOR 0
#define VORLEX_REVISION 0

/* A function's flags byte: the kind of its result in the low two bits. */
#define VORLEX_RESULT_MASK      0x3u
#define VORLEX_RESULT_NONE      0u
#define VORLEX_RESULT_NUMERIC   1u
#define VORLEX_RESULT_CHARACTER 2u

/* Parameter descriptor flags. */
#define VORLEX_PARM_BYREF 0x8u

typedef struct VorlexParmDesc {
    char kind;          /* 'v' scalar, 'm' array */
    char type;          /* 'n' numeric, 'c' character */
    uint32_t flags;     /* VORLEX_PARM_BYREF */
    const char *name;   /* NUL-terminated, as written */
} VorlexParmDesc;

typedef struct VorlexFrame {
    void **slots;       /* one per parameter, in parameter order */
} VorlexFrame;

typedef struct VorlexFunction {
    uint8_t flags;      /* VORLEX_RESULT_* */
    int32_t nframes;
    VorlexFrame *frames;
} VorlexFunction;

/* What Open takes: zero it, then set the fields. */
typedef struct VorlexParms {
    void *host;         /* the caller's host handle, passed on to nothing yet */
    int32_t one;        /* 1 */
    int32_t encoding;   /* the encoding id of character values and of the text */
    void *reserved[4];
} VorlexParms;

typedef struct VorlexCompiler VorlexCompiler;

typedef struct VorlexCompilerOps {
    /* Compiles the text (bytes of the encoding); options are the block
     * qvetmi made from the connection's options, or null.  0, or
     * QV_INVALID when the text has errors (Failed then answers 1 and
     * Message the first error). */
    QVStatus (*Compile)(VorlexCompiler *vc, const char *text, size_t len, const void *options, size_t optlen);
    /* The function of that name (case-insensitive), or null. */
    VorlexFunction *(*FindFunction)(VorlexCompiler *vc, const char *name, size_t len);
    /* Called once before the first run; 0. */
    QVStatus (*Prepare)(VorlexCompiler *vc, int32_t zero);
    /* Runs a function with the values in its frame's slots; the numeric
     * result (NaN when missing), or nothing for a function without one. */
    QVStatus (*Run)(VorlexCompiler *vc, VorlexFunction *fn, int32_t frame, double *result, int32_t zero);
    /* Runs a function with a character result into result (maxlen bytes of
     * room). */
    QVStatus (*RunCharacter)(VorlexCompiler *vc, VorlexFunction *fn, int32_t frame, X_STRING *result);
    int32_t (*ParmCount)(VorlexCompiler *vc, VorlexFunction *fn);
    QVStatus (*ParmDescriptor)(VorlexCompiler *vc, VorlexFunction *fn, int32_t index, VorlexParmDesc *out);
    /* 1 when the function has a result. */
    int32_t (*HasResult)(VorlexCompiler *vc, VorlexFunction *fn);
    /* The array value of an array parameter, for its slot; lives with the
     * compiler object. */
    void *(*NewArray)(VorlexCompiler *vc, VorlexFunction *fn, int32_t index);
    /* Gives the array its elements: count doubles (type 'n') or X_STRINGs
     * ('c'), read in place during the runs until the next SetArray.  *result
     * is set to 0, or 1 when the type does not fit. */
    QVStatus (*SetArray)(VorlexCompiler *vc, void *array, char type, int32_t count, int32_t one, int32_t *result,
                         const void *elements);
    /* 1 when the last compile found errors or the last run stopped with
     * an error. */
    int32_t (*Failed)(VorlexCompiler *vc);
    /* The message of that error: bytes of the encoding, with the line it
     * comes from. */
    const char *(*Message)(VorlexCompiler *vc, size_t *len, int32_t *line);
    /* Destroys the compiler object with its functions and arrays. */
    void (*Close)(VorlexCompiler *vc);
} VorlexCompilerOps;

struct VorlexCompiler {
    const VorlexCompilerOps *ops;
};

typedef struct VorlexOps {
    /* A compiler object, or null when out of memory. */
    VorlexCompiler *(*Open)(QVExtension *ext, const VorlexParms *parms);
} VorlexOps;

#ifdef __cplusplus
}
#endif
#endif
