// The format extension "qvefmt": format objects with the built-in formats
// and the user-defined ones applied from XML (format_xml.cpp reads them).
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <type_traits>

#include "qvkernel/kernel/nls.h"
#include "containers/qveaa_array.h"
#include "hostext/qvefmt/format_store.h"
#include "registry.h"

namespace qvk::fmt {

namespace {

QVChar upper(QVChar c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

std::u32string keyOf(const QVChar *name, int64_t len)
{
    std::u32string k;
    for (int64_t i = 0; i < len; i++)
        k.push_back(char32_t(upper(name[i])));
    return k;
}

struct Builtin {
    const char *name;
    int32_t class1, minW, maxW, defW, maxD;
};

const Builtin kBuiltins[] = {
    {"BEST", QVEFMT_NUMERIC, 1, 32, 12, 0},   {"F", QVEFMT_NUMERIC, 1, 32, 12, 31},
    {"COMMA", QVEFMT_NUMERIC, 1, 32, 6, 31},  {"DOLLAR", QVEFMT_NUMERIC, 1, 32, 6, 31},
    {"Z", QVEFMT_NUMERIC, 1, 32, 1, 31},      {"$", QVEFMT_CHARACTER, 1, 32767, 8, 0},
    {"$CHAR", QVEFMT_CHARACTER, 1, 32767, 8, 0},
};

// Writes text into out (cap QVChars) aligned in width w: right for numbers,
// left for text; a number too wide for w becomes w asterisks.
QVStatus place(const std::u32string &text, int32_t w, bool right, QVChar *out, size_t cap,
               size_t *outlen)
{
    size_t width = w > 0 ? (size_t)w : text.size();
    if (width > cap)
        return QV_INVALID;
    if (right && text.size() > width) {
        for (size_t i = 0; i < width; i++)
            out[i] = '*';
    } else {
        size_t n = text.size() < width ? text.size() : width;
        size_t pad = width - n;
        size_t at = right ? pad : 0;
        for (size_t i = 0; i < width; i++)
            out[i] = ' ';
        for (size_t i = 0; i < n; i++)
            out[at + i] = QVChar(text[i]);
    }
    *outlen = width;
    return QV_OK;
}

std::u32string ascii(const char *s)
{
    std::u32string t;
    for (; *s; s++)
        t.push_back(char32_t((unsigned char)*s));
    return t;
}

// A value that rounds to zero is written without a sign: -0.001 in two
// decimals is 0.00, not -0.00.
void dropSignOfZero(std::string &text)
{
    if (text.empty() || text[0] != '-')
        return;
    for (char c : text)
        if (c >= '1' && c <= '9')
            return;
    text.erase(0, 1);
}

// Commas between the thousands of a number's text when asked.
std::u32string grouped(std::string s, bool group)
{
    if (group) {
        size_t start = s[0] == '-' ? 1 : 0;
        size_t point = s.find('.');
        size_t end = point == std::string::npos ? s.size() : point;
        for (long i = (long)end - 3; i > (long)start; i -= 3)
            s.insert((size_t)i, ",");
    }
    return ascii(s.c_str());
}

// The text of v with d decimals, rounded from the shortest decimal text
// that reads back as v, half away from zero: 2.5 in no decimals is 3, and
// 1.005 (a double just below it) in two is 1.01, as the value reads.
std::string roundedFixed(double v, int32_t d)
{
    char buf[400];
    if (!isfinite(v)) {
        snprintf(buf, sizeof buf, "%.*f", d, v);
        return buf;
    }
    for (int prec = 1; prec <= 17; prec++) {
        snprintf(buf, sizeof buf, "%.*e", prec - 1, v);
        if (strtod(buf, nullptr) == v)
            break;
    }
    // buf is [-]D[.DDD]e[+-]X: digit i of the digits weighs 10^(X - i).
    const char *at = buf;
    bool negative = *at == '-';
    if (negative)
        at++;
    std::string digits;
    for (; *at != 'e'; at++)
        if (*at >= '0' && *at <= '9')
            digits.push_back(*at);
    long exponent = strtol(at + 1, nullptr, 10);
    // The digits down to 10^-d, as one whole number of 10^-d units.
    long keep = exponent + d + 1;
    std::string units;
    if (keep > 0) {
        units = digits.substr(0, (size_t)std::min<long>(keep, (long)digits.size()));
        units.append((size_t)std::max<long>(keep - (long)digits.size(), 0), '0');
    }
    if (keep >= 0 && keep < (long)digits.size() && digits[(size_t)keep] >= '5') {
        size_t i = units.size();
        while (i > 0 && units[i - 1] == '9')
            units[--i] = '0';
        if (i == 0)
            units.insert(units.begin(), '1');
        else
            units[i - 1]++;
    }
    if (units.size() < (size_t)d + 1)
        units.insert(units.begin(), (size_t)d + 1 - units.size(), '0');
    if (d > 0)
        units.insert(units.size() - (size_t)d, 1, '.');
    return (negative ? "-" : "") + units;
}

// Digits of v with d decimals, grouped by commas when asked.
std::u32string plainNumber(double v, int32_t d, bool group)
{
    std::string s = roundedFixed(v, d);
    dropSignOfZero(s);
    return grouped(s, group);
}

// All the digits of v, then d zero decimals.
std::u32string plainInteger(int64_t v, int32_t d, bool group)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%lld", (long long)v);
    std::string s = buf;
    if (d > 0) {
        s.push_back('.');
        s.append((size_t)d, '0');
    }
    return grouped(s, group);
}

std::u32string unsignedZero(const char *text)
{
    std::string s = text;
    dropSignOfZero(s);
    return ascii(s.c_str());
}

// The shortest text of v that reads back as v and fits in w characters;
// when none does, the most precise text that fits.
std::u32string bestNumber(double v, int32_t w)
{
    char buf[64];
    for (int prec = 1; prec <= 17; prec++) {
        snprintf(buf, sizeof buf, "%.*g", prec, v);
        if ((int32_t)strlen(buf) <= w && strtod(buf, nullptr) == v)
            return unsignedZero(buf);
    }
    for (int prec = 17; prec >= 1; prec--) {
        snprintf(buf, sizeof buf, "%.*g", prec, v);
        if ((int32_t)strlen(buf) <= w)
            return unsignedZero(buf);
    }
    return unsignedZero(buf);
}

struct Object {
    QVEFMT base;
    Store store;
    QVNlsLocale *locale = nullptr;
    QVChar missing = '.';
};

Object *objectOf(QVEFMT *f) { return reinterpret_cast<Object *>(f); }

QVStatus setLocale(QVEFMT *f, QVNlsLocale *locale)
{
    objectOf(f)->locale = locale;
    return QV_OK;
}

QVStatus applySetting(QVEFMT *f, const QVEFMTSetting *setting)
{
    if (setting != nullptr && setting->missing != 0)
        objectOf(f)->missing = setting->missing;
    return QV_OK;
}

QVStatus applyXML(QVEFMT *f, const QVChar *text, int64_t len, const char *source, QVJournal *jnl)
{
    return applyFormatsXml(objectOf(f)->store, text, len, source, jnl);
}

const QVEFMTInfo *find(QVEFMT *f, const QVChar *name, int64_t len, QVNlsLocale *, int32_t, QVJournal *)
{
    if (name == nullptr || len <= 0)
        return nullptr;
    const Format *fmt = objectOf(f)->store.find(keyOf(name, len));
    return fmt != nullptr ? &fmt->info : nullptr;
}

const Format *formatOf(Object *o, const QVEFMTInfo *info)
{
    return info != nullptr ? o->store.find(std::u32string(reinterpret_cast<const char32_t *>(info->name)))
                           : nullptr;
}

// A number through a numeric format: a value with a label of the format
// gets the label, BEST and user-defined formats without decimals the
// shortest text that fits, the others the value's digits (digits(d, group)).
template <typename Value, typename Digits>
QVStatus renderValue(QVEFMT *f, const QVEFMTInfo *info, int32_t w, int32_t d, Value value, Digits digits,
                     QVChar *out, size_t cap, size_t *outlen)
{
    Object *o = objectOf(f);
    const Format *fmt = formatOf(o, info);
    if (fmt == nullptr || info->class1 != QVEFMT_NUMERIC)
        return QV_INVALID;
    if (w <= 0)
        w = info->defWidth;
    if (d < 0 || d > 31)
        d = info->defDec;
    if (isnan((double)value))
        return place(std::u32string(1, char32_t(o->missing)), w, true, out, cap, outlen);
    for (const Format::Value &v : fmt->values)
        if (v.hasNumber && v.number == (double)value)
            return place(v.label, w, false, out, cap, outlen);
    std::u32string text;
    std::u32string name = reinterpret_cast<const char32_t *>(info->name);
    if (name == U"BEST" || (fmt->info.userDefined && d == 0)) {
        // An integer keeps all its digits where they fit.
        if constexpr (std::is_integral_v<Value>)
            text = digits(0, false);
        if (text.empty() || (int32_t)text.size() > w)
            text = bestNumber((double)value, w);
    } else if (name == U"COMMA")
        text = digits(d, true);
    else if (name == U"DOLLAR") {
        // The sign goes before the currency sign: -$1,234.50.
        text = digits(d, true);
        bool negative = !text.empty() && text[0] == '-';
        text = (negative ? U"-$" : U"$") + (negative ? text.substr(1) : text);
    } else
        text = digits(d, false);
    if (name == U"Z" && (int32_t)text.size() < w) {
        bool negative = !text.empty() && text[0] == '-';
        std::u32string rest = negative ? text.substr(1) : text;
        size_t zeros = (size_t)w - text.size();
        text = (negative ? U"-" : U"") + std::u32string(zeros, U'0') + rest;
    }
    return place(text, w, true, out, cap, outlen);
}

QVStatus renderNumber(QVEFMT *f, const QVEFMTInfo *info, int32_t w, int32_t d, double value, QVChar *out,
                      size_t cap, size_t *outlen)
{
    return renderValue(f, info, w, d, value, [&](int32_t k, bool group) { return plainNumber(value, k, group); },
                       out, cap, outlen);
}

QVStatus renderInteger(QVEFMT *f, const QVEFMTInfo *info, int32_t w, int32_t d, int64_t value, QVChar *out,
                       size_t cap, size_t *outlen)
{
    return renderValue(f, info, w, d, value, [&](int32_t k, bool group) { return plainInteger(value, k, group); },
                       out, cap, outlen);
}

QVStatus renderText(QVEFMT *f, const QVEFMTInfo *info, int32_t w, const QVChar *text, int64_t len,
                    QVChar *out, size_t cap, size_t *outlen)
{
    Object *o = objectOf(f);
    const Format *fmt = formatOf(o, info);
    if (fmt == nullptr || info->class1 != QVEFMT_CHARACTER || (text == nullptr && len > 0))
        return QV_INVALID;
    std::u32string value(reinterpret_cast<const char32_t *>(text), (size_t)(len > 0 ? len : 0));
    std::u32string trimmed = value;
    while (!trimmed.empty() && trimmed.back() == U' ')
        trimmed.pop_back();
    for (const Format::Value &v : fmt->values)
        if (v.match == trimmed)
            return place(v.label, w > 0 ? w : (fmt->info.userDefined ? fmt->info.defWidth : 0), false,
                         out, cap, outlen);
    return place(value, w, false, out, cap, outlen);
}

void destroy(QVEFMT *f) { delete objectOf(f); }

const QVEFMTOps kOps = {setLocale, applySetting, applyXML, find, renderNumber, renderText, destroy, renderInteger};

QVEFMT *create(QVEFMTFactory *)
{
    Object *o = new (std::nothrow) Object;
    if (o == nullptr)
        return nullptr;
    o->base.ops = &kOps;
    try {
        for (const Builtin &b : kBuiltins) {
            Format fmt = {};
            std::u32string name = ascii(b.name);
            for (size_t i = 0; i < name.size(); i++)
                fmt.info.name[i] = QVChar(name[i]);
            fmt.info.class1 = b.class1;
            fmt.info.minWidth = b.minW;
            fmt.info.maxWidth = b.maxW;
            fmt.info.defWidth = b.defW;
            fmt.info.maxDec = b.maxD;
            o->store.put(name, std::move(fmt));
        }
    } catch (const std::bad_alloc &) {
        delete o;
        return nullptr;
    }
    return &o->base;
}

const QVEFMTFactoryOps kFactoryOps = {create};
QVEFMTFactory gFactory = {&kFactoryOps};

void *qvefmtInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEFMT_INTERFACE) ? &gFactory : nullptr;
}

const QVKExtensionDef kQvefmtExtension = {QVEFMT_EXT_NAME, QVEFMT_MAJOR, QVEFMT_MINOR,
                                          QVEFMT_REVISION, qvefmtInterface};

} // namespace

const Format *userFormat(QVEFMT *f, const std::u32string &name)
{
    if (f == nullptr || f->ops != &kOps)
        return nullptr;
    const Format *fmt = objectOf(f)->store.find(name);
    return fmt != nullptr && fmt->info.userDefined ? fmt : nullptr;
}

} // namespace qvk::fmt

QVK_REGISTER_EXTENSION(qvk::fmt::kQvefmtExtension)
