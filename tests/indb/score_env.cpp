/*
 * Gives each score test a real instance, an empty output folder and a list of the error codes
 * reported. The builder methods take zeroed records from the fixture's own store and link them
 * into x, which translate passes to vexa1b. They need the instance that SetUp creates, because
 * strings come from its pool and tables from its factory. TearDown therefore destroys the tables
 * before the instance.
 */
#include "score_env.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <qvkernel/containers/qveaa.h>
#include <qvkernel/kernel/qvkboot.h>
#include <qvkernel/kernel/utf8.h>

#include "driver/instance/vexa.h"
#include "host_run.h"
#include "vexa_test_env.h"

namespace scoretest {

std::u32string u32(const std::string &s)
{
    return yaldtest::qv(s);
}

std::string text(const QVChar *t, int64_t n)
{
    std::string out;
    for (int64_t i = 0; i < n; i++) {
        // Four bytes are the most one character takes in UTF-8. With n of 0 or less the loop never
        // runs and t is not read.
        unsigned char b[4];
        out.append(reinterpret_cast<const char *>(b), qvUtf8Encode(t[i], b));
    }
    return out;
}

namespace {
// ctx is the fixture's codes vector, given as errorMsgH in SetUp.
QVStatus onError(void *ctx, const QVChar *, uint64_t code, void *, int32_t, va_list)
{
    static_cast<std::vector<uint64_t> *>(ctx)->push_back(code);
    return 0;
}
} // namespace

void ScoreEnv::SetUp()
{
    yaldtest::kernel();
    ext = vexa(nullptr, nullptr);
    ASSERT_NE(ext, nullptr);
    // The callback is in place before vexaCreate, so codes reported during creation can be
    // collected too.
    parms.errorMsgFP = onError;
    parms.errorMsgH = &codes;
    parms.cei = 20;
    parms.outcei = 20;
    v = vexaCreate(ext, &parms, nullptr, nullptr);
    ASSERT_NE(v, nullptr);
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is named by the test alone, without its suite, so tests of equal name would share
    // one.
    folder = std::string("score_") + info->name();
    absolute = std::string(qvkOutputDir()) + "/" + folder;
    // Leftovers of an earlier run are removed, so exists() answers only for files made by this
    // test.
    std::string cmd = "rm -rf '" + absolute + "' && mkdir -p '" + absolute + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // A heap copy, because TearDown releases it with free.
    v->vosktdir = strdup((folder + "/").c_str());
    x.instance = v;
    x.pool = v->pool;
}

void ScoreEnv::TearDown()
{
    for (void *t : tables_)
        static_cast<QVEAA *>(t)->ops->Destroy(static_cast<QVEAA *>(t));
    // SetUp may have stopped at a failed assertion, so v and ext can still be null here.
    if (v) {
        free(const_cast<char *>(v->vosktdir));
        v->vosktdir = nullptr;
        vexaDestroy(v);
    }
    if (ext)
        VEXARealDestroy(ext);
}

QVString *ScoreEnv::str(const std::string &utf8)
{
    std::u32string t = u32(utf8);
    return v->qvstring->ops->Create(v->qvstring, v->pool, reinterpret_cast<const QVChar *>(t.data()),
                                    int64_t(t.size()), 0);
}

bool ScoreEnv::reported(uint64_t code) const
{
    for (uint64_t c : codes)
        if (c == code)
            return true;
    return false;
}

// A missing file reads as an empty string; use exists to tell the two apart.
std::string ScoreEnv::file(const std::string &name) const
{
    std::ifstream in(absolute + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool ScoreEnv::exists(const std::string &name) const { return std::ifstream(absolute + "/" + name).good(); }

PlodeTypeRec *ScoreEnv::type(int32_t code, int32_t length)
{
    auto *t = make<PlodeTypeRec>();
    t->type = code;
    t->length = length;
    return t;
}

void ScoreEnv::declare(int32_t code, int32_t length, std::initializer_list<const char *> names)
{
    auto *g = make<PlodeDeclGroup>();
    g->type = type(code, length);
    // Names keep the order given within their group.
    PlodeDeclVar **tail = &g->vars;
    for (const char *n : names) {
        auto *d = make<PlodeDeclVar>();
        d->name = str(n);
        *tail = d;
        tail = &d->next;
    }
    g->next = x.declGroups;
    x.declGroups = g;
}

void ScoreEnv::local(const char *name)
{
    auto *l = make<PlodeLocalName>();
    l->name = str(name);
    // Walks to the end, so names stay in the order of the calls.
    PlodeLocalName **tail = &x.localNames;
    while (*tail)
        tail = &(*tail)->next;
    *tail = l;
}

void ScoreEnv::array(const char *name, const char *dim, const char *init, PlodeTypeRec *elem)
{
    auto *a = make<PlodeArrayDecl>();
    a->name = str(name);
    a->dimension = str(dim);
    // A null init leaves the initial text absent, which differs from an empty string.
    a->initial = init ? str(init) : nullptr;
    a->elemType = elem;
    PlodeArrayDecl **tail = &x.arrays;
    while (*tail)
        tail = &(*tail)->next;
    *tail = a;
}

// Values are one pointer wide, so the tables refer to records and do not hold them. tables_
// remembers each table for TearDown.
void *ScoreEnv::table()
{
    QVEAAParms p = {};
    p.valueSize = sizeof(void *);
    p.maxEntries = -1;
    p.capacity = 8;
    void *t = v->qveaa->ops->Create(v->qveaa, &p, nullptr, "score test table");
    tables_.push_back(t);
    return t;
}

void ScoreEnv::hashCall(const char *object, const char *method,
                        std::initializer_list<std::pair<const char *, PlodeTypeRec *>> args)
{
    auto *c = make<PlodeHashCall>();
    c->object = str(object);
    c->method = str(method);
    PlodeMethodArg **tail = &c->args;
    for (const auto &a : args) {
        auto *m = make<PlodeMethodArg>();
        m->name = str(a.first);
        m->type = a.second;
        *tail = m;
        tail = &m->next;
    }
    // Created on first use, so an input without hash calls keeps a null table.
    if (!x.hashMethods)
        x.hashMethods = table();
    auto *t = static_cast<QVEAA *>(x.hashMethods);
    // The key is the record's own address, so two identical calls stay two entries.
    t->ops->Add(t, &c, sizeof c, &c, sizeof c);
}

void ScoreEnv::packageHash(const char *name)
{
    auto *rec = make<QVString *>();
    *rec = str(name);
    if (!x.packageHashes)
        x.packageHashes = table();
    auto *t = static_cast<QVEAA *>(x.packageHashes);
    // Keyed by the address of the new cell, not by the name, so repeating a name adds another
    // entry.
    t->ops->Add(t, &rec, sizeof rec, &rec, sizeof rec);
}

// Keyed by the name's UTF-32 bytes without a terminator: "ab" is 8 bytes. The table stores a
// pointer to the pair, so what the translation writes there shows through the returned pointer.
uint32_t *ScoreEnv::typeEntry(const char *name)
{
    auto *pair = make<PlodeTypeRec>();
    pair->type = 1;
    pair->length = 8;
    if (!x.typeHash)
        x.typeHash = table();
    auto *t = static_cast<QVEAA *>(x.typeHash);
    std::u32string key = u32(name);
    t->ops->Add(t, key.data(), key.size() * sizeof(QVChar), &pair, sizeof pair);
    return reinterpret_cast<uint32_t *>(pair);
}

QVStatus ScoreEnv::translate(std::string *program)
{
    QVString *out = nullptr;
    QVStatus st = vexa1b(&x, &out);
    *program = out ? text(out) : "<null>";
    return st;
}

int run(const std::string &cmd, std::string *out) { return yaldtest::runCommand(cmd, out); }

} // namespace scoretest
