// Label checks: every GOTO target must be a label of its method that the
// jump may reach (not one inside a DO statement the GOTO stands outside),
// and no label may be called "_done", the name the end of every method takes.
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

// The DO statements open around a statement, innermost first: one node per
// DO the walk enters (compile pool), so two statements share a node exactly
// when they stand in the same DO.
struct OpenDo {
    const Stmt *loop;
    const OpenDo *outer;
};

// A label or a GOTO of a method's body, with the DO statements around it.
struct Site {
    const InternedName *name;
    const Stmt *stmt;
    const OpenDo *within;
};

// The labels a method's body defines and the GOTOs it holds (compile pool,
// grown by 16).
struct SiteSet {
    Site *items;
    uint32_t count, capacity;
};

struct LabelWalk {
    comp *c;
    SiteSet labels, gotos;
    const OpenDo *open;
};

void add(comp *c, SiteSet &set, const Stmt *s, const OpenDo *within)
{
    qved_poolAppend(c, set.items, set.count, set.capacity, Site{s->u.label.name, s, within}, 16u);
}

// A DO the user wrote opens a C block of its own: its declarations, string
// set-up and, in a loop, the guard and the constants of the for header come
// first.  The block the compiler wraps around an IF branch declares nothing.
bool opensScope(const Stmt *s)
{
    return s->kind == VEXAC_StmtDo && !(s->flags & VEXAC_STMT_DOWRAP);
}

uint32_t enter(Stmt *s, visitor *v)
{
    auto *w = static_cast<LabelWalk *>(v->payload);
    if (opensScope(s)) {
        auto *o = static_cast<OpenDo *>(qved_alloc(w->c, w->c->pool, sizeof(OpenDo), QVM_ZERO));
        o->loop = s;
        o->outer = w->open;
        w->open = o;
    } else if (s->kind == VEXAC_StmtLabel && s->u.label.name)
        add(w->c, w->labels, s, w->open);
    else if (s->kind == VEXAC_StmtGoto && s->u.label.name)
        add(w->c, w->gotos, s, w->open);
    return 0;
}

uint32_t leave(Stmt *s, visitor *v)
{
    auto *w = static_cast<LabelWalk *>(v->payload);
    if (opensScope(s) && w->open)
        w->open = w->open->outer;
    return 0;
}

const Site *labelNamed(const SiteSet &labels, const InternedName *n)
{
    for (uint32_t i = 0; i < labels.count; i++)
        if (sameName(labels.items[i].name, n))
            return &labels.items[i];
    return nullptr;
}

// A jump may leave DO statements but not enter one: every DO around the
// label must stand around the GOTO too.
bool entersDo(const Site &label, const Site &jump)
{
    if (!label.within)
        return false;
    for (const OpenDo *o = jump.within; o; o = o->outer)
        if (o == label.within)
            return false;
    return true;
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
        v.stmtPre = enter;
        v.stmtPost = leave;
        v.payload = &w;
        qved_VisitStmtRange(m->first, nullptr, &v);
        qved_UnvisitStmtRange(m->first, nullptr);
        for (uint32_t i = 0; i < w.labels.count; i++) {
            const InternedName *l = w.labels.items[i].name;
            if (equalNoCase(l->text, l->len, "_done")) {
                qvedOutputErr(c->vexa, VEXA_MSG_LABEL_DONE, (int32_t)l->len, l->text);
                reported = 1;
            }
        }
        for (uint32_t i = 0; i < w.gotos.count; i++) {
            const Site &g = w.gotos.items[i];
            const Site *l = labelNamed(w.labels, g.name);
            if (!l) {
                // The message names no line of its own: it is said at the GOTO's.
                const int32_t keptLine = c->line;
                c->line = g.stmt->line;
                qvedOutputErr(c->vexa, VEXA_MSG_LABEL_UNDEFINED, (int32_t)g.name->len, g.name->text);
                c->line = keptLine;
                reported = 1;
            } else if (entersDo(*l, g)) {
                qvedOutputErr(c->vexa, VEXA_MSG_GOTO_INTO_DO, (int32_t)g.stmt->line, (int32_t)g.name->len,
                              g.name->text);
                reported = 1;
            }
        }
    }
    return reported;
}

} // extern "C"
