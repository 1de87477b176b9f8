/*
 * rtlink_builtins.cpp - the declarations of the built-in functions a
 * program calls: a function pointer bound through the runtime linkage
 * table for a row with an implementation, a plain prototype otherwise.
 */
#include <cstring>

#include "codegen/emit.h"
#include "codegen/prelude.h"
#include "codegen/rtlink.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/names/names.h"
#include "sema/symtab.h"
#include "values/decimal/decimal_runtime.h"
#include "values/builtin_table.h"
#include "values/builtins/put_builtins.h"

namespace {

// Walks the function scope and writes a C declaration for each built-in that needs one, building
// its parameter list from the row's C signature and flags. qved_genExtFuncProto filters the
// symbols and passes the rows to declare, which drops names the catalogue already covers. Rows
// with an implementation are also registered in the linkage table, so this has to run before
// qved_rtlDump writes the unit's bindings. A qualifying number row brings a second, BIGINT entry
// with it.
bool isByAddressType(int32_t t)
{
    return t == VEXA_TypeDec || t == VEXA_TypeNum || t == VEXA_TypeDate || t == VEXA_TypeTime ||
           t == VEXA_TypeTimeStamp;
}

bool isDateType(int32_t t) { return t == VEXA_TypeDate || t == VEXA_TypeTime || t == VEXA_TypeTimeStamp; }

// The range test relies on the order of the type codes from VEXA_TypeTinyInt to VEXA_TypeDouble; a
// code inserted between them becomes a scalar here.
bool isElementScalar(int32_t t)
{
    return (t >= VEXA_TypeTinyInt && t <= VEXA_TypeDouble) || isDateType(t);
}

void type(comp *c, int32_t t, uint32_t kind) { GenByFormat(c, "%T", t, int(kind)); }

// A runtime entry of the same name is declared and bound by the entry
// catalogue already (outside CSOURCE mode): a second declaration would
// clash with its static one.
bool inCatalogue(comp *c, const char *name)
{
    if (qved_pfTest(c->vexa, VEXA_PF_CSOURCE)) return false;
    // The package and function-library groups are not searched, so a name found only there is
    // still declared by this file.
    const int32_t groups[] = {VEXA_ENTRIES_DRIVER1, VEXA_ENTRIES_LANG1, VEXA_ENTRIES_DRIVER2, VEXA_ENTRIES_DECIMAL};
    for (int32_t g : groups) {
        // Without the decimal flag the decimal group does not count, and its names are declared
        // from their rows.
        if (g == VEXA_ENTRIES_DECIMAL && !(c->vexa->flags & VEXA_INT_DECIMAL)) continue;
        int32_t n = 0;
        const VexaEntryDecl *rows = qved_entryGroup(g, &n);
        for (int32_t i = 0; rows && i < n; i++)
            if (std::strcmp(rows[i].name, name) == 0) return true;
    }
    return false;
}

void declare(comp *c, const FuncSig *row)
{
    const FuncSigTypes &cs = row->csig;
    const char *cname = qved_transcode(c, row->cname, int32_t(row->cnamelen));
    // The name is kept before the transcode buffer is used again.
    size_t n = std::strlen(cname);
    auto *name = static_cast<char *>(c->pool->ops->Alloc(c->pool, n + 1, 0));
    if (!name) {
        qvedOutputErr(c->vexa, QV_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    std::memcpy(name, cname, n + 1);
    if (inCatalogue(c, name)) return;
    bool pointer = row->impl != nullptr;

    // A by-address result is written as a pointer type; other results are returned by value.
    type(c, cs.result, isByAddressType(cs.result) ? VEXA_SymPointer : VEXA_SymVar);
    GenByFormat(c, pointer ? " (*%s)(" : " %s(", name);
    if (row->flags & VEXA_FSIG_GCB) GenByFormat(c, cs.argc > 0 ? "struct VEXAC_EXEC*," : "struct VEXAC_EXEC*");
    // Hidden parameters come before the arguments. A DECIMAL or NUMBER result adds a result
    // pointer and an indicator pointer after the two context pointers. These pieces end in a
    // comma, so such a row needs at least one argument to follow.
    if (row->flags & VEXA_FSIG_DECIMAL) {
        GenByFormat(c, "void*,struct VEXAC_EXEC*,");
        if (cs.result == VEXA_TypeDec || cs.result == VEXA_TypeNum)
            GenByFormat(c, "%T,%T,", cs.result, int(VEXA_SymPointer), int(VEXA_TypeInd8), int(VEXA_SymPointer));
    } else if ((row->flags & VEXA_FSIG_BIGINT) && cs.result == VEXA_TypeBigInt) {
        GenByFormat(c, "%T,", int(VEXA_TypeInd8), int(VEXA_SymPointer));
    }
    // Both flags are required before plain numeric arguments carry an indicator.
    bool passInd = (row->flags & VEXA_FSIG_PASSIND) && (row->flags & VEXA_FSIG_DATERESULT);
    for (int32_t i = 0; i < cs.argc && i < VEXA_FSIG_ARGS_MAX; i++) {
        if (i > 0) GenByFormat(c, ",");
        int32_t t = cs.args[i];
        int32_t f = cs.argflags[i];
        // One array argument becomes up to three parameters: the data pointer, an indicator
        // pointer when the elements are scalars, and an int. The kind bit adds one more level of
        // indirection to both pointers.
        if (f & VEXA_FSIG_ARG_ARRAY) {
            type(c, t, VEXA_SymPointer);
            if (f & VEXA_FSIG_ARG_KINDBIT) GenByFormat(c, "*");
            if (isElementScalar(t)) {
                GenByFormat(c, ", %T", int(VEXA_TypeInd8), int(VEXA_SymPointer));
                if (f & VEXA_FSIG_ARG_KINDBIT) GenByFormat(c, "*");
            }
            GenByFormat(c, ", %T ", int(VEXA_TypeInt), int(VEXA_SymParm));
        } else if (t == VEXA_TypeObj) {
            type(c, VEXA_TypePackage, VEXA_SymParm);
        } else {
            type(c, t, VEXA_SymParm);
            // The first matching case wins. For a date result, the first argument is followed by
            // an indicator pointer even if it is a date itself, while a later date argument gets
            // its indicator by value.
            if (i == 0 && isDateType(cs.result))
                GenByFormat(c, ",%T", int(VEXA_TypeInd8), int(VEXA_SymPointer));
            else if (isByAddressType(t) || ((t >= VEXA_TypeTinyInt && t <= VEXA_TypeDouble) && passInd))
                GenByFormat(c, ",%T", int(VEXA_TypeInd8), int(VEXA_SymVar));
            else if (t == VEXA_TypeBigInt && (row->flags & VEXA_FSIG_BIGINT) &&
                     !(i == 0 && (row->flags & VEXA_FSIG_VARIADIC)))
                GenByFormat(c, ",%T", int(VEXA_TypeInt), int(VEXA_SymVar));
        }
    }
    if (row->flags & VEXA_FSIG_VARIADIC) GenByFormat(c, ",...");
    GenByFormat(c, ");\n");
    // A plain prototype has no pointer to assign in the prologue, so it is not registered.
    if (pointer) qved_rtlDef(c, name, reinterpret_cast<void *>(row->impl));
    // The BIGINT entry is declared beside the number row's own, returns the same target type it
    // takes first, and gets its own vector index.
    if (const char *exact = qved_bigIntPutEntry(row)) {
        const bool binary = (row->flags & VEXA_FSIG_BINTARGET) != 0;
        const char *target = binary ? "struct VEXAC_CHARSTRING *" : "struct VEXAC_STRING *";
        GenByFormat(c, "static %s(*%s)(%s,QVTSBIGINT,int,struct VEXAC_FORMAT *);\n", target, exact, target);
        qved_rtlDef(c, exact, binary ? reinterpret_cast<void *>(qvputbib) : reinterpret_cast<void *>(qvputbi));
    }
}

} // namespace

// Tests sig, not the csig that declare prints from. As an example of the loss, 9007199254740993
// (2^53 + 1) would come back from a double as 9007199254740992. A null row is accepted and gives
// null.
extern "C" const char *qved_bigIntPutEntry(const FuncSig *row)
{
    // Through the double of the number row a BIGINT would lose its digits
    // past 2^53.
    if (!row || !row->impl || (row->flags & VEXA_FSIG_CSOURCE) ||
        !(row->flags & (VEXA_FSIG_PUTFORMAT | VEXA_FSIG_BINTARGET)) || row->sig.argc < 1 ||
        row->sig.args[0] != VEXA_TypeDouble)
        return nullptr;
    // A row carrying both flags counts as a binary target.
    return (row->flags & VEXA_FSIG_BINTARGET) ? "_putbib" : "_putbi";
}

extern "C" void qved_genExtFuncProto(comp *c, htbl *functionScope)
{
    bool any = false;
    htbl_itr it;
    for (htbl_itr_first(&it, functionScope); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        if (s->type != VEXA_TypeFunc || s->kind != VEXA_SymLiteral) continue;
        // Set before the row is checked, so the closing blank line appears even when all the
        // functions found are skipped.
        any = true;
        const auto *row = static_cast<const FuncSig *>(s->info);
        if (!row || (row->flags & (VEXA_FSIG_CSOURCE | VEXA_FSIG_INLINE))) continue;
        declare(c, row);
    }
    if (any) GenByFormat(c, "\n");
}
