// Options in program text: yald_options words switch instance options;
// table options go to the compile (package-wide) or onto a table symbol.
#include "frontend/options/options.h"

#include "core/parm_flags.h"
#include "frontend/build/build_opts.h"
#include "frontend/refs/catalogs.h"
#include "frontend/refs/packages.h"
#include "frontend/build/varlists.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"
#include "values/strings/string_runtime.h"

#include <string_view>

namespace {

// Applies parsed options to the state they govern. Single words are looked up in kWords and switch
// instance settings. Option lists take one of two routes: applyGlobalOptions handles cipher and
// package language, while applyTableOptions and qved_inputMention use recordOptions to fill a
// table's option record. Whoever takes over a node's value must null it in the node, because
// destroyOptionsList later releases what is still there. Refused options are reported and mark the
// compile SEMERR.
enum class WordEffect { ParmFlag, NoteFuncErrors, MergeAsSet, Orv, ErrorMode4, Nothing };

// flag is read only for the ParmFlag effect; the other effects carry 0.
struct OptionWord {
    std::u32string_view word;
    WordEffect effect;
    unsigned flag;
};

// The bare words scond and strict choose error mode 4, and divbyzero is accepted without changing
// anything.
constexpr OptionWord kWords[] = {
    {U"cdump", WordEffect::ParmFlag, VEXA_PF_CDUMP},
    {U"zq_code", WordEffect::ParmFlag, VEXA_PF_ZQ_CODE},
    {U"zq_keepmodel", WordEffect::ParmFlag, VEXA_PF_KEEPMODEL},
    {U"nopersist", WordEffect::ParmFlag, VEXA_PF_NOPERSIST},
    {U"optfull", WordEffect::ParmFlag, VEXA_PF_OPTFULL},
    {U"optnorm", WordEffect::ParmFlag, VEXA_PF_OPTNORM},
    {U"zq_parallel", WordEffect::ParmFlag, VEXA_PF_PARALLEL},
    {U"qvgdasm", WordEffect::ParmFlag, VEXA_PF_QVGDASM},
    {U"qvgmac", WordEffect::ParmFlag, VEXA_PF_QVGMAC},
    {U"qvgopt", WordEffect::ParmFlag, VEXA_PF_QVGOPT},
    {U"trace", WordEffect::ParmFlag, VEXA_PF_TRACE},
    {U"typewarn", WordEffect::ParmFlag, VEXA_PF_TYPEWARN},
    {U"xmldump", WordEffect::ParmFlag, VEXA_PF_XMLDUMP},
    {U"missing_note", WordEffect::NoteFuncErrors, 0},
    {U"iuo_in_ep", WordEffect::MergeAsSet, 0},
    {U"orv", WordEffect::Orv, 0},
    {U"scond", WordEffect::ErrorMode4, 0},
    {U"strict", WordEffect::ErrorMode4, 0},
    {U"divbyzero", WordEffect::Nothing, 0},
};

void freeNames(comp *c, VarnameNode *n)
{
    while (n) {
        // The link is read before the node that holds it is freed. Text and node both go back to
        // the compile pool, so both must have come from it.
        VarnameNode *next = n->next;
        c->pool->ops->Free(c->pool, n->text);
        c->pool->ops->Free(c->pool, n);
        n = next;
    }
}

bool holdsString(uint32_t kind)
{
    // These kinds carry a QVString that destroyOptionsList has to destroy. A new kind with a
    // string value must be added here, and one holding a number or a symbol must stay out.
    switch (kind) {
    case VEXA_TOPT_TEXT: case VEXA_TOPT_DBOPTS: case VEXA_TOPT_EXT: case VEXA_TOPT_TABLE:
    case VEXA_TOPT_PARTITION: case VEXA_TOPT_CREATE:
        return true;
    default:
        return false;
    }
}

// Enters the names of a DROP= or KEEP= list into the set, made when missing.
void enterNames(comp *c, htbl **set, VarnameNode *names)
{
    // An existing set is extended, so names from repeated DROP= or KEEP= options collect in one
    // set.
    if (!*set)
        *set = qved_allocHash(c, qved_progPool(c), 256);
    for (VarnameNode *n = names; n; n = n->next)
        qved_syment(*set, n->text, n->len);
}

QVChar *programCopy(comp *c, const QVString *s, int64_t *len)
{
    *len = s ? s->length : 0;
    // The copy lives in the program pool, apart from the node's string, which stays with the
    // option list. A null string gives an empty text of length 0.
    return qved_textDup(c, qved_progPool(c), s ? s->text : nullptr, *len);
}

// Adds a text option; false when the append failed (the record then has no
// options text).
bool addText(comp *c, VexaTableOptions *rec, TableOpt *o)
{
    QVString *s = qved_toptString(o);
    // Ownership leaves the node before anything else happens, so destroyOptionsList cannot destroy
    // the string a second time.
    o->value = nullptr;
    if (!s)
        return true;
    // The first string is adopted as it is; later ones are appended after a blank and then
    // destroyed. Thus a=1 followed by b=2 becomes "a=1 b=2".
    if (!rec->dsOptions) {
        rec->dsOptions = s;
        return true;
    }
    static const QVChar blank[] = {0x20, 0};
    bool ok = rec->dsOptions->ops->Append(rec->dsOptions, blank, 1, 27) == 0 &&
              rec->dsOptions->ops->Append(rec->dsOptions, s->text, s->length, 27) == 0;
    s->ops->Destroy(s);
    if (!ok) {
        qvedOutputErr(c->vexa, VEXA_MSG_OPTIONS_APPEND, 17, "applyTableOptions");
        rec->dsOptions->ops->Destroy(rec->dsOptions);
        rec->dsOptions = nullptr;
    }
    return ok;
}

// The walk of applyTableOptions over one record: false when an option was
// refused (the walk ends there).
bool recordOptions(comp *c, Sym *table, VexaTableInfo *info, VexaTableOptions *rec, TableOpt *list)
{
    // Options are applied in list order, and a refusal does not undo the ones before it. Callers
    // decide what becomes of a partly filled record.
    for (TableOpt *o = list; o; o = o->next) {
        switch (o->kind) {
        case VEXA_TOPT_TEXT:
        case VEXA_TOPT_DBOPTS:
            addText(c, rec, o);
            break;
        case VEXA_TOPT_DROP:
        case VEXA_TOPT_KEEP: {
            bool drop = o->kind == VEXA_TOPT_DROP;
            auto *names = static_cast<VarnameNode *>(o->value);
            // The opposite set may stem from an earlier option in this list or from a record
            // filled before. On refusal the names stay on the node, to be freed with the list.
            if (drop ? rec->keep : rec->drop) {
                qvedOutputErr(c->vexa, VEXA_MSG_KEEP_AND_DROP, names ? (int32_t)names->len : 0,
                              names ? names->text : nullptr);
                c->flags |= VEXAC_SEMERR;
                return false;
            }
            enterNames(c, drop ? &rec->drop : &rec->keep, names);
            freeNames(c, names);
            o->value = nullptr;
            break;
        }
        case VEXA_TOPT_RENAME: {
            auto *list2 = static_cast<VexaRename *>(o->value);
            // Walking to the end keeps the renames in the order written. The record then owns the
            // chain, so the node's value is cleared.
            VexaRename **tail = &rec->renames;
            while (*tail)
                tail = &(*tail)->next;
            *tail = list2;
            o->value = nullptr;
            break;
        }
        case VEXA_TOPT_OVERWRITE:
            rec->overwrite = (uint8_t)qved_toptNumber(o);
            break;
        case VEXA_TOPT_IN: {
            auto *var = static_cast<Sym *>(o->value);
            // Names are compared, not symbol pointers, so repeating the same IN variable passes
            // and only a different name is refused.
            if (rec->inVar && var && !qvzseqn(rec->inVar->name, rec->inVar->namelen, var->name, var->namelen)) {
                qvedOutputErr(c->vexa, VEXA_MSG_TWO_IN_VARS, (int32_t)table->namelen, table->name);
                c->flags |= VEXAC_SEMERR;
                return false;
            }
            rec->inVar = var;
            break;
        }
        case VEXA_TOPT_PARTITION:
            // The key goes straight to the table's output record, not to rec, so it takes effect
            // even if rec is later discarded. A table without an output record ignores the option.
            if (info && info->out)
                info->out->partitionKey = programCopy(c, qved_toptString(o), &info->out->partitionKeyLen);
            break;
        case VEXA_TOPT_CREATE:
            if (info && info->out)
                info->out->createOpts = programCopy(c, qved_toptString(o), &info->out->createOptsLen);
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

extern "C" {

void yald_decodeOption(comp *c, const QVChar *word)
{
    VEXA_INT *v = c->vexa;
    int64_t len = zwStrTLen(word);
    for (const OptionWord &w : kWords) {
        // The table's char32_t words are read as QVChars, which requires the two types to have the
        // same size.
        if (!qvzseqn(word, len, reinterpret_cast<const QVChar *>(w.word.data()), (int64_t)w.word.size()))
            continue;
        switch (w.effect) {
        case WordEffect::ParmFlag:
            qved_pfSet(v, w.flag);
            break;
        case WordEffect::NoteFuncErrors:
            v->noteFuncErrors |= VEXA_NOTE_FUNC_ERRORS;
            break;
        case WordEffect::MergeAsSet:
            v->stateWord2 |= VEXA_STATE2_MERGE_AS_SET;
            break;
        case WordEffect::Orv:
            // The program runs in ORV mode: forced when ANSI mode was on.
            if (qved_pfTest(v, VEXA_PF_ANSIMODE))
                qved_pfSet(v, VEXA_PF_FORCEDORVMODE);
            // Cleared only after the test above, which needs to see whether ANSI mode was on.
            qved_pfClear(v, VEXA_PF_ANSIMODE);
            break;
        case WordEffect::ErrorMode4:
            v->errorMode = 4;
            break;
        case WordEffect::Nothing:
            break;
        }
        return;
    }
    qvedOutputErr(v, VEXA_MSG_BAD_OPTION_WORD, (int32_t)len, word);
}

TableOpt *applyGlobalOptions(comp *c, TableOpt *list)
{
    VEXA_INT *v = c->vexa;
    // Ciphers are settled in a pass of their own, and the last encrypt option decides.
    for (TableOpt *o = list; o; o = o->next) {
        if (o->kind != VEXA_TOPT_ENCRYPT)
            continue;
        // Number 0 is the word aes in createTableOption. If its cipher cannot be loaded, the
        // compile reports that and falls back to the ORV cipher.
        if (qved_toptNumber(o) == 0) {
            if (qvedLoadCipher(v, 0) != 0) {
                v->stateWord |= VEXA_STATE_ORV_CIPHER;
                qvedOutputErr(v, VEXA_MSG_AES_UNAVAILABLE);
            } else {
                v->stateWord &= ~VEXA_STATE_ORV_CIPHER;
            }
        } else {
            v->stateWord |= VEXA_STATE_ORV_CIPHER;
        }
    }
    // The last language-setting option wins, and only a text belonging to that language is used.
    // With table= followed by ext=, the language is QVEX, the ext text is taken and the table text
    // stays on its node.
    TableOpt *plix = nullptr, *ext = nullptr;
    for (TableOpt *o = list; o; o = o->next) {
        if (o->kind == VEXA_TOPT_LANG) {
            c->packageLang = (uint32_t)qved_toptNumber(o);
        } else if (o->kind == VEXA_TOPT_TABLE) {
            c->packageLang = VEXA_PackLang_PLIX;
            plix = o;
        } else if (o->kind == VEXA_TOPT_EXT) {
            c->packageLang = VEXA_PackLang_QVEX;
            ext = o;
        }
    }
    // The compile takes the node's text over.
    TableOpt *info = c->packageLang == VEXA_PackLang_PLIX ? plix
                     : c->packageLang == VEXA_PackLang_QVEX ? ext : nullptr;
    if (info && info->value) {
        c->packageInfo = info->value;
        // Cleared because packageInfo now holds the string and freeing the list must not destroy
        // it.
        info->value = nullptr;
        // A plix text of more characters than its bytes may number can
        // never be transcoded into them: it is refused here, as the
        // transcoding would refuse it, and goes no further (package
        // record, stored program, unit) however long it is.
        auto *text = static_cast<QVString *>(c->packageInfo);
        if (info == plix && text && text->length > VEXA_PLIX_TEXT_BYTES) {
            qvedOutputErr(v, VEXA_MSG_TRANSCODE_FAILED);
            // Only the length is reset. The pointer stays non-null, so the check below does not
            // add a second message about a missing table.
            text->length = 0;
            c->flags |= VEXAC_SEMERR;
        }
    }
    // Reached when lang chose plix but no table text was supplied.
    if (c->packageLang == VEXA_PackLang_PLIX && !c->packageInfo) {
        qvedOutputErr(v, VEXA_MSG_PLIX_NO_TABLE, c->line, "lang", "plix", "table");
        c->flags |= VEXAC_SEMERR;
    }
    return list;
}

VexaTableOptions *qved_tableOptions(const Sym *table)
{
    VexaTableInfo *info = qved_tableInfo(table);
    return info ? info->options : nullptr;
}

int qved_refuseOptionsWithoutSql(comp *c, const VexaTableInfo *info)
{
    const VexaTableOptions *o = info ? info->options : nullptr;
    const VEXAC_TABLE_INT *out = info ? info->out : nullptr;
    const QVChar *text = nullptr;
    int64_t len = 0;
    static const QVChar kPartition[] = {'P', 'A', 'R', 'T', 'I', 'T', 'I', 'O', 'N', '_', 'K', 'E', 'Y', '=', 0};
    static const QVChar kCreate[] = {'D', 'B', 'C', 'R', 'E', 'A', 'T', 'E', '_', 'T', 'A', 'B', 'L', 'E',
                                     '_', 'O', 'P', 'T', 'S', '=', 0};
    // Only the first option found is reported, in the order text options, partition key, create
    // options. With none of them the result is 0 and the compile is left unmarked.
    if (o && o->dsOptions && o->dsOptions->length > 0) {
        text = o->dsOptions->text;
        len = o->dsOptions->length;
    } else if (out && out->partitionKey && out->partitionKeyLen > 0) {
        text = kPartition;
        // Counts the characters of kPartition without its terminator, as 20 does for kCreate; each
        // must change together with its array.
        len = 14;
    } else if (out && out->createOpts && out->createOptsLen > 0) {
        text = kCreate;
        len = 20;
    }
    if (!text)
        return 0;
    qvedOutputErr(c->vexa, VEXA_MSG_OPTION_NO_SQL, c->line, int32_t(len), text, out ? int32_t(out->namelen) : 0,
                  out ? out->name : nullptr);
    c->flags |= VEXAC_SEMERR;
    return 1;
}

void applyTableOptions(comp *c, Sym *table, TableOpt *list, int freeList)
{
    if (table && list) {
        VexaTableInfo *info = qved_tableInfo(table);
        VexaTableOptions *rec = info ? info->options : nullptr;
        // A new record is attached to the table only if the whole list was accepted; otherwise its
        // text is destroyed. A record that already existed is changed in place and keeps whatever
        // was applied before a refusal.
        bool made = !rec;
        if (made)
            rec = static_cast<VexaTableOptions *>(
                qved_alloc(c, qved_progPool(c), sizeof(VexaTableOptions), QVM_ZERO));
        bool whole = recordOptions(c, table, info, rec, list);
        if (made) {
            if (whole && info)
                info->options = rec;
            else if (rec->dsOptions)
                rec->dsOptions->ops->Destroy(rec->dsOptions);
        }
    }
    // Runs even without a table. A caller passing 0 keeps the list, though values taken over by
    // the record are already null in it.
    if (freeList)
        destroyOptionsList(c, list);
}

VexaTableInfo *qved_inputMention(comp *c, Sym *table, TableOpt *list)
{
    // Gives one mention of an input table its own copy of the table information, so its options do
    // not land in the table's shared record. Without table information the result is null, but the
    // list is still consumed.
    VexaTableInfo *info = qved_tableInfo(table);
    VexaTableInfo *mention = nullptr;
    if (info)
        mention = static_cast<VexaTableInfo *>(qved_alloc(c, qved_progPool(c), sizeof(VexaTableInfo), QVM_ZERO));
    if (mention) {
        *mention = *info;
        // The link and the options came along with the copy and are dropped, so the mention stands
        // alone and starts without the table's own options.
        mention->next = nullptr;
        mention->options = nullptr;
        if (list) {
            auto *rec = static_cast<VexaTableOptions *>(
                qved_alloc(c, qved_progPool(c), sizeof(VexaTableOptions), QVM_ZERO));
            // After a refusal the mention is still returned, with null options.
            if (rec && recordOptions(c, table, info, rec, list))
                mention->options = rec;
            else if (rec && rec->dsOptions)
                rec->dsOptions->ops->Destroy(rec->dsOptions);
        }
    }
    destroyOptionsList(c, list);
    return mention;
}

void destroyOptionsList(comp *c, TableOpt *list)
{
    // Values already taken over are null and are skipped. A rename chain still on its node is not
    // released here, and an IN symbol is left alone because the node merely refers to it.
    while (list) {
        TableOpt *next = list->next;
        if (holdsString(list->kind) && list->value)
            qved_toptString(list)->ops->Destroy(qved_toptString(list));
        else if ((list->kind == VEXA_TOPT_DROP || list->kind == VEXA_TOPT_KEEP) && list->value)
            freeNames(c, static_cast<VarnameNode *>(list->value));
        c->pool->ops->Free(c->pool, list);
        list = next;
    }
}

} // extern "C"
