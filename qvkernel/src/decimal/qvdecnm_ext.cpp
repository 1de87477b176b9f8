/*
 * qvdecnm_ext.cpp - the extension "qvdecnm": its operation tables and its
 * registration as an in-process extension of the kernel.
 */
#include <cstddef>
#include <cstdlib>

#include "decimal/qvdecnm_impl.h"
#include "decimal/qvdecnm_ops.h"
#include "registry.h"

namespace qvdec {

namespace {

/* The handle passed to the operations that take one; no state is needed. */
struct Handle {
    const char *name;
} handle = {QVDECNM_NAME};

// The entries are plain functions that keep their state in the context passed in, so one constant
// table serves every load. Reserved slots are null and only hold the later entries in position.
const QVDecContextOps contextOps = {
    .reserved0 = nullptr,
    .Init = opContextInit,
    .Rounding = opContextRounding,
    .SetRounding = opContextSetRounding,
    .reserved4 = {},
    .ByteOrderTest = opByteOrderTest,
    .Status = opContextStatus,
    .TestStatus = opContextTestStatus,
    .ClearStatus = opContextClearStatus,
};

// Designated initialisers must follow the order of declaration, so an operation that takes over a
// reserved slot has to be added at that slot's place in the list.
const QVDecNumberOps numberOps = {
    .handle = &handle,
    .reserved1 = nullptr,
    .FromDouble = opFromDouble,
    .FromInt32 = opFromInt32,
    .FromInt64 = opFromInt64,
    .reserved5 = {},
    .Exponent = opExponent,
    .reserved10 = {},
    .ToDouble = opToDouble,
    .reserved15 = {},
    .ToInt64 = opToInt64,
    .reserved18 = {},
    .Rescale = opRescale,
    .ToChar = opToChar,
    .FromChar = opFromChar,
    .ToQVChar = opToQVChar,
    .FromQVChar = opFromQVChar,
    .Abs = opAbs,
    .Add = opAdd,
    .reserved47 = nullptr,
    .Divide = opDivide,
    .reserved49 = {},
    .Max = opMax,
    .reserved54 = nullptr,
    .Min = opMin,
    .reserved56 = nullptr,
    .Negate = opNegate,
    .Multiply = opMultiply,
    .reserved59 = {},
    .Subtract = opSubtract,
    .ToIntegral = opToIntegral,
    .reserved73 = {},
    .Compare = opCompare,
    .reserved76 = {},
    .Copy = opCopy,
    .reserved82 = {},
    .Digits = opDigits,
    .reserved88 = nullptr,
    .IsFinite = opIsFinite,
    .reserved90 = {},
    .IsSigned = opIsSigned,
    .reserved97 = nullptr,
    .IsZero = opIsZero,
};

/* The object made for one load: it unloads the extension when destroyed. */
struct Loaded {
    // Must stay the first member: create hands out its address and destroy casts that address back
    // to Loaded.
    QVDecnm base;
    // Owned by this object from a successful create until destroy releases it; may be null.
    QVExtension *ext;
};

void destroy(QVDecnm *e) {
    Loaded *l = reinterpret_cast<Loaded *>(e);
    // Copied out first because l is gone after the free; the extension is released last, once the
    // object no longer refers to it.
    QVExtension *ext = l->ext;
    std::free(l);
    if (ext) ext->ops->Destroy(ext);
}

// The object is ignored: all loads share the same static tables, so the caller must not free what
// it gets.
const QVDecContextOps *getContextOps(QVDecnm *) { return &contextOps; }
const QVDecNumberOps *getNumberOps(QVDecnm *) { return &numberOps; }

const QVDecnmOps extOps = {
    .reserved0 = {},
    .Destroy = destroy,
    .reserved3 = {},
    .ContextOps = getContextOps,
    .reserved10 = {},
    .NumberOps = getNumberOps,
};

// Takes over loaded only on success. When the allocation fails it returns null and leaves loaded
// alone, and nothing is written to the journal.
QVDecnm *create(QVExtension *loaded, QVJournal *) {
    Loaded *l = static_cast<Loaded *>(std::calloc(1, sizeof(Loaded)));
    if (!l) return nullptr;
    l->base.ops = &extOps;
    l->ext = loaded;
    return &l->base;
}

// The name is counted, so it needs no terminator; the length test also keeps the loop inside both
// strings. Only an exact, case-sensitive match answers the create function, any other name null.
void *lookup(const QVChar *name, size_t len, QVJournal *) {
    const char *want = QVDECNM_INTERFACE;
    if (len != std::strlen(want)) return nullptr;
    for (size_t i = 0; i < len; i++)
        if (name[i] != (QVChar)(unsigned char)want[i]) return nullptr;
    // The static_cast makes the compiler check create against QVDecnmCreateFn, which the void
    // pointer then hides; the caller must cast back to that type.
    return reinterpret_cast<void *>(static_cast<QVDecnmCreateFn>(create));
}

/* Slot positions are part of the interface. */
static_assert(offsetof(QVDecnmOps, Destroy) == 2 * sizeof(void *));
// Slots count from 0 in pointer sizes, and a reserved member's number is its first slot: reserved3
// has to fill slots 3 to 8 for ContextOps to land on 9. A wrong array length stops the build here
// instead of shifting every later entry.
static_assert(offsetof(QVDecnmOps, ContextOps) == 9 * sizeof(void *));
static_assert(offsetof(QVDecnmOps, NumberOps) == 18 * sizeof(void *));
static_assert(offsetof(QVDecContextOps, Init) == 1 * sizeof(void *));
static_assert(offsetof(QVDecContextOps, ByteOrderTest) == 9 * sizeof(void *));
static_assert(offsetof(QVDecContextOps, ClearStatus) == 12 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, FromDouble) == 2 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, Exponent) == 9 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, ToDouble) == 14 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, ToInt64) == 17 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, Rescale) == 40 * sizeof(void *));
// Rescale at 40 and this one at 44 leave exactly three slots for ToChar, FromChar and ToQVChar.
static_assert(offsetof(QVDecNumberOps, FromQVChar) == 44 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, Divide) == 48 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, Max) == 53 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, Min) == 55 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, Multiply) == 58 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, Subtract) == 71 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, Compare) == 75 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, Copy) == 81 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, Digits) == 87 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, IsFinite) == 89 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, IsSigned) == 96 * sizeof(void *));
static_assert(offsetof(QVDecNumberOps, IsZero) == 98 * sizeof(void *));
// Three 64-bit words for a number and four for a context, with no padding; the packing and the
// context functions index these words directly.
static_assert(sizeof(QVDec192) == 24);
static_assert(sizeof(QVDecContext) == 32);

const QVKExtensionDef def = {QVDECNM_NAME, 1, 0, 0, lookup};

} // namespace

QVK_REGISTER_EXTENSION(def)

} // namespace qvdec
