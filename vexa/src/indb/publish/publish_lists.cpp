// The output columns of a publish: the items of an output list, the bind
// elements of the rows that come back, and the user-defined formats the
// programs use, as XML.
#include "indb/publish/publish.h"

#include <string.h>

#include <qvkernel/containers/qveaa.h>
#include <qvkernel/containers/qveai.h>

#include "core/format_ref.h"
#include "core/output_moves.h"
#include "core/table_records.h"
#include "core/value_types.h"
#include "core/vexa_int.h"
#include "driver/instance/vexa.h"
#include "host/host.h"
#include "host/names/names.h"
#include "host/identifiers/identifiers.h"
#include "host/text/qvtext.h"

// Describes the columns of a publish twice: as named items for the request, and as bind elements
// that place each returned value in a row. Both walk the moves of a row layout through the same
// filter, isValueMove, so for one layout the nth item and the nth element stand for the same
// column. Separately, the names of user-defined formats of the thread and the program are gathered
// into fixed-width slots and turned into XML in p->formatsXml.
#define QV(s) VEXA_QV(s)

namespace {

// The value moves of a row layout: one a column, in column order.
bool isValueMove(const VexaMove &m) { return (m.kind & 0x100u) == 0 && m.sym; }

} // namespace

// The answer sets the form of a column's indicator: 1 makes it an 8-byte length, 0 a single byte.
// The mover for BY variables asks here too, so both read the indicator in the same form.
extern "C" int qved_pubLengthIndicator(const Sym *s)
{
    switch (s->type) {
    case VEXA_TypeYALDChar: case VEXA_TypeCharString: case VEXA_TypeCharStringVar: case VEXA_TypeString:
    case VEXA_TypeStringVar: case VEXA_TypeBinary: case VEXA_TypeBinaryVar: case VEXA_TypeYALDBinary:
    case VEXA_TypeDec: case VEXA_TypeNum:
        return 1;
    default:
        return 0;
    }
}

namespace {

// For the two decimal types the symbol's own type decides, ahead of its sqltype.
int32_t sqlTypeOf(const Sym *s)
{
    if (s->type == VEXA_TypeDec)
        return QVTS_DECIMAL;
    if (s->type == VEXA_TypeNum)
        return QVTS_NUMERIC;
    return s->sqltype;
}

constexpr int32_t kNameChars = 32; // a format name in the request: 32 QVChars, blank padded

} // namespace

extern "C" {

// Fills at most n elements and returns how many; null rows give 0. Moves without a symbol or with
// bit 0x100 take no element: from a value, a flagged move and another value, the two values become
// columns 1 and 2.
int32_t qved_pubBindElements(const VEXAC_TABLE_INT *rows, QVIOGBindElement *e, int32_t n)
{
    int32_t k = 0;
    for (int32_t i = 0; rows && i < rows->nmoves && k < n; i++) {
        const VexaMove &m = rows->moves[i];
        if (!isValueMove(m))
            continue;
        QVIOGBindElement &b = e[k++];
        b.column = uint32_t(k);
        b.valueOffset = uint64_t(m.offset);
        b.size = uint64_t(m.length);
        b.ctype = uint32_t(qved_qvts2CType(sqlTypeOf(m.sym)));
        b.indOffset = uint64_t(m.pair);
        b.encoding = m.sym->cei;
        b.indKind = qved_pubLengthIndicator(m.sym) ? QVIOG_IND_LENGTH8 : QVIOG_IND_BYTE;
    }
    return k;
}

// Adds to p->ncolumns and does not reset it, so lists built one after another are counted
// together. A failure leaves the items added so far in the list.
QVStatus qved_pubOutputList(VexaPublish *p, QVIOGList *list, VEXAC_TABLE_INT *table, void *renames)
{
    for (int32_t i = 0; table && i < table->nmoves; i++) {
        const VexaMove &m = table->moves[i];
        if (!isValueMove(m))
            continue;
        p->ncolumns++;
        const Sym *s = m.sym;
        // The symbol's own name: the text as written lives in the pool of
        // the compile, which is gone when the program runs.
        const QVChar *name = s->name;
        int64_t len = s->name ? s->namelen : 0;
        if (!name || len <= 0) {
            qvedOutputErr(p->prog, VEXA_MSG_PUB_NO_NAME);
            return VEXA_MSG_PUB_NO_NAME;
        }
        QVIOGText *t = qved_pubText(p, name, len, 1);
        if (!t)
            return VEXA_MSG_PUB_NO_TEXT;
        const QVChar *alias = nullptr;
        int64_t aliasLen = 0;
        VexaNameRef ref = {name, int32_t(len)};
        if (renames && vexaGetRenameName(renames, &ref, &alias, &aliasLen))
            t->ops->SetAlias(t, alias, aliasLen);
        QVStatus st = qved_pubItem(p, list, QVIOG_ITEM_COLUMN, t);
        if (st != 0)
            return st;
    }
    return 0;
}

QVStatus qved_pubFormats(VexaPublish *p)
{
    VEXA_INT *prog = p->prog;
    VEXA_INT *owners[2] = {p->thread, prog};
    int32_t count = 0, cap = 0;
    QVChar *names = nullptr;
    QVStatus st = 0;
    for (VEXA_INT *v : owners) {
        auto *table = static_cast<QVEAA *>(v->programHash);
        if (!table || table->ops->Count(table) == 0)
            continue;
        QVEAI *it = v->qveai ? v->qveai->ops->Create(v->qveai, table, "YALD format names") : nullptr;
        if (!it) {
            st = VEXA_MSG_PUB_FORMATS;
            break;
        }
        const void *key = nullptr;
        size_t keylen = 0;
        void *value = nullptr;
        while (st == 0 && it->ops->Next(it, &key, &keylen, &value) == 0) {
            const VexaHostFormat *f = value ? *static_cast<VexaHostFormat *const *>(value) : nullptr;
            if (!f || !f->userDefined)
                continue; // a built-in format the database knows
            int64_t n = qvzsStripBlanks(f->name, zwStrTLen(f->name), 0);
            // Room grows from 8 names to 16, 32 and so on. The ninth name finds count and cap both
            // at 8, so a block of 16 slots is made and the 8 old slots, 256 QVChars, are copied
            // before the old block is freed.
            if (count == cap) {
                int32_t more = cap ? cap * 2 : 8;
                auto *bigger = static_cast<QVChar *>(
                    prog->pool->ops->Alloc(prog->pool, size_t(more) * kNameChars * sizeof(QVChar), QVM_ZERO));
                if (!bigger) {
                    st = VEXA_MSG_PUB_FORMATS;
                    break;
                }
                if (names) {
                    memcpy(bigger, names, size_t(count) * kNameChars * sizeof(QVChar));
                    prog->pool->ops->Free(prog->pool, names);
                }
                names = bigger;
                cap = more;
            }
            QVChar *slot = names + size_t(count++) * kNameChars;
            // MYFMT fills 5 places and 27 blanks follow. A name longer than 32 is cut, which keeps
            // the slots at a fixed distance.
            for (int32_t k = 0; k < kNameChars; k++)
                slot[k] = k < n ? f->name[k] : QVChar(' ');
        }
        it->ops->Destroy(it);
    }
    // Without a user-defined format p->formatsXml is left as it was. The string is made in the
    // program's pool, though the thread's instance supplies its maker.
    if (st == 0 && count > 0) {
        p->formatsXml = p->thread->qvstring
                            ? p->thread->qvstring->ops->Create(p->thread->qvstring, prog->pool, nullptr, 0, 0)
                            : nullptr;
        uint64_t word = uint64_t(uint32_t(count));
        if (!p->formatsXml || qvzun_utfmtxml(p->thread, p->thread->diagJnl, p->formatsXml, &word, names, count) != 0)
            st = VEXA_MSG_PUB_FORMATS;
    }
    if (names)
        prog->pool->ops->Free(prog->pool, names);
    if (st != 0)
        qvedOutputErr(prog, VEXA_MSG_PUB_FORMATS);
    return st;
}

} // extern "C"
