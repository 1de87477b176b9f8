// yald: the command-line host.  It boots the kernel, which loads and binds
// the vexa library; `yald --version` reports the interface version vexa's
// binding entry gives.
#include <cstdio>
#include <cstring>

#include <qvkernel/qvkboot.h>

#include "host/host.h"

namespace {

using BindingVersion = QVStatus (*)(QVHandle *, uint32_t *, uint32_t *);

void usage(FILE *out)
{
    fprintf(out,
            "usage: yald --version\n"
            "\n"
            "  --version   load the vexa library and print its interface version\n"
            "  --help      print this help\n");
}

int printVersion()
{
    QVHandle *h = qvkInit(nullptr);
    if (h == nullptr) {
        fprintf(stderr, "yald: the kernel did not start\n");
        return 1;
    }
    static const QVChar vexaName[] = {'v', 'e', 'x', 'a'};
    QVExtension *vexa = h->ExtLoad(vexaName, 4, nullptr);
    if (vexa == nullptr) {
        const char *dir = qvkLibDir();
        fprintf(stderr, "yald: cannot load the vexa library (libvexa.so) from %s\n",
                dir != nullptr ? dir : "the library folder");
        return 1;
    }
    static const QVChar entryName[] = {'q', 'v', 'e', 'x', 't', 'v', 'e', 'r'};
    auto entry = reinterpret_cast<BindingVersion>(vexa->ops->Interface(vexa, entryName, 8, nullptr));
    uint32_t major = 0;
    uint32_t minor = 0;
    if (entry == nullptr || entry(h, &major, &minor) != QV_OK) {
        fprintf(stderr, "yald: the vexa library does not report its interface version\n");
        vexa->ops->Destroy(vexa);
        return 1;
    }
    printf("yald %s\nvexa interface version %u.%u\n", VEXA_RELEASE_TEXT, major, minor);
    vexa->ops->Destroy(vexa);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--version") == 0)
        return printVersion();
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        usage(stdout);
        return 0;
    }
    if (argc > 1)
        fprintf(stderr, "yald: unknown option '%s'\n", argv[1]);
    usage(stderr);
    return 2;
}
