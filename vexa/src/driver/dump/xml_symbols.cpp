// The XML dump of the symbols: a scope's symbols with their types, flags,
// arrays, formats and the tables and columns they stand for.
#include "driver/dump/xml_writer.h"

#include <string>

#include "frontend/refs/catalogs.h"
#include "frontend/refs/packages.h"
#include <qvkernel/runtime/qvexml.h>
#include <qvkernel/runtime/qvefmt.h>
#include "host/names/names.h"

namespace xmldump {

namespace {

// " type name addr seen=.. size=.." of a symbol.
std::u32string dumpSymbolAttributes(const Sym *s)
{
    // The caller passes this text to tag() as a prepared attribute, so it has to be complete in
    // itself: blanks between its parts and a closing zero. The buffer holds 32-bit characters,
    // which is why the caller may read it as QVChar.
    std::u32string out;
    auto add = [&](const QVChar *t) {
        for (; t && *t; t++)
            out.push_back(static_cast<char32_t>(*t));
    };
    auto addc = [&](const std::string &t) { out.append(t.begin(), t.end()); };
    add(bare(enumnameType(s->type)));
    out.push_back(U' ');
    // The name is copied by its length, so it needs no terminator. A symbol without a name leaves
    // two blanks in a row here.
    if (s->name)
        out.append(reinterpret_cast<const char32_t *>(s->name), (size_t)s->namelen);
    addc(" " + addr(s) + " seen=" + number(s->seen) + " size=" + number(s->length));
    if (s->type == VEXA_TypeDec || s->type == VEXA_TypeNum)
        addc(" decdig=" + number(s->scale));
    if (s->cei != 0)
        addc(" cei=" + number(s->cei));
    // The cut comes before the terminator is added, so the longest result is 1024 characters and
    // one zero.
    if (out.size() > kMaxText)
        out.resize(kMaxText);
    out.push_back(0);
    return out;
}

// Declared ahead because symbolChild calls it before its definition.
void append_ARR(Writer &w, const ArrayRec *arr);

// The types for which symbolChild reads a symbol's info as another symbol, unless its kind has
// already decided the matter.
bool isTextType(uint32_t t)
{
    switch (t) {
    case VEXA_TypeYALDChar: case VEXA_TypeCharString: case VEXA_TypeCharStringVar: case VEXA_TypeString:
    case VEXA_TypeStringVar: case VEXA_TypeYALDBinary: case VEXA_TypeBinary: case VEXA_TypeBinaryVar:
        return true;
    default:
        return false;
    }
}

// The one child of a symbol with per-kind information, by kind, then type.
void symbolChild(Writer &w, const Sym *s)
{
    // What info points to depends on the kind and the type, and the casts below check nothing, so
    // the order of these tests matters. An array of decimals must leave through VEXA_SymArr here;
    // the decimal test further down would read its ArrayRec as something else. The caller has
    // already ruled out a null info.
    switch (s->kind) {
    case VEXA_SymParm:
        // An object parameter carries its object record instead.
        if (s->type != VEXA_TypeObj) {
            appendSymbolRef(w, static_cast<const Sym *>(s->info));
            return;
        }
        // Goes on to the VEXA_TypeObj case of the type switch, since neither test in between
        // matches an object.
        break;
    case VEXA_SymMethod:
        // One reference for each overload, following the chain from the record in info.
        for (const MethodRec *m = static_cast<const MethodRec *>(s->info); m; m = m->overload)
            appendSymbolRef(w, m->sym);
        return;
    case VEXA_SymArr:
        append_ARR(w, static_cast<const ArrayRec *>(s->info));
        return;
    case VEXA_SymThread: {
        auto *d = static_cast<const DclThread *>(s->info);
        // Name and options appear as addresses, not as text; one that is null is left out.
        appendTagWithAttributes(w, "tdcl", {Attr{"name", addr(d->name)}, Attr{"topts", addr(d->options)}});
        return;
    }
    default:
        break;
    }
    if (s->type == VEXA_TypeDec || s->type == VEXA_TypeNum) {
        // Only a plain variable has a DecimalInfo record behind info; for the other kinds that get
        // here it is a symbol.
        if (s->kind == VEXA_SymVar) {
            auto *d = static_cast<const DecimalInfo *>(s->info);
            appendTagWithAttributes(w, "decinfo", {Attr{"indlen", number(d->inlen)}, Attr{"outdlen", number(d->outlen)},
                                    Attr{"indsz", number(d->indsize)}});
        } else {
            appendSymbolRef(w, static_cast<const Sym *>(s->info));
        }
        return;
    }
    if (isTextType(s->type)) {
        appendSymbolRef(w, static_cast<const Sym *>(s->info));
        return;
    }
    switch (s->type) {
    case VEXA_TypeObj: {
        auto *o = static_cast<const ObjInfo *>(s->info);
        // The name is taken by its length. Without one the string is empty, and tag() then writes
        // no extname at all.
        std::string ext = o->varName ? std::string(o->varName, (size_t)o->varNameLen) : std::string();
        appendStartTagWithAttributes(w, "object", {Attr{"extname", ext}});
        appendSymbolRef(w, o->cls);
        end(w, "object");
        break;
    }
    case VEXA_TypeCatalog:
        appendValueStringL(w, "catalog", addr(s->info));
        break;
    case VEXA_TypeTable:
        appendSymbolRef(w, static_cast<const VexaTableInfo *>(s->info)->table);
        break;
    case VEXA_TypeTypeInfo: {
        auto *t = static_cast<const QVString *>(s->info);
        // An empty text writes no element, so the symbol then has a start and an end tag with
        // nothing between.
        appendValueStringL(w, "typeinfo", t->text, (size_t)t->length);
        break;
    }
    case VEXA_TypeThread: {
        auto *t = static_cast<const ThreadObjInfo *>(s->info);
        appendStartTagWithAttributes(w, "thread");
        appendSymbolRef(w, t->cls);
        // This recurses: appendHtbl writes the symbols of the thread's scope through appendSymbol,
        // which may come back here for a thread nested in it.
        appendHtbl(w, "mhtbl", t->scope);
        end(w, "thread");
        break;
    }
    case VEXA_TypeVarinfo:
        append_ARR(w, static_cast<const ArrayRec *>(s->info));
        break;
    default:
        // Info of a type not handled above is shown by address alone and never dereferenced.
        appendValueStringL(w, "aux", addr(s->info));
        break;
    }
}

void appendSymbol(Writer &w, const Sym *s)
{
    // The attributes below only point into this string and into flags, so both must live until
    // tag() has returned.
    std::u32string attrs = dumpSymbolAttributes(s);
    QVChar flags[kMaxText];
    flags[0] = 0;
    decodeSymFlags(flags, kMaxText, s->flags);
    // tag() puts a blank of its own before a prepared text, so the leading one is skipped to avoid
    // two.
    const QVChar *f = flags[0] == ' ' ? flags + 1 : flags;
    Attr a{nullptr, {}, reinterpret_cast<const QVChar *>(attrs.data()), true};
    Attr fl{nullptr, {}, f, true};
    const QVChar *kind = bare(enumnameSymKind(s->kind));
    // Without info there is no child to write, and symbolChild would dereference the null pointer
    // for several kinds and types.
    if (s->info == nullptr) {
        tag(w, kind, nullptr, {a, fl}, true);
        return;
    }
    tag(w, kind, nullptr, {a, fl}, false);
    symbolChild(w, s);
    end(w, kind);
}

// The array element: its counts and flags, one bound a dimension, and the
// variables of an alias array.
void append_ARR(Writer &w, const ArrayRec *arr)
{
    QVChar flags[kMaxText];
    flags[0] = 0;
    decodeArrFlags(flags, kMaxText, arr->flags);
    appendStartTagWithAttributes(w, "arr", {Attr{"numelem", number(arr->count)}, Attr{"numbounds", number(arr->ndims)},
                     Attr{"aux", addr(arr->aux)}, Attr{"origtype", {}, bare(enumnameType(arr->elemType))},
                     Attr{nullptr, {}, flagText(flags), true}});
    // Both "bounds" and "varlist" are written even when the array has none, as empty elements, so
    // a reader finds the same two children in each "arr".
    if (arr->bounds == nullptr) {
        appendTagWithAttributes(w, "bounds");
    } else {
        appendStartTagWithAttributes(w, "bounds");
        // The list is followed to its end; numbounds above comes from ndims and does not limit
        // this loop.
        for (const ArrayBound *b = arr->bounds; b; b = b->next)
            appendTagWithAttributes(w, "bound", {Attr{"low", number(b->low)}, Attr{"high", number(b->high)},
                                  Attr{"size", number(b->stride)}, Attr{"temp", addr(b->indexTemp)},
                                  Attr{"dimarr", addr(b->dimOf)}});
        end(w, "bounds");
    }
    if (arr->vars == nullptr) {
        appendTagWithAttributes(w, "varlist");
    } else {
        appendStartTagWithAttributes(w, "varlist");
        for (const VarList *l = arr->vars; l; l = l->next)
            appendSymbolRef(w, l->sym);
        end(w, "varlist");
    }
    end(w, "arr");
}

// The operator name of a unary or binary node, else its kind name.

} // namespace

void appendSymbolRef(Writer &w, const Sym *s)
{
    if (s == nullptr) {
        appendTagWithAttributes(w, "nullsym");
        return;
    }
    // The copy supplies the closing zero that tag() looks for, as the symbol's name is measured by
    // namelen.
    std::u32string name(reinterpret_cast<const char32_t *>(s->name), s->name ? (size_t)s->namelen : 0);
    name.push_back(0);
    Attr type{"type", {}, bare(enumnameType(s->type))};
    Attr a{"addr", addr(s)};
    // With no name both values of the attribute are empty, so tag() drops it.
    Attr n{"name", {}, s->namelen > 0 ? reinterpret_cast<const QVChar *>(name.data()) : nullptr};
    tag(w, bare(enumnameSymKind(s->kind)), nullptr, {type, a, n}, true);
}

void appendHtbl(Writer &w, const char *name, htbl *h)
{
    if (h == nullptr)
        return;
    comp *c = w.c;
    Attr a{"addr", addr(h)}, n{"name", name}, prev{"prev", addr(h->outer)}, next{"next", addr(h->nextScope)};
    htbl_itr it;
    // This first pass only finds out whether the scope is empty; the iterator is started afresh
    // for the loop below.
    htbl_itr_first(&it, h);
    if (it.cur == nullptr) {
        appendTagWithAttributes(w, "symtab", {a, n, prev, next});
        return;
    }
    appendStartTagWithAttributes(w, "symtab", {a, n, prev, next});
    // The flag stays set while symbols are written. A nested scope saves the word with the flag
    // already on and puts it back that way, so the outer loop keeps it. Restoring the whole word
    // also undoes any other flag changed during the loop.
    uint32_t saved = c->flags;
    c->flags |= VEXAC_HTBL_FIXED;
    for (htbl_itr_first(&it, h); it.cur; htbl_itr_next(&it))
        appendSymbol(w, it.cur);
    c->flags = saved;
    end(w, "symtab");
}

} // namespace xmldump
