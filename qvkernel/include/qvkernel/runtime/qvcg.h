/*
 * qvcg.h - the code-generator extension "qvcg": turns one C translation
 * unit, handed over as text lines and struct layout descriptors, into a
 * loaded module whose functions are found by name.
 *
 * Loading: QVHandle.ExtLoad("qvcg") gives a QVExtension; its Interface
 * entry for the name QVCG_INTERFACE answers the operation table QVCGOps.
 * Sessions and modules carry their operations as their first member.
 *
 * Two back ends: libtcc in process (the default) and the system C compiler
 * building a shared object that is loaded with dlopen (chosen by the
 * optimisation option, by QVCG_OPT_BACKEND, or by the environment variable
 * YALD_CG_BACKEND = "cc" / "tcc"; YALD_CC names the compiler, default "cc").
 *
 * The unit sees an environment prelude: the fixed-width integer types
 * (64-bit as long), size_t, NULL, __offsetof, QVTEXT, QVCHAR, ZMISS,
 * FP_SYNC and the prototypes of memset, memcpy, malloc and free.  It
 * includes no headers.  Only memset, memcpy, malloc, free and the symbols
 * bound with BindSymbol may be called; a unit that names any other external
 * symbol fails to compile.
 *
 * Plain C: both extensions include it.
 */
#ifndef QVKERNEL_QVCG_H
#define QVKERNEL_QVCG_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVCG_NAME      "qvcg"
#define QVCG_INTERFACE "QVCG"
#define QVCG_MAJOR     5
#define QVCG_MINOR     1
#define QVCG_REVISION  1

/* One field row of a layout descriptor: 32 bytes.  decl is a C declarator
 * with "%s" where the field name goes ("QVTSLEN %s", "char *%s[4]"). */
typedef struct QVCGFieldDef {
    const char *name;
    uint64_t size;
    uint64_t offset;
    const char *decl;
} QVCGFieldDef;

/* A layout descriptor: the struct tag, the runtime's total size, and the
 * public fields ending with an all-zero row, in any order.  The unit gets
 * the struct with every field at its offset, explicit padding for the gaps
 * and a static check of every offset, every field size and the total
 * (a line "typedef char __qvcg_check_<struct>_<field>_offset[...]"). */
typedef struct QVCGStructDef {
    const char *name;
    uint64_t size;
    const QVCGFieldDef *fields;
} QVCGStructDef;

#ifdef __cplusplus
static_assert(sizeof(QVCGFieldDef) == 32, "a field row is 32 bytes");
#else
_Static_assert(sizeof(QVCGFieldDef) == 32, "a field row is 32 bytes");
#endif

/* Option ids (SetOption).  Any other id is accepted and has no effect. */
#define QVCG_OPT_DEBUG       42 /* 3 or more: debug information (-g) */
#define QVCG_OPT_OPTIMIZE    43 /* 2 (QVGOPT) and 7 (OPTFULL): the system compiler at -O2 */
#define QVCG_OPT_SOURCE_ONLY 56 /* 1: Compile writes the source file and makes no module */
#define QVCG_OPT_BACKEND     57 /* QVCG_BACKEND_*: overrides the choice above */
#define QVCG_OPT_QUIET       58 /* 1: compiler messages are not logged (secret units), only
                                   that the compile failed */

#define QVCG_BACKEND_DEFAULT 0
#define QVCG_BACKEND_TCC     1
#define QVCG_BACKEND_CC      2

/* Error kinds (ErrorKind) of the latest failed operation of a session. */
#define QVCG_ERR_NONE      0
#define QVCG_ERR_COMPILE   1 /* the unit did not compile or link; see the code-generation log */
#define QVCG_ERR_NOMEM     2
#define QVCG_ERR_REFUSED   3 /* a bad argument: struct descriptor, symbol name, module name */
#define QVCG_ERR_BACKEND   4 /* the back end could not run (no compiler, no temporary folder) */

/* Text flags (AddText, AddFormattedText). */
#define QVCG_TEXT_FRAGMENT 0 /* appended as it stands */
#define QVCG_TEXT_LINE     1 /* ends its line even without a newline of its own */

typedef struct QVCGSession QVCGSession;
typedef struct QVCGModule QVCGModule;

typedef struct QVCGSessionOps {
    QVStatus (*SetOption)(QVCGSession *s, int32_t id, int32_t value, double d);
    /* flag 1; QV_INVALID when the descriptor is refused (overlap, a field
     * outside the size, a name that is no C identifier, a bad declarator);
     * the session's Compile then fails with QVCG_ERR_REFUSED. */
    QVStatus (*DefineStruct)(QVCGSession *s, const QVCGStructDef *def, int32_t flag);
    /* len -1: up to the NUL. */
    QVStatus (*AddText)(QVCGSession *s, int32_t flag, const char *text, int64_t len);
    /* printf-style: %s %.*s %c %d %i %u %x %X with h, l, ll, z modifiers,
     * widths and flags; %P prints a pointer as the C expression
     * "((void *)0x...)". */
    QVStatus (*AddFormattedText)(QVCGSession *s, int32_t flag, const char *fmt, ...);
    /* Allows the unit to call name, bound to address. */
    QVStatus (*BindSymbol)(QVCGSession *s, const char *name, void *address);
    /* Compiles the text so far; with a file the unit's source (without the
     * prelude) is also written to it, as bytes: open it as a stream file
     * (record length 0).  Null on failure (ErrorKind says why) and under
     * QVCG_OPT_SOURCE_ONLY.  The module owns its code and outlives the
     * session. */
    QVCGModule *(*Compile)(QVCGSession *s, QVFile *file, const char *moduleName);
    int32_t (*ErrorKind)(QVCGSession *s);
    void (*Destroy)(QVCGSession *s);
} QVCGSessionOps;
struct QVCGSession {
    const QVCGSessionOps *ops;
};

typedef struct QVCGModuleOps {
    void *(*FindFunction)(QVCGModule *m, const char *name); /* null when absent */
    void (*Destroy)(QVCGModule *m);
} QVCGModuleOps;
struct QVCGModule {
    const QVCGModuleOps *ops;
};

/* What the Interface entry answers.  CreateSession takes the loaded
 * extension and 0; null when out of memory. */
typedef struct QVCGOps {
    QVCGSession *(*CreateSession)(QVExtension *ext, int32_t zero);
} QVCGOps;

#ifdef __cplusplus
}
#endif
#endif
