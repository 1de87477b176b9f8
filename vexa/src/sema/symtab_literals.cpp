/*
 * symtab_literals.cpp - literal symbols: a literal is a symbol of the global
 * scope, shared by equal literals of one type; a character or binary literal
 * also names the constant variable that holds its value.
 */
#include <cstdio>
#include <cstring>

#include "sema/symtab.h"

#include "core/vexa_int.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "core/value_types.h"

namespace {

htbl *globalScope(comp *c) { return VEXAC_GLOBALSCOPE(c); }

bool isString(uint32_t t)
{
    return t == VEXA_TypeYALDChar || t == VEXA_TypeCharString || t == VEXA_TypeString;
}

bool isBinary(uint32_t t) { return t == VEXA_TypeYALDBinary || t == VEXA_TypeBinary; }

// Type flags are OR-ed in, so those already set on the target stay; flags of the source outside
// VEXA_SYMF_TYPEFLAGS are not carried over.
void copyType(Sym *to, const Sym *from)
{
    to->type = from->type;
    to->length = from->length;
    to->scale = from->scale;
    to->attr1 = from->attr1;
    to->attr2 = from->attr2;
    to->cei = from->cei;
    to->sqltype = from->sqltype;
    to->storsize = from->storsize;
    to->indsize = from->indsize;
    to->flags |= from->flags & VEXA_SYMF_TYPEFLAGS;
}

} // namespace

extern "C" {

// The counter is raised before use: with consCounter at 4 and stem "__strcons" the name is
// "__strcons5". The lookup may hand back an existing symbol of that name, hence the DEFINED test.
Sym *qved_constantVariable(comp *c, const char *stem, uint32_t type, int64_t length)
{
    char name8[48];
    int n = std::snprintf(name8, sizeof name8, "%s%u", stem, ++c->consCounter);
    QVChar name[48];
    for (int i = 0; i < n; i++)
        name[i] = (QVChar)(unsigned char)name8[i];
    Sym *v = qved_symlkp(globalScope(c), name, n, VEXA_SymVar, type, length, 0);
    if (v->flags & VEXA_SYMF_DEFINED) {
        qvedOutputErr(c->vexa, VEXA_MSG_NAME_IN_USE, v->namelen, v->name);
        c->flags |= VEXAC_SEMERR;
    }
    v->flags |= VEXA_SYMF_CONS | VEXA_SYMF_DROP;
    return v;
}

Sym *qved_LiteralSymbol(comp *c, const QVChar *text, int64_t len, uint32_t type, int32_t cei,
                        uint64_t symflags)
{
    if (isString(type)) {
        // Names in double quotes are case-folded by lookup; a string in
        // double quotes is looked up in single quotes so that its case stays.
        if (len >= 2 && text[0] == '"' && text[len - 1] == '"') {
            // The quotes are changed in a copy, since the caller's text is const; the extra unit
            // holds the terminator.
            auto *t = static_cast<QVChar *>(
                qved_alloc(c, c->pool, sizeof(QVChar) * (size_t)(len + 1), 0));
            std::memcpy(t, text, sizeof(QVChar) * (size_t)len);
            t[0] = t[len - 1] = '\'';
            t[len] = 0;
            text = t;
        }
        // An encoding given by the caller wins, then 27 for national text; when both are absent,
        // t.cei keeps what qved_initType set.
        if (!cei)
            cei = (symflags & VEXA_SYMF_NATIONAL) ? 27 : 0;
        TypeRec t;
        qved_initType(c, (int32_t)type, &t);
        if (cei)
            t.cei = cei;
        // The two quotes do not count: 'abc' has len 5 and gets length 3.
        t.length = len - 2;
        t.flags = (symflags & VEXA_SYMF_TYPEFLAGS) | VEXA_SYMF_VARYING;
        Sym *lit = qved_symlkp_cei(globalScope(c), text, len, VEXA_SymLiteral, type, t.cei,
                                   t.length, 0);
        lit->flags |= VEXA_SYMF_CONS;
        // A set info means an equal literal came earlier, so its constant variable is shared and
        // no counter value is spent.
        if (lit->info)
            return lit;
        Sym *v = qved_constantVariable(c, "__strcons", type, t.length);
        qved_symSetTypeNoAdjustEncoding(c, v, &t);
        // The variable is typed first, so the literal copies the finished type, sizes included.
        copyType(lit, v);
        lit->info = v;
        return lit;
    }
    if (isBinary(type)) {
        bool hex = len >= 3 && text[0] == '_' && text[1] == '_' && (text[2] == 'x' || text[2] == 'X');
        // Both forms round up to whole bytes. Hex: __x41AB has len 7, giving (7 - 2) / 2 = 2, and
        // a lone digit as in __x4 still gives 1. The other form allows for three characters
        // besides the digits: len 11 gives 7 / 8 + 1 = 1 byte, len 12 gives 2.
        int64_t bytes = hex ? (len - 2) / 2 : (len - 4) / 8 + 1;
        TypeRec t;
        qved_initType(c, (int32_t)type, &t);
        t.length = bytes;
        t.flags = VEXA_SYMF_VARYING;
        Sym *lit = qved_symlkp_cei(globalScope(c), text, len, VEXA_SymLiteral, type, 0, bytes, 0);
        lit->flags |= VEXA_SYMF_CONS;
        if (lit->info)
            return lit;
        Sym *v = qved_constantVariable(c, "__strcons", type, bytes);
        qved_symSetTypeNoAdjustEncoding(c, v, &t);
        copyType(lit, v);
        lit->info = v;
        return lit;
    }
    TypeRec t;
    qved_initType(c, (int32_t)type, &t);
    Sym *lit = qved_symlkp_cei(globalScope(c), text, len, VEXA_SymLiteral, type, cei, t.length, 0);
    // A literal that already has a storage size was typed by an earlier call and is left as it is.
    if (lit->storsize == 0 && lit->type == type)
        qved_symSetTypeNoAdjustEncoding(c, lit, &t);
    // "." and ".x" are missing values, not constants.
    bool missing = type == VEXA_TypeDouble && len >= 1 && text[0] == '.' &&
                   !(len >= 2 && text[1] >= '0' && text[1] <= '9');
    if (!missing)
        lit->flags |= VEXA_SYMF_CONS;
    // Flags add up on a shared literal: a later call can set more of them but clears none. No
    // constant variable is made on this path, so info is not touched.
    lit->flags |= symflags & ~VEXA_SYMF_TYPEFLAGS;
    return lit;
}

} // extern "C"
