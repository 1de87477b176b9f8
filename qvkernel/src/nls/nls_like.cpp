// SQL LIKE over QVChar text.  The pattern is read once into tokens (a
// literal character, any one character, any run); the match walks text and
// tokens with one backtracking point, the latest run, so it needs no
// recursion and at most text x pattern steps.
#include "nls/nls.h"

#include <cstring>
#include <new>
#include <cstdint>
#include <vector>

namespace {

enum class Tok : uint8_t { Literal, One, Run };

struct Token {
    Tok kind;
    QVChar ch;
};

bool tokenize(const QVChar *p, size_t n, const QVChar *escape, std::vector<Token> &out) {
    for (size_t i = 0; i < n; i++) {
        if (escape && p[i] == *escape) {
            if (++i == n) return false;
            out.push_back({Tok::Literal, p[i]});
        } else if (p[i] == '%') {
            if (out.empty() || out.back().kind != Tok::Run) out.push_back({Tok::Run, 0});
        } else if (p[i] == '_') {
            out.push_back({Tok::One, 0});
        } else {
            out.push_back({Tok::Literal, p[i]});
        }
    }
    return true;
}

bool matches(const QVChar *t, size_t n, const std::vector<Token> &pat) {
    size_t ti = 0, pi = 0;
    size_t runAt = SIZE_MAX, runText = 0; // token after the latest run, text it resumes at
    while (ti < n) {
        if (pi < pat.size() && pat[pi].kind == Tok::Run) {
            runAt = ++pi;
            runText = ti;
        } else if (pi < pat.size() && (pat[pi].kind == Tok::One || pat[pi].ch == t[ti])) {
            pi++;
            ti++;
        } else if (runAt != SIZE_MAX) {
            pi = runAt;
            ti = ++runText;
        } else {
            return false;
        }
    }
    while (pi < pat.size() && pat[pi].kind == Tok::Run) pi++;
    return pi == pat.size();
}

} // namespace

QVStatus qvk_nlsLike(const void *text, size_t textbytes, const void *pattern, size_t patbytes, const void *escape,
                     size_t escbytes, int32_t *match) {
    if (match) *match = 0;
    if (escbytes != 0 && escbytes != sizeof(QVChar)) return QV_INVALID;
    if ((textbytes && !text) || (patbytes && !pattern) || (escbytes && !escape)) return QV_INVALID;
    QVChar esc = 0;
    if (escbytes) memcpy(&esc, escape, sizeof esc);
    try {
        // Copies: the caller's text need not be aligned for QVChar.
        std::vector<QVChar> t(textbytes / sizeof(QVChar)), p(patbytes / sizeof(QVChar));
        if (!t.empty()) memcpy(t.data(), text, t.size() * sizeof(QVChar));
        if (!p.empty()) memcpy(p.data(), pattern, p.size() * sizeof(QVChar));
        std::vector<Token> tokens;
        tokens.reserve(p.size());
        if (!tokenize(p.data(), p.size(), escbytes ? &esc : nullptr, tokens)) return QV_INVALID;
        if (match) *match = matches(t.data(), t.size(), tokens) ? 1 : 0;
        return QV_OK;
    } catch (const std::bad_alloc &) {
        return QV_NOMEM;
    }
}
