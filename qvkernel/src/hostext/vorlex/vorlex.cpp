// The function compiler extension "vorlex": compiler objects holding the
// functions of compiled plix text, and the interpreter that runs them over
// the values in their frames' slots.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <qvkernel/runtime/vorlex.h>

#include "containers/qveaa_array.h"
#include "plix_ast.h"
#include "registry.h"

namespace qvk::vorlex {
namespace {

// Compiles plix text into Function trees and runs them by walking those trees. A caller gets a
// Compiler from open, calls compile, looks up a function with findFunction, sets the slots of its
// single frame, then calls run or runCharacter. Each run builds a fresh Run whose statement and
// eval recurse over the tree; an error travels as a thrown Stop up to runFunction, which stores it
// in the Compiler for failed and message. The Compiler owns the functions, so their handles and
// frames last only until the next compile or closeCompiler.
struct Compiler {
    VorlexCompiler base;              // first: the caller's view
    int32_t encoding = 0;
    std::vector<std::unique_ptr<Function>> functions;
    bool failed = false;
    std::string message;
    int messageLine = 0;
};

Compiler *self(VorlexCompiler *vc) { return reinterpret_cast<Compiler *>(vc); }
// The cast works only while handle sits at the very start of Function.
Function *fnOf(VorlexFunction *f) { return reinterpret_cast<Function *>(f); }

// ---- values ---------------------------------------------------------------------

struct Value {
    // Tells which of the two members below counts. A default Value is a number holding NaN, which
    // stands for a missing value throughout the interpreter.
    bool text = false;
    double number = std::nan("");
    std::string chars;
};

Value num(double d)
{
    Value v;
    v.number = d;
    return v;
}
Value txt(std::string s)
{
    Value v;
    v.text = true;
    v.chars = std::move(s);
    return v;
}

struct Stop {
    std::string message;
    int line;
};

// Fifteen significant digits hide binary rounding, so 0.1 + 0.2 shows as 0.3. Such texts stay well
// under the 40 bytes of buf.
std::string shownNumber(double d)
{
    if (std::isnan(d)) return ".";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

// Gives the length without trailing blanks and leaves the text alone: "ab  " gives 2, an all-blank
// text 0.
size_t trimmed(const std::string &s)
{
    size_t n = s.size();
    while (n && s[n - 1] == ' ') n--;
    return n;
}

// NaN is unordered in C++, so missing values are settled first: they equal each other and sort
// below any number.
int compareNumbers(double a, double b)
{
    bool ma = std::isnan(a), mb = std::isnan(b);
    if (ma || mb) return ma && mb ? 0 : ma ? -1 : 1;
    return a < b ? -1 : a > b ? 1 : 0;
}

// Missing counts as false, like zero; a negative number is true.
bool truth(const Value &v, int line)
{
    if (v.text) throw Stop{"a condition needs a number, not a text", line};
    return !std::isnan(v.number) && v.number != 0;
}

class Run {
public:
    // Sized for all variables so that a variable's index works unchanged; the first nparms entries
    // stay unused because parameters live in slots.
    explicit Run(Function &f) : f_(f), locals_(f.vars.size()) {}

    // The value the function returns (none for a function without a result).
    Value call()
    {
        for (const auto &s : f_.body)
            if (statement(*s)) break;
        return result_;
    }

private:
    Value read(int var, int line)
    {
        const Variable &v = f_.vars[size_t(var)];
        if (var >= f_.nparms) return locals_[size_t(var)];
        void *slot = f_.slots[size_t(var)];
        if (!slot) throw Stop{"the parameter " + v.written + " has no value", line};
        if (v.type == 'n') return num(*static_cast<double *>(slot));
        const auto *x = static_cast<const X_STRING *>(slot);
        // The Value gets its own copy, cut by curlen rather than by a NUL, so a later write to the
        // slot cannot change it.
        return txt(std::string(static_cast<const char *>(x->data), x->curlen));
    }

    void write(int var, Value value, int line)
    {
        // A local takes whatever kind is assigned, but a parameter keeps its declared type: a
        // number is formatted for a text parameter, while a text for a numeric one stops the run.
        // Parameter writes land directly in the storage behind the slot.
        const Variable &v = f_.vars[size_t(var)];
        if (var >= f_.nparms) {
            locals_[size_t(var)] = std::move(value);
            return;
        }
        void *slot = f_.slots[size_t(var)];
        if (!slot) throw Stop{"the parameter " + v.written + " has no value", line};
        if (v.type == 'n') {
            if (value.text) throw Stop{"the numeric parameter " + v.written + " cannot take a text", line};
            *static_cast<double *>(slot) = value.number;
            return;
        }
        if (!value.text) value = txt(shownNumber(value.number));
        auto *x = static_cast<X_STRING *>(slot);
        // Longer text is cut without an error: with maxlen 4, "abcdef" stores "abcd" and curlen 4.
        size_t n = value.chars.size() < x->maxlen ? value.chars.size() : x->maxlen;
        if (n) std::memcpy(x->data, value.chars.data(), n);
        x->curlen = static_cast<unsigned short>(n);
    }

    Value element(const Expr &e)
    {
        const Variable &v = f_.vars[size_t(e.var)];
        // Slots exist for parameters only, so e.var must be below nparms.
        auto *arr = static_cast<const Array *>(f_.slots[size_t(e.var)]);
        Value at = eval(*e.a);
        if (at.text || std::isnan(at.number)) throw Stop{"the subscript of " + v.written + " is not a number", e.line};
        // Fractions round down: 2.9 reads the second element, at offset 1, while 0.5 becomes 0 and
        // stops the run. The range is tested on the double, so infinite or huge subscripts never
        // reach the conversion to size_t.
        double i = std::floor(at.number);
        if (!arr || i < 1 || i > arr->count || !arr->elements)
            throw Stop{"the subscript " + shownNumber(at.number) + " is outside the array " + v.written, e.line};
        size_t k = size_t(i) - 1;
        if (arr->type == 'n') return num(static_cast<const double *>(arr->elements)[k]);
        const X_STRING &x = static_cast<const X_STRING *>(arr->elements)[k];
        return txt(x.data ? std::string(static_cast<const char *>(x.data), x.curlen) : std::string());
    }

    // A missing operand comes back as NaN, so sums and products with it turn out missing without a
    // check of their own.
    double number(const Expr &e, const char *what)
    {
        Value v = eval(e);
        if (v.text) throw Stop{std::string(what) + " needs numbers, not texts", e.line};
        return v.number;
    }

    Value eval(const Expr &e)
    {
        switch (e.op) {
        case Op::Number: return num(e.number);
        case Op::Text: return txt(e.text);
        case Op::Missing: return num(std::nan(""));
        case Op::Var: return read(e.var, e.line);
        case Op::Element: return element(e);
        case Op::Dim: {
            auto *arr = static_cast<const Array *>(f_.slots[size_t(e.var)]);
            // An array parameter whose slot is null has size 0 here, whereas reading one of its
            // elements stops the run.
            return num(arr ? arr->count : 0);
        }
        case Op::Length: {
            Value v = eval(*e.a);
            if (!v.text) throw Stop{"length needs a text", e.line};
            return num(double(trimmed(v.chars)));
        }
        case Op::IsMissing: {
            Value v = eval(*e.a);
            return num(v.text ? (trimmed(v.chars) == 0) : std::isnan(v.number));
        }
        case Op::Neg: return num(-number(*e.a, "a minus sign"));
        case Op::Not: return num(!truth(eval(*e.a), e.line));
        case Op::Add: return num(number(*e.a, "addition") + number(*e.b, "addition"));
        case Op::Sub: return num(number(*e.a, "subtraction") - number(*e.b, "subtraction"));
        case Op::Mul: return num(number(*e.a, "multiplication") * number(*e.b, "multiplication"));
        case Op::Div: {
            double a = number(*e.a, "division"), b = number(*e.b, "division");
            if (std::isnan(a)) return num(a);
            if (std::isnan(b)) return num(b);
            // A zero divisor gives missing instead of infinity, so 7 / 0 does not stop the run.
            return num(b == 0 ? std::nan("") : a / b);
        }
        case Op::Concat: {
            // Trailing blanks are kept here, unlike in length and comparisons, and a missing
            // number joins as ".".
            Value a = eval(*e.a), b = eval(*e.b);
            std::string s = a.text ? a.chars : shownNumber(a.number);
            s += b.text ? b.chars : shownNumber(b.number);
            return txt(std::move(s));
        }
        // The right side is skipped when the left is false, so a text there raises no error in
        // that case.
        case Op::And: return num(truth(eval(*e.a), e.line) && truth(eval(*e.b), e.line));
        case Op::Or: return num(truth(eval(*e.a), e.line) || truth(eval(*e.b), e.line));
        default: break;
        }
        // Comparisons are handled from here on: both operands reduce to c, which is -1, 0 or 1,
        // and the second switch turns it into 1 or 0.
        Value a = eval(*e.a), b = eval(*e.b);
        int c;
        if (a.text && b.text) {
            // Trailing blanks are ignored, so "ab" equals "ab  ". When the shared bytes agree, the
            // shorter text is less: "ab" comes before "abc".
            size_t na = trimmed(a.chars), nb = trimmed(b.chars);
            int m = std::memcmp(a.chars.data(), b.chars.data(), na < nb ? na : nb);
            c = m != 0 ? (m < 0 ? -1 : 1) : na < nb ? -1 : na > nb ? 1 : 0;
        } else if (!a.text && !b.text) {
            c = compareNumbers(a.number, b.number);
        } else {
            throw Stop{"a number cannot be compared with a text", e.line};
        }
        switch (e.op) {
        case Op::Eq: return num(c == 0);
        case Op::Ne: return num(c != 0);
        case Op::Lt: return num(c < 0);
        case Op::Le: return num(c <= 0);
        case Op::Gt: return num(c > 0);
        default: return num(c >= 0);
        }
    }

    // True when the function ends here.
    bool statement(const Stmt &s)
    {
        switch (s.kind) {
        // The value is complete before write starts, so an assignment may read its own target.
        case StmtKind::Assign: write(s.var, eval(*s.value), s.line); return false;
        case StmtKind::If: {
            const auto &list = truth(eval(*s.value), s.line) ? s.then : s.otherwise;
            for (const auto &t : list)
                if (statement(*t)) return true;
            return false;
        }
        case StmtKind::Return:
            // A plain return leaves result_ as a missing number. The true below passes up through
            // enclosing If blocks and ends the loop in call.
            if (s.value) result_ = eval(*s.value);
            return true;
        case StmtKind::Error: {
            Value v = eval(*s.value);
            throw Stop{v.text ? v.chars : shownNumber(v.number), s.line};
        }
        }
        return true;
    }

    Function &f_;
    std::vector<Value> locals_;
    Value result_;
};

// Runs the function; false after an error, whose message the compiler keeps.
bool runFunction(Compiler *c, Function *f, Value &result)
{
    // Clears only the flag; the old message and line stay until something replaces them.
    c->failed = false;
    try {
        Run r(*f);
        result = r.call();
        return true;
    } catch (const Stop &s) {
        c->message = s.message;
        c->messageLine = s.line;
    } catch (const std::bad_alloc &) {
        c->message = "out of memory";
        c->messageLine = f->line;
    }
    c->failed = true;
    return false;
}

// ---- the compiler object's operations ----------------------------------------

QVStatus compile(VorlexCompiler *vc, const char *text, size_t len, const void *, size_t)
{
    Compiler *c = self(vc);
    // Destroys the functions of the previous compile even if the new text fails, so handles given
    // out earlier must not be used again.
    c->functions.clear();
    c->failed = !compilePlix(text, len, c->functions, c->message, c->messageLine);
    if (c->failed) return QV_INVALID;
    for (auto &f : c->functions) {
        // The vector needs its final size before its address goes into the frame, since growing it
        // later would leave frame.slots dangling. A null entry marks a parameter that has no value
        // yet.
        f->slots.assign(size_t(f->nparms), nullptr);
        f->frame.slots = f->slots.empty() ? nullptr : f->slots.data();
        f->handle.nframes = 1;
        f->handle.frames = &f->frame;
    }
    return 0;
}

VorlexFunction *findFunction(VorlexCompiler *vc, const char *name, size_t len)
{
    std::string key;
    // Lowering the request lets "ADD" find a function stored as "add". The unsigned cast keeps
    // tolower defined for bytes above 127.
    for (size_t i = 0; i < len; i++) key += char(std::tolower(static_cast<unsigned char>(name[i])));
    for (auto &f : self(vc)->functions)
        if (f->name == key) return &f->handle;
    return nullptr;
}

QVStatus prepare(VorlexCompiler *, int32_t) { return 0; }

QVStatus run(VorlexCompiler *vc, VorlexFunction *fn, int32_t frame, double *result, int32_t)
{
    if (!fn || frame != 0) return QV_INVALID;
    Compiler *c = self(vc);
    Function *f = fnOf(fn);
    Value r;
    if (!runFunction(c, f, r)) {
        // An error inside the function still returns 0; the caller learns of it through failed.
        if (result) *result = std::nan("");
        return 0;
    }
    if ((f->handle.flags & VORLEX_RESULT_MASK) == VORLEX_RESULT_NUMERIC) {
        if (r.text) {
            c->failed = true;
            c->message = "the function returns a number, not a text";
            c->messageLine = f->line;
        }
        if (result) *result = r.text ? std::nan("") : r.number;
    }
    return 0;
}

QVStatus runCharacter(VorlexCompiler *vc, VorlexFunction *fn, int32_t frame, X_STRING *result)
{
    if (!fn || frame != 0 || !result) return QV_INVALID;
    Compiler *c = self(vc);
    Function *f = fnOf(fn);
    Value r;
    // Emptied first, so a failed run leaves no stale text behind.
    result->curlen = 0;
    if (!runFunction(c, f, r)) return 0;
    // A numeric result is accepted too: 2.5 arrives as "2.5", a missing one as ".".
    if (!r.text) r = txt(shownNumber(r.number));
    size_t n = r.chars.size() < result->maxlen ? r.chars.size() : result->maxlen;
    if (n) std::memcpy(result->data, r.chars.data(), n);
    result->curlen = static_cast<unsigned short>(n);
    return 0;
}

int32_t parmCount(VorlexCompiler *, VorlexFunction *fn) { return fn ? fnOf(fn)->nparms : 0; }

QVStatus parmDescriptor(VorlexCompiler *, VorlexFunction *fn, int32_t index, VorlexParmDesc *out)
{
    if (!fn || !out || index < 0 || index >= fnOf(fn)->nparms) return QV_INVALID;
    const Variable &v = fnOf(fn)->vars[size_t(index)];
    out->kind = v.array ? 'm' : 'v';
    out->type = v.type;
    out->flags = v.byref ? VORLEX_PARM_BYREF : 0u;
    // Borrowed from the Function, so the name lasts no longer than the function does.
    out->name = v.written.c_str();
    return 0;
}

int32_t hasResult(VorlexCompiler *, VorlexFunction *fn)
{
    return fn && (fn->flags & VORLEX_RESULT_MASK) != VORLEX_RESULT_NONE;
}

void *newArray(VorlexCompiler *, VorlexFunction *fn, int32_t index)
{
    if (!fn || index < 0 || index >= fnOf(fn)->nparms) return nullptr;
    Function *f = fnOf(fn);
    auto *a = new (std::nothrow) Array;
    if (!a) return nullptr;
    // Taken from the parameter so that setArray can refuse elements of another type.
    a->type = f->vars[size_t(index)].type;
    f->arrays.emplace_back(a);
    return a;
}

QVStatus setArray(VorlexCompiler *, void *array, char type, int32_t count, int32_t, int32_t *result,
                  const void *elements)
{
    auto *a = static_cast<Array *>(array);
    bool fits = a && a->type == type && count >= 0;
    if (result) *result = fits ? 0 : 1;
    if (!fits) return QV_INVALID;
    a->count = count;
    // Only the pointer is kept, so the elements must outlive the runs that read them. A count of 0
    // is accepted and puts each subscript out of range.
    a->elements = elements;
    return 0;
}

int32_t failed(VorlexCompiler *vc) { return self(vc)->failed ? 1 : 0; }

// The text belongs to the compiler and holds until a later failure or compile changes it. Ask
// failed first, since it may stem from an earlier run.
const char *message(VorlexCompiler *vc, size_t *len, int32_t *line)
{
    Compiler *c = self(vc);
    if (len) *len = c->message.size();
    if (line) *line = c->messageLine;
    return c->message.c_str();
}

void closeCompiler(VorlexCompiler *vc) { delete self(vc); }

// Filled by position, so the order must match the members of VorlexCompilerOps.
const VorlexCompilerOps kCompilerOps = {compile, findFunction, prepare,     run,      runCharacter,
                                        parmCount, parmDescriptor, hasResult, newArray, setArray,
                                        failed,  message,      closeCompiler};

VorlexCompiler *open(QVExtension *, const VorlexParms *parms)
{
    // Running out of memory gives a null return instead of an exception crossing the interface.
    auto *c = new (std::nothrow) Compiler;
    if (!c) return nullptr;
    c->base.ops = &kCompilerOps;
    c->encoding = parms ? parms->encoding : 0;
    return &c->base;
}

const VorlexOps kOps = {open};

void *vorlexInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, VORLEX_INTERFACE) ? const_cast<VorlexOps *>(&kOps) : nullptr;
}

const QVKExtensionDef kVorlexExtension = {VORLEX_EXT_NAME, VORLEX_MAJOR, VORLEX_MINOR, VORLEX_REVISION,
                                          vorlexInterface};

} // namespace
} // namespace qvk::vorlex

QVK_REGISTER_EXTENSION(qvk::vorlex::kVorlexExtension)
