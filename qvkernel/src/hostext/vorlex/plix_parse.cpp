// The plix parser: a recursive descent over the text's tokens, resolving
// names to the function's variables as it goes.
#include <cctype>
#include <cstdlib>

#include "plix_ast.h"

namespace qvk::vorlex {
namespace {

// Turns plix text into Function trees in a single pass. The Parser asks the Lexer for one token at
// a time and looks no further ahead than tok_; each grammar method starts on its first token and
// leaves tok_ on the one after its last. Names become indexes into the current function's vars as
// they are read, so a local must be assigned earlier in the text than it is used. Errors in the
// text are thrown as Failure from wherever they are found, and compilePlix turns them into a
// message and a line.
enum class Tok { End, Name, Number, Text, Punct };

// A token made with the defaults is the end of the text. For a Text, text holds the contents
// without quotes; written is filled for names only.
struct Token {
    Tok kind = Tok::End;
    std::string text;                 // names lower-cased; punctuation as written
    std::string written;
    double number = 0;
    int line = 1;
};

struct Failure {
    std::string message;
    int line;
};

// Reads the caller's memory in place, so the text must outlive the lexer. It is bounded by end_
// and needs no closing zero.
class Lexer {
public:
    Lexer(const char *p, size_t n) : p_(p), end_(p + n) {}

    Token next()
    {
        skip();
        Token t;
        // Taken after skip, so it is the line the token starts on, even for a text that runs over
        // several lines. At the end, each further call gives End again.
        t.line = line_;
        if (p_ >= end_) return t;
        unsigned char ch = static_cast<unsigned char>(*p_);
        if (std::isalpha(ch) || ch == '_') {
            const char *s = p_;
            while (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_')) p_++;
            t.kind = Tok::Name;
            t.written.assign(s, p_);
            // Lowering here makes names and keywords case-blind for the whole parser; written
            // keeps the original spelling for messages.
            for (char c : t.written) t.text += char(std::tolower(static_cast<unsigned char>(c)));
            return t;
        }
        // A point starts a number only when a digit follows: .5 is a number, while a point alone
        // falls through to punctuation and stands for the missing value.
        if (std::isdigit(ch) || (ch == '.' && p_ + 1 < end_ && std::isdigit(static_cast<unsigned char>(p_[1])))) {
            const char *s = p_;
            while (p_ < end_ && (std::isdigit(static_cast<unsigned char>(*p_)) || *p_ == '.')) p_++;
            if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
                p_++;
                if (p_ < end_ && (*p_ == '+' || *p_ == '-')) p_++;
                while (p_ < end_ && std::isdigit(static_cast<unsigned char>(*p_))) p_++;
            }
            // Digits and points are gathered greedily and strtod judges the result: for 1.2.3 it
            // stops at the second point, and for 1e at the e, so both are refused. The copy gives
            // strtod the closing zero it needs.
            std::string digits(s, p_);
            char *stop = nullptr;
            t.number = std::strtod(digits.c_str(), &stop);
            if (!stop || *stop) throw Failure{"the number " + digits + " is not well formed", line_};
            t.kind = Tok::Number;
            return t;
        }
        if (ch == '\'') {
            p_++;
            for (;;) {
                if (p_ >= end_) throw Failure{"a text has no closing quote", t.line};
                if (*p_ == '\'') {
                    // Two quotes in a row stand for one quote inside the text, so 'it''s' yields
                    // it's. This must be tested before a quote is taken as the end.
                    if (p_ + 1 < end_ && p_[1] == '\'') {
                        t.text += '\'';
                        p_ += 2;
                        continue;
                    }
                    p_++;
                    break;
                }
                if (*p_ == '\n') line_++;
                t.text += *p_++;
            }
            t.kind = Tok::Text;
            return t;
        }
        // Tried before the single characters, or <= would come out as < followed by =. A single |
        // is in neither set and is refused.
        static const char *const two[] = {"<>", "<=", ">=", "||"};
        for (const char *w : two)
            if (p_ + 1 < end_ && p_[0] == w[0] && p_[1] == w[1]) {
                t.kind = Tok::Punct;
                t.text = w;
                p_ += 2;
                return t;
            }
        if (std::string("(),;[]=<>+-*/.").find(char(ch)) != std::string::npos) {
            t.kind = Tok::Punct;
            t.text = std::string(1, char(ch));
            p_++;
            return t;
        }
        throw Failure{std::string("the character '") + char(ch) + "' is not understood", line_};
    }

private:
    void skip()
    {
        while (p_ < end_) {
            if (*p_ == '\n') {
                line_++;
                p_++;
            } else if (std::isspace(static_cast<unsigned char>(*p_))) {
                p_++;
            } else if (*p_ == '/' && p_ + 1 < end_ && p_[1] == '*') {
                // Kept because line_ moves on inside the comment; the message for an unclosed one
                // names the line where it began.
                int start = line_;
                p_ += 2;
                while (p_ + 1 < end_ && !(p_[0] == '*' && p_[1] == '/')) {
                    if (*p_ == '\n') line_++;
                    p_++;
                }
                if (p_ + 1 >= end_) throw Failure{"a comment is not closed", start};
                p_ += 2;
            } else {
                return;
            }
        }
    }

    const char *p_, *end_;
    int line_ = 1;
};

class Parser {
public:
    // Loads the first token at once, so construction can already throw Failure; compilePlix
    // therefore builds the parser inside its try.
    Parser(const char *text, size_t len) : lex_(text, len) { advance(); }

    void program(std::vector<std::unique_ptr<Function>> &out)
    {
        while (tok_.kind != Tok::End) {
            auto f = function();
            // Names are compared lower-cased, so Foo and FOO clash. Functions already in out
            // before the call are compared too.
            for (const auto &g : out)
                if (g->name == f->name) throw Failure{"the function " + f->name + " is defined twice", f->line};
            out.push_back(std::move(f));
        }
    }

private:
    void advance() { tok_ = lex_.next(); }
    // Keywords are plain names to the lexer and count as keywords only where the grammar asks.
    // Checking the kind keeps a quoted 'end' from matching the word.
    bool isWord(const char *w) const { return tok_.kind == Tok::Name && tok_.text == w; }
    bool isPunct(const char *p) const { return tok_.kind == Tok::Punct && tok_.text == p; }
    // Reports the line of the current token. Where the parser has already moved past the faulty
    // name, the code throws Failure itself with a line saved earlier.
    [[noreturn]] void fail(const std::string &what) const { throw Failure{what, tok_.line}; }
    std::string shown() const
    {
        if (tok_.kind == Tok::End) return "the end of the text";
        if (tok_.kind == Tok::Text) return "a text";
        if (tok_.kind == Tok::Number) return "a number";
        return "'" + (tok_.written.empty() ? tok_.text : tok_.written) + "'";
    }
    void expectPunct(const char *p)
    {
        if (!isPunct(p)) fail(std::string("'") + p + "' is expected, not " + shown());
        advance();
    }
    void expectWord(const char *w)
    {
        if (!isWord(w)) fail(std::string("'") + w + "' is expected, not " + shown());
        advance();
    }
    Token name(const char *what)
    {
        if (tok_.kind != Tok::Name) fail(std::string("a ") + what + " is expected, not " + shown());
        // Copied before advance, which overwrites tok_.
        Token t = tok_;
        advance();
        return t;
    }
    char type()
    {
        if (isWord("num")) { advance(); return 'n'; }
        if (isWord("char")) { advance(); return 'c'; }
        fail("'num' or 'char' is expected, not " + shown());
    }

    std::unique_ptr<Function> function()
    {
        auto f = std::make_unique<Function>();
        f->line = tok_.line;
        expectWord("function");
        Token n = name("function name");
        f->name = n.text;
        // Must be set before the parameters are read, since parameter and find work on fn_. The
        // pointer stays good when the unique_ptr is later moved into out.
        fn_ = f.get();
        expectPunct("(");
        if (!isPunct(")")) {
            for (;;) {
                parameter();
                if (!isPunct(",")) break;
                advance();
            }
        }
        expectPunct(")");
        // Fixed before the body is read, because assignments there append locals to the same
        // vector. Two parameters and one local give nparms 2 and three vars.
        f->nparms = int32_t(f->vars.size());
        if (isWord("returns")) {
            advance();
            // Without "returns" the result bits stay clear, and a RETURN with a value is then
            // refused.
            f->handle.flags = type() == 'n' ? VORLEX_RESULT_NUMERIC : VORLEX_RESULT_CHARACTER;
        }
        expectPunct(";");
        f->body = statements(false);
        expectWord("end");
        expectPunct(";");
        return f;
    }

    void parameter()
    {
        Variable v;
        if (isWord("ref")) {
            advance();
            v.byref = true;
        }
        v.type = type();
        Token n = name("parameter name");
        v.name = n.text;
        v.written = n.written;
        if (isPunct("[")) {
            advance();
            expectPunct("]");
            if (v.byref) fail("an array parameter cannot be ref");
            v.array = true;
        }
        if (find(v.name) >= 0) fail("the parameter " + v.written + " is named twice");
        fn_->vars.push_back(v);
    }

    int find(const std::string &n) const
    {
        for (size_t i = 0; i < fn_->vars.size(); i++)
            if (fn_->vars[i].name == n) return int(i);
        return -1;
    }

    // Statements up to "end" (or "else" inside an IF).
    std::vector<std::unique_ptr<Stmt>> statements(bool inIf)
    {
        std::vector<std::unique_ptr<Stmt>> list;
        while (!isWord("end") && !(inIf && isWord("else"))) {
            if (tok_.kind == Tok::End) fail("'end' is expected, not the end of the text");
            list.push_back(statement());
        }
        return list;
    }

    std::unique_ptr<Stmt> statement()
    {
        auto s = std::make_unique<Stmt>();
        s->line = tok_.line;
        if (isWord("if")) {
            advance();
            s->kind = StmtKind::If;
            s->value = expr();
            expectWord("then");
            s->then = statements(true);
            if (isWord("else")) {
                advance();
                s->otherwise = statements(false);
            }
            expectWord("end");
            expectPunct(";");
        } else if (isWord("return")) {
            advance();
            s->kind = StmtKind::Return;
            if (!isPunct(";")) s->value = expr();
            // Checked while parsing, so a RETURN that does not match the function's header is
            // refused even on a path that would never run.
            bool has = fn_->handle.flags & VORLEX_RESULT_MASK;
            if (has && !s->value) fail("the function returns a value: RETURN needs one");
            if (!has && s->value) fail("the function returns no value");
            expectPunct(";");
        } else if (isWord("error")) {
            advance();
            s->kind = StmtKind::Error;
            s->value = expr();
            expectPunct(";");
        } else {
            Token n = name("statement");
            s->kind = StmtKind::Assign;
            int v = find(n.text);
            if (v >= 0 && fn_->vars[size_t(v)].array) fail("the array " + n.written + " cannot be assigned");
            // The first assignment creates the local, and it belongs to the whole function from
            // there on, even when made inside an IF. It is added before the right side is read:
            // after two parameters, a new x in x = x + 1 is index 2 on both sides.
            if (v < 0) {
                Variable local;
                local.name = n.text;
                local.written = n.written;
                fn_->vars.push_back(local);
                v = int(fn_->vars.size() - 1);
            }
            s->var = v;
            expectPunct("=");
            s->value = expr();
            expectPunct(";");
        }
        return s;
    }

    std::unique_ptr<Expr> node(Op op, int line)
    {
        auto e = std::make_unique<Expr>();
        e->op = op;
        e->line = line;
        return e;
    }
    std::unique_ptr<Expr> binary(Op op, std::unique_ptr<Expr> a, std::unique_ptr<Expr> b, int line)
    {
        auto e = node(op, line);
        e->a = std::move(a);
        e->b = std::move(b);
        return e;
    }

    // Starts the chain of precedence, loosest first: or, and, not, comparison, ||, + and -, * and
    // /, unary minus, single values. Each level calls the next tighter one for its operands.
    std::unique_ptr<Expr> expr()
    {
        auto a = conjunction();
        // Looping and wrapping the tree so far as the left operand makes operators group to the
        // left, as in the levels below: 7 - 2 - 1 becomes (7 - 2) - 1, which is 4.
        while (isWord("or")) {
            int line = tok_.line;
            advance();
            a = binary(Op::Or, std::move(a), conjunction(), line);
        }
        return a;
    }
    std::unique_ptr<Expr> conjunction()
    {
        auto a = negation();
        while (isWord("and")) {
            int line = tok_.line;
            advance();
            a = binary(Op::And, std::move(a), negation(), line);
        }
        return a;
    }
    std::unique_ptr<Expr> negation()
    {
        if (isWord("not")) {
            auto e = node(Op::Not, tok_.line);
            advance();
            // Calls itself, so "not not a" works. Since it sits above comparison, "not a = b"
            // negates the whole comparison.
            e->a = negation();
            return e;
        }
        return comparison();
    }
    std::unique_ptr<Expr> comparison()
    {
        auto a = concatenation();
        static const struct { const char *p; Op op; } ops[] = {
            {"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt}, {"<=", Op::Le}, {">", Op::Gt}, {">=", Op::Ge}};
        for (const auto &o : ops)
            if (isPunct(o.p)) {
                int line = tok_.line;
                advance();
                // Takes one comparison and returns, so comparisons do not chain: in a < b < c the
                // second < is left over and the caller refuses it.
                return binary(o.op, std::move(a), concatenation(), line);
            }
        return a;
    }
    std::unique_ptr<Expr> concatenation()
    {
        auto a = sum();
        while (isPunct("||")) {
            int line = tok_.line;
            advance();
            // Operands are sums, so arithmetic binds tighter: 'a' || 1 + 2 joins 'a' with the
            // result of 1 + 2.
            a = binary(Op::Concat, std::move(a), sum(), line);
        }
        return a;
    }
    std::unique_ptr<Expr> sum()
    {
        auto a = product();
        while (isPunct("+") || isPunct("-")) {
            // The operator and its line are read before advance replaces the token.
            Op op = isPunct("+") ? Op::Add : Op::Sub;
            int line = tok_.line;
            advance();
            a = binary(op, std::move(a), product(), line);
        }
        return a;
    }
    std::unique_ptr<Expr> product()
    {
        auto a = unary();
        while (isPunct("*") || isPunct("/")) {
            Op op = isPunct("*") ? Op::Mul : Op::Div;
            int line = tok_.line;
            advance();
            a = binary(op, std::move(a), unary(), line);
        }
        return a;
    }
    std::unique_ptr<Expr> unary()
    {
        if (isPunct("-")) {
            auto e = node(Op::Neg, tok_.line);
            advance();
            // Binds tighter than * and /, so -2 * 3 is (-2) * 3. The right operand of a product
            // comes through here too, which allows 2 * -3.
            e->a = unary();
            return e;
        }
        return primary();
    }
    std::unique_ptr<Expr> primary()
    {
        int line = tok_.line;
        if (tok_.kind == Tok::Number) {
            auto e = node(Op::Number, line);
            e->number = tok_.number;
            advance();
            return e;
        }
        if (tok_.kind == Tok::Text) {
            auto e = node(Op::Text, line);
            e->text = tok_.text;
            advance();
            return e;
        }
        if (isPunct(".")) {
            advance();
            return node(Op::Missing, line);
        }
        if (isPunct("(")) {
            advance();
            // Parentheses make no node of their own; the shape of the tree carries the grouping.
            auto e = expr();
            expectPunct(")");
            return e;
        }
        Token n = name("value");
        // Tested before the variables are searched, so a variable named length does not hide
        // length(...).
        if (isPunct("(")) return builtin(n, line);
        int v = find(n.text);
        // Uses the saved line, because name has already moved on to the next token, which may be
        // on a later line.
        if (v < 0) throw Failure{"the name " + n.written + " has no value here", line};
        // The reference stays valid while the subscript is parsed, since expressions never add to
        // vars.
        const Variable &var = fn_->vars[size_t(v)];
        if (isPunct("[")) {
            if (!var.array) fail(n.written + " is not an array");
            advance();
            auto e = node(Op::Element, line);
            e->var = v;
            e->a = expr();
            expectPunct("]");
            return e;
        }
        // A whole array is not a value: it can only be subscripted here or named in dim.
        if (var.array) throw Failure{"the array " + n.written + " needs a subscript", line};
        auto e = node(Op::Var, line);
        e->var = v;
        return e;
    }
    // Handles the three functions a plix expression can call: dim, length and missing. Functions
    // defined in the same text are not looked up, so calling one is refused as not known.
    std::unique_ptr<Expr> builtin(const Token &n, int line)
    {
        advance(); // "("
        std::unique_ptr<Expr> e;
        if (n.text == "dim") {
            // dim reads a bare name rather than an expression, because primary would refuse an
            // array without a subscript.
            Token a = name("array name");
            int v = find(a.text);
            if (v < 0 || !fn_->vars[size_t(v)].array) throw Failure{a.written + " is not an array", line};
            e = node(Op::Dim, line);
            e->var = v;
        } else if (n.text == "length" || n.text == "missing") {
            e = node(n.text == "length" ? Op::Length : Op::IsMissing, line);
            e->a = expr();
        } else {
            throw Failure{"the function " + n.written + " is not known", line};
        }
        expectPunct(")");
        return e;
    }

    Lexer lex_;
    Token tok_;
    Function *fn_ = nullptr;
};

} // namespace

bool compilePlix(const char *text, size_t len, std::vector<std::unique_ptr<Function>> &out, std::string &message,
                 int &line)
{
    try {
        Parser p(text, len);
        p.program(out);
        return true;
    } catch (const Failure &f) {
        message = f.message;
        line = f.line;
    } catch (const std::bad_alloc &) {
        message = "out of memory";
        line = 0;
    }
    out.clear();
    return false;
}

} // namespace qvk::vorlex
