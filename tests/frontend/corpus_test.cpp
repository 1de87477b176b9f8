// The front-end corpus: real yald programs, each parsed into a compile
// context over an SQLite connection; the statement trees of the program
// (its top-level list, its methods and `_prologue`) are compared with the
// tree stored beside it.  YALD_UPDATE_CORPUS=1 rewrites the stored trees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comp_env.h"
#include "sqlite_connection.h"
#include "core/parm_flags.h"
#include "frontend/parse/parse_engine.h"
#include "frontend/refs/catalogs.h"
#include "frontend/options/options.h"
#include "frontend/refs/packages.h"
#include "frontend/tree_dump.h"
#include "runtime/qvedset.h"

#include <qvkernel/runtime/qvedp.h>
#include <qvkernel/tables/ts.h>

using namespace yaldtest;

namespace {

namespace fs = std::filesystem;

fs::path corpusDir() { return fs::path(YALD_SOURCE_DIR) / "tests" / "frontend" / "corpus"; }

std::vector<std::string> corpusNames()
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(corpusDir()))
        if (e.path().extension() == ".yald")
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

void toString(void *ctx, const char *text, size_t len) { static_cast<std::string *>(ctx)->append(text, len); }

std::string dumpList(const char *title, const Stmt *first)
{
    std::string out = std::string(title) + "\n";
    qved_dumpStmtList(first, 1, toString, &out);
    return out;
}

std::string symText(const Sym *s) { return s ? symName(s) : std::string("-"); }

// What each SET and MERGE statement object was handed, first made first.
std::string dumpSetObjects(VEXA_INT *v)
{
    std::vector<const QVEDSET *> sets;
    for (const VexaSetList *n = v->setObjects; n; n = n->next)
        sets.push_back(n->set);
    std::string out = "statement objects:\n";
    for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
        const QVEDSET *s = *it;
        out += std::string("  ") + (s->token == QVEDSET_TOKEN_MERGE ? "MERGE" : "SET") + " line " +
               std::to_string(s->line) + "\n";
        for (const QVEDSET_TAB *t = s->tables; t; t = t->next) {
            const VexaTableInfo *ti = t->table;
            out += "    input " + symText(t->catalog) + " " + symText(t->schema) + " " +
                   u8(ti->out->name, ti->out->namelen) + ((ti->flags & VEXA_TINFO_SQL) ? " (sql)" : "");
            if (ti->options && ti->options->dsOptions)
                out += " options " + u8(ti->options->dsOptions->text, ti->options->dsOptions->length);
            if (ti->options && (ti->options->keep || ti->options->drop))
                out += ti->options->keep ? " keep" : " drop";
            out += "\n";
        }
        for (const QVEDSET_BYKEY *k = s->byKeys; k; k = k->next)
            out += "    by " + std::string(k->descending ? "descending " : "") + u8(k->name, k->namelen) + "\n";
        if (s->where)
            out += "    where " + u8(s->where, s->whereLen) + "\n";
        if (s->indsName)
            out += "    indsname " + symText(s->indsName) + "\n";
        if (s->indsNum)
            out += "    indsnum " + symText(s->indsNum) + "\n";
    }
    return out;
}

// The trees of a compile: the top-level list, then each method's body in
// the order the methods were made, `_prologue` among them.
std::string dumpCompile(comp *c)
{
    std::string out = dumpList("program:", c->firstStmt);
    std::vector<const MethodRec *> methods;
    for (const MethodRec *m = c->methods; m; m = m->nextMethod)
        methods.push_back(m);
    for (auto it = methods.rbegin(); it != methods.rend(); ++it) {
        const MethodRec *m = *it;
        std::string title = "method " + (m->sym ? symName(m->sym) : std::string("?")) + ":";
        out += dumpList(title.c_str(), m->first);
    }
    return out + dumpSetObjects(c->vexa);
}

// The thread program main.worker as the program registry holds it: its
// row set has the columns customer (CHAR 8) and amount (DOUBLE).
void registerWorker()
{
    static const std::u32string customer = U"customer", amount = U"amount", name = U"main.worker";
    static VexaThreadColumn columns[2] = {
        {reinterpret_cast<const QVChar *>(customer.c_str()), 8, QVTS_CHAR, 8, 0, nullptr, 0, 0, 0, 0},
        {reinterpret_cast<const QVChar *>(amount.c_str()), 6, QVTS_DOUBLE, 8, 0, nullptr, 0, 0, 0, 0}};
    static VexaLoadedProgram worker = {0, nullptr, nullptr, nullptr, 2, columns, 1, nullptr, 0, nullptr, nullptr, nullptr, 0};
    auto *reg = static_cast<QVEDPRegistry *>(qved_qvedp(nullptr));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg->ops->Register(reg, QVEDP_THREAD, reinterpret_cast<const QVChar *>(name.c_str()),
                                 (int64_t)name.size(), &worker, nullptr),
              0u);
}

// The trees a corpus program parses into, after checking the parse went
// without errors.
std::string parseCorpus(const fs::path &source)
{
    CompEnv env;
    VEXA_INT *v = env.vexa();
    v->qvstring = stringFactory();
    qved_pfSet(v, VEXA_PF_IPOFF);
    qved_pfSet(v, VEXA_PF_STANDALONE); // stored programs come from the registry
    registerWorker();
    for (htbl *&scope : env.c->scopes)
        if (!scope)
            scope = qved_allocHash(env.c, env.compPool, 64);
    env.c->epilogue = env.addMethod("_epilogue");
    env.c->curMethod = &env.c->prologue->u.method; // until the first method header

    SqliteConnection sqlite;
    sqlite.attach(v);
    // The parse alone: the statements keep their inputs as given.
    struct StandIn {
        StandIn() { qvedsetCompileStandIn = [](QVEDSET *, comp *, htbl *) -> QVStatus { return 0; }; }
        ~StandIn() { qvedsetCompileStandIn = nullptr; }
    } standIn;

    std::u32string t = q(readFile(source));
    QVChar *text = env.poolText(t);
    int rc = -1;
    QVStatus st = runCompArmed(env.c, [&] { rc = parse(env.c, text, (int64_t)t.size(), nullptr); });
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(rc, 0);
    std::string messages;
    for (const ErrorRecord &e : env.inst.errors())
        messages += e.text + "\n";
    EXPECT_FALSE(env.c->flags & (VEXAC_SYNERR | VEXAC_SEMERR | VEXAC_DATAERR)) << messages;
    return dumpCompile(env.c);
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, ParsesIntoTheStoredTree)
{
    fs::path source = corpusDir() / (GetParam() + ".yald");
    std::string tree = parseCorpus(source);
    fs::path stored = corpusDir() / (GetParam() + ".tree");
    if (const char *u = std::getenv("YALD_UPDATE_CORPUS"); u && *u == '1') {
        std::ofstream(stored, std::ios::binary) << tree;
    } else {
        ASSERT_TRUE(fs::exists(stored)) << stored;
        EXPECT_EQ(tree, readFile(stored)) << "the tree of " << source
                                          << " (YALD_UPDATE_CORPUS=1 rewrites the stored trees)";
    }
}

// With its trace on the parser takes every step one by one; with it off it
// takes chains of unit rules at once.  Both build the same trees.
TEST_P(Corpus, TracedParseBuildsTheSameTree)
{
    fs::path source = corpusDir() / (GetParam() + ".yald");
    setLogLevels("App.Nubrel.vexa.parse.bison=2");
    LogCapture capture;
    std::string tree = parseCorpus(source);
    bool traced = !capture.take().empty();
    setLogLevels("App.Nubrel.vexa.parse.bison=0");
    EXPECT_TRUE(traced);
    EXPECT_EQ(tree, readFile(corpusDir() / (GetParam() + ".tree"))) << "the traced tree of " << source;
}

INSTANTIATE_TEST_SUITE_P(Programs, Corpus, ::testing::ValuesIn(corpusNames()),
                         [](const ::testing::TestParamInfo<std::string> &i) { return i.param; });

} // namespace
