// Variable-information accessors over a symbol's HAVING attributes.
#include <gtest/gtest.h>

#include <string>

#include "core/having.h"
#include "host/run/varinfo.h"
#include "run_env.h"
#include "sema/symtab.h"

namespace {

using namespace yaldtest;

// Builds a symbol with a chain of attributes and reads its name, label and format back through the
// accessors, each of which comes as a text and a separate length. The texts are string objects
// made in the environment's pool.
QVString *str(QVPool *pool, const std::u32string &s) {
    return stringFactory()->ops->Create(stringFactory(), pool,
                                        reinterpret_cast<const QVChar *>(s.data()), s.size(), 0);
}

std::u32string U(const QVChar *t, int64_t n) { return t ? std::u32string(t, t + n) : U"<none>"; }

TEST(VarInfo, NameAndFirstAttributeOfEachKind) {
    RunEnv env;
    std::u32string name = U"amount";
    Sym s{};
    s.name = const_cast<QVChar *>(reinterpret_cast<const QVChar *>(name.data()));
    s.namelen = static_cast<int32_t>(name.size());
    // The chain is built from its tail, so it runs label, fmt, label2. The tail's kind is
    // VEXA_HAVE_NONE, and its text must not turn up in any result.
    HaveItem label2{nullptr, VEXA_HAVE_NONE, str(env.instancePool.pool, U"'ignored'")};
    HaveItem fmt{&label2, VEXA_HAVE_FORMAT, str(env.instancePool.pool, U"comma12.2")};
    HaveItem label{&fmt, VEXA_HAVE_LABEL, str(env.instancePool.pool, U"'Amount due'")};
    s.have = &label;
    VEXA_VARINFO v{&s, nullptr, nullptr};
    EXPECT_EQ(U(qved_varinfo_name(&v), qved_varinfo_namelen(&v)), U"amount");
    // The enclosing quotes are dropped, which leaves 10 of the 12 characters.
    EXPECT_EQ(U(qved_varinfo_label(&v), qved_varinfo_labellen(&v)), U"Amount due");
    EXPECT_EQ(U(qved_varinfo_format(&v), qved_varinfo_formatlen(&v)), U"comma12.2");
    EXPECT_EQ(qved_varinfo_informat(&v), nullptr);
    EXPECT_EQ(qved_varinfo_informatlen(&v), 0);
    // Destroyed here, while the environment that owns their pool still exists.
    for (HaveItem *h : {&label, &fmt, &label2}) h->text->ops->Destroy(h->text);
}

}  // namespace
