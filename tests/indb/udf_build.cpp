#include "udf_build.h"

#include <regex>
#include <sstream>

namespace yaldtest {

const std::vector<UdfTarget> &udfTargets()
{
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

const char *const kLenient = "#pragma GCC diagnostic push\n"
                             "#pragma GCC diagnostic ignored \"-Wunused-label\"\n"
                             "#pragma GCC diagnostic ignored \"-Wunused-variable\"\n"
                             "#pragma GCC diagnostic ignored \"-Wunused-but-set-variable\"\n"
                             "#pragma GCC diagnostic ignored \"-Wunused-function\"\n";

// Where the database function section of a unit starts.
size_t sectionStart(const std::string &unit, const std::string &prefix, const std::string &method)
{
    size_t at = std::string::npos;
    const std::string markers[] = {"\n#undef _age\n", "\nint " + prefix + "scorestub()", "\nstruct VEXA_SCORE_PARAM "};
    for (const std::string &m : markers) {
        size_t p = unit.find(m);
        if (p < at) at = p;
    }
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
        std::regex first("\n(static )?void [A-Za-z0-9_]+\\(struct VEXAC_EXEC \\*_gcb");
        if (std::regex_search(head, m, first)) head = head.substr(0, size_t(m.position(0)) + 1);
        head += "void " + prefix + "_prologue(void);\nvoid " + prefix + "_epilogue(void);\n";
        head += "void " + prefix + method + "(struct parmdata *, struct parmdata *);\n";
    }
    return kLenient + head + "#pragma GCC diagnostic pop\n" + tail;
}

std::string pgServerIncludes()
{
    std::string out;
    run("pg_config --includedir-server", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

Built buildLibrary(const UdfCompile &u, const UdfTarget &t, const std::vector<std::string> &cFiles,
                   const std::vector<std::string> &cppFiles, const std::string &extraFlags,
                   const std::vector<std::string> &extraSources)
{
    Built b;
    std::string inc = " -I" + shellQuote(udfIncludeDir());
    if (t.postgres) inc += " -I" + shellQuote(pgServerIncludes());
    std::string objects;
    auto compile = [&](const std::string &cmd, const std::string &obj) {
        std::string out;
        int rc = run(cmd, &out);
        b.log += out;
        objects += " " + shellQuote(obj);
        return rc == 0;
    };
    bool ok = true;
    int n = 0;
    for (const std::string &f : cFiles) {
        std::string obj = u.path("o" + std::to_string(n++) + ".o");
        std::string extra = t.teradata ? " -include sqltypes_td.h" : "";
        ok &= compile("gcc -std=c99 -Wall -Werror -fPIC" + extraFlags + inc + extra + " -c " + shellQuote(u.path(f)) +
                          " -o " + shellQuote(obj),
                      obj);
    }
    for (const std::string &f : cppFiles) {
        std::string obj = u.path("o" + std::to_string(n++) + ".o");
        ok &= compile("g++ -Wall -Werror -fPIC" + extraFlags + inc + " -c " + shellQuote(u.path(f)) + " -o " +
                          shellQuote(obj),
                      obj);
    }
    for (const std::string &f : extraSources) {
        std::string obj = u.path("o" + std::to_string(n++) + ".o");
        bool cpp = f.size() > 4 && f.compare(f.size() - 4, 4, ".cpp") == 0;
        ok &= compile(std::string(cpp ? "g++" : "gcc -std=c99") + " -Wall -Werror -fPIC" + extraFlags + inc + " -c " +
                          shellQuote(f) + " -o " + shellQuote(obj),
                      obj);
    }
    if (!ok) return b;
    b.library = u.path(std::string("lib") + t.name + ".so");
    std::string out;
    int rc = run((cppFiles.empty() ? "gcc" : "g++") + extraFlags + std::string(" -shared -o ") + shellQuote(b.library) +
                     objects,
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
        names.insert(l.substr(19));
    }
    return names;
}

std::set<std::string> registeredNames(const std::string &create)
{
    std::set<std::string> names;
    std::smatch m;
    static const std::regex db2("EXTERNAL NAME '[^']*\\.so!([A-Za-z0-9_]+)'");
    static const std::regex pg("\\.so', '([A-Za-z0-9_]+)'");
    static const std::regex cls("EXTERNAL CLASS NAME '([A-Za-z0-9_]+)'");
    static const std::regex td("'!CS!([A-Za-z0-9_]+)!");
    for (const std::regex *r : {&db2, &pg, &cls, &td})
        for (auto it = std::sregex_iterator(create.begin(), create.end(), *r); it != std::sregex_iterator(); ++it)
            names.insert((*it)[1].str());
    return names;
}

} // namespace yaldtest
