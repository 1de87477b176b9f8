// The catalogue generator refuses faulty message lists.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// The second entry of lists may be null: a case then feeds one file to the generator, otherwise
// two.
struct GenCase {
    const char *name;
    const char *lists[2];
    bool accepted;
};

// Writes each text to a file of its own in dir and names them all in one command, so the generator
// sees both lists in the same run. Returns the raw status of system(), which is 0 when the
// generator exits with success.
int run_generator(const std::string &dir, const char *const lists[2])
{
    std::string cmd = "python3 " + std::string(YALD_SOURCE_DIR) +
                      "/qvkernel/messages/gen_catalogue.py " + dir + "/out.inc";
    for (int i = 0; i < 2 && lists[i]; i++) {
        std::string path = dir + "/l" + std::to_string(i) + ".msg";
        // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
        // closed before the command reads it.
        std::ofstream(path) << lists[i];
        cmd += " " + path;
    }
    // Refusals are expected here, so their error text is dropped and the exit status alone
    // decides.
    cmd += " 2>/dev/null";
    return system(cmd.c_str());
}

TEST(GenCatalogue, ChecksKindsAndDuplicates)
{
    const GenCase cases[] = {
        {"plain", {"0x817ff001\t-\tAll fine.\n", nullptr}, true},
        {"kinds match", {"0x817ff001\td,.*s,hs,lld,P\t%d %.*s %hs %lld %P\n", nullptr}, true},
        {"percent sign", {"0x817ff001\td\t%d%% done\n", nullptr}, true},
        {"flags and width", {"0x817ff001\td,f\t%-5d %08.3f\n", nullptr}, true},
        {"comment and blank", {"# c\n\n0x817ff001\t-\tx\n", nullptr}, true},
        {"kinds missing", {"0x817ff001\t-\tvalue %d\n", nullptr}, false},
        {"kinds extra", {"0x817ff001\td,d\tvalue %d\n", nullptr}, false},
        {"kinds order", {"0x817ff001\td,hs\t%hs %d\n", nullptr}, false},
        {"unknown kind", {"0x817ff001\tq\t%q\n", nullptr}, false},
        {"bad code", {"zz\t-\tx\n", nullptr}, false},
        {"two fields", {"0x817ff001\tx\n", nullptr}, false},
        {"duplicate in one list", {"0x817ff001\t-\ta\n0x817ff001\t-\tb\n", nullptr}, false},
        {"duplicate across lists", {"0x817ff001\t-\ta\n", "0x817ff001\t-\tb\n"}, false},
    };
    // mkdtemp replaces the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/yald_gencat_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    for (const GenCase &c : cases)
        EXPECT_EQ(run_generator(dir, c.lists) == 0, c.accepted) << c.name;
    std::string rm = "rm -rf " + dir;
    ASSERT_EQ(system(rm.c_str()), 0);
}

} // namespace
