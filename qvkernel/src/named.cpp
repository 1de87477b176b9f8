// Named values: numbers (kind 3), object pointers (kind 5) and texts
// (kind 1) by name.  Names "OSENV.X" read the environment variable X as text
// (or as a number, when asked for kind 3) and cannot be set.
#include "kernel.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>
#include <string>

namespace {

// Each operation first asks env_name whether the name belongs to the environment; such names go to
// getenv and are refused by qvk_NamedSet. Other names are looked up in one process-wide table
// under its mutex, and a stored value is read back only as the kind it was set with. Numbers and
// object pointers come out through qvk_NamedGet, texts through qvk_NamedGetText.
constexpr char kEnvPrefix[] = "OSENV.";
// sizeof counts the terminating zero, so this is 7 - 1 = 6.
constexpr size_t kEnvPrefixLen = sizeof kEnvPrefix - 1;

// kind tells which one of the other fields holds the value. An object is kept as a bare pointer,
// and replacing the entry does not release it.
struct Value {
    int32_t kind;
    int64_t number;
    void *object;
    std::string text;
};

struct Table {
    std::mutex lock;
    std::map<std::string, Value> values;
};

Table &table()
{
    static Table *t = new Table; // never destroyed: values may be read at exit
    return *t;
}

// Something must follow the prefix: "OSENV.HOME" has length 10 and yields "HOME", while the bare
// "OSENV." of length 6 is not an environment name.
bool env_name(const char *name, size_t len, std::string *var)
{
    if (len <= kEnvPrefixLen || strncmp(name, kEnvPrefix, kEnvPrefixLen) != 0)
        return false;
    var->assign(name + kEnvPrefixLen, len - kEnvPrefixLen);
    return true;
}

const char *env_value(const std::string &var)
{
    // getenv stops at the first zero byte and would look up a shorter, different name.
    if (var.find('\0') != std::string::npos)
        return nullptr;
    return getenv(var.c_str());
}

bool parse_number(const char *text, int64_t *out)
{
    // strtoll reports overflow through errno but does not clear it on success, so an old error
    // would otherwise be mistaken for a new one.
    errno = 0;
    char *end = nullptr;
    long long v = strtoll(text, &end, 10);
    // Trailing blanks are allowed: "42 " gives 42, while "42x" stops at the x and is refused.
    while (end && (*end == ' ' || *end == '\t'))
        end++;
    if (errno || end == text || *end)
        return false;
    *out = v;
    return true;
}

// cap includes the terminator: a text of 5 bytes needs cap 6, and with cap 5 only 4 bytes are
// copied and QV_TRUNCATED is returned. *outlen is set first, so a call without a buffer learns the
// size needed, though it also returns QV_TRUNCATED.
QVStatus copy_text(const char *text, size_t n, char *out, size_t cap, size_t *outlen)
{
    if (outlen)
        *outlen = n;
    if (!out || cap == 0)
        return QV_TRUNCATED;
    size_t k = n < cap - 1 ? n : cap - 1;
    memcpy(out, text, k);
    out[k] = 0;
    return k < n ? QV_TRUNCATED : QV_OK;
}

} // namespace

int qvk_NamedExists(const char *name, size_t len)
{
    if (!name)
        return 0;
    std::string var;
    if (env_name(name, len, &var))
        return env_value(var) != nullptr;
    Table &t = table();
    std::lock_guard<std::mutex> g(t.lock);
    return t.values.count(std::string(name, len)) != 0;
}

QVStatus qvk_NamedGet(const char *name, size_t len, int32_t kind, void *out)
{
    if (!name || !out)
        return QV_INVALID;
    std::string var;
    if (env_name(name, len, &var)) {
        const char *v = env_value(var);
        if (!v)
            return QV_NOTFOUND;
        if (kind != QVNAMED_NUMBER)
            return QV_INVALID; // environment values are text: use NamedGetText
        int64_t n;
        if (!parse_number(v, &n))
            return QV_INVALID;
        memcpy(out, &n, sizeof n);
        return QV_OK;
    }
    Table &t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.values.find(std::string(name, len));
    if (it == t.values.end())
        return QV_NOTFOUND;
    // A reference into the table, valid here because the lock is held until the function returns.
    const Value &v = it->second;
    if (v.kind != kind)
        return QV_INVALID;
    if (kind == QVNAMED_NUMBER)
        memcpy(out, &v.number, sizeof v.number);
    else if (kind == QVNAMED_OBJECT)
        memcpy(out, &v.object, sizeof v.object);
    else
        return QV_INVALID; // texts are read with NamedGetText
    return QV_OK;
}

// How value is read depends on kind: it points to an int64_t for a number, to a pointer for an
// object, and is itself the zero-terminated string for a text, which is copied. An existing entry
// is replaced even if its kind differs.
QVStatus qvk_NamedSet(const char *name, size_t len, int32_t kind, const void *value)
{
    if (!name || len == 0 || !value)
        return QV_INVALID;
    std::string var;
    // env_name does not match the bare prefix, so it is compared separately to keep it out of the
    // table.
    if (env_name(name, len, &var) || (len == kEnvPrefixLen && memcmp(name, kEnvPrefix, len) == 0))
        return QV_DENIED; // the environment is read-only
    Value v{kind, 0, nullptr, {}};
    if (kind == QVNAMED_NUMBER)
        memcpy(&v.number, value, sizeof v.number);
    else if (kind == QVNAMED_OBJECT)
        memcpy(&v.object, value, sizeof v.object);
    else if (kind == QVNAMED_TEXT)
        v.text = (const char *)value;
    else
        return QV_INVALID;
    Table &t = table();
    std::lock_guard<std::mutex> g(t.lock);
    t.values[std::string(name, len)] = std::move(v);
    return QV_OK;
}

// Text of an environment or text value, NUL-terminated in out; *outlen is
// the full length, and QV_TRUNCATED says the value did not fit.
QVStatus qvk_NamedGetText(const char *name, size_t len, char *out, size_t cap, size_t *outlen)
{
    if (!name)
        return QV_INVALID;
    std::string var;
    if (env_name(name, len, &var)) {
        const char *v = env_value(var);
        if (!v)
            return QV_NOTFOUND;
        return copy_text(v, strlen(v), out, cap, outlen);
    }
    Table &t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.values.find(std::string(name, len));
    if (it == t.values.end())
        return QV_NOTFOUND;
    if (it->second.kind != QVNAMED_TEXT)
        return QV_INVALID;
    // Copied out under the lock, since another thread's set could replace the string.
    return copy_text(it->second.text.data(), it->second.text.size(), out, cap, outlen);
}
