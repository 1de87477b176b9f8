// Statements, the top-level list, trace records and labels.
#include "frontend/build/build_stmt.h"

#include <cstring>

#include "frontend/build/build_opts.h"
#include "frontend/build/varlists.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

// The index qved_enl keeps of the current method's interned names: open
// addressing over a case-blind hash, rebuilt from the method's chain when
// another method becomes current or the table fills past half.
struct VexaNameIndex {
    const MethodRec *method;
    // qved_enl moves this along with each name it links. A head that differs from the method's own
    // means a name joined the chain some other way, and the slots would miss it.
    const InternedName *head;  // the method's chain head when last indexed
    uint32_t mask;             // slot count - 1, a power of two less one
    // Filled slots. At most half the table is in use before an insert, so a probe meets an empty
    // slot sooner or later and ends.
    uint32_t used;
    InternedName **slots;
};

namespace {

// FNV-1a over the lower-cased characters. It has to fold case as qved_textEqualNoCase does, or two
// spellings of one name would start at different slots and be interned twice.
uint32_t nameHash(const QVChar *t, int64_t n)
{
    uint32_t h = 2166136261u;
    for (int64_t i = 0; i < n; i++)
        h = (h ^ (uint32_t)qvtolower(t[i])) * 16777619u;
    return h;
}

VexaNameIndex *nameIndexOf(comp *c, MethodRec *m)
{
    VexaNameIndex *x = c->nameIndex;
    if (!x) {
        x = static_cast<VexaNameIndex *>(qved_alloc(c, c->pool, sizeof(VexaNameIndex), QVM_ZERO));
        c->nameIndex = x;
    }
    // Asks for room for one more name, because qved_enl inserts without a check of its own. With
    // 64 slots the table is kept up to 31 names; at 32, (32 + 1) * 2 = 66 is over 64 and it is
    // rebuilt.
    if (x->slots && x->method == m && x->head == m->names && (x->used + 1) * 2 <= x->mask + 1)
        return x;
    uint32_t count = 0;
    for (const InternedName *n = m->names; n; n = n->nextName)
        count++;
    uint32_t size = 64;
    // The new table is at most a quarter full: 32 names need 4 * 33 = 132 slots, so the size goes
    // 64, 128, 256. It must stay a power of two because the mask stands in for a division.
    while (size < 4 * (count + 1))
        size *= 2;
    if (x->slots)
        c->pool->ops->Free(c->pool, x->slots);
    x->slots = static_cast<InternedName **>(
        qved_alloc(c, c->pool, sizeof(InternedName *) * size, QVM_ZERO));
    x->mask = size - 1;
    x->used = count;
    x->method = m;
    x->head = m->names;
    for (InternedName *n = m->names; n; n = n->nextName) {
        uint32_t i = nameHash(n->text, n->len) & x->mask;
        while (x->slots[i])
            i = (i + 1) & x->mask;
        x->slots[i] = n;
    }
    return x;
}

} // namespace

extern "C" {

int64_t qved_textLen(const QVChar *t) { return t ? zwStrTLen(t) : 0; }

const QVChar *qved_asciiText(QVChar *buf, const char *word)
{
    int i = 0;
    for (; word[i]; i++)
        buf[i] = (unsigned char)word[i];
    buf[i] = 0;
    return buf;
}

int qved_textEqualNoCase(const QVChar *a, int64_t alen, const QVChar *b, int64_t blen)
{
    // Equal lengths let one index run over both texts. Two empty texts are equal.
    if (alen != blen)
        return 0;
    for (int64_t i = 0; i < alen; i++)
        if (qvtolower(a[i]) != qvtolower(b[i]))
            return 0;
    return 1;
}

Stmt *AllocStmt(comp *c, uint32_t kind)
{
    auto *s = static_cast<Stmt *>(qved_alloc(c, c->pool, sizeof(Stmt), QVM_ZERO));
    s->kind = kind;
    // A statement made by a rule's action stands at the rule's first token:
    // a statement over several lines is known by its first.
    s->line = c->ps && c->ps->ruleLine > 0 ? c->ps->ruleLine : c->line;
    s->debugLine = c->debugLine;
    return s;
}

Stmt *Block(comp *c, Stmt *stmt)
{
    if (!stmt)
        return nullptr;
    Stmt *d = AllocStmt(c, VEXAC_StmtDo);
    d->flags |= VEXAC_STMT_DOWRAP;
    d->u.dos.body = stmt;
    return d;
}

Stmt *qved_lastStmt(Stmt *list)
{
    if (!list)
        return nullptr;
    while (list->next)
        list = list->next;
    return list;
}

Stmt *qved_lastStmt2(Stmt *list)
{
    // Goes back over the prev links, so these must be set. The walk does not stop at `list`: if
    // that is not the true head, an earlier statement can be returned.
    for (Stmt *s = qved_lastStmt(list); s; s = s->prev)
        if (s->kind != VEXAC_StmtNull)
            return s;
    return nullptr;
}

Stmt *qved_addStmtsToMethod(comp *, MethodRec *method, Stmt *chain)
{
    if (chain == nullptr || method == nullptr)
        return nullptr;
    if (method->first == nullptr) {
        method->first = chain;
    } else {
        chain->prev = method->last;
        method->last->next = chain;
    }
    // The chain may hold several statements. Storing its first one here would make the next append
    // overwrite that statement's next and lose the rest.
    method->last = qved_lastStmt(chain);
    return chain;
}

Stmt *qved_appendStmtToMethod(comp *c, MethodRec *method, uint32_t kind)
{
    auto *s = static_cast<Stmt *>(qved_alloc(c, c->pool, sizeof(Stmt), QVM_ZERO));
    s->kind = kind;
    // Takes comp's current line directly, while AllocStmt prefers the line of the rule's first
    // token. The two can differ for a statement over several lines.
    s->line = c->line;
    s->debugLine = c->debugLine;
    qved_addStmtsToMethod(c, method, s);
    return s;
}

void qved_stmtTree(comp *c, Stmt *list)
{
    if (!list)
        return;
    if (!c->head) {
        c->head = list;
        list->prev = nullptr;
    } else {
        // A head without a tail is accepted: its end is found by one walk, and the tail set below
        // makes later appends direct.
        Stmt *tail = c->tail ? c->tail : qved_lastStmt(c->head);
        tail->next = list;
        list->prev = tail;
    }
    c->tail = qved_lastStmt(list);
}

QVString *qved_hostString(comp *c, QVPool *pool, const QVChar *text, int64_t len)
{
    QVStringFactory *f = c->vexa ? c->vexa->qvstring : nullptr;
    QVString *s = f ? f->ops->Create(f, pool, text, len, 0) : nullptr;
    if (!s) {
        qvedOutputErr(c->vexa, VEXA_MSG_COMPILE_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    return s;
}

static VEXAC_ESTMT *traceRecord(comp *c, bool methodStmt)
{
    auto *t = static_cast<VEXAC_ESTMT *>(
        qved_alloc(c, qved_progPool(c), sizeof(VEXAC_ESTMT), QVM_ZERO));
    // Pushed at the front, so comp's list runs from the newest record to the oldest.
    t->next = c->traces;
    c->traces = t;
    if (c->depth >= 2 || methodStmt)
        t->flags |= 1u;
    const QVChar *from = c->tracePos;
    const QVChar *to = c->ps ? c->ps->tokText : nullptr;
    // The record's text runs from where the last record ended up to the current token. With no
    // start, no token, or a token that is not past the start, the length is 0 and the record gets
    // an empty string.
    int64_t len = (from && to && to > from) ? (int64_t)(to - from) : 0;
    t->source = qved_hostString(c, qved_progPool(c), len ? from : nullptr, len);
    // Moves on even when the text came out empty, so the next record starts at this token.
    if (to)
        c->tracePos = to;
    return t;
}

void TraceStmt(comp *c, Stmt *stmt)
{
    if (!qved_optTrace(c))
        return;
    VEXAC_ESTMT *t = traceRecord(c, stmt && stmt->kind == VEXAC_StmtMethod);
    if (stmt) {
        stmt->flags |= VEXAC_STMT_TRACE;
        stmt->trace = t;
    }
}

void TraceMark(comp *c) { TraceStmt(c, nullptr); }

InternedName *qved_enl(comp *c, const QVChar *text, int64_t len)
{
    MethodRec *m = c->curMethod;
    VexaNameIndex *x = m ? nameIndexOf(c, m) : nullptr;
    uint32_t slot = 0;
    if (x) {
        // The slot is used again after the search: when no name matches, the loop ends on the
        // empty slot where the new name belongs.
        slot = nameHash(text, len) & x->mask;
        for (; InternedName *n = x->slots[slot]; slot = (slot + 1) & x->mask)
            if (qved_textEqualNoCase(n->text, n->len, text, len))
                return n;
    }
    // Without a current method there is no chain to search, so every call makes a new unlinked
    // name, and equal texts give different pointers.
    auto *n = static_cast<InternedName *>(qved_alloc(c, c->pool, sizeof(InternedName), QVM_ZERO));
    n->text = qved_textDup(c, c->pool, text, len);
    n->len = (int32_t)len;
    if (m) {
        n->nextName = m->names;
        m->names = n;
        x->slots[slot] = n;
        x->used++;
        // Without this step nameIndexOf would take the longer chain for a foreign change and
        // rebuild the table on the next call.
        x->head = n;
    }
    return n;
}

Stmt *LabelStmt(comp *c, InternedName *name)
{
    Stmt *s = AllocStmt(c, VEXAC_StmtLabel);
    s->u.label.name = name;
    if (MethodRec *m = c->curMethod) {
        // A label written twice before one statement is on the chain once:
        // linking it again would close the chain into a cycle.  The mark
        // says so without a walk of the chain, which holds every label
        // before the statement.
        if (!(name->flags & VEXAC_LABEL_CHAINED)) {
            name->flags |= VEXAC_LABEL_CHAINED;
            // Linking at the front leaves the older part of the chain as it was. A head saved
            // earlier therefore still lists just the labels known at that time, which is the form
            // CheckEndLabel takes.
            name->nextLabel = m->labels;
            m->labels = name;
        }
    }
    return s;
}

void CheckEndLabel(comp *c, InternedName *chain, const QVChar *label, int64_t len)
{
    // An empty chain matches nothing, so a label after END is then reported too.
    for (InternedName *n = chain; n; n = n->nextLabel)
        if (qved_textEqualNoCase(n->text, n->len, label, len))
            return;
    qvedOutputErr(c->vexa, VEXA_MSG_END_LABEL);
    qved_semerr(c);
}

void EnforceLiteralStringLength(comp *c, int64_t len)
{
    if (len < 2) {
        qvedOutputErr(c->vexa, VEXA_MSG_SHORT_LITERAL, c->line);
        qved_semerr(c);
    }
}

} // extern "C"
