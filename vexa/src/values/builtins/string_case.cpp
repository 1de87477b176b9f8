/*
 * string_case.cpp - LOWCASE and UPCASE.  NCHAR text is mapped by the QVChar
 * case tables; CHAR text of encoding 28 (Latin-1, whose bytes are the code
 * points U+0000 to U+00FF) by the same tables, and of every other encoding
 * by a case converter of the NLS object, one per encoding
 * id and instance, made on first use and kept until the instance goes.
 */
#include <qvkernel/kernel/nls.h>

#include "core/vexa_int.h"
#include "values/builtins/builtin_support.h"
#include "values/builtins/string_functions.h"
#include "values/strings/string_instance.h"

using namespace vexa::builtins;
using namespace vexa::strings;

namespace {

constexpr NLScei kLatin1Encoding = 28;

/* Latin-1 bytes through the QVChar case tables; a letter whose other case
 * lies outside Latin-1 (y with diaeresis, sharp s, micro sign) stays. */
void changeLatin1Case(char *bytes, QVTSLEN n, bool upper)
{
    for (QVTSLEN i = 0; i < n; i++) {
        QVChar ch = static_cast<unsigned char>(bytes[i]);
        (upper ? qvzstup : qvzstlo)(&ch, 1);
        if (ch <= 0xFF)
            bytes[i] = static_cast<char>(ch);
    }
}

QVNlsCaseConv *findConverter(VexaCaseConverter *head, NLScei cei)
{
    for (VexaCaseConverter *c = head; c != nullptr; c = c->next)
        if (c->cei == cei)
            return c->conv;
    return nullptr;
}

/* The instance's converter for the encoding, made on first use; null when
 * the NLS object cannot make one.  Threads of one run may ask at once: the
 * list head is swapped in atomically and a converter made twice is
 * destroyed again. */
QVNlsCaseConv *caseConverter(VEXA_INT *vexa, NLScei cei)
{
    if (vexa == nullptr || vexa->nls == nullptr || vexa->pool == nullptr)
        return nullptr;
    VexaCaseConverter **slot = &vexa->caseConverters;
    VexaCaseConverter *head = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (QVNlsCaseConv *found = findConverter(head, cei))
        return found;
    QVNlsCaseConv *made = vexa->nls->ops->CaseConvCreate(vexa->nls, cei);
    if (made == nullptr)
        return nullptr;
    auto *node = static_cast<VexaCaseConverter *>(
        vexa->pool->ops->Alloc(vexa->pool, sizeof(VexaCaseConverter), 0));
    if (node == nullptr) {
        made->ops->Destroy(made);
        return nullptr;
    }
    node->cei = cei;
    node->conv = made;
    node->next = head;
    while (!__atomic_compare_exchange_n(slot, &node->next, node, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
        if (QVNlsCaseConv *found = findConverter(node->next, cei)) {
            made->ops->Destroy(made);
            vexa->pool->ops->Free(vexa->pool, node);
            return found;
        }
    }
    return made;
}

VEXAC_STRING *changeCase(VEXAC_STRING *res, VEXAC_STRING *source, bool upper)
{
    if (!hasText(res, source))
        return res;
    const QVTSLEN n = writable(res, source->curlen);
    moveUnits(res->s, source->s, n);
    (upper ? qvzstup : qvzstlo)(res->s, n);
    res->curlen = n;
    return res;
}

VEXAC_CHARSTRING *changeCase(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source, bool upper)
{
    if (!hasText(res, source))
        return res;
    QVNlsCaseConv *conv = nullptr;
    if (source->cei != kLatin1Encoding) {
        VEXA_INT *vexa = static_cast<VEXA_INT *>(source->vexa ? source->vexa : res->vexa);
        conv = caseConverter(vexa, source->cei);
        if (conv == nullptr) {
            res->curlen = 0;
            return res;
        }
    }
    const QVTSLEN n = writable(res, source->curlen);
    moveUnits(res->s, source->s, n);
    res->curlen = n;
    if (conv == nullptr) {
        changeLatin1Case(res->s, n, upper);
        return res;
    }
    const QVStatus st = upper ? conv->ops->ToUpper(conv, res->s, size_t(n))
                              : conv->ops->ToLower(conv, res->s, size_t(n));
    if (st != 0)
        res->curlen = 0;
    return res;
}

} // namespace

extern "C" {

VEXAC_STRING *qved_lowcase(VEXAC_STRING *res, VEXAC_STRING *source)
{
    return changeCase(res, source, false);
}

VEXAC_STRING *qved_upcase(VEXAC_STRING *res, VEXAC_STRING *source)
{
    return changeCase(res, source, true);
}

VEXAC_CHARSTRING *qved_clowcase(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source)
{
    return changeCase(res, source, false);
}

VEXAC_CHARSTRING *qved_cupcase(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source)
{
    return changeCase(res, source, true);
}

void qved_caseConvertersDestroy(void *instance)
{
    auto *vexa = static_cast<VEXA_INT *>(instance);
    if (vexa == nullptr)
        return;
    VexaCaseConverter *c = __atomic_exchange_n(&vexa->caseConverters, nullptr, __ATOMIC_ACQ_REL);
    while (c != nullptr) {
        VexaCaseConverter *next = c->next;
        c->conv->ops->Destroy(c->conv);
        if (vexa->pool != nullptr)
            vexa->pool->ops->Free(vexa->pool, c);
        c = next;
    }
}

} // extern "C"
