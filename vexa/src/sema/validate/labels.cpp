// Label checks: every GOTO target must be a label of its method, and no
// label may be called "_done", the name the end of every method takes.
#include "sema/validate/validate.h"

#include "host/host.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/pool_array.h"
#include "sema/walk/walk.h"

namespace {

bool equalNoCase(const QVChar *a, int64_t n, const char *b)
{
    int64_t i = 0;
    for (; i < n && b[i]; i++) {
        QVChar x = a[i], y = (QVChar)(unsigned char)b[i];
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (x != y)
            return false;
    }
    return i == n && !b[i];
}

bool sameName(const InternedName *a, const InternedName *b)
{
    if (a == b)
        return true;
    if (a->len != b->len)
        return false;
    for (int32_t i = 0; i < a->len; i++) {
        QVChar x = a->text[i], y = b->text[i];
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

// The labels a method's body defines and the GOTO targets it names
// (compile pool, grown by 16).
struct NameSet {
    const InternedName **items;
    uint32_t count, capacity;
};

struct LabelWalk {
    comp *c;
    NameSet labels, targets;
};

void add(comp *c, NameSet &set, const InternedName *n)
{
    qved_poolAppend(c, set.items, set.count, set.capacity, n, 16u);
}

uint32_t collect(Stmt *s, visitor *v)
{
    auto *w = static_cast<LabelWalk *>(v->payload);
    if (!s->u.label.name)
        return 0;
    if (s->kind == VEXAC_StmtLabel)
        add(w->c, w->labels, s->u.label.name);
    else if (s->kind == VEXAC_StmtGoto)
        add(w->c, w->targets, s->u.label.name);
    return 0;
}

bool defined(const NameSet &labels, const InternedName *n)
{
    for (uint32_t i = 0; i < labels.count; i++)
        if (sameName(labels.items[i], n))
            return true;
    return false;
}

} // namespace

extern "C" {

int qved_checkLabels(comp *c)
{
    int reported = 0;
    for (const MethodRec *m = c->methods; m; m = m->nextMethod) {
        LabelWalk w{};
        w.c = c;
        visitor v{};
        v.stmtPre = collect;
        v.payload = &w;
        qved_VisitStmtRange(m->first, nullptr, &v);
        qved_UnvisitStmtRange(m->first, nullptr);
        for (uint32_t i = 0; i < w.labels.count; i++) {
            const InternedName *l = w.labels.items[i];
            if (equalNoCase(l->text, l->len, "_done")) {
                qvedOutputErr(c->vexa, VEXA_MSG_LABEL_DONE, (int32_t)l->len, l->text);
                reported = 1;
            }
        }
        for (uint32_t i = 0; i < w.targets.count; i++) {
            const InternedName *t = w.targets.items[i];
            if (!defined(w.labels, t)) {
                qvedOutputErr(c->vexa, VEXA_MSG_LABEL_UNDEFINED, (int32_t)t->len, t->text);
                reported = 1;
            }
        }
    }
    return reported;
}

} // extern "C"
