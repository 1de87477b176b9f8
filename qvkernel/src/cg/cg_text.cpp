/*
 * cg_text.cpp - the text the code generator writes itself: the environment
 * prelude of every unit, C structs from layout descriptors, and the
 * printf-style formatting of AddFormattedText.
 */
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cg/cg_internal.h"

namespace qvcg {

// Produces C source text for a unit and the table of host addresses that go with it. prelude
// declares the same five library functions that allowList binds first, so the two lists have to
// stay in step. structText turns a layout descriptor into a struct: isIdentifier and
// validDeclarator vet its parts, fill puts the names in, and compile-time checks follow the
// definition. formatText stands apart and replays a printf format one directive at a time. No
// state is kept between calls; results go back by value or through an out string.
std::string prelude(const char *moduleName)
{
    // The typedefs take int as 32 bits and long as 64, so a unit needs no system headers for them.
    // QVTEXT and QVCHAR likewise rely on a 32-bit wchar_t, and ZMISS is true just for a NaN, the
    // one value that differs from itself.
    std::string p =
        "typedef signed char int8_t;\n"
        "typedef unsigned char uint8_t;\n"
        "typedef short int16_t;\n"
        "typedef unsigned short uint16_t;\n"
        "typedef int int32_t;\n"
        "typedef unsigned int uint32_t;\n"
        "typedef long int64_t;\n"
        "typedef unsigned long uint64_t;\n"
        "typedef long intptr_t;\n"
        "typedef unsigned long uintptr_t;\n"
        "typedef unsigned long size_t;\n"
        "#define NULL ((void *)0)\n"
        "#define __offsetof(t, f) __builtin_offsetof(t, f)\n"
        "#define QVTEXT(s) ((const uint32_t *)(L##s))\n"
        "#define QVCHAR(c) ((uint32_t)(L##c))\n"
        "#define ZMISS(d) ((d) != (d))\n"
        "#define FP_SYNC() ((void)0)\n"
        "void *memset(void *, int, size_t);\n"
        "void *memcpy(void *, const void *, size_t);\n"
        "void *memmove(void *, const void *, size_t);\n"
        "void *malloc(size_t);\n"
        "void free(void *);\n";
    p += "#line 1 \"";
    p += moduleName; // an identifier: checked by Compile
    p += ".c\"\n";
    return p;
}

std::vector<Binding> allowList(const Session &s)
{
    std::vector<Binding> all = {
        {"memset", reinterpret_cast<void *>(&memset)},
        {"memcpy", reinterpret_cast<void *>(&memcpy)},
        // libtcc copies structures (dates, decimals) through memmove.
        {"memmove", reinterpret_cast<void *>(&memmove)},
        {"malloc", reinterpret_cast<void *>(&malloc)},
        {"free", reinterpret_cast<void *>(&free)},
    };
    for (const Binding &b : s.bound) {
        auto same = [&](const Binding &a) { return a.first == b.first; };
        // The search also covers names appended earlier in this loop, so a name bound twice is
        // listed once, with the later address. A session binding for malloc replaces the address
        // above in place.
        auto it = std::find_if(all.begin(), all.end(), same);
        if (it != all.end())
            it->second = b.second;
        else
            all.push_back(b);
    }
    return all;
}

bool isIdentifier(const char *name)
{
    if (!name || !*name) return false;
    if (!(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    for (const char *p = name; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
        // p - name is the index of the character, so 256 characters pass and the 257th, at index
        // 256, is refused.
        if (p - name > 255) return false;
    }
    return true;
}

namespace {

// A declarator holds exactly one "%s" and only the characters of types,
// pointers, arrays and function pointers, and the member list of an inline
// union or struct (braces that balance, with ";" and line ends only inside
// them): nothing that could end the struct, open a comment or a literal,
// or start a directive.
bool validDeclarator(const char *decl)
{
    if (!decl) return false;
    int holes = 0;
    int depth = 0;
    for (const char *p = decl; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '%') {
            if (p[1] != 's' || depth != 0) return false;
            holes++;
            p++;
            continue;
        }
        if (c == '{') {
            depth++;
            continue;
        }
        if (c == '}') {
            if (--depth < 0) return false;
            continue;
        }
        // "union { int i; double d; } %s" passes, while "int %s; int x" stops at the semicolon
        // because depth is 0 there.
        if ((c == ';' || c == '\n') && depth > 0) continue;
        bool ok = std::isalnum(c) || c == '_' || c == ' ' || c == '*' || c == '(' || c == ')' ||
                  c == '[' || c == ']' || c == ',';
        if (!ok) return false;
    }
    return holes == 1 && depth == 0;
}

// Plain substitution, not printf: "int (*%s)(void)" with the name cb becomes "int (*cb)(void)".
// validDeclarator has to run first, as it guarantees the single %s.
std::string fill(const char *decl, const char *name)
{
    std::string out;
    for (const char *p = decl; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            out += name;
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}

} // namespace

// Validates, sorts, then writes the struct with its gaps spelled out. For size 16 with a 4-byte a
// at 0 and an 8-byte b at 8, it emits a, a gap of 4 chars, then b, with no tail gap. On false, out
// keeps its old content.
bool structText(const QVCGStructDef *def, std::string &out)
{
    if (!def || !isIdentifier(def->name) || def->size == 0) return false;
    std::vector<const QVCGFieldDef *> rows;
    for (const QVCGFieldDef *f = def->fields; f && f->name; f++) {
        if (!isIdentifier(f->name) || !validDeclarator(f->decl) || f->size == 0) return false;
        // Testing the offset first keeps the subtraction from wrapping. In a struct of 16 bytes,
        // offset 12 with size 8 fails since 8 > 4. Afterwards offset + size can't overflow in the
        // code below.
        if (f->offset > def->size || f->size > def->size - f->offset) return false;
        if (std::strncmp(f->name, "__qvcg_", 7) == 0) return false; // our padding names
        rows.push_back(f);
    }
    // Rows may come in any order, but the gap arithmetic needs ascending offsets. Two rows at one
    // offset fail the overlap test below, as sizes are at least 1.
    std::stable_sort(rows.begin(), rows.end(), [](const QVCGFieldDef *a, const QVCGFieldDef *b) {
        return a->offset < b->offset;
    });
    for (size_t i = 1; i < rows.size(); i++) {
        if (rows[i]->offset < rows[i - 1]->offset + rows[i - 1]->size) return false; // overlap
        if (std::strcmp(rows[i]->name, rows[i - 1]->name) == 0) return false;
    }
    for (size_t i = 0; i < rows.size(); i++)
        for (size_t j = i + 1; j < rows.size(); j++)
            if (std::strcmp(rows[i]->name, rows[j]->name) == 0) return false;

    std::string s = "struct ";
    s += def->name;
    s += "\n{\n";
    uint64_t at = 0;
    char buf[96];
    int gap = 0;
    for (const QVCGFieldDef *f : rows) {
        if (f->offset > at) {
            std::snprintf(buf, sizeof buf, "  char __qvcg_gap%d[%" PRIu64 "];\n", gap++,
                          f->offset - at);
            s += buf;
        }
        s += "  " + fill(f->decl, f->name) + ";\n";
        at = f->offset + f->size;
    }
    if (def->size > at) {
        std::snprintf(buf, sizeof buf, "  char __qvcg_gap%d[%" PRIu64 "];\n", gap++,
                      def->size - at);
        s += buf;
    }
    s += "};\n";
    // One check a line: a wrong layout stops the compile with the line of
    // its check, whose name says which struct, field and property failed.
    // (An array of negative size rather than _Static_assert: libtcc leaks
    // on a failed _Static_assert.)
    std::string tag = std::string("struct ") + def->name;
    auto check = [&](const std::string &what, const std::string &cond) {
        s += "typedef char __qvcg_check_" + what + "[(" + cond + ") ? 1 : -1];\n";
    };
    for (const QVCGFieldDef *f : rows) {
        std::string field = std::string(def->name) + "_" + f->name;
        std::snprintf(buf, sizeof buf, "%" PRIu64, f->offset);
        // A gap can't place a field below its natural alignment: the compiler moves an 8-byte
        // aligned type from offset 4 to 8, and the check 8 == 4 then gives the array size -1.
        check(field + "_offset", "__builtin_offsetof(" + tag + ", " + f->name + ") == " + buf);
        std::snprintf(buf, sizeof buf, "%" PRIu64, f->size);
        // The null pointer is never followed, as sizeof looks at just the type. This catches a
        // declarator whose C type is wider or narrower than the row says.
        check(field + "_size", "sizeof(((" + tag + " *)0)->" + f->name + ") == " + buf);
    }
    std::snprintf(buf, sizeof buf, "%" PRIu64, def->size);
    check(std::string(def->name) + "_size", "sizeof(" + tag + ") == " + buf);
    out = std::move(s);
    return true;
}

// Each directive is cut out of fmt and handed to snprintf with an argument read in the type its
// modifiers call for. On false, the text appended so far stays in out.
bool formatText(std::string &out, const char *fmt, va_list ap)
{
    char piece[64];
    char buf[128];
    for (const char *p = fmt; *p;) {
        if (*p != '%') {
            const char *q = std::strchr(p, '%');
            size_t n = q ? static_cast<size_t>(q - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        const char *start = p++;
        if (*p == '%') {
            out += '%';
            p++;
            continue;
        }
        while (*p && std::strchr("-+ #0", *p)) p++;
        bool starWidth = false, starPrec = false, hasPrec = false;
        if (*p == '*') {
            starWidth = true;
            p++;
        } else {
            while (std::isdigit(static_cast<unsigned char>(*p))) p++;
        }
        if (*p == '.') {
            hasPrec = true;
            p++;
            if (*p == '*') {
                starPrec = true;
                p++;
            } else {
                while (std::isdigit(static_cast<unsigned char>(*p))) p++;
            }
        }
        int longs = 0;
        bool half = false, sizeT = false;
        while (*p == 'l' || *p == 'h' || *p == 'z') {
            if (*p == 'l') longs++;
            if (*p == 'h') half = true;
            if (*p == 'z') sizeT = true;
            p++;
        }
        char conv = *p;
        // Refuses a format that ends inside a directive, such as "%5", and more than two l.
        if (!conv || longs > 2) return false;
        p++;
        size_t len = static_cast<size_t>(p - start);
        if (len >= sizeof piece) return false;
        std::memcpy(piece, start, len);
        piece[len] = 0;
        // Width, precision and value have to be fetched in this order, the order in which the
        // caller passed them.
        int w = starWidth ? va_arg(ap, int) : 0;
        int pr = starPrec ? va_arg(ap, int) : 0;
        (void)hasPrec;
        auto emit = [&](auto value) {
            int n;
            if (starWidth && starPrec)
                n = std::snprintf(buf, sizeof buf, piece, w, pr, value);
            else if (starWidth)
                n = std::snprintf(buf, sizeof buf, piece, w, value);
            else if (starPrec)
                n = std::snprintf(buf, sizeof buf, piece, pr, value);
            else
                n = std::snprintf(buf, sizeof buf, piece, value);
            if (n < 0) return false;
            // snprintf returns the length without the terminator: 127 fits in buf, while 128 goes
            // to a string of 129 bytes and is formatted again from the values already read.
            if (static_cast<size_t>(n) < sizeof buf) {
                out.append(buf, static_cast<size_t>(n));
            } else {
                std::string big(static_cast<size_t>(n) + 1, '\0');
                if (starWidth && starPrec)
                    std::snprintf(big.data(), big.size(), piece, w, pr, value);
                else if (starWidth)
                    std::snprintf(big.data(), big.size(), piece, w, value);
                else if (starPrec)
                    std::snprintf(big.data(), big.size(), piece, pr, value);
                else
                    std::snprintf(big.data(), big.size(), piece, value);
                out.append(big.data(), static_cast<size_t>(n));
            }
            return true;
        };
        switch (conv) {
        case 's': {
            // A precision still applies to the replacement text: "%.3s" with null prints "(nu".
            const char *v = va_arg(ap, const char *);
            if (!emit(v ? v : "(null)")) return false;
            break;
        }
        case 'c':
            if (!emit(va_arg(ap, int))) return false;
            break;
        case 'd':
        case 'i':
            if (sizeT || longs == 2) {
                if (!emit(va_arg(ap, long long))) return false;
            } else if (longs == 1) {
                if (!emit(va_arg(ap, long))) return false;
            } else {
                int v = va_arg(ap, int);
                // A short arrives as an int and is cut back here: 70000 becomes 4464.
                if (!emit(half ? static_cast<int>(static_cast<short>(v)) : v)) return false;
            }
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (sizeT || longs == 2) {
                if (!emit(va_arg(ap, unsigned long long))) return false;
            } else if (longs == 1) {
                if (!emit(va_arg(ap, unsigned long))) return false;
            } else {
                if (!emit(va_arg(ap, unsigned))) return false;
            }
            break;
        // Handled without emit, so flags or a width in the directive have no effect. The address
        // 0x7f10 comes out as ((void *)0x7f10UL).
        case 'P': {
            // A pointer as a C expression the unit can use directly.
            void *v = va_arg(ap, void *);
            std::snprintf(buf, sizeof buf, "((void *)0x%" PRIxPTR "UL)",
                          reinterpret_cast<uintptr_t>(v));
            out += buf;
            break;
        }
        default: return false;
        }
    }
    return true;
}

} // namespace qvcg
