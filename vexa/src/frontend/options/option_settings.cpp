// The name=value settings of a yald_options statement.
#include "host/host.h"
#include "frontend/options/options.h"

#include <iterator>

#include "core/parm_flags.h"
#include "host/text/qvtext.h"

namespace {

// Applies one name=value setting by looking the name up in kSettings and then the value in that
// setting's own list. A match either stores the code as the instance's error mode or sets the flag
// for ignoring division by zero. A pair that matches nothing is reported and changes no setting.
struct Value {
    const QVChar *word;
    uint32_t code;
};

const Value kModeValues[] = {
    {VEXA_QV("none"), 1}, {VEXA_QV("info"), 2}, {VEXA_QV("note"), 2}, {VEXA_QV("warn"), 3},
    {VEXA_QV("warning"), 3}, {VEXA_QV("err"), 4}, {VEXA_QV("error"), 4},
};
const Value kDivValues[] = {{VEXA_QV("none"), 1}, {VEXA_QV("ignore"), 1}};

constexpr uint32_t kErrorMode = 8;
constexpr uint32_t kDivByZero = 15;

struct Setting {
    const QVChar *name;
    uint32_t kind;
    const Value *values;
    size_t nvalues;
};

const Setting kSettings[] = {
    {VEXA_QV("scond"), kErrorMode, kModeValues, std::size(kModeValues)},
    {VEXA_QV("strict"), kErrorMode, kModeValues, std::size(kModeValues)},
    {VEXA_QV("divbyzero"), kDivByZero, kDivValues, std::size(kDivValues)},
};

int64_t wordLen(const QVChar *w)
{
    int64_t n = 0;
    while (w[n])
        n++;
    return n;
}

bool same(const QVChar *word, const QVChar *text, int64_t len)
{
    return qvzseqn(word, wordLen(word), text, len) != 0;
}

} // namespace

extern "C" {

void yald_optionSetting(comp *c, const QVChar *name, int64_t nameLen, const QVChar *value,
                        int64_t valueLen)
{
    for (const Setting &s : kSettings) {
        if (!same(s.name, name, nameLen))
            continue;
        // Several words may share a code: scond=warn and strict=warning both store error mode 3.
        for (size_t i = 0; i < s.nvalues; i++) {
            if (!same(s.values[i].word, value, valueLen))
                continue;
            if (s.kind == kErrorMode)
                c->vexa->errorMode = s.values[i].code;
            else if (s.values[i].code == 1)
                qved_pfSet(c->vexa, VEXA_PF_DBZ_IGNORE);
            return;
        }
        // The name is known but its value is not, so the search stops and falls through to the
        // same message as an unknown name.
        break;
    }
    qvedOutputErr(c->vexa, VEXA_MSG_OPTION_SETTING, (int32_t)nameLen, name, (int32_t)valueLen, value);
}

} // extern "C"
