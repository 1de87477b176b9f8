// A real instance for the score tests, its own folder for the files a
// translation writes, and score input records built as the host's parser
// builds them.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "indb/score/plode_score.h"

namespace scoretest {

std::u32string u32(const std::string &utf8);
std::string text(const QVChar *t, int64_t n);
inline std::string text(const QVString *s) { return s ? text(s->text, s->length) : "<null>"; }

class ScoreEnv : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    QVString *str(const std::string &utf8);
    void flags(std::initializer_list<unsigned> fs)
    {
        for (unsigned f : fs)
            qved_pfSet(v, f);
    }
    void xml(const std::string &doc) { v->scorexml = str(doc); }
    // Parses the score XML into ctx: qved_scoreXmlParse's result.
    QVStatus parse() { return qved_scoreXmlParse(v, &ctx, 0); }
    bool reported(uint64_t code) const;
    std::vector<uint64_t> codes;

    // A file of the folder, and whether it is there.
    std::string file(const std::string &name) const;
    bool exists(const std::string &name) const;
    std::string path(const std::string &name) const { return absolute + "/" + name; }

    // Records of the score input (every name a fresh string).
    PlodeTypeRec *type(int32_t code, int32_t length);
    // A declaration group, put at the head of the list (the host builds
    // the list backwards; AnalyzeDecs turns it round).
    void declare(int32_t code, int32_t length, std::initializer_list<const char *> names);
    void local(const char *name);
    void array(const char *name, const char *dim, const char *init, PlodeTypeRec *elem);
    void hashCall(const char *object, const char *method, std::initializer_list<std::pair<const char *, PlodeTypeRec *>> args);
    void packageHash(const char *name);
    // A typeHash entry for the name; the pair the translation fills.
    uint32_t *typeEntry(const char *name);

    // vexa1b's result and the program text.
    QVStatus translate(std::string *program);

    VEXA_EXT *ext = nullptr;
    VEXA_INT *v = nullptr;
    VEXA_PARMS parms = {};
    PlodeScoreInput x = {};
    ScoreXmlCtx ctx = {};
    std::string folder, absolute;

  private:
    template <typename T> T *make()
    {
        store_.emplace_back(sizeof(T), '\0');
        return reinterpret_cast<T *>(store_.back().data());
    }
    void *table();
    std::deque<std::string> store_;
    std::vector<void *> tables_;
};

// A shell command's exit status; its standard output and error in *out.
int run(const std::string &cmd, std::string *out = nullptr);

} // namespace scoretest
