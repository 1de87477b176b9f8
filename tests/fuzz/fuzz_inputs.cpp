/*
 * Reads seed programs, makes mutated copies of them, and writes out the input in hand when a run
 * dies. Options name the seeds, readSeeds loads them, and a Mutator edits copies, either blindly
 * (mutate) or span by span so that the program more often still parses (mutateValues). The three
 * globals g_current, g_savePath and g_tool carry the input being tried to the death callback and
 * the alarm handler, which take no arguments of ours. So keepInputsIn comes first, tryingInput
 * before each input is compiled, and inputsDone after the last one.
 */
#include "fuzz_inputs.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

// The death callback exists only in a build with the sanitizer runtime.
#if defined(__SANITIZE_ADDRESS__) && defined(__has_include)
#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define YALD_FUZZ_DEATH_CALLBACK 1
#endif
#endif

namespace yaldfuzz {

namespace fs = std::filesystem;

namespace {

// Tokens the mutator inserts: the words, operators and shapes that reach
// the corners of the grammar and of the builders.
const char *const kTokens[] = {
    "data ", "enddata;", "table ", "endtable;", "method ", "end;", "do ", "do; ", "to ", "by ", "while (",
    "until (", "if ", "then ", "else ", "select ", "when (", "otherwise ", "retain ", "vararray ",
    "varlist ", "dcl ", "double ", "char(8) ", "varchar(20) ", "date ", "decimal(5,2) ", "package ",
    "endpackage;", "thread ", "endthread;", "set ", "merge ", "by ", "output;", "put ", "return ",
    "goto ", "leave ", "keep ", "drop ", "rename ", "stored program ", "require package ", "new ",
    "in (", "having ", "label ", "_rowset_", "_null_", "yald_options ", "character set latin1 ",
    "(drop=(a b))", "(keep=(x))", "(rename=(a=b))", "/ opt=1;", ";", "(", ")", "[", "]", "{ select 1 }",
    "=", ":=", ">=", "<=", "~=", "^=", "><", "<>", "**", "||", "!!", "..", ".", ",", "'", "\"", "*",
    "/", "-", "+", "&", "|", "?", "@", "#1 ", "/*", "*/", "[[", "]]", "1000000000*", "3*", "(2*(3*1))",
    "1e308", "-0.5", "x", "y", "a.b", "a.b.c", "__lib.", "this.", "first.", "last.", "system.",
    "'text'", "'a''b'", "\"quoted\"", "d'2024-01-01'", "x'ff'", "ge ", "ne ", "and ", "or ", "not ",
    "\xc3\xa9", "\xe2\x82\xac", "\xff", "\t", "\n",
};

// Names a renamed name takes: C's keywords and library names, names of the
// kind the generated unit declares, names only case or a letter outside
// ASCII tells apart.
const char *const kNames[] = {
    "int", "char", "struct", "return", "main", "printf", "NULL", "errno", "g", "_pdv", "_obj1", "_temp1",
    "_methretval", "qved_alloc", "memcpy", "rc", "t", "s", "i", "line", "status", "flags", "unsigned",
    "double", "long", "static", "const", "goto", "default", "case", "switch", "void", "sizeof", "__LINE__",
    "_N_", "_null_", "run", "init", "term", "_prologue", "_epilogue", "X", "caf\xc3\xa9", "\xce\xb1\xce\xb2",
    "a_very_long_name_of_sixty_four_characters_or_so_to_reach_limits_x", "if", "do", "end", "self",
};

// Text literals: what C would read as its own syntax, escapes, formats,
// trigraphs, quotes, bytes outside ASCII, empty and long texts.
const char *const kTexts[] = {
    "'*/ x /*'", "'a\\'", "'\\n'", "'\\'", "'%d%s%n%%'", "'?" "?/'", "'?" "?='", "'\"'", "'a''b'", "''",
    "' '", "'\xc3\xa9\xe2\x82\xac'", "'\x7f'", "'\x01\x02'", "'\t'", "'\\x41\\u0041'", "'#define'",
    "'\" \\\" \\'", "N'\xc3\xa9'", "N''", "'\xf0\x9f\x98\x80'",
};

// These stand in for a whole number span. They sit at and just past the signed 32-bit and 64-bit
// limits, above a double's range (1e309), and at or below its smallest values (1e-320, 1e-400).
const char *const kValues[] = {
    "0", "-0", "1", "-1", "2147483647", "2147483648", "-2147483648", "9223372036854775807",
    "9223372036854775808", "-9223372036854775808", "1e308", "1e309", "-1e308", "1e-320", "0.1", ".5", "5.",
    "123456789012345678901234567890", "0.000000000000000000001", "1e-400", "(0/0)", "(1/0)", ".", "3.14159",
};

// The spans of names, text literals and numbers in t: [begin, end) with a
// kind ('n', 't', '9').
struct Span {
    // Byte offsets into the scanned text, good only until that text changes.
    size_t at, len;
    char kind;
};

// One pass from left to right, so the spans come out in ascending order and never overlap; the
// rename in mutateValues builds its output on that.
std::vector<Span> spansOf(const std::string &t)
{
    std::vector<Span> spans;
    // A digit may continue a name but not start one, so x1 is one name. The argument is an
    // unsigned char because std::isalpha is undefined for negative values, which bytes above 127
    // could give.
    auto isName = [](unsigned char c, bool first) { return c == '_' || std::isalpha(c) || (!first && std::isdigit(c)); };
    for (size_t i = 0; i < t.size();) {
        unsigned char c = (unsigned char)t[i];
        if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') { // a comment: skipped
            size_t e = t.find("*/", i + 2);
            i = e == std::string::npos ? t.size() : e + 2;
        } else if (c == '\'') {
            size_t e = i + 1;
            // Stops at a quote that no second quote follows; a doubled quote is stepped over as a
            // pair. For 'a''b' from offset 0, e goes 1, 2, 4, 5 and the span is 6 bytes long.
            while (e < t.size() && !(t[e] == '\'' && (e + 1 >= t.size() || t[e + 1] != '\'')))
                e += t[e] == '\'' ? 2 : 1;
            // In an unclosed literal e reaches t.size(), so the end is held there.
            size_t end = std::min(e + 1, t.size());
            spans.push_back({i, end - i, 't'});
            i = end;
        } else if (isName(c, true)) {
            size_t e = i;
            while (e < t.size() && isName((unsigned char)t[e], false))
                e++;
            spans.push_back({i, e - i, 'n'});
            i = e;
        } else if (std::isdigit(c)) {
            // Signs and exponents are not taken in: 1e308 gives the number 1 and then the name
            // e308, and each can be replaced without the other.
            size_t e = i;
            while (e < t.size() && (std::isdigit((unsigned char)t[e]) || t[e] == '.'))
                e++;
            spans.push_back({i, e - i, '9'});
            i = e;
        } else {
            i++;
        }
    }
    return spans;
}

std::string lowerCase(std::string x)
{
    for (char &ch : x)
        ch = (char)std::tolower((unsigned char)ch);
    return x;
}

// Whether name is one of the words, in any case.
template <size_t N> bool oneOf(const std::string &name, const char *const (&words)[N])
{
    const std::string l = lowerCase(name);
    for (const char *w : words)
        if (l == w)
            return true;
    return false;
}

// Words of the language and names of its library that a rename keeps.
bool isWord(const std::string &name)
{
    static const char *const kWords[] = {
        "data", "enddata", "method", "end", "dcl", "declare", "put", "do", "to", "by", "while", "until", "if",
        "then", "else", "select", "when", "otherwise", "set", "merge", "return", "returns", "package",
        "endpackage", "thread", "endthread", "table", "endtable", "varlist", "vararray", "retain", "keep",
        "drop", "rename", "output", "leave", "continue", "goto", "stop", "run", "init", "term", "int",
        "integer", "bigint", "smallint", "tinyint", "double", "real", "float", "char", "varchar", "nchar",
        "nvarchar", "decimal", "numeric", "date", "time", "timestamp", "binary", "varbinary", "in_out",
        "having", "label", "format", "informat", "yald_options", "_null_", "and", "or", "not", "in", "eq",
        "ne", "lt", "le", "gt", "ge", "new", "this", "system", "first", "last", "sql", "require", "stored",
        "program", "local", "forward", "national", "character", "varying", "precision", "_rowset_", "dim",
        "null", "missing", "sum", "mod", "abs", "substr", "length", "trim", "upcase", "put", "input",
    };
    return oneOf(name, kWords);
}

// The words of the declared types.
bool isType(const std::string &name)
{
    // Each of these also stands in isWord's list. mutateValues asks isType first, otherwise a type
    // word would be kept like any other word of the language.
    static const char *const kTypeWords[] = {"int", "integer", "bigint", "smallint", "tinyint", "double",
                                             "real", "float", "char", "varchar", "nchar", "nvarchar",
                                             "decimal", "numeric", "date", "time", "timestamp", "binary",
                                             "varbinary"};
    return oneOf(name, kTypeWords);
}

// What the death callback and the alarm write out.
std::string g_current;
// Empty means nothing is to be written, which holds before keepInputsIn and again after
// inputsDone.
std::string g_savePath;
const char *g_tool = "fuzz";

// Opening with "wb" replaces what an earlier call left, so a process keeps one such file. If it
// cannot be opened, no message claims that the input was saved.
void saveCurrent(const char *why)
{
    if (g_savePath.empty())
        return;
    if (FILE *f = std::fopen(g_savePath.c_str(), "wb")) {
        std::fwrite(g_current.data(), 1, g_current.size(), f);
        std::fclose(f);
        std::fprintf(stderr, "%s: %s; the input is in %s\n", g_tool, why, g_savePath.c_str());
    }
}

// Installed only in sanitizer builds.
[[maybe_unused]] void onDeath() { saveCurrent("the input stopped the run"); }

void onAlarm(int)
{
    saveCurrent("the input ran past its time limit");
    // _Exit runs no atexit handlers or static destructors, so the stuck program is not waited for.
    // Status 3 differs from the 0, 1 and 2 that the pipeline harness returns itself.
    std::_Exit(3);
}

} // namespace

bool parseOptions(int argc, char **argv, const char *tool, Options &o)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Steps i past the value, so the loop does not see it again as a seed. The next argument
        // is taken whatever it looks like: "--out --cc" makes --cc the folder.
        auto value = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: %s needs a value\n", tool, name);
                return nullptr;
            }
            return argv[++i];
        };
        // Fetching the value ahead of the chain below means v is not null in any branch that reads
        // it.
        bool valued = a == "--seconds" || a == "--runs" || a == "--seed" || a == "--timeout" || a == "--out";
        const char *v = valued ? value(a.c_str()) : nullptr;
        if (valued && !v)
            return false;
        if (a == "--seconds")
            o.seconds = std::atof(v);
        else if (a == "--runs")
            o.runs = std::strtoull(v, nullptr, 10);
        else if (a == "--seed")
            o.seed = std::strtoull(v, nullptr, 10);
        else if (a == "--timeout")
            o.timeout = (unsigned)std::strtoul(v, nullptr, 10);
        else if (a == "--out")
            o.out = v;
        else if (a.rfind("--", 0) == 0)
            o.flags.push_back(a);
        else
            o.seeds.push_back(a);
    }
    return !o.seeds.empty();
}

// Each file adds one entry to the result and one to names, so names[i] belongs to seeds[i]
// provided names arrives empty. The pipeline harness pairs them by index.
std::vector<std::string> readSeeds(const std::vector<fs::path> &roots, const char *tool, std::vector<std::string> &names)
{
    std::vector<fs::path> files;
    for (const fs::path &r : roots) {
        if (fs::is_directory(r)) {
            for (const auto &e : fs::recursive_directory_iterator(r))
                if (e.is_regular_file() && e.path().extension() == ".yald")
                    files.push_back(e.path());
        } else if (fs::is_regular_file(r)) {
            // A file given outright is taken whatever its extension; the .yald filter applies to
            // folders.
            files.push_back(r);
        } else {
            std::fprintf(stderr, "%s: no seed file or folder %s\n", tool, r.c_str());
        }
    }
    // Directory iteration has no specified order. Sorting gives the random picks the same list
    // each time, so a --seed value repeats its inputs over the same files.
    std::sort(files.begin(), files.end());
    std::vector<std::string> seeds;
    for (const fs::path &f : files) {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream os;
        os << in.rdbuf();
        seeds.push_back(os.str());
        names.push_back(f.string());
    }
    return seeds;
}

std::vector<std::string> mutableSeeds(const std::vector<std::string> &seeds)
{
    std::vector<std::string> small;
    for (const std::string &s : seeds)
        if (s.size() <= kMaxMutatedSeed)
            small.push_back(s);
    // Keeps the result from being empty, since Mutator::mutate indexes its pool without a check.
    if (small.empty())
        small.push_back("data; method run(); end; enddata;");
    return small;
}

std::string Mutator::mutate(std::string t)
{
    int steps = 1 + (int)below(4);
    for (int k = 0; k < steps; k++) {
        // The + 1 lets the end of the text be drawn too, and keeps an empty text valid with at =
        // 0.
        size_t at = below(t.size() + 1);
        switch (below(7)) {
        case 0: { // a token of the language
            const char *tok = kTokens[below(sizeof kTokens / sizeof kTokens[0])];
            // The leading space keeps the token from joining the word before it; what follows may
            // still join on.
            t.insert(at, std::string(" ") + tok);
            break;
        }
        case 1: // a cut
            // erase stops at the end of the text, so a cut drawn there removes nothing.
            t.erase(at, 1 + below(16));
            break;
        case 2: { // a piece repeated
            // With 10 bytes and at = 8 the bound is 3, so len is 1 to 3 and substr trims it to the
            // 2 bytes left. At the very end the piece is empty and the inserts change nothing.
            size_t len = 1 + below(std::min<size_t>(64, t.size() - std::min(at, t.size()) + 1));
            std::string piece = t.substr(std::min(at, t.size()), len);
            size_t times = 1 + below(8);
            for (size_t i = 0; i < times && t.size() + piece.size() < kMaxInput; i++)
                t.insert(at, piece);
            break;
        }
        case 3: // one byte changed
            // Three times in four a printable ASCII character (32 to 126), otherwise any byte
            // value.
            if (!t.empty())
                t[below(t.size())] = (char)(below(4) ? 32 + below(95) : below(256));
            break;
        case 4: { // a piece of another seed
            // The pool must not be empty: below(0) gives 0, and pool[0] would then be out of
            // bounds. It is held by reference, so the caller's vector must outlive the Mutator.
            const std::string &o = pool[below(pool.size())];
            size_t from = below(o.size() + 1);
            t.insert(at, o.substr(from, 1 + below(120)));
            break;
        }
        case 5: { // deep nesting
            static const char *const kOpen[] = {"(", "do; ", "if x then do; ", "select (x); when (1) "};
            std::string open = kOpen[below(4)];
            size_t depth = 1 + below(400);
            std::string run;
            // The openings are never closed here. The size test matters for the 21-byte select:
            // 390 copies make 8190 bytes, so one more is added and the run ends at 8211.
            for (size_t i = 0; i < depth && run.size() < 8192; i++)
                run += open;
            t.insert(at, run);
            break;
        }
        default: { // a number where one may stand
            static const char *const kNumbers[] = {"0", "1", "-1", "4294967297", "99999999999999999999",
                                                   "2147483648", "0.0000001", "1e-400"};
            t.insert(at, std::string(" ") + kNumbers[below(8)] + " ");
            break;
        }
        }
        // Cutting after each edit bounds what the next one starts from; the cut may fall inside a
        // token or a multi-byte character.
        if (t.size() > kMaxInput)
            t.resize(kMaxInput);
    }
    return t;
}

std::string Mutator::mutateValues(std::string t)
{
    int steps = 1 + (int)below(3);
    for (int k = 0; k < steps; k++) {
        // Scanned anew for each edit, because the edit before it has shifted the offsets.
        std::vector<Span> spans = spansOf(t);
        if (spans.empty())
            return mutate(t);
        const Span sp = spans[below(spans.size())];
        std::string word = t.substr(sp.at, sp.len);
        // Comes before the kind is looked at, so one pick in five is wrapped even when it is a
        // word of the language.
        if (below(5) == 0) {
            // The value in parentheses, or in an expression that keeps its type.
            static const char *const kWraps[][2] = {{"(", ")"}, {"((", "))"}, {"(+", ")"}, {"(-(", "))"},
                                                    {"(0+", ")"}, {"(", "||'')"}, {"(", "*1)"}};
            const auto &w = kWraps[below(sizeof kWraps / sizeof kWraps[0])];
            t.replace(sp.at, sp.len, std::string(w[0]) + word + w[1]);
        } else if (sp.kind == 'n' && isType(word)) {
            // A declared type changed: every use of the variable meets another type.
            static const char *const kTypes[] = {"int", "bigint", "smallint", "tinyint", "double", "real",
                                                 "decimal(38,10)", "decimal(5,2)", "numeric(3)", "char(1)",
                                                 "varchar(3)", "nchar(2)", "nvarchar(5)", "date", "time(3)",
                                                 "timestamp", "binary(4)", "varbinary(8)", "char(32767)"};
            size_t end = sp.at + sp.len;
            if (end < t.size() && t[end] == '(') { // the old length goes with the old type
                size_t close = t.find(')', end);
                // decimal(5,2) has its closing parenthesis 4 bytes on and goes as a whole;
                // otherwise char(1) would leave char(1)(5,2). The limit of 12 keeps a distant
                // parenthesis from taking unrelated text along.
                if (close != std::string::npos && close - end < 12)
                    end = close + 1;
            }
            t.replace(sp.at, end - sp.at, kTypes[below(sizeof kTypes / sizeof kTypes[0])]);
        } else if (sp.kind == 'n') {
            // Every whole-word use of the name, in any case, takes the new one;
            // words of the language stay (renamed, the program would only
            // fail to parse).
            std::string from = t.substr(sp.at, sp.len);
            // The step is used up without an edit, so the text can come back unchanged.
            if (isWord(from))
                continue;
            const char *to = kNames[below(sizeof kNames / sizeof kNames[0])];
            // The offsets refer to the old text, so the result is gathered in out and t replaced
            // at the end. Renaming x to rc in x=X+1 copies "", "=" and "+1" around two rc's,
            // giving rc=rc+1.
            std::string key = lowerCase(from), out;
            size_t last = 0;
            for (const Span &o : spans)
                if (o.kind == 'n' && lowerCase(t.substr(o.at, o.len)) == key) {
                    out += t.substr(last, o.at - last);
                    out += to;
                    last = o.at + o.len;
                }
            out += t.substr(last);
            t = out;
        } else if (sp.kind == 't') {
            // One time in eight the literal is a single character repeated up to 40000 times,
            // longer than the largest length in kTypes, 32767.
            std::string lit = below(8) ? kTexts[below(sizeof kTexts / sizeof kTexts[0])]
                                       : "'" + std::string(1 + below(40000), "x%\\"[below(3)]) + "'";
            t.replace(sp.at, sp.len, lit);
        } else {
            t.replace(sp.at, sp.len, kValues[below(sizeof kValues / sizeof kValues[0])]);
        }
        if (t.size() > kMaxInput)
            t.resize(kMaxInput);
    }
    return t;
}

void keepInputsIn(const fs::path &dir, const char *tool)
{
    g_tool = tool;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Built ahead of time, so that a dying process only has to open it. The process id keeps runs
    // side by side in one folder apart.
    g_savePath = (dir / (std::string(tool) + "-input-" + std::to_string(getpid()) + ".yald")).string();
#ifdef YALD_FUZZ_DEATH_CALLBACK
    __sanitizer_set_death_callback(onDeath);
#endif
    // Without a handler SIGALRM would end the process with nothing written. The harness arms the
    // alarm around each input.
    std::signal(SIGALRM, onAlarm);
}

// Takes a copy, so the saved bytes do not depend on the caller's string staying alive or
// unchanged.
void tryingInput(const std::string &text) { g_current = text; }

void inputsDone() { g_savePath.clear(); }

std::string saveInput(const fs::path &dir, const char *prefix, const std::string &text)
{
    // Numbering starts at 1 on each call and passes over names already taken, so files from an
    // earlier process with the same id are not overwritten.
    for (unsigned n = 1;; n++) {
        fs::path p = dir / (std::string(prefix) + "-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".yald");
        std::error_code ec;
        if (fs::exists(p, ec))
            continue;
        std::ofstream f(p, std::ios::binary);
        f.write(text.data(), (std::streamsize)text.size());
        return p.string();
    }
}

} // namespace yaldfuzz
