// The run's prepared calls of library functions: the main program uses the
// compile's call-site blocks, each thread of a thread program a copy, and
// every text argument points at an X_STRING of its thread.
#include <vector>

#include <gtest/gtest.h>

#include "core/fnclib.h"
#include "core/vexa_int.h"
#include "core/vexa_threads.h"
#include "core/vexac_exec.h"
#include "host/run/bind_fnclib.h"
#include "run_env.h"
#include "vexa_test_env.h"

namespace {

using namespace yaldtest;

// Two call sites: f(number, text) and g(text).
struct Sites {
    // Each buffer holds the FNCPAR and the FNCARG entries that follow it in memory. Entry par[0]
    // carries the argument count and the arguments start at par[1], so f, with two arguments,
    // needs two entries more and g one.
    std::vector<unsigned char> a, b;
    // These pointers lead into a and b, so a copied Sites would still point at the buffers of the
    // one it was copied from.
    FNCPAR *table[2];
    explicit Sites()
        : a(sizeof(FNCPAR) + 2 * sizeof(FNCARG), 0), b(sizeof(FNCPAR) + sizeof(FNCARG), 0)
    {
        auto *p = reinterpret_cast<FNCPAR *>(a.data());
        p->access = 1;
        p->par[0].loc.argc = 2;
        p->par[1].type = FNCARG_NUMBER;
        p->par[2].type = FNCARG_TEXT | FNCARG_CONST;
        auto *q = reinterpret_cast<FNCPAR *>(b.data());
        q->access = 1;
        q->par[0].loc.argc = 1;
        q->par[1].type = FNCARG_TEXT;
        table[0] = p;
        table[1] = q;
    }
};

// The destructor body runs before the members go, so the binding is released while the pool and
// the sites still exist.
struct Bound {
    TestInstance t;
    TestExec e;
    TestPool pool{"execution pool"};
    Sites sites;
    Bound()
    {
        VEXA_INT *v = t.vexa();
        v->execPool = pool.pool;
        v->fnclibSites = sites.table;
        v->fnclibSiteCount = 2;
    }
    ~Bound()
    {
        VEXA_INT *v = t.vexa();
        // The release comes first, while the instance still has its pool and its call sites; the
        // fields are cleared only afterwards.
        qved_releaseFnclibBinding(v);
        v->fnclibSites = nullptr;
        v->fnclibSiteCount = 0;
        v->execPool = nullptr;
    }
};

TEST(BindFnclib, TheMainProgramUsesTheCallSitesThemselves)
{
    Bound b;
    VEXA_INT *v = b.t.vexa();
    qved_bind_vexa_qvfnc(b.e.gcb, v);
    VEXAC_QVFNC *row = v->staticExec.qvfncarr[0];
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(v->staticExec.qvfncarr[1], nullptr);
    EXPECT_EQ(row->fncpar[0], b.sites.table[0]);
    EXPECT_EQ(row->fncpar[1], b.sites.table[1]);
    // The index into xstr is the argument's position, not a running count of texts: f's only text
    // is argument 2 and takes xstr[2], while g's is argument 1 and takes xstr[1] of the same row.
    EXPECT_EQ(row->fncpar[0]->par[2].loc.tloc, &row->xstr[2]) << "a text at its position";
    EXPECT_EQ(row->fncpar[1]->par[1].loc.tloc, &row->xstr[1]);
    EXPECT_EQ(row->fncpar[0]->par[1].loc.floc, nullptr) << "numbers are the generated code's";
    EXPECT_EQ(row->fncpar[0]->persist, row) << "the thread the random functions keep a stream for";
    // Bound once: a second call keeps the row.
    qved_bind_vexa_qvfnc(b.e.gcb, v);
    EXPECT_EQ(v->staticExec.qvfncarr[0], row);
    EXPECT_TRUE(b.t.errors().empty());
}

// One call, made as thread 1 of a set of three, has to fill the rows of all three threads.
TEST(BindFnclib, EachThreadGetsItsOwnCopies)
{
    Bound b;
    VEXA_INT *v = b.t.vexa();
    VEXA_THREADSET set{};
    set.n = 3;
    VEXA_THREAD thread{};
    thread.set = &set;
    thread.threadId = 1;
    b.e.gcb->thread = &thread;
    qved_bind_vexa_qvfnc(b.e.gcb, v);
    // The thread is a local that is destroyed before b, so the block must not keep pointing at it.
    b.e.gcb->thread = nullptr;
    VEXAC_QVFNC *rows = v->staticExec.qvfncarr[1];
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(v->staticExec.qvfncarr[0], nullptr);
    for (int t = 0; t < 3; t++) {
        FNCPAR *p = rows[t].fncpar[0];
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p, b.sites.table[0]) << "a copy";
        EXPECT_EQ(p->par[0].loc.argc, 2);
        EXPECT_EQ(p->par[2].type, char(FNCARG_TEXT | FNCARG_CONST));
        EXPECT_EQ(p->par[2].loc.tloc, &rows[t].xstr[2]);
        EXPECT_EQ(p->persist, &rows[t]);
        if (t > 0) {
            EXPECT_NE(rows[t].xstr, rows[t - 1].xstr) << "texts of their own";
        }
    }
    EXPECT_EQ(b.sites.table[0]->par[2].loc.tloc, nullptr) << "the call sites stay as they were";
}

// This instance is given no call sites, so the bind must leave a message and no row.
TEST(BindFnclib, WithoutCallSitesItReports)
{
    TestInstance t;
    TestExec e;
    qved_bind_vexa_qvfnc(e.gcb, t.vexa());
    EXPECT_TRUE(t.reported(VEXA_MSG_FNCLIB_UNBOUND));
    EXPECT_EQ(t.vexa()->staticExec.qvfncarr[0], nullptr);
}

} // namespace
