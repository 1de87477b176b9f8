/*
 * Turns the source text generated for a fixed test program into files gcc accepts, links them, and
 * collects the names a library exports and a create file registers. udfSources comes first: it
 * sets the target's flags on a UdfCompile, compiles, and writes gated copies into that object's
 * folder. Its file lists then go to buildLibrary with the same UdfCompile, because the names are
 * resolved against that folder. The library path in the result feeds exportedNames, and the create
 * text feeds registeredNames, giving two sets that can be compared directly.
 */
#include "udf_build.h"

#include <fstream>
#include <regex>

#include <sys/stat.h>
#include <sstream>

namespace yaldtest {

const std::vector<UdfTarget> &udfTargets()
{
    // The five booleans follow the struct's order: ddl, perOutput, teradata, netezzaCpp, postgres.
    // Greenplum thus sets ddl and postgres. The name is more than a label: buildLibrary puts it
    // into the output file's name, and udfSources compares it with "TeradataTable" to choose the
    // prefix.
    static const std::vector<UdfTarget> targets = {
        {"DB2", {VEXA_PF_DB2}, true, false, false, false, false},
        {"TeradataPerOutput", {VEXA_PF_TERA, VEXA_PF_TERAMULTI}, true, true, true, false, false},
        {"TeradataInUnit", {VEXA_PF_TERA}, false, false, true, false, false},
        {"TeradataTable", {VEXA_PF_TERA, VEXA_PF_TERATABLE}, false, false, true, false, false},
        {"Greenplum", {VEXA_PF_PG}, true, false, false, false, true},
        {"Netezza", {VEXA_PF_NETEZZA}, true, false, false, true, false},
        {"NEO", {VEXA_PF_NEO}, false, false, false, false, false},
    };
    return targets;
}

namespace {

// The push here is closed by the pop that gateText adds. Without these lines an unused label in a
// generated body would stop the build, since -Werror turns the warning into an error.
const char *const kLenient = "#pragma GCC diagnostic push\n"
                             "#pragma GCC diagnostic ignored \"-Wunused-label\"\n"
                             "#pragma GCC diagnostic ignored \"-Wunused-variable\"\n"
                             "#pragma GCC diagnostic ignored \"-Wunused-but-set-variable\"\n"
                             "#pragma GCC diagnostic ignored \"-Wunused-function\"\n";

// Where the database function section of a unit starts.
size_t sectionStart(const std::string &unit, const std::string &prefix, const std::string &method)
{
    // npos is the largest size_t, so the first marker found replaces it and a marker that is
    // missing cannot win the comparison below.
    size_t at = std::string::npos;
    const std::string markers[] = {"\n#undef _age\n", "\nint " + prefix + "scorestub()", "\nstruct VEXA_SCORE_PARAM "};
    for (const std::string &m : markers) {
        size_t p = unit.find(m);
        if (p < at) at = p;
    }
    // Adding 1 leaves the marker's newline with the text before it, so a directive put between the
    // two halves starts on its own line. With no marker the second half is empty and the whole
    // unit gets the lenient warnings.
    return at == std::string::npos ? unit.size() : at + 1;
}

std::string shellQuote(const std::string &s) { return "'" + s + "'"; }

} // namespace

std::string gateText(const std::string &unit, const std::string &prefix, const std::string &method, bool source)
{
    size_t udf = sectionStart(unit, prefix, method);
    std::string head = unit.substr(0, udf), tail = unit.substr(udf);
    if (source) {
        // From the first method prototype on, the bodies go.
        std::smatch m;
        // Matches void functions whose first parameter is the execution block, static or not. The
        // leading newline ties the match to the start of a line.
        std::regex first("\n(static )?void [A-Za-z0-9_]+\\(struct VEXAC_EXEC \\*_gcb");
        if (std::regex_search(head, m, first)) head = head.substr(0, size_t(m.position(0)) + 1);
        // The wrappers kept in the tail still call these functions. Undeclared, the calls would be
        // implicit declarations, which -Werror refuses. The prefix already ends in an underscore,
        // so "SC_" gives SC__prologue.
        head += "void " + prefix + "_prologue(void);\nvoid " + prefix + "_epilogue(void);\n";
        head += "void " + prefix + method + "(struct parmdata *, struct parmdata *);\n";
    }
    return kLenient + head + "#pragma GCC diagnostic pop\n" + tail;
}

std::string pgServerIncludes()
{
    std::string out;
    // A missing or failing pg_config gives the empty string, which callers can read as no server
    // headers.
    if (run("pg_config --includedir-server", &out) != 0) return "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    // pg_config can be installed without the server headers, so the folder counts if postgres.h is
    // really in it.
    struct stat st;
    return stat((out + "/postgres.h").c_str(), &st) == 0 ? out : "";
}

Built buildLibrary(const UdfCompile &u, const UdfTarget &t, const std::vector<std::string> &cFiles,
                   const std::vector<std::string> &cppFiles, const std::string &extraFlags,
                   const std::vector<std::string> &extraSources, bool program)
{
    Built b;
    std::string inc = " -I" + shellQuote(udfIncludeDir());
    if (t.postgres) inc += " -I" + shellQuote(pgServerIncludes());
    std::string objects;
    bool ok = true, anyCpp = !cppFiles.empty();
    // Objects are numbered o0.o, o1.o and so on, so two sources with the same base name do not
    // overwrite each other's object.
    int n = 0;
    // A failed file does not stop the others, so one log holds the messages of all the sources.
    // The command line is logged just for a failure.
    auto compile = [&](const std::string &file, bool cpp) {
        std::string obj = u.path("o" + std::to_string(n++) + ".o"), out;
        std::string extra = t.teradata && !cpp ? " -include sqltypes_td.h" : "";
        std::string cmd = std::string(cpp ? "g++" : "gcc -std=c99") + " -Wall -Werror -fPIC" + extraFlags + inc +
                          extra + " -c " + shellQuote(file) + " -o " + shellQuote(obj);
        if (run(cmd, &out) != 0) {
            ok = false;
            b.log += cmd + "\n";
        }
        b.log += out;
        objects += " " + shellQuote(obj);
    };
    // The length test keeps compare's start from wrapping below zero for short names; a bare
    // ".cpp" counts as C.
    auto isCpp = [](const std::string &f) { return f.size() > 4 && f.compare(f.size() - 4, 4, ".cpp") == 0; };
    for (const std::string &f : cFiles) compile(u.path(f), false);
    for (const std::string &f : cppFiles) compile(u.path(f), true);
    // These paths are used as given, while the two lists above are names inside the compile's
    // folder.
    for (const std::string &f : extraSources) {
        // A single C++ source is enough to link with g++, which brings in the C++ runtime library.
        anyCpp |= isCpp(f);
        compile(f, isCpp(f));
    }
    if (!ok) return b;
    // For DB2 this gives libDB2.so or run_DB2. The name carries no other option, so a second build
    // of the same target in one folder replaces the first.
    b.library = u.path(std::string(program ? "run_" : "lib") + t.name + (program ? "" : ".so"));
    std::string out;
    int rc = run((anyCpp ? "g++" : "gcc") + extraFlags + std::string(program ? " -o " : " -shared -o ") +
                     shellQuote(b.library) + objects,
                 &out);
    b.log += out;
    b.ok = rc == 0;
    return b;
}

std::set<std::string> exportedNames(const std::string &library)
{
    std::string out;
    run("nm -D -C --defined-only " + shellQuote(library), &out);
    std::set<std::string> names;
    std::stringstream ss(out);
    for (std::string l; std::getline(ss, l);) {
        // "<address> T <name>"
        if (l.size() < 20 || l[17] != 'T') continue;
        // A 64-bit nm line has 16 address digits, a blank, the type letter at index 17, another
        // blank, and the name from index 19. The length test above guarantees at least one
        // character of name.
        names.insert(l.substr(19));
    }
    return names;
}

std::set<std::string> registeredNames(const std::string &create)
{
    std::set<std::string> names;
    std::smatch m;
    // From '/opt/udf/SC.so!SC_p_bad' this takes SC_p_bad. The Teradata pattern below does the same
    // for '!CS!SC_p_bad!' and passes over the '!CI!' header clauses.
    static const std::regex db2("EXTERNAL NAME '[^']*\\.so!([A-Za-z0-9_]+)'");
    static const std::regex pg("\\.so', '([A-Za-z0-9_]+)'");
    static const std::regex cls("EXTERNAL CLASS NAME '([A-Za-z0-9_]+)'");
    static const std::regex td("'!CS!([A-Za-z0-9_]+)!");
    // All four patterns run over the text whatever the dialect, and the set merges repeats.
    for (const std::regex *r : {&db2, &pg, &cls, &td})
        for (auto it = std::sregex_iterator(create.begin(), create.end(), *r); it != std::sregex_iterator(); ++it)
            names.insert((*it)[1].str());
    return names;
}

// Each parameter line gives name, type (1 double, 2 character), length, direction, position and
// whether it is kept.
const char *const kUdfProgram = "data _null_;\n"
                                "t_udf method score(#scoredata _indata, #scoredata _outdata);\n"
                                "#scoreparm age 1 8 I 0 1;\n"
                                "#scoreparm region 2 8 I 1 1;\n"
                                "#scoreparm p_bad 1 8 O 0 1;\n"
                                "#scoreparm grade 2 4 O 1 1;\n"
                                "#scoreparm tmp 1 8 O 2 0;\n"
                                "p_bad = age * 2; grade = region; tmp = 1;\n"
                                "end;\n"
                                "enddata;\n";

UdfSources udfSources(UdfCompile &u, const UdfTarget &t, bool nls, bool source, const std::string &prefix,
                      const std::string &objectDir)
{
    UdfSources out;
    for (unsigned f : t.flags) u.flag(f);
    if (nls) u.flag(VEXA_PF_INDB_NLS);
    if (source) u.c()->flags |= VEXAC_YALD_SOURCE;
    u.prefix(prefix);
    u.objectDir(objectDir);
    int32_t rc = u.compile(kUdfProgram);
    // A failed expectation does not leave the function, so the caller gets ok false and must check
    // it before building.
    EXPECT_EQ(rc, 0) << t.name;
    out.unit = u.file("udf.c");
    if (rc != 0 || out.unit.empty()) return out;
    // The table function's form puts no prefix on the unit's own names.
    out.prefix = std::string(t.name) == "TeradataTable" ? "" : prefix + "_";
    std::smatch m;
    // With prefix "SC_" the text "void SC__score...(struct VEXAC_EXEC" yields a method name
    // starting with "_score", which gateText joins to the prefix again.
    if (!std::regex_search(out.unit, m, std::regex("void " + out.prefix + "(_score[A-Za-z0-9_]*)\\(struct VEXAC_EXEC"))) {
        ADD_FAILURE() << "no method in the unit";
        return out;
    }
    out.method = m[1].str();
    // The stream closes when the lambda returns, so the text is on disk before a compiler reads
    // it.
    auto write = [&](const std::string &name, const std::string &text) {
        std::ofstream f(u.path(name));
        f << text;
    };
    write("gate.c", gateText(out.unit, out.prefix, out.method, source));
    out.cFiles.push_back("gate.c");
    if (t.perOutput) {
        // These are the kept outputs of kUdfProgram and must change with it. Their text is gated
        // with source false, so no declarations are added to them.
        for (const char *f : {"p_bad.c", "grade.c"}) {
            EXPECT_TRUE(u.exists(f)) << f;
            write(std::string("gate_") + f, gateText(u.file(f), out.prefix, out.method, false));
            out.cFiles.push_back(std::string("gate_") + f);
        }
    }
    if (t.netezzaCpp) out.cppFiles.push_back("udf.cpp");
    out.ok = true;
    return out;
}

} // namespace yaldtest
