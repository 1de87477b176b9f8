/*
 * sym.h - symbols (Sym) and scopes (htbl): the chained hash tables in
 * which every name of a program lives, laid out in full.  The operations on
 * them are the symbol services (sema/symtab.h).
 */
#ifndef VEXA_CORE_SYM_H
#define VEXA_CORE_SYM_H

#include "core/base.h"
#include "core/comp.h"
#include "core/typerec.h"
#include "core/arrayrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Symbol flags (64-bit) */
#define VEXA_SYMF_DECLARED    0x1ull
#define VEXA_SYMF_INBOUND     0x2ull
#define VEXA_SYMF_IMPLDEF     0x4ull
#define VEXA_SYMF_GLOBAL      0x8ull
#define VEXA_SYMF_DROP        0x10ull
#define VEXA_SYMF_KEEP        0x20ull
#define VEXA_SYMF_LVAL        0x40ull
#define VEXA_SYMF_REFD        0x80ull
#define VEXA_SYMF_ESA         0x100ull
#define VEXA_SYMF_VARYING     0x200ull
#define VEXA_SYMF_CONS        0x400ull
#define VEXA_SYMF_SETOFFSET   0x800ull
#define VEXA_SYMF_PACKAGE     0x1000ull
#define VEXA_SYMF_NATIVEBIND  0x2000ull
#define VEXA_SYMF_BOUND       0x4000ull
#define VEXA_SYMF_TIMEPREC    0x8000ull
#define VEXA_SYMF_DROP2       0x10000ull
#define VEXA_SYMF_RETIND      0x20000ull
#define VEXA_SYMF_IDENTITY    0x80000ull
#define VEXA_SYMF_RETAIN      0x100000ull
#define VEXA_SYMF_IRETAIN     0x200000ull
#define VEXA_SYMF_STRRES      0x400000ull
#define VEXA_SYMF_INPARM      0x800000ull
#define VEXA_SYMF_OUTPARM     0x1000000ull
#define VEXA_SYMF_CHARSET     0x2000000ull
#define VEXA_SYMF_INEQ        0x4000000ull
#define VEXA_SYMF_BYREF       0x8000000ull /* a scalar passed through a pointer */
#define VEXA_SYMF_RETPTR      0x10000000ull
#define VEXA_SYMF_VARINFO     0x20000000ull
#define VEXA_SYMF_BIND        0x40000000ull
#define VEXA_SYMF_METHRET     0x80000000ull
#define VEXA_SYMF_ALLORV      0x100000000ull
#define VEXA_SYMF_CIDSLENDIF  0x200000000ull
#define VEXA_SYMF_UNUSEDMULTI 0x400000000ull
#define VEXA_SYMF_NATIONAL    0x800000000ull
/* A local whose storage lives in the run's pool rather than the C stack. */
#define VEXA_SYMF_POOLED      0x1000000000ull
/* A symbol the compiler made under a name of its own: the unit writes the
 * name as it is, where a program's names are encoded. */
#define VEXA_SYMF_GENERATED   0x2000000000ull
/* A method's scalar local past its frame's budget: a member of the
 * method's spill record in the run's pool, written `__spill->NAME`. */
#define VEXA_SYMF_SPILLED     0x4000000000ull
/* Defined: declared, read from an input or implicitly defined. */
#define VEXA_SYMF_DEFINED     0x7ull
/* The flags a type carries between a type record and a symbol. */
#define VEXA_SYMF_TYPEFLAGS   0x802088200ull

/* Literal tags (Sym.littag) */
#define VEXA_LIT_ORDINARY 0u
#define VEXA_LIT_NULL     1u
#define VEXA_LIT_MISSING  3u

/* Byte offsets, from the start of the program data vector, of a global
 * variable's value (for a string, of its descriptor pointer) and of its
 * int8 indicator (-1 when it has none); placed is 1 once they are set. */
typedef struct VexaDebugPlace {
    int64_t valueOffset;
    int64_t indOffset;
    int64_t placed;
} VexaDebugPlace;

struct Sym {
    QVChar *name;          /* normalised: lookups compare this text */
    int32_t namelen;
    QVChar *wname;         /* as written */
    int32_t wnamelen;
    int32_t sqltype;
    int64_t length;        /* declared length or precision */
    int64_t storsize;      /* bytes in the program data vector */
    int64_t typemax;
    uint32_t indsize;
    int32_t scale;
    uint32_t attr1, attr2;
    int32_t cei;
    void *have;            /* LABEL, FORMAT and INFORMAT items */
    Sym *next;             /* next in the bucket */
    void *info;            /* per-kind information */
    uint64_t flags;
    uint32_t type;         /* VEXA_Type code */
    uint32_t kind;         /* VEXA_Sym kind code */
    const QVChar *desc;
    htbl *scope;           /* owning scope */
    uint32_t littag;
    uint32_t hash;
    struct Stmt *initstmt;
    int32_t seen;
    void *litval;
    void *blockread;
    /* -- code generation -- */
    int32_t indSlot;       /* slot of `_ind` / `_indf` (0-29 the constant slots) */
    /* -- array expansion -- */
    struct VexaArrayMember *arrays; /* the arrays the variable is an element of, newest first */
    /* -- the debugger: where a global variable lives in the program data
     * vector, written by the prologue of a unit compiled for a debugger -- */
    VexaDebugPlace debugPlace;
    /* -- the symbol's place in comp's variable array, one-based (0: none) -- */
    uint32_t serial;
};

/* Array membership of an element variable: its array and its zero-based
 * index there (instance program pool). */
typedef struct VexaArrayMember {
    struct VexaArrayMember *next;
    Sym *array;
    uint32_t index;
} VexaArrayMember;

struct htbl {
    htbl *outer;
    htbl *nextScope;
    Sym **buckets;
    QVPoolh pool;
    comp *c;
    uint32_t flags;        /* bit 0: only unquoted names are case-normalised */
    uint32_t nbuckets;     /* a power of two */
    uint32_t nsyms;
};

/* A scope starts with this many buckets and doubles at 80% load up to
 * VEXA_HTBL_MAXBUCKETS. */
#define VEXA_HTBL_FIRSTBUCKETS 4u
#define VEXA_HTBL_MAXBUCKETS   65535u
/* Scope flag: only unquoted names are case-normalised. */
#define VEXA_HTBL_QUOTED_CASE  0x1u
/* Names shorter than this are normalised on the stack. */
#define VEXA_SYM_NAMEBUF 1024

/* Iterator over a scope: bucket order, then chain order. */
typedef struct htbl_itr {
    htbl *scope;
    uint32_t bucket;
    Sym *cur;
} htbl_itr;

/* A temporary request: a type record and the kind the temporary gets. */
typedef struct Btype {
    TypeRec type;
    uint32_t kind;
} Btype;

/* Variable-list prefix entry of an alias array. */
#define VEXA_PREFIX_ACTIVE 0x02u
#define VEXA_PREFIX_CLOSED 0x40u
typedef struct PrefixEntry {
    struct PrefixEntry *next;
    uint32_t flags;
    QVChar *text;
} PrefixEntry;

/* Decimal information of a decimal variable. */
typedef struct DecimalInfo {
    int64_t inlen, outlen;
    uint32_t indsize;
} DecimalInfo;

/* Object record of an object temporary: the class first. */
typedef struct ObjInfo {
    Sym *cls;
    void *setStmt;
    const char *varName;   /* C name of the object variable ("_obj%d"), or null */
    int32_t varNameLen;
} ObjInfo;

/* Statuses and messages */
#define VEXA_RC_BADTYPE      0x803fc004u /* a type a symbol cannot take */
#define VEXA_MSG_COMPILE_NOMEM 0x803fc002u
#define VEXA_MSG_NAME_IN_USE 0x817ff239u /* a compiler-made variable name is already defined */
#define VEXA_MSG_BAD_CEI     0x817ff2c0u
#define VEXA_MSG_BAD_DECIMAL 0x817ff2cau

/* The hash of a normalised name: the key a scope chains a symbol under
 * (Sym.hash); the symbol services and the name helpers both compute it. */
static inline uint32_t qved_symHash(const QVChar *name, int64_t len)
{
    uint32_t h = 0;
    for (int64_t i = 0; i < len; i++) {
        uint32_t ch = name[i];
        for (int b = 0; b < 4; b++)
            h = h * 33u + ((ch >> (8 * b)) & 0xffu);
    }
    return h + (h >> 5);
}

#ifdef __cplusplus
}
#endif
#endif
