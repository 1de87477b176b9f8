// The formats a format object knows, by upper-case name.
#ifndef QVKERNEL_SRC_HOSTEXT_QVEFMT_FORMAT_STORE_H
#define QVKERNEL_SRC_HOSTEXT_QVEFMT_FORMAT_STORE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qvkernel/runtime/qvefmt.h"

namespace qvk::fmt {

struct Format {
    QVEFMTInfo info;
    struct Value {
        std::u32string match; // the value as written, without trailing blanks
        bool hasNumber;       // match reads as a number
        double number;
        std::u32string label;
    };
    std::vector<Value> values;
};

class Store {
public:
    const Format *find(const std::u32string &name) const
    {
        auto it = formats_.find(name);
        return it == formats_.end() ? nullptr : it->second.get();
    }
    // A replaced format stays alive: callers may still hold its record.
    void put(const std::u32string &name, Format &&fmt)
    {
        auto next = std::make_unique<Format>(std::move(fmt));
        auto it = formats_.find(name);
        if (it != formats_.end()) {
            retired_.push_back(std::move(it->second));
            it->second = std::move(next);
        } else {
            formats_.emplace(name, std::move(next));
        }
    }

private:
    std::map<std::u32string, std::unique_ptr<Format>> formats_;
    std::vector<std::unique_ptr<Format>> retired_;
};

// The user-defined format of a format object by upper-case name, or null
// (a built-in format, or none of that name).
const Format *userFormat(QVEFMT *f, const std::u32string &name);

// Applies the user-defined formats of an XML text (see qvefmt.h): all of
// them, or none when the text is not valid.
QVStatus applyFormatsXml(Store &store, const QVChar *text, int64_t len, const char *source,
                         QVJournal *jnl);

} // namespace qvk::fmt

#endif
