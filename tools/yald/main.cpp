// yald: the command-line host.  `yald --version` boots the kernel, loads
// the vexa library, creates an instance with the host's parameters, prints
// the versions of vexa and of the reader library pelto, and destroys the
// instance again.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/pelto_ext.h"
#include "session.h"

namespace {

const char kDefaultDb[] = "yald.db";

void usage(FILE *out)
{
    fprintf(out,
            "usage: yald [--db CONNECTION] --version\n"
            "\n"
            "  --version        create a vexa instance and print the versions of vexa and pelto\n"
            "  --db CONNECTION  table-services connection string of the programs' tables\n"
            "                   (default: the SQLite file %s, opened when first needed)\n"
            "  --help           print this help\n",
            kDefaultDb);
}

int printVersion(const std::string &db)
{
    yald::Session s(db);
    if (!s.open())
        return 1;
    uint64_t major = 0, minor = 0, revision = 0;
    s.factory()->getVersion(s.factory(), &major, &minor, &revision);
    printf("yald %s\nvexa %llu.%llu.%llu\n", VEXA_RELEASE_TEXT, (unsigned long long)major,
           (unsigned long long)minor, (unsigned long long)revision);
    PELTO_EXT *pelto = s.instance()->pelto;
    major = minor = revision = 0;
    pelto->GetVersion(pelto, &major, &minor, &revision);
    printf("pelto %llu.%llu.%llu\n", (unsigned long long)major, (unsigned long long)minor,
           (unsigned long long)revision);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string db = kDefaultDb;
    bool version = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--version") == 0) {
            version = true;
        } else if (strcmp(argv[i], "--db") == 0 && i + 1 < argc) {
            db = argv[++i];
        } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        } else {
            fprintf(stderr, "yald: unknown option '%s'\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }
    if (version)
        return printVersion(db);
    usage(stderr);
    return 2;
}
