// The option reader extension "qvetmi": NAME=VALUE words of a connection's
// option text into one block of NUL-terminated texts.
#include <cctype>
#include <cstring>
#include <string>

#include <qvkernel/tables/qvetmi.h>

#include "containers/qveaa_array.h"
#include "registry.h"

namespace {

// Splits the text at white space, requires a name before the first equals sign of each word, and
// upper-cases that name while the value keeps its case. The words collect in a local string and
// reach the pool only at the end, so a malformed word or a failed allocation leaves the block's
// options, length and count as they were.
QVStatus applyOptions(QVETMIOptionBlock *block, const char *text, size_t len)
{
    if (!block || !block->pool || (!text && len)) return QV_INVALID;
    std::string out;
    int32_t count = 0;
    size_t i = 0;
    while (i < len) {
        while (i < len && std::isspace(static_cast<unsigned char>(text[i]))) i++;
        if (i >= len) break;
        size_t start = i;
        while (i < len && !std::isspace(static_cast<unsigned char>(text[i]))) i++;
        std::string word(text + start, i - start);
        size_t eq = word.find('=');
        if (eq == 0 || eq == std::string::npos) return QV_INVALID;
        for (size_t k = 0; k < eq; k++) word[k] = char(std::toupper(static_cast<unsigned char>(word[k])));
        out += word;
        out += '\0';
        count++;
    }
    // Blank text allocates nothing and stores null with length and count 0. For a=1 b=2 the block
    // holds A=1 and B=2, each with its NUL: length 8, count 2.
    void *p = out.empty() ? nullptr : block->pool->ops->Alloc(block->pool, out.size(), 0);
    if (!out.empty() && !p) return QV_NOMEM;
    if (p) std::memcpy(p, out.data(), out.size());
    block->options = p;
    block->length = out.size();
    block->count = count;
    return 0;
}

const QVETMIOps kOps = {applyOptions};

void *qvetmiInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVETMI_INTERFACE) ? const_cast<QVETMIOps *>(&kOps) : nullptr;
}

const QVKExtensionDef kQvetmiExtension = {QVETMI_EXT_NAME, QVETMI_MAJOR, QVETMI_MINOR, QVETMI_REVISION,
                                          qvetmiInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQvetmiExtension)
