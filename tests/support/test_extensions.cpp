/*
 * Holds an extension loaded for the life of one object; interface pointers taken from it should
 * not be used after that.
 */
#include "test_extensions.h"

#include <string>

#include "vexa_test_env.h"

namespace yaldtest {

namespace {
// Widens byte by byte, which suits ASCII names.
std::u32string wide(const char *s) { return std::u32string(s, s + std::char_traits<char>::length(s)); }
} // namespace

LoadedExtension::LoadedExtension(const char *name)
{
    const std::u32string n = wide(name);
    ext_ = kernel()->ExtLoad(reinterpret_cast<const QVChar *>(n.data()), n.size(), nullptr);
}

LoadedExtension::~LoadedExtension()
{
    if (ext_ != nullptr)
        ext_->ops->Destroy(ext_);
}

void *LoadedExtension::interface(const char *name) const
{
    // A failed load shows up here as null.
    if (ext_ == nullptr)
        return nullptr;
    const std::u32string n = wide(name);
    return ext_->ops->Interface(ext_, reinterpret_cast<const QVChar *>(n.data()), n.size(), nullptr);
}

} // namespace yaldtest
