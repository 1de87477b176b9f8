// The static version record the kernel copies with qvvercn1: 26 words of
// text pointers and numbers describing this build.
#include <cstring>

#include "host/host.h"

namespace {

struct VexaVersionRecord {
    const char *product;
    const char *release;      // "5.1.1"
    uint64_t major, minor, revision;
    uint64_t interface_major, interface_minor;
    const char *build_date;
    const char *build_time;
    const char *compiler;
    const char *platform;
    const char *vc_system;    // version control
    const char *vc_branch;
    const char *vc_revision;
    const void *reserved[12];
};
static_assert(sizeof(VexaVersionRecord) == VEXA_VERSION_RECORD_SIZE);

const VexaVersionRecord versionRecord = {
    "vexa",
    VEXA_RELEASE_TEXT,
    VEXA_RELEASE_MAJOR, VEXA_RELEASE_MINOR, VEXA_RELEASE_REVISION,
    VEXA_INTERFACE_MAJOR, VEXA_INTERFACE_MINOR,
    __DATE__,
    __TIME__,
    "gcc " __VERSION__,
    "linux",
    "git",
    "main",
    "",
    {},
};

} // namespace

extern "C" void qvvercn1(void *buffer208)
{
    if (buffer208 != nullptr)
        std::memcpy(buffer208, &versionRecord, sizeof versionRecord);
}
