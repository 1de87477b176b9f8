// A host extension loaded by name for the length of a test, and its
// interfaces by name.
#pragma once

#include <qvkernel/kernel/qvk.h>

namespace yaldtest {

class LoadedExtension {
public:
    explicit LoadedExtension(const char *name);
    ~LoadedExtension();
    LoadedExtension(const LoadedExtension &) = delete;
    LoadedExtension &operator=(const LoadedExtension &) = delete;

    QVExtension *get() const { return ext_; }
    // The entry of an interface, or null (also when the load failed).
    void *interface(const char *name) const;

private:
    QVExtension *ext_;
};

} // namespace yaldtest
