// The scanner: tokens and their values as a table, line counting, lexical
// and literal errors, and the bounds of the text it is given.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comp_env.h"
#include "frontend/scan/lex_errors.h"
#include "frontend/scan/literals.h"
#include "frontend/scan/scanner.h"
#include "core/zq_gram.h"
#include "host/names/names.h"

namespace {

using namespace yaldtest;

// Equality takes in both code and value, so a token with the right code and wrong text fails a
// case.
struct Tok {
    int32_t code;
    std::string value; // "" for none; "expr:<name>" for a literal expression
    bool operator==(const Tok &o) const { return code == o.code && value == o.value; }
};

// gtest finds this operator through the namespace of Tok and uses it to print tokens when a
// comparison fails.
std::ostream &operator<<(std::ostream &os, const Tok &t)
{
    return os << "{" << t.code << ", \"" << t.value << "\"}";
}

// For these three tokens yylex hands back an Expr, for the others text or nothing. A new token
// that carries an expression has to be added here, or allQ would read its Expr as characters.
bool exprValued(int32_t code)
{
    return code == LITERAL_DATE || code == LITERAL_TIME || code == LITERAL_TS;
}

// Scans a whole text; the text lives in the compile pool with nothing
// after it, so reading or writing past it shows under the sanitizers.
struct Lexer {
    CompEnv env;
    // Holds one entry for each token, in step with the returned vector. It is not emptied between
    // calls, so a second scan with the same Lexer appends to it.
    std::vector<int32_t> lines;

    std::vector<Tok> all(const std::string &utf8text)
    {
        std::u32string t = q(utf8text);
        return allQ(t);
    }

    // Takes code points and their count rather than a C string, so the text may hold a NUL.
    std::vector<Tok> allQ(const std::u32string &t)
    {
        std::vector<Tok> out;
        // An empty text still asks for one character, so the pool never gets a request for zero
        // bytes.
        auto *text = static_cast<QVChar *>(
            env.compPool->ops->Alloc(env.compPool, sizeof(QVChar) * (t.size() ? t.size() : 1), 0));
        std::memcpy(text, t.data(), sizeof(QVChar) * t.size());
        // Runs the scan where a fatal error can unwind to, and gives back its status instead of
        // ending the test.
        QVStatus rc = runCompArmed(env.c, [&] {
            scanner_init(env.c, text, (int64_t)t.size());
            // The bound ends the test if the scanner stops advancing and never returns 0.
            for (int i = 0; i < 10000; i++) {
                // Cleared for each token, so one without a value cannot show the value of the
                // token before.
                void *v = nullptr;
                int32_t code = yylex(&v, env.c);
                if (code == 0)
                    break;
                Tok tok{code, ""};
                if (exprValued(code)) {
                    auto *e = static_cast<Expr *>(v);
                    // An invalid literal has no expression or symbol and shows as "expr:null".
                    tok.value = "expr:" + (e && e->u.sym ? symName(e->u.sym) : std::string("null"));
                } else if (v) {
                    tok.value = u8(static_cast<const QVChar *>(v));
                }
                out.push_back(tok);
                // This is the scanner's line after the token, so a literal that spans lines is
                // listed with the line it ends on.
                lines.push_back(env.c->line);
            }
            scanner_finish(env.c);
        });
        // Lexical errors are recorded and flagged but do not unwind, so the status is 0 for faulty
        // texts too.
        EXPECT_EQ(rc, 0u);
        return out;
    }

    std::vector<uint64_t> codes()
    {
        std::vector<uint64_t> out;
        for (const ErrorRecord &r : env.inst.errors())
            out.push_back(r.code);
        return out;
    }
};

struct TokCase {
    const char *text;
    std::vector<Tok> tokens;
};

// These rows must scan with no message and no error flag; even BAD_TOKEN and BAD_IDENTIFIER come
// back silently, as codes. Values are normalized: 007 becomes 7, and 1.5N becomes __n1.5. Hex
// digits are filled up with a zero to whole bytes, so X'ABC' gives __xABC0, and bits to eight, so
// B'101' gives __b10100000. Empty hex and bit literals give one zero byte. An unclosed quote is a
// token by itself, and scanning goes on behind it.
const TokCase kTokens[] = {
    // names and keywords
    {"abc Def _x1$", {{IDENT, "abc"}, {IDENT, "Def"}, {IDENT, "_x1$"}}},
    {"IF x Then", {{T_IF, "if"}, {IDENT, "x"}, {T_THEN, "then"}}},
    {"\"My Col\" \"a\"\"b\"", {{IDENT, "\"My Col\""}, {IDENT, "\"a\"\"b\""}}},
    // qualifying prefixes
    {"first.x", {{T_FIRST, ""}, {IDENT, "x"}}},
    {"First.if", {{T_FIRST, ""}, {IDENT, "if"}}},
    {"LAST.y this.z system.w", {{T_LAST, ""}, {IDENT, "y"}, {T_THIS, ""}, {IDENT, "z"},
                                {T_SYSTEM, ""}, {IDENT, "w"}}},
    {"a.b", {{IDENT_PREFIX, "a"}, {IDENT, "b"}}},
    {"a.\"B c\"", {{IDENT_PREFIX, "a"}, {IDENT, "\"B c\""}}},
    {"\"tab\".x", {{IDENT_PREFIX, "\"tab\""}, {IDENT, "x"}}},
    // formats
    {"x.1", {{T_FORMAT, "x.1"}}},
    {"best12.3 $char10. $12. $. date9.", {{T_FORMAT, "best12.3"}, {T_FORMAT, "$char10."},
                                         {T_FORMAT, "$12."}, {T_FORMAT, "$."}, {T_FORMAT, "date9."}}},
    // numbers
    {"007 000 42", {{ICONST, "7"}, {ICONST, "0"}, {ICONST, "42"}}},
    {"1.5 .5 12.", {{DCONST, "1.5"}, {DCONST, ".5"}, {DCONST, "12."}}},
    {"1e5 2.5E-3 1.e5 .5e+2", {{FCONST, "1e5"}, {FCONST, "2.5E-3"}, {FCONST, "1.e5"},
                              {FCONST, ".5e+2"}}},
    {"1.5N 5n", {{NCONST, "__n1.5"}, {NCONST, "__n5"}}},
    {"1E 12abc 1e5x 1nx", {{BAD_TOKEN, "1E"}, {BAD_TOKEN, "12abc"}, {BAD_TOKEN, "1e5x"},
                          {BAD_TOKEN, "1nx"}}},
    {"12$", {{ICONST, "12"}, {'$', ""}}},
    // missing values and points
    {".a ._ .", {{T_MISS, ".a"}, {T_MISS, "._"}, {'.', ""}}},
    // quoted literals
    {"'It''s'", {{CCONST, "'It's'"}}},
    {"N'abc' n\"q\"", {{SCONST, "'abc'"}, {SCONST, "\"q\""}}},
    {"X'ABC' x'' X'ab'", {{XCONST, "__xABC0"}, {XCONST, "__x00"}, {XCONST, "__xab"}}},
    {"B'101' b''", {{BCONST, "__b10100000"}, {BCONST, "__b00000000"}}},
    {"''", {{CCONST, "''"}}},
    // long strings
    {"[==[a]]b]==]", {{SCONST, "'a]]b'"}}},
    {"[[x'y]] [", {{SCONST, "'x'y'"}, {'[', ""}}},
    // comments and SQL text
    {"a /* x /* y */ z */ b", {{IDENT, "a"}, {IDENT, "b"}}},
    {"{select {x} from t} y", {{T_SQL, "{select {x} from t}"}, {IDENT, "y"}}},
    // directives
    {"#SCOREPARM #scoredata #_Local #", {{T_SCOREPARM, ""}, {T_SCOREDATA, ""}, {T_LOCAL, ""},
                                        {'#', ""}}},
    {"#12 x", {{IDENT, "x"}}},
    // operators; the comparisons may stand as names and carry their text
    {">= <= ^= ~= || !! <> >< ** := ..",
     {{T_GE, ">="}, {T_LE, "<="}, {T_NE, "^="}, {T_NE, "~="}, {T_CONCAT, ""}, {T_CONCAT, ""},
      {T_MAX, ""}, {T_MIN, ""}, {T_POWER, ""}, {T_ARREQ, ""}, {T_TRIMCAT, ""}}},
    {"( , ) % & ? @ \\ ` ; = < >",
     {{'(', ""}, {',', ""}, {')', ""}, {'%', ""}, {'&', ""}, {'?', ""}, {'@', ""}, {'\\', ""},
      {'`', ""}, {T_SC, ""}, {'=', ""}, {'<', ""}, {'>', ""}}},
    // options statements name everything up to ";"
    {"yald_options if then; if", {{T_YALD_OPTIONS, "yald_options"}, {IDENT, "if"},
                                 {IDENT, "then"}, {T_SC, ""}, {T_IF, "if"}}},
    // edge characters
    {"caf\xc3\xa9s", {{BAD_IDENTIFIER, "caf\xc3\xa9"}, {IDENT, "s"}}},
    {"a\xe4\xb8\x80" "b", {{IDENT, "a"}, {IDENT, "b"}}},
    {"'abc", {{'\'', ""}, {IDENT, "abc"}}},
    {"\"abc", {{'"', ""}, {IDENT, "abc"}}},
};

TEST(Scanner, TokensAndValues)
{
    for (const TokCase &tc : kTokens) {
        // A new Lexer for each row keeps flags and errors of one text out of the next.
        Lexer lx;
        EXPECT_EQ(lx.all(tc.text), tc.tokens) << tc.text;
        EXPECT_TRUE(lx.codes().empty()) << tc.text;
        EXPECT_EQ(lx.env.c->flags & (VEXAC_SYNERR | VEXAC_SEMERR), 0u) << tc.text;
    }
}

TEST(Scanner, DebugLineDirective)
{
    Lexer lx;
    lx.all("#1234 x");
    // The number goes to debugLine and yields no token.
    EXPECT_EQ(lx.env.c->debugLine, 1234);
}

TEST(Scanner, LineDirectiveSetsTheLinesOfWhatFollows)
{
    // Lines of the tokens around "#line N"; one without a line number (or
    // with a leading zero) is no directive: "#", the name and what follows.
    struct Case {
        const char *text;
        std::vector<int32_t> lines;
    };
    const Case cases[] = {
        {"a #line 40 b\nc", {1, 40, 41}},
        {"a\n#LINE   7 b c\r\nd", {1, 7, 7, 8}},
        {"#line 07 b", {1, 1, 1, 1}},
        {"#line b", {1, 1, 1}},
    };
    for (const Case &k : cases) {
        Lexer lx;
        lx.all(k.text);
        EXPECT_EQ(lx.lines, k.lines) << k.text;
        // Only the form with a bare number, such as "#1234", sets debugLine.
        EXPECT_EQ(lx.env.c->debugLine, 0) << k.text;
    }
}

TEST(Scanner, KeywordSuppressionAfterPrefixIsOneName)
{
    Lexer lx;
    // The prefix turns keywords off for just the one name after it: the first "if" is a name, the
    // second a keyword again.
    EXPECT_EQ(lx.all("first.if if"), (std::vector<Tok>{{T_FIRST, ""}, {IDENT, "if"}, {T_IF, "if"}}));
}

TEST(Scanner, LineBreaksOfEveryKindCountOnce)
{
    Lexer lx;
    lx.all("a\n\nb\r\nc\n\rd\re");
    EXPECT_EQ(lx.lines, (std::vector<int32_t>{1, 3, 4, 5, 6}));
}

TEST(Scanner, LinesInsideCommentsLiteralsAndSqlCount)
{
    Lexer lx;
    auto toks = lx.all("/* one\ntwo */ a 'x\ny' {s\nt} [[p\nq]] b");
    ASSERT_EQ(toks.size(), 5u);
    EXPECT_EQ(lx.lines, (std::vector<int32_t>{2, 3, 4, 5, 5}));
    // A break inside a literal stays in its value; it is not turned into a blank.
    EXPECT_EQ(toks[1].value, "'x\ny'");
    EXPECT_EQ(toks[3].value, "'p\nq'");
}

TEST(Scanner, LineBreaksBetweenTokensBecomeBlanks)
{
    CompEnv env;
    std::u32string t = q("a\r\nb");
    auto *text = static_cast<QVChar *>(env.compPool->ops->Alloc(env.compPool, sizeof(QVChar) * 4, 0));
    std::memcpy(text, t.data(), sizeof(QVChar) * 4);
    runCompArmed(env.c, [&] {
        scanner_init(env.c, text, 4);
        void *v;
        yylex(&v, env.c);
        yylex(&v, env.c);
        // The new line starts after both characters of the "\r\n", at index 3.
        EXPECT_EQ(env.c->ps->lineStart, text + 3);
    });
    // The scanner writes into the caller's text, so that text must be writable. Each break
    // character becomes one blank, which keeps the length and all offsets as they were.
    EXPECT_EQ(u8(text, 4), "a  b");
}

TEST(Scanner, HaveStringKeepsDoubledQuotes)
{
    Lexer lx;
    // The flag is set before the scan. Without it the same literal would give 'It's', with the
    // doubled quote made single.
    lx.env.c->flags |= VEXAC_HAVE_STRING;
    EXPECT_EQ(lx.all("'It''s'"), (std::vector<Tok>{{CCONST, "'It''s'"}}));
}

TEST(Scanner, NeverReadsOrWritesPastTheText)
{
    // The text is followed by sentinel characters the scanner must not touch
    // or read as part of a token.
    for (const char *src : {"abc", "'x", "12", "1.5e", "[[a", "/* c", "{s", "x.", "a\n"}) {
        CompEnv env;
        std::u32string t = q(src);
        size_t n = t.size();
        auto *text = static_cast<QVChar *>(
            env.compPool->ops->Alloc(env.compPool, sizeof(QVChar) * (n + 2), 0));
        std::memcpy(text, t.data(), sizeof(QVChar) * n);
        // A scanner that looked too far would take the Z into "abc" or find the closing quote for
        // "'x", so the characters are chosen to be tempting.
        text[n] = 'Z';
        text[n + 1] = '\'';
        std::vector<std::string> values;
        runCompArmed(env.c, [&] {
            scanner_init(env.c, text, (int64_t)n);
            void *v = nullptr;
            while (yylex(&v, env.c) != 0)
                values.push_back(v ? "v" : "");
        });
        EXPECT_EQ(text[n], (QVChar)'Z') << src;
        EXPECT_EQ(text[n + 1], (QVChar)'\'') << src;
        // The position may reach the end of the text but not pass it.
        EXPECT_LE(env.c->ps->pos, text + n) << src;
    }
}

struct ErrCase {
    const char *text;
    uint64_t code;
    uint32_t flag;
    std::vector<Tok> tokens;
};

TEST(Scanner, LexicalErrors)
{
    // A comment, SQL text or long string left open is an error, unlike an open quote, and gives no
    // token of its own. What came before it is still returned. A long string needs as many "=" at
    // its end as at its start, so "[=[" waits for "]=]".
    const ErrCase cases[] = {
        {"a /* open", VEXA_MSG_LEX_AT_TOKEN, VEXAC_SYNERR, {{IDENT, "a"}}},
        {"{select", VEXA_MSG_LEX_AT_TOKEN, VEXAC_SYNERR, {}},
        {"[=[abc", VEXA_MSG_LEX_AT_TOKEN, VEXAC_SYNERR, {}},
    };
    for (const ErrCase &ec : cases) {
        Lexer lx;
        EXPECT_EQ(lx.all(ec.text), ec.tokens) << ec.text;
        auto errs = lx.env.inst.errors();
        ASSERT_EQ(errs.size(), 1u) << ec.text;
        EXPECT_EQ(errs[0].code, ec.code) << ec.text;
        EXPECT_TRUE(lx.env.c->flags & ec.flag) << ec.text;
    }
}

TEST(Scanner, EndOfTextMessagesNameTheConstruct)
{
    // The three cases share one message code, so only the wording tells which construct was left
    // open.
    struct { const char *text; const char *words; } cases[] = {
        {"/* open", "inside a comment"},
        {"{select", "inside SQL text"},
        {"[=[abc", "inside a long string"},
    };
    for (const auto &ec : cases) {
        Lexer lx;
        lx.all(ec.text);
        auto errs = lx.env.inst.errors();
        ASSERT_EQ(errs.size(), 1u);
        EXPECT_NE(errs[0].text.find(ec.words), std::string::npos) << errs[0].text;
    }
}

TEST(Scanner, NulInsideTheTextIsReported)
{
    // "@" stands for the NUL.  Between tokens, in a quoted name or literal
    // (with or without a prefix), in a long string and in SQL text it ends
    // the scan with one message that shows the text up to it; token values
    // are NUL-terminated, so going on would cut the value there (two names
    // that differ after it would be one).  In a comment it is passed over.
    struct {
        const char *text;
        std::vector<Tok> tokens;
        const char *shown; // null: no message
    } cases[] = {
        {"a @ b", {{IDENT, "a"}}, "(at \"a \")"},
        {"@a", {}, "(at \"\")"},
        {"x = \"a@b\" c", {{IDENT, "x"}, {'=', ""}}, "(at \"\"a\")"},
        {"\"a@b\".c", {}, "(at \"\"a\")"},
        {"s = 'x@y' z", {{IDENT, "s"}, {'=', ""}}, "(at \"'x\")"},
        {"n'x@y'", {}, "(at \"n'x\")"},
        {"s = [[x@y]]", {{IDENT, "s"}, {'=', ""}}, "(at \"[[x\")"},
        {"set {select k from t@ where 0 = 1}", {{T_SET, "set"}}, "(at \"{select k from t\")"},
        {"a /* x @ y */ b", {{IDENT, "a"}, {IDENT, "b"}}, nullptr},
    };
    for (const auto &ec : cases) {
        Lexer lx;
        std::u32string t = q(ec.text);
        // The case text is a C string, which a real NUL would cut short. The NUL is therefore put
        // in after the conversion, and allQ is called directly with the full length.
        for (char32_t &ch : t)
            if (ch == U'@')
                ch = 0;
        EXPECT_EQ(lx.allQ(t), ec.tokens) << ec.text;
        auto errs = lx.env.inst.errors();
        if (!ec.shown) {
            EXPECT_TRUE(errs.empty()) << ec.text;
            continue;
        }
        ASSERT_EQ(errs.size(), 1u) << ec.text;
        EXPECT_EQ(errs[0].code, VEXA_MSG_LEX_AT_TOKEN) << ec.text;
        EXPECT_NE(errs[0].text.find("NUL"), std::string::npos) << errs[0].text;
        // The shown text starts at the token being scanned, not at the start of the source: for
        // the quoted name after "x = " it is the quote and the a.
        EXPECT_NE(errs[0].text.find(ec.shown), std::string::npos) << ec.text << ": " << errs[0].text;
        EXPECT_TRUE(lx.env.c->flags & VEXAC_SYNERR) << ec.text;
    }
}

TEST(Scanner, LongIdentifierIsCutTo256)
{
    // 255 characters pass unreported. At 256 nothing is lost, but the name is already reported,
    // and 300 are cut to 256.
    for (size_t len : {255u, 256u, 300u}) {
        Lexer lx;
        std::string name(len, 'k');
        auto toks = lx.all(name + " z");
        ASSERT_EQ(toks.size(), 2u);
        EXPECT_EQ(toks[0].value.size(), len < 256 ? len : 256u);
        EXPECT_EQ(lx.codes().size(), len < 256 ? 0u : 1u) << len;
        // The characters cut off are consumed with the name; they do not come back as a second
        // one.
        EXPECT_EQ(toks[1].value, "z");
    }
}

TEST(Scanner, UnknownLiteralPrefix)
{
    Lexer lx;
    // The two quotes differ. Before a single quote the unknown prefix is dropped and the literal
    // 'x' remains, while before a double quote prefix and quoted part become one name. Both are
    // reported.
    EXPECT_EQ(lx.all("abc'x' q\"y\""), (std::vector<Tok>{{CCONST, "'x'"}, {IDENT, "q\"y\""}}));
    auto errs = lx.env.inst.errors();
    ASSERT_EQ(errs.size(), 2u);
    EXPECT_EQ(errs[0].code, VEXA_MSG_BAD_PREFIX);
    EXPECT_NE(errs[0].text.find("\"abc\""), std::string::npos) << errs[0].text;
    EXPECT_TRUE(lx.env.c->flags & VEXAC_SEMERR);
}

struct DateLitCase {
    const char *text;
    int32_t token;
    uint64_t error; // 0 when valid
    const char *symbol;
};

TEST(Scanner, DateAndTimeLiterals)
{
    // Form and range are both checked. 2020 is a leap year, so February 29 is valid and the 30th
    // is not. Digits may not be left out, a point needs digits behind it, and date and time are
    // parted by a blank, not a T.
    const DateLitCase cases[] = {
        {"DATE'2020-02-29'", LITERAL_DATE, 0, "2020-02-29"},
        {"date\"2021-12-31\"", LITERAL_DATE, 0, "2021-12-31"},
        {"DATE'2020-02-30'", LITERAL_DATE, VEXA_MSG_BAD_DATE_LIT, nullptr},
        {"DATE'2020-2-3'", LITERAL_DATE, VEXA_MSG_BAD_DATE_LIT, nullptr},
        {"TIME'10:20:30'", LITERAL_TIME, 0, "10:20:30"},
        {"TIME'10:20:30.5'", LITERAL_TIME, 0, "10:20:30.5"},
        {"TIME'99:99:99'", LITERAL_TIME, VEXA_MSG_BAD_TIME_LIT, nullptr},
        {"TIME'10:20:30.'", LITERAL_TIME, VEXA_MSG_BAD_TIME_LIT, nullptr},
        {"TIMESTAMP'2020-01-02 03:04:05.000001'", LITERAL_TS, 0, "2020-01-02 03:04:05.000001"},
        {"TIMESTAMP'2020-01-02T03:04:05'", LITERAL_TS, VEXA_MSG_BAD_TS_LIT, nullptr},
    };
    for (const DateLitCase &dc : cases) {
        Lexer lx;
        auto toks = lx.all(dc.text);
        ASSERT_EQ(toks.size(), 1u) << dc.text;
        // An invalid literal keeps its token code, so a parser still sees a literal of the right
        // kind there.
        EXPECT_EQ(toks[0].code, dc.token) << dc.text;
        // The symbol of a valid literal is named by the text between the quotes, without prefix or
        // quotes.
        EXPECT_EQ(toks[0].value, std::string("expr:") + (dc.symbol ? dc.symbol : "null")) << dc.text;
        auto codes = lx.codes();
        if (dc.error) {
            ASSERT_EQ(codes.size(), 1u) << dc.text;
            EXPECT_EQ(codes[0], dc.error) << dc.text;
            EXPECT_TRUE(lx.env.c->flags & VEXAC_SEMERR);
        } else {
            EXPECT_TRUE(codes.empty()) << dc.text;
        }
    }
}

} // namespace

namespace {

TEST(Scanner, TokenTraceLinesOnTheScannerLogger)
{
    // Level 2 on the scanner's own logger lets the token lines through; the next test uses 6 to
    // keep them out.
    yaldtest::setLogLevels("App.Nubrel.vexa.parse.flex=2");
    yaldtest::LogCapture capture;
    Lexer lx;
    lx.all("a  12\n;");
    std::vector<std::string> lines = capture.takeTexts();
    std::vector<std::string> tokens;
    // Other lines may be captured as well, so only the token lines are kept before counting.
    for (const std::string &l : lines)
        if (l.find("Lexical token") != std::string::npos)
            tokens.push_back(l);
    // The blanks and the line break leave no trace line: only a, 12 and the semicolon do.
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_NE(tokens[0].find("Lexical token 'a', len 1 (action"), std::string::npos) << tokens[0];
    EXPECT_NE(tokens[1].find("Lexical token '12', len 2"), std::string::npos) << tokens[1];
    EXPECT_NE(tokens[2].find("Lexical token ';', len 1"), std::string::npos) << tokens[2];
}

TEST(Scanner, NoTraceWithoutTheLevel)
{
    // The scanner's level is set explicitly because the test above asks for 2 on the same logger.
    yaldtest::setLogLevels("App.Nubrel.vexa.parse.flex=6;App.Nubrel.vexa.parse.any=6");
    yaldtest::LogCapture capture;
    Lexer lx;
    lx.all("a b c");
    for (const std::string &l : capture.takeTexts())
        EXPECT_EQ(l.find("Lexical token"), std::string::npos) << l;
}

} // namespace

namespace {

TEST(Scanner, RestartScansTheTextAgain)
{
    Lexer lx;
    // This first scan ends with scanner_finish, so the scanner_init below also shows that one
    // context can take a second text.
    EXPECT_EQ(lx.all("a b").size(), 2u);
    CompEnv &env = lx.env;
    std::u32string t = q("x y");
    auto *text = static_cast<QVChar *>(env.compPool->ops->Alloc(env.compPool, sizeof(QVChar) * 3, 0));
    std::memcpy(text, t.data(), sizeof(QVChar) * 3);
    runCompArmed(env.c, [&] {
        scanner_init(env.c, text, 3);
        void *v;
        EXPECT_EQ(yylex(&v, env.c), IDENT);
        EXPECT_EQ(yylex(&v, env.c), IDENT);
        EXPECT_EQ(yylex(&v, env.c), 0);
        // The scan has already reached its end. Restarting goes back to the start of the same text
        // without another scanner_init, so the next name is x again.
        yyrestart(env.c);
        EXPECT_EQ(yylex(&v, env.c), IDENT);
        EXPECT_EQ(u8(static_cast<QVChar *>(v)), "x");
        scanner_finish(env.c);
    });
}

TEST(Scanner, LiteralBufferExhaustionUnwinds)
{
    CompEnv env;
    std::u32string t = q("[[" + std::string(300, 'a') + "]]");
    auto *text = static_cast<QVChar *>(
        env.compPool->ops->Alloc(env.compPool, sizeof(QVChar) * t.size(), 0));
    std::memcpy(text, t.data(), sizeof(QVChar) * t.size());
    QVStatus rc = runCompArmed(env.c, [&] {
        scanner_init(env.c, text, (int64_t)t.size());
        // The failure is set up after scanner_init, so the scanner's own buffer is made and it is
        // yylex that runs out of memory while collecting the 300 characters.
        qvkPoolFailAfter(env.externPool, 1);
        void *v;
        yylex(&v, env.c);
    });
    // Set back before the checks and the cleanup, so that no later allocation is made to fail.
    qvkPoolFailAfter(env.externPool, 0);
    // The status that comes back and the recorded message have different codes, and both are
    // checked.
    EXPECT_EQ(rc, VEXA_MSG_NOMEM);
    auto errs = env.inst.errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, VEXA_MSG_COMPILE_NOMEM);
}

TEST(Scanner, BufferThatCannotBeMadeUnwinds)
{
    CompEnv env;
    QVChar text[1] = {'a'};
    QVStatus rc = runCompArmed(env.c, [&] {
        // Here the failure is set up before scanner_init, so making the scanner's buffer fails and
        // no character is scanned.
        qvkPoolFailAfter(env.externPool, 1);
        scanner_init(env.c, text, 1);
    });
    qvkPoolFailAfter(env.externPool, 0);
    // Failing at this point counts as an internal scanner error, not as the out-of-memory status
    // of the test above, and the recorded message has the same code as the status.
    EXPECT_EQ(rc, VEXA_MSG_SCANNER_INTERNAL);
    auto errs = env.inst.errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, VEXA_MSG_SCANNER_INTERNAL);
}

} // namespace
