/*
 * builtin_table.cpp - the rows of yaldfsigs.
 *
 * The implementations are referenced weakly: a runtime function or inline
 * generator that is not linked into the library leaves its row's slot null
 * (its C name still names it), and the row takes the function's address as
 * soon as the function is built.  They are declared here under one generic
 * type only for taking that address; each is called through its own
 * prototype.
 */
#include <initializer_list>

#include "host/names/names.h"
#include "values/builtin_table.h"

// A weak symbol that stays unresolved has a null address, which is what lets a row be built
// without its function. The C linkage makes the name match the symbol exactly. Because two
// C-linkage declarations of one name with different parameters do not compile, a header with the
// real prototype of one of these functions must not be included here. A function needs its line
// below before a row can name it; rows written with nullptr need none.
#define VEXA_FSIG_WEAK(name) extern "C" void name(void) __attribute__((weak))

// The decimal forms of ceil and floor. The table has Double rows of the same names ahead of them,
// so a lookup by name alone meets the Double row first, and these are reached through their Dec
// argument.
VEXA_FSIG_WEAK(qved_ceildec);
VEXA_FSIG_WEAK(qved_floordec);
// Serves the row named power, whose C name is _power. The C name in a row is a separate string and
// is not derived from the function's identifier, so renaming one does not rename the other;
// qved_fabs with _absf is another such pair.
VEXA_FSIG_WEAK(qved_pow);
// One function for each argument type of max. The order of these declarations has no effect; the
// order of the rows does, and there BigInt comes before Dec and Dec before Double. The min, abs
// and sum rows with implementations keep the same order.
VEXA_FSIG_WEAK(qved_maxbi);
VEXA_FSIG_WEAK(qved_maxdec);
VEXA_FSIG_WEAK(qved_maxf);
VEXA_FSIG_WEAK(qved_minbi);
VEXA_FSIG_WEAK(qved_mindec);
VEXA_FSIG_WEAK(qved_minf);
VEXA_FSIG_WEAK(qved_absbi);
VEXA_FSIG_WEAK(qved_absdec);
VEXA_FSIG_WEAK(qved_fabs);
// The digit is the argument count: substr with a text and a position takes the first, with a
// length as well the three-argument one. The form with a c before the name takes CharString where
// the plain one takes String.
VEXA_FSIG_WEAK(qved_substr2);
VEXA_FSIG_WEAK(qved_csubstr2);
VEXA_FSIG_WEAK(qved_substr3);
VEXA_FSIG_WEAK(qved_csubstr3);
VEXA_FSIG_WEAK(qved_left);
VEXA_FSIG_WEAK(qved_cleft);
VEXA_FSIG_WEAK(qved_repeat);
VEXA_FSIG_WEAK(qved_crepeat);
// Both this and its CharString partner return text, so their C signatures include a target for the
// result, unlike qved_length below, whose Int result needs none.
VEXA_FSIG_WEAK(qved_trim);
VEXA_FSIG_WEAK(qved_ctrim);
// Its row has flags 0 and states no C signature, so one is derived: the Int result adds no target,
// and the single String argument gives a C argument count of 1.
VEXA_FSIG_WEAK(qved_length);
VEXA_FSIG_WEAK(qved_clength);
VEXA_FSIG_WEAK(qved_lowcase);
VEXA_FSIG_WEAK(qved_clowcase);
VEXA_FSIG_WEAK(qved_upcase);
VEXA_FSIG_WEAK(qved_cupcase);
VEXA_FSIG_WEAK(qved_missc);
VEXA_FSIG_WEAK(qved_misscc);
// Shared by two rows, missing and null, each for an Obj argument. A change to its parameters
// affects both names.
VEXA_FSIG_WEAK(qved_isnullobj);
// The row accepts an argument of type Any but states a C signature with one Int, so the C function
// does not receive the argument in its source type. The derived signature would have carried Any
// through unchanged.
VEXA_FSIG_WEAK(qved_ismissing);
VEXA_FSIG_WEAK(qved_nmiss);
VEXA_FSIG_WEAK(qved_signdec);
VEXA_FSIG_WEAK(qved_sumbi);
VEXA_FSIG_WEAK(qved_sumdec);
VEXA_FSIG_WEAK(qved_sumf);
// The five functions of in differ only by the type they compare. Each row lists one argument, and
// its stated C signature puts an Int count before it: {BigInt} becomes {Int, BigInt} for the
// first.
VEXA_FSIG_WEAK(qved_inbi);
VEXA_FSIG_WEAK(qved_indec);
VEXA_FSIG_WEAK(qved_inf);
VEXA_FSIG_WEAK(qved_inc);
VEXA_FSIG_WEAK(qved_incc);
VEXA_FSIG_WEAK(qvintdt);
VEXA_FSIG_WEAK(qvintts);
// The text-target functions of put, in the row order Binary, Double, String, Date, Time,
// TimeStamp. The rows give a String or Double as second argument, while their stated C signatures
// have a Format there, so a derived signature would be wrong for them.
VEXA_FSIG_WEAK(qvputb);
VEXA_FSIG_WEAK(qvputd);
VEXA_FSIG_WEAK(qvputs);
VEXA_FSIG_WEAK(qvputdt);
VEXA_FSIG_WEAK(qvputtm);
VEXA_FSIG_WEAK(qvputts);
// The binary-target partners, with a final b. Their rows repeat the order of the text-target rows:
// qvputd is second in the first six and qvputdb second in the next six. A new source type
// therefore has to be added to both groups at the same place, and the distance between partners
// grows with it.
VEXA_FSIG_WEAK(qvputbb);
VEXA_FSIG_WEAK(qvputdb);
VEXA_FSIG_WEAK(qvputsb);
VEXA_FSIG_WEAK(qvputdtb);
VEXA_FSIG_WEAK(qvputtmb);
VEXA_FSIG_WEAK(qvputtsb);
// The 1 marks the form with only the text argument; the form without it also takes the list of
// characters as a second argument.
VEXA_FSIG_WEAK(qved_compress1);
VEXA_FSIG_WEAK(qved_ccompress1);
VEXA_FSIG_WEAK(qved_compress);
VEXA_FSIG_WEAK(qved_ccompress);
VEXA_FSIG_WEAK(qved_isnull);
// Two source names, sqlsub and sqlexec, lead to this function for String, and both lead to
// qved_csqlsub for CharString.
VEXA_FSIG_WEAK(qved_sqlsub);
VEXA_FSIG_WEAK(qved_csqlsub);
// The source call has no arguments, yet the stated C signature has one String: the target that the
// result is written to.
VEXA_FSIG_WEAK(qved_sqlstate);
VEXA_FSIG_WEAK(qved_sqlrows);
VEXA_FSIG_WEAK(qved_quote);
VEXA_FSIG_WEAK(qved_dquote);
// Takes a Varinfo argument, as do the functions down to qved_vinarray. With flags 0, the row of
// this one derives {String, Varinfo}: the target for its String result, then the argument, so a C
// argument count of 2.
VEXA_FSIG_WEAK(qved_vname);
VEXA_FSIG_WEAK(qved_vtype);
VEXA_FSIG_WEAK(qved_vlength);
VEXA_FSIG_WEAK(qved_vformat);
VEXA_FSIG_WEAK(qved_vinformat);
VEXA_FSIG_WEAK(qved_vlabel);
VEXA_FSIG_WEAK(qved_vinarray);
// One function stands behind two rows of dim, with and without a dimension number, and the same
// holds for the hbound and lbound functions. The rows differ in their C names, which end in 1 or
// 2, so the slot alone does not tell which form was called.
VEXA_FSIG_WEAK(qved_genArrBndDim);
VEXA_FSIG_WEAK(qved_genArrBndHigh);
VEXA_FSIG_WEAK(qved_genArrBndLow);
VEXA_FSIG_WEAK(qved_genArrNumDim);
VEXA_FSIG_WEAK(qved_genPutLoopOpen);
VEXA_FSIG_WEAK(qved_genPutLoopClose);
// Also shared by two rows, the second with an extra String argument.
VEXA_FSIG_WEAK(qved_genPutArray);
// Each of these six conversions is used by two rows, one under a to_ name and one under the
// matching as_ name, so both spellings always convert alike.
VEXA_FSIG_WEAK(qved_orv_dt_to_timestamp);
VEXA_FSIG_WEAK(qved_orv_time_to_time);
VEXA_FSIG_WEAK(qved_orv_date_to_date);
VEXA_FSIG_WEAK(qved_timestamp_to_orv_dt);
VEXA_FSIG_WEAK(qved_time_to_orv_time);
VEXA_FSIG_WEAK(qved_date_to_orv_date);
// Text is converted only under the to_ names; the as_ rows have no String or CharString form.
VEXA_FSIG_WEAK(qved_strtotimestamp);
VEXA_FSIG_WEAK(qved_strtotime);
VEXA_FSIG_WEAK(qved_strtodate);
VEXA_FSIG_WEAK(qved_cstrtotimestamp);
VEXA_FSIG_WEAK(qved_cstrtotime);
VEXA_FSIG_WEAK(qved_cstrtodate);
// The C signatures of the cat family are stated because derivation would not give them. A variadic
// String row with one String argument derives {Int, String, String}, but cat states {Int, String}.
// The CharString rows do state a second CharString after the count.
VEXA_FSIG_WEAK(qved_cat);
VEXA_FSIG_WEAK(qved_ccat);
VEXA_FSIG_WEAK(qved_cats);
VEXA_FSIG_WEAK(qved_ccats);
VEXA_FSIG_WEAK(qved_catt);
VEXA_FSIG_WEAK(qved_ccatt);
VEXA_FSIG_WEAK(qved_catx);
VEXA_FSIG_WEAK(qved_ccatx);
VEXA_FSIG_WEAK(qved_like);
// Chosen by argument count: like with a third String comes here, with two it goes to qved_like.
VEXA_FSIG_WEAK(qved_likesc);
// Behind cmp, while the Trim pair below is behind cmpt. The results are BigInt, so they come back
// as values and not through a target.
VEXA_FSIG_WEAK(qved_strcmpNoTrim);
VEXA_FSIG_WEAK(qved_cstrcmpNoTrim);
VEXA_FSIG_WEAK(qved_strcmpTrim);
VEXA_FSIG_WEAK(qved_cstrcmpTrim);

namespace {

// Pastes the suffix onto the enumerator prefix, so T(Double) is VEXA_TypeDouble. The argument must
// be spelled exactly as the enumerator ends.
#define T(type) VEXA_Type##type
// Each slot in the table is written through this macro, the null ones included, which makes it the
// one place to change how all implementations are given.
#define IMPL(fn) (fn)

// Builds a signature from a result type, argument types and optional argument flags. Only args
// sets the count; a shorter or missing flag list leaves the other flags 0. For the two-argument
// dim row, {Any, Int} with {5, 0} gives argc 2 and argflags[0] = 5. The lengths are not checked
// against the arrays, so a row must not list more entries than they hold.
constexpr FuncSigTypes types(int32_t result, std::initializer_list<int32_t> args,
                             std::initializer_list<int32_t> flags = {})
{
    // Zeroing first gives the unused slots a defined value, which constant evaluation also needs.
    FuncSigTypes t{};
    t.argc = int32_t(args.size());
    t.result = result;
    int i = 0;
    for (int32_t a : args)
        t.args[i++] = a;
    // Counting starts again because the flags line up with the arguments by position.
    i = 0;
    for (int32_t f : flags)
        t.argflags[i++] = f;
    return t;
}

// For signatures a row states itself. Nothing is added to the list, so it must already contain the
// count and the result target where the C function takes them. Argument flags stay 0.
constexpr FuncSigTypes csig(int32_t result, std::initializer_list<int32_t> args)
{
    return types(result, args);
}

/* Results written through a target that the caller passes first. */
constexpr bool resultByTarget(int32_t type)
{
    // A type missing from this list is taken as returned by value: Int, BigInt, Double and also
    // Dec get no target. Adding a type here changes the derived signature of each row that returns
    // it.
    return type == VEXA_TypeString || type == VEXA_TypeCharString || type == VEXA_TypeBinary ||
           type == VEXA_TypeDate || type == VEXA_TypeTime || type == VEXA_TypeTimeStamp;
}

/* The C signature of a row that states none: an int count first for a
 * variadic row, then the result target, then the arguments; argument flags
 * 0.  Inline rows have none at all. */
constexpr FuncSigTypes derivedCsig(uint32_t flags, const FuncSigTypes &sig)
{
    FuncSigTypes c{};
    // Returns before the result is set, so an inline row's C signature has result 0 as well as no
    // arguments.
    if (flags & VEXA_FSIG_INLINE)
        return c;
    // The result type is kept even when a target is added below, so a String row names String both
    // as its result and as its first or second argument.
    c.result = sig.result;
    // The order of these steps is the order of the C parameters. A variadic row returning Double
    // with two Double arguments gives {Int, Double, Double}: count, no target, then both
    // arguments.
    if (flags & VEXA_FSIG_VARIADIC)
        c.args[c.argc++] = VEXA_TypeInt;
    if (resultByTarget(sig.result))
        c.args[c.argc++] = sig.result;
    // Up to two entries may already stand before these, so the args array needs room for two more
    // than the row's own arguments. Their flags are not copied.
    for (int i = 0; i < sig.argc; i++)
        c.args[c.argc++] = sig.args[i];
    return c;
}

// Widens a name into a fixed array and returns the number of units written, 3 for "sin". It writes
// no terminator: the units after the name are 0 only because row zeroes the whole record first.
constexpr int64_t copyName(QVChar *to, const char *from)
{
    int64_t n = 0;
    // A name of exactly VEXA_FSIG_NAME_MAX characters is copied whole; a longer one is cut there
    // without notice, and the returned length is that of the cut name.
    while (from[n] != 0 && n < VEXA_FSIG_NAME_MAX) {
        // Going through unsigned char keeps the byte value where plain char is signed: 0xE9 stays
        // 0xE9 instead of turning negative before it is widened.
        to[n] = QVChar(static_cast<unsigned char>(from[n]));
        n++;
    }
    return n;
}

// Builds one complete table record. With a null explicitCsig the C signature is derived from the
// source signature; a stated one replaces the derived one entirely and is not merged with it.
constexpr FuncSig row(uint32_t flags, const char *name, int32_t result,
                      std::initializer_list<int32_t> args, std::initializer_list<int32_t> argflags,
                      const char *cname, FuncSigImpl impl, const FuncSigTypes *explicitCsig = nullptr)
{
    // Starts from the same all-zero value that ends the table, so a field not set below reads as
    // 0.
    FuncSig r{};
    r.flags = flags;
    r.namelen = copyName(r.name, name);
    r.sig = types(result, args, argflags);
    r.cnamelen = copyName(r.cname, cname);
    r.impl = impl;
    // Must follow the assignment of r.sig, which the derivation reads. A stated signature is
    // copied, so the record keeps no pointer to it.
    r.csig = explicitCsig ? *explicitCsig : derivedCsig(flags, r.sig);
    return r;
}

// Lets a row write csig(...) in place as its last argument. Rows without one match the overload
// above, whose pointer defaults to null.
constexpr FuncSig row(uint32_t flags, const char *name, int32_t result,
                      std::initializer_list<int32_t> args, std::initializer_list<int32_t> argflags,
                      const char *cname, FuncSigImpl impl, const FuncSigTypes &c)
{
    // The address of a temporary is good enough here, since the temporary lives until the whole
    // call is done and the other overload copies it before returning.
    return row(flags, name, result, args, argflags, cname, impl, &c);
}

} // namespace

/* Lookup order matters: the first row of a name is the parser's, equally
 * good rows are kept first-come by the lookup by signature, and each
 * binary-target PUT row stands six rows after its text-target row.  The
 * two-argument CHAR compress carries the encoding flag as its one-argument
 * form does: its result is bytes of the source. */
extern "C" const FuncSig yaldfsigs[VEXA_FSIG_ROWS + 1] = {
    row(0x800, "sin", T(Double), {T(Double)}, {}, "_sin", IMPL(nullptr)),
    row(0x800, "sinh", T(Double), {T(Double)}, {}, "_sinh", IMPL(nullptr)),
    row(0x800, "arsin", T(Double), {T(Double)}, {}, "_arsin", IMPL(nullptr)),
    row(0x800, "cos", T(Double), {T(Double)}, {}, "_cos", IMPL(nullptr)),
    row(0x800, "cosh", T(Double), {T(Double)}, {}, "_cosh", IMPL(nullptr)),
    row(0x800, "arcos", T(Double), {T(Double)}, {}, "_arcos", IMPL(nullptr)),
    row(0x800, "tan", T(Double), {T(Double)}, {}, "_tan", IMPL(nullptr)),
    row(0x800, "tanh", T(Double), {T(Double)}, {}, "_tanh", IMPL(nullptr)),
    row(0x800, "atan", T(Double), {T(Double)}, {}, "_atan", IMPL(nullptr)),
    row(0x800, "atan2", T(Double), {T(Double), T(Double)}, {}, "_atan2", IMPL(nullptr)),
    row(0x800, "exp", T(Double), {T(Double)}, {}, "_exp", IMPL(nullptr)),
    row(0x800, "log", T(Double), {T(Double)}, {}, "_log", IMPL(nullptr)),
    row(0x800, "log10", T(Double), {T(Double)}, {}, "_log10", IMPL(nullptr)),
    row(0x800, "sqrt", T(Double), {T(Double)}, {}, "_sqrt", IMPL(nullptr)),
    row(0x800, "ceil", T(Double), {T(Double)}, {}, "_ceil", IMPL(nullptr)),
    row(0x800, "floor", T(Double), {T(Double)}, {}, "_floor", IMPL(nullptr)),
    row(0x70000, "ceil", T(Dec), {T(Dec)}, {}, "_ceildec", IMPL(qved_ceildec)),
    row(0x70000, "floor", T(Dec), {T(Dec)}, {}, "_floordec", IMPL(qved_floordec)),
    row(0x800, "mod", T(Double), {T(Double), T(Double)}, {}, "_fmod", IMPL(nullptr)),
    row(0x800, "abs", T(Double), {T(Double)}, {}, "_absf", IMPL(nullptr)),
    row(0x801, "max", T(Double), {T(Double), T(Double)}, {}, "_maxf", IMPL(nullptr), csig(T(Double), {T(Int), T(Double), T(Double)})),
    row(0x801, "min", T(Double), {T(Double), T(Double)}, {}, "_minf", IMPL(nullptr), csig(T(Double), {T(Int), T(Double), T(Double)})),
    row(0x890, "substr", T(CharString), {T(CharString), T(Double)}, {}, "_csubstr2", IMPL(nullptr)),
    row(0x890, "substr", T(CharString), {T(CharString), T(Double), T(Double)}, {}, "_csubstr3", IMPL(nullptr)),
    row(0x890, "left", T(CharString), {T(CharString)}, {}, "_cleft", IMPL(nullptr)),
    row(0x890, "kleft", T(CharString), {T(CharString)}, {}, "_cleft", IMPL(nullptr)),
    row(0x890, "trim", T(CharString), {T(CharString)}, {}, "_ctrim", IMPL(nullptr)),
    row(0x890, "ktrim", T(CharString), {T(CharString)}, {}, "_ctrim", IMPL(nullptr)),
    row(0x800, "length", T(Int), {T(CharString)}, {}, "_clength", IMPL(nullptr)),
    row(0x800, "klength", T(Int), {T(CharString)}, {}, "_clength", IMPL(nullptr)),
    row(0x890, "lowcase", T(CharString), {T(CharString)}, {}, "_clowcase", IMPL(nullptr)),
    row(0x890, "klowcase", T(CharString), {T(CharString)}, {}, "_clowcase", IMPL(nullptr)),
    row(0x890, "upcase", T(CharString), {T(CharString)}, {}, "_cupcase", IMPL(nullptr)),
    row(0x890, "kupcase", T(CharString), {T(CharString)}, {}, "_cupcase", IMPL(nullptr)),
    row(0x800, "missing", T(Int), {T(Double)}, {}, "_missn", IMPL(nullptr)),
    row(0x800, "missing", T(Int), {T(CharString)}, {}, "_misscc", IMPL(nullptr)),
    row(0x801, "nmiss", T(Int), {T(Double)}, {}, "_nmiss", IMPL(nullptr), csig(T(Int), {T(Int), T(Double)})),
    row(0x801, "sum", T(Double), {T(Double), T(Double)}, {}, "_sumf", IMPL(nullptr), csig(T(Double), {T(Int), T(Double), T(Double)})),
    row(0x890, "dmnorm", T(CharString), {T(CharString), T(Double)}, {}, "_cdmnorm", IMPL(nullptr)),
    row(0x800, "dmran", T(Double), {T(Double)}, {}, "_dmran", IMPL(nullptr)),
    row(0x800, "dmint", T(Double), {T(Double)}, {}, "_dmint", IMPL(nullptr)),
    row(0x800, "int", T(Double), {T(Double)}, {}, "_dmint", IMPL(nullptr)),
    row(0x800, "probnorm", T(Double), {T(Double)}, {}, "_probnorm", IMPL(nullptr)),
    row(0x801, "n", T(Int), {T(Double)}, {}, "_n", IMPL(nullptr), csig(T(Int), {T(Int), T(Double)})),
    row(0x801, "nmax", T(Int), {T(Double)}, {}, "_nmax", IMPL(nullptr), csig(T(Int), {T(Int), T(Double)})),
    row(0x880, "index", T(Int), {T(CharString), T(CharString)}, {}, "_index", IMPL(nullptr), csig(T(Int), {T(CharString), T(Double)})),
    row(0x880, "kindex", T(Int), {T(CharString), T(CharString)}, {}, "_index", IMPL(nullptr), csig(T(Int), {T(CharString), T(Double)})),
    row(0x890, "strip", T(CharString), {T(CharString)}, {}, "_cstrip", IMPL(nullptr)),
    row(0x801, "in", T(Int), {T(Double)}, {}, "_inf", IMPL(nullptr), csig(T(Int), {T(Int), T(Double)})),
    row(0x801, "in", T(Int), {T(String)}, {}, "_inc", IMPL(nullptr), csig(T(Int), {T(Int), T(String)})),
    row(0x801, "in", T(Int), {T(CharString)}, {}, "_incc", IMPL(nullptr), csig(T(Int), {T(Int), T(CharString)})),
    row(0x828, "put", T(CharString), {T(Double), T(Double)}, {}, "_putd", IMPL(nullptr), csig(T(CharString), {T(CharString), T(Double), T(Format)})),
    row(0x828, "put", T(CharString), {T(CharString), T(CharString)}, {}, "_puts", IMPL(nullptr), csig(T(CharString), {T(CharString), T(CharString), T(Format)})),
    row(0x0, "power", T(Double), {T(Double), T(Double)}, {}, "_power", IMPL(qved_pow)),
    row(0x8201, "max", T(BigInt), {T(BigInt), T(BigInt)}, {}, "_maxbi", IMPL(qved_maxbi), csig(T(BigInt), {T(Int), T(BigInt), T(BigInt)})),
    row(0x18001, "max", T(Dec), {T(Dec), T(Dec)}, {}, "_maxdec", IMPL(qved_maxdec), csig(T(Dec), {T(Int), T(Dec), T(Dec)})),
    row(0x8001, "max", T(Double), {T(Double), T(Double)}, {}, "_maxf", IMPL(qved_maxf), csig(T(Double), {T(Int), T(Double), T(Double)})),
    row(0x8201, "min", T(BigInt), {T(BigInt), T(BigInt)}, {}, "_minbi", IMPL(qved_minbi), csig(T(BigInt), {T(Int), T(BigInt), T(BigInt)})),
    row(0x18001, "min", T(Dec), {T(Dec), T(Dec)}, {}, "_mindec", IMPL(qved_mindec), csig(T(Dec), {T(Int), T(Dec), T(Dec)})),
    row(0x8001, "min", T(Double), {T(Double), T(Double)}, {}, "_minf", IMPL(qved_minf), csig(T(Double), {T(Int), T(Double), T(Double)})),
    row(0x8200, "abs", T(BigInt), {T(BigInt)}, {}, "_absbi", IMPL(qved_absbi)),
    row(0x18000, "abs", T(Dec), {T(Dec)}, {}, "_absdec", IMPL(qved_absdec)),
    row(0x8000, "abs", T(Double), {T(Double)}, {}, "_absf", IMPL(qved_fabs)),
    row(0x10, "substr", T(String), {T(String), T(Double)}, {}, "_substr2", IMPL(qved_substr2)),
    row(0x90, "substr", T(CharString), {T(CharString), T(Double)}, {}, "_csubstr2", IMPL(qved_csubstr2)),
    row(0x10, "substr", T(String), {T(String), T(Double), T(Double)}, {}, "_substr3", IMPL(qved_substr3)),
    row(0x90, "substr", T(CharString), {T(CharString), T(Double), T(Double)}, {}, "_csubstr3", IMPL(qved_csubstr3)),
    row(0x10, "left", T(String), {T(String)}, {}, "_left", IMPL(qved_left)),
    row(0x90, "left", T(CharString), {T(CharString)}, {}, "_cleft", IMPL(qved_cleft)),
    row(0x8, "repeat", T(String), {T(String), T(Double)}, {}, "_repeat", IMPL(qved_repeat)),
    row(0x88, "repeat", T(CharString), {T(CharString), T(Double)}, {}, "_crepeat", IMPL(qved_crepeat)),
    row(0x10, "trim", T(String), {T(String)}, {}, "_trim", IMPL(qved_trim)),
    row(0x90, "trim", T(CharString), {T(CharString)}, {}, "_ctrim", IMPL(qved_ctrim)),
    row(0x0, "length", T(Int), {T(String)}, {}, "_length", IMPL(qved_length)),
    row(0x0, "length", T(Int), {T(CharString)}, {}, "_clength", IMPL(qved_clength)),
    row(0x10, "lowcase", T(String), {T(String)}, {}, "_lowcase", IMPL(qved_lowcase)),
    row(0x90, "lowcase", T(CharString), {T(CharString)}, {}, "_clowcase", IMPL(qved_clowcase)),
    row(0x10, "upcase", T(String), {T(String)}, {}, "_upcase", IMPL(qved_upcase)),
    row(0x90, "upcase", T(CharString), {T(CharString)}, {}, "_cupcase", IMPL(qved_cupcase)),
    row(0x0, "missing", T(Int), {T(String)}, {}, "_missc", IMPL(qved_missc)),
    row(0x0, "missing", T(Int), {T(CharString)}, {}, "_misscc", IMPL(qved_misscc)),
    row(0x100000, "missing", T(Int), {T(Obj)}, {}, "_isnullobj", IMPL(qved_isnullobj)),
    row(0x80000, "missing", T(Int), {T(Any)}, {}, "_ismissing", IMPL(qved_ismissing), csig(T(Int), {T(Int)})),
    row(0x1, "nmiss", T(Int), {T(Double)}, {}, "_nmiss", IMPL(qved_nmiss), csig(T(Int), {T(Int), T(Double)})),
    row(0x70000, "sign", T(Double), {T(Dec)}, {}, "_signdec", IMPL(qved_signdec)),
    row(0x8201, "sum", T(BigInt), {T(BigInt), T(BigInt)}, {}, "_sumbi", IMPL(qved_sumbi), csig(T(BigInt), {T(Int), T(BigInt), T(BigInt)})),
    row(0x18001, "sum", T(Dec), {T(Dec), T(Dec)}, {}, "_sumdec", IMPL(qved_sumdec), csig(T(Dec), {T(Int), T(Dec), T(Dec)})),
    row(0x8001, "sum", T(Double), {T(Double), T(Double)}, {}, "_sumf", IMPL(qved_sumf), csig(T(Double), {T(Int), T(Double), T(Double)})),
    row(0x8201, "in", T(Int), {T(BigInt)}, {}, "_inbi", IMPL(qved_inbi), csig(T(Int), {T(Int), T(BigInt)})),
    row(0x18001, "in", T(Int), {T(Dec)}, {}, "_indec", IMPL(qved_indec), csig(T(Int), {T(Int), T(Dec)})),
    row(0x8001, "in", T(Int), {T(Double)}, {}, "_inf", IMPL(qved_inf), csig(T(Int), {T(Int), T(Double)})),
    row(0x1, "in", T(Int), {T(String)}, {}, "_inc", IMPL(qved_inc), csig(T(Int), {T(Int), T(String)})),
    row(0x1, "in", T(Int), {T(CharString)}, {}, "_incc", IMPL(qved_incc), csig(T(Int), {T(Int), T(CharString)})),
    row(0x1040, "intdt", T(Date), {T(Date), T(Int)}, {}, "_intdt", IMPL(qvintdt)),
    row(0x1040, "intts", T(TimeStamp), {T(TimeStamp), T(Int)}, {}, "_intts", IMPL(qvintts)),
    row(0x28, "put", T(String), {T(Binary), T(String)}, {}, "_putb", IMPL(qvputb), csig(T(String), {T(String), T(Binary), T(Format)})),
    row(0x28, "put", T(String), {T(Double), T(Double)}, {}, "_putd", IMPL(qvputd), csig(T(String), {T(String), T(Double), T(Format)})),
    row(0x28, "put", T(String), {T(String), T(String)}, {}, "_puts", IMPL(qvputs), csig(T(String), {T(String), T(String), T(Format)})),
    row(0x68, "put", T(String), {T(Date), T(Double)}, {}, "_putdt", IMPL(qvputdt), csig(T(String), {T(String), T(Date), T(Format)})),
    row(0x68, "put", T(String), {T(Time), T(Double)}, {}, "_puttm", IMPL(qvputtm), csig(T(String), {T(String), T(Time), T(Format)})),
    row(0x68, "put", T(String), {T(TimeStamp), T(Double)}, {}, "_putts", IMPL(qvputts), csig(T(String), {T(String), T(TimeStamp), T(Format)})),
    row(0x108, "put", T(Binary), {T(Binary), T(String)}, {}, "_putbb", IMPL(qvputbb), csig(T(Binary), {T(Binary), T(Binary), T(Format)})),
    row(0x108, "put", T(Binary), {T(Double), T(Double)}, {}, "_putdb", IMPL(qvputdb), csig(T(Binary), {T(Binary), T(Double), T(Format)})),
    row(0x108, "put", T(Binary), {T(String), T(String)}, {}, "_putsb", IMPL(qvputsb), csig(T(Binary), {T(Binary), T(String), T(Format)})),
    row(0x148, "put", T(Binary), {T(Date), T(Double)}, {}, "_putdtb", IMPL(qvputdtb), csig(T(Binary), {T(Binary), T(Date), T(Format)})),
    row(0x148, "put", T(Binary), {T(Time), T(Double)}, {}, "_puttmb", IMPL(qvputtmb), csig(T(Binary), {T(Binary), T(Time), T(Format)})),
    row(0x148, "put", T(Binary), {T(TimeStamp), T(Double)}, {}, "_puttsb", IMPL(qvputtsb), csig(T(Binary), {T(Binary), T(TimeStamp), T(Format)})),
    row(0x10, "compress", T(String), {T(String)}, {}, "_compress1", IMPL(qved_compress1)),
    row(0x90, "compress", T(CharString), {T(CharString)}, {}, "_ccompress1", IMPL(qved_ccompress1)),
    row(0x10, "compress", T(String), {T(String), T(String)}, {}, "_compress", IMPL(qved_compress)),
    row(0x90, "compress", T(CharString), {T(CharString), T(CharString)}, {}, "_ccompress", IMPL(qved_ccompress)),
    row(0x80000, "null", T(Int), {T(Int)}, {}, "_isnull", IMPL(qved_isnull)),
    row(0x100000, "null", T(Int), {T(Obj)}, {}, "_isnullobj", IMPL(qved_isnullobj)),
    row(0x400, "sqlsub", T(Int), {T(String)}, {}, "_sqlsub", IMPL(qved_sqlsub)),
    row(0x400, "sqlexec", T(Int), {T(String)}, {}, "_sqlsub", IMPL(qved_sqlsub)),
    row(0x400, "sqlexec", T(Int), {T(CharString)}, {}, "_csqlsub", IMPL(qved_csqlsub)),
    row(0x400, "sqlsub", T(Int), {T(CharString)}, {}, "_csqlsub", IMPL(qved_csqlsub)),
    row(0x400, "sqlstate", T(String), {}, {}, "_sqlstate", IMPL(qved_sqlstate), csig(T(String), {T(String)})),
    row(0x400, "sqlrows", T(Int), {}, {}, "_sqlrows", IMPL(qved_sqlrows)),
    row(0x10, "squote", T(String), {T(String)}, {}, "_squote", IMPL(qved_quote)),
    row(0x10, "dquote", T(String), {T(String)}, {}, "_dquote", IMPL(qved_dquote)),
    row(0x0, "vname", T(String), {T(Varinfo)}, {}, "_vname", IMPL(qved_vname)),
    row(0x0, "vtype", T(String), {T(Varinfo)}, {}, "_vtype", IMPL(qved_vtype)),
    row(0x200, "vlength", T(BigInt), {T(Varinfo)}, {}, "_vlength", IMPL(qved_vlength)),
    row(0x0, "vformat", T(String), {T(Varinfo)}, {}, "_vformat", IMPL(qved_vformat)),
    row(0x0, "vinformat", T(String), {T(Varinfo)}, {}, "_vinformat", IMPL(qved_vinformat)),
    row(0x0, "vlabel", T(String), {T(Varinfo)}, {}, "_vlabel", IMPL(qved_vlabel)),
    row(0x0, "vinarray", T(Int), {T(Varinfo)}, {}, "_vinarray", IMPL(qved_vinarray)),
    row(0x2000, "dim", T(Int), {T(Any)}, {5}, "_genarrbnddim1", IMPL(qved_genArrBndDim)),
    row(0x2000, "dim", T(Int), {T(Any), T(Int)}, {5, 0}, "_genarrbnddim2", IMPL(qved_genArrBndDim)),
    row(0x2000, "hbound", T(Int), {T(Any)}, {5}, "_genarrbndhigh1", IMPL(qved_genArrBndHigh)),
    row(0x2000, "hbound", T(Int), {T(Any), T(Int)}, {5, 0}, "_genarrbndhigh2", IMPL(qved_genArrBndHigh)),
    row(0x2000, "lbound", T(Int), {T(Any)}, {5}, "_genarrbndlow1", IMPL(qved_genArrBndLow)),
    row(0x2000, "lbound", T(Int), {T(Any), T(Int)}, {5, 0}, "_genarrbndlow2", IMPL(qved_genArrBndLow)),
    row(0x2000, "ndims", T(Int), {T(Any)}, {5}, "_genarrnumdim1", IMPL(qved_genArrNumDim)),
    row(0x6000, "qved_putloopopen", T(String), {T(Any)}, {8}, "_genputloopopen1", IMPL(qved_genPutLoopOpen)),
    row(0x6000, "qved_putloopclose", T(String), {T(String), T(Any), T(String)}, {0, 8, 0}, "_genputloopclose3", IMPL(qved_genPutLoopClose)),
    row(0x6000, "qved_putarray", T(String), {T(Any)}, {8}, "_genputarray1", IMPL(qved_genPutArray)),
    row(0x6000, "qved_putarray", T(String), {T(Any), T(String)}, {8, 0}, "_genputarray2", IMPL(qved_genPutArray)),
    row(0x1040, "to_timestamp", T(TimeStamp), {T(Double)}, {}, "_orv_dt_to_timestamp", IMPL(qved_orv_dt_to_timestamp)),
    row(0x1040, "to_time", T(Time), {T(Double)}, {}, "_orv_time_to_time", IMPL(qved_orv_time_to_time)),
    row(0x1040, "to_date", T(Date), {T(Double)}, {}, "_orv_date_to_date", IMPL(qved_orv_date_to_date)),
    row(0x0, "to_double", T(Double), {T(TimeStamp)}, {}, "_timestamp_to_orv_dt", IMPL(qved_timestamp_to_orv_dt)),
    row(0x0, "to_double", T(Double), {T(Time)}, {}, "_time_to_orv_time", IMPL(qved_time_to_orv_time)),
    row(0x0, "to_double", T(Double), {T(Date)}, {}, "_date_to_orv_date", IMPL(qved_date_to_orv_date)),
    row(0x1000, "to_timestamp", T(TimeStamp), {T(String)}, {}, "_strtotimestamp", IMPL(qved_strtotimestamp)),
    row(0x1000, "to_time", T(Time), {T(String)}, {}, "_strtotime", IMPL(qved_strtotime)),
    row(0x1000, "to_date", T(Date), {T(String)}, {}, "_strtodate", IMPL(qved_strtodate)),
    row(0x1400, "to_timestamp", T(TimeStamp), {T(CharString)}, {}, "_cstrtotimestamp", IMPL(qved_cstrtotimestamp)),
    row(0x1400, "to_time", T(Time), {T(CharString)}, {}, "_cstrtotime", IMPL(qved_cstrtotime)),
    row(0x1400, "to_date", T(Date), {T(CharString)}, {}, "_cstrtodate", IMPL(qved_cstrtodate)),
    row(0x1040, "as_timestamp", T(TimeStamp), {T(Double)}, {}, "_orv_dt_to_timestamp", IMPL(qved_orv_dt_to_timestamp)),
    row(0x1040, "as_time", T(Time), {T(Double)}, {}, "_orv_time_to_time", IMPL(qved_orv_time_to_time)),
    row(0x1040, "as_date", T(Date), {T(Double)}, {}, "_orv_date_to_date", IMPL(qved_orv_date_to_date)),
    row(0x0, "as_double", T(Double), {T(TimeStamp)}, {}, "_timestamp_to_orv_dt", IMPL(qved_timestamp_to_orv_dt)),
    row(0x0, "as_double", T(Double), {T(Time)}, {}, "_time_to_orv_time", IMPL(qved_time_to_orv_time)),
    row(0x0, "as_double", T(Double), {T(Date)}, {}, "_date_to_orv_date", IMPL(qved_date_to_orv_date)),
    row(0x1, "cat", T(String), {T(String)}, {}, "_cat", IMPL(qved_cat), csig(T(String), {T(Int), T(String)})),
    row(0x81, "cat", T(CharString), {T(CharString)}, {}, "_ccat", IMPL(qved_ccat), csig(T(CharString), {T(Int), T(CharString), T(CharString)})),
    row(0x1, "cats", T(String), {T(String)}, {}, "_cats", IMPL(qved_cats), csig(T(String), {T(Int), T(String)})),
    row(0x81, "cats", T(CharString), {T(CharString)}, {}, "_ccats", IMPL(qved_ccats), csig(T(CharString), {T(Int), T(CharString), T(CharString)})),
    row(0x1, "catt", T(String), {T(String)}, {}, "_catt", IMPL(qved_catt), csig(T(String), {T(Int), T(String)})),
    row(0x81, "catt", T(CharString), {T(CharString)}, {}, "_ccatt", IMPL(qved_ccatt), csig(T(CharString), {T(Int), T(CharString), T(CharString)})),
    row(0x1, "catx", T(String), {T(String)}, {}, "_catx", IMPL(qved_catx), csig(T(String), {T(Int), T(String)})),
    row(0x81, "catx", T(CharString), {T(CharString)}, {}, "_ccatx", IMPL(qved_ccatx), csig(T(CharString), {T(Int), T(CharString), T(CharString)})),
    row(0x0, "like", T(Int), {T(String), T(String)}, {}, "_like", IMPL(qved_like)),
    row(0x0, "like", T(Int), {T(String), T(String), T(String)}, {}, "_likesc", IMPL(qved_likesc)),
    row(0x200, "cmp", T(BigInt), {T(String), T(String)}, {}, "_strcmpNoTrim", IMPL(qved_strcmpNoTrim)),
    row(0x200, "cmp", T(BigInt), {T(CharString), T(CharString)}, {}, "_cstrcmpNoTrim", IMPL(qved_cstrcmpNoTrim)),
    row(0x200, "cmpt", T(BigInt), {T(String), T(String)}, {}, "_strcmpTrim", IMPL(qved_strcmpTrim)),
    row(0x200, "cmpt", T(BigInt), {T(CharString), T(CharString)}, {}, "_cstrcmpTrim", IMPL(qved_cstrcmpTrim)),
    FuncSig{},
};
