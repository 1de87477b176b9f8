/*
 * udf_cpp.cpp - Netezza's C++ file: one UDX class per kept output, which
 * reads the arguments from Netezza, calls the output's C wrapper and hands
 * the result back.  The file is named after the C source with "pp".
 *
 * The result text is copied into Netezza's return buffer bounded by that
 * buffer's size, with the size set from the bytes copied: the wrapper's
 * text is never read past its terminator, nor the buffer written past its
 * end.
 */
#include "indb/udf/udf.h"
#include "indb/udf/udf_parms.h"

using namespace udf;

// Appends to t without clearing it. cForm selects the C identifier from cName, otherwise the name
// from nameOf is used as it is.
void WriteCreateSym(const comp *, const Sym *parm, std::string &t, bool cForm)
{
    t += cForm ? cName(parm) : nameOf(parm);
}

namespace {

std::string cSym(const comp *c, const Sym *s)
{
    std::string t;
    WriteCreateSym(c, s, t, true);
    return t;
}

bool lines(LineFile &f, std::initializer_list<std::string> ls)
{
    for (const std::string &l : ls)
        if (!f.line(l)) return false;
    return true;
}

// Gives the declarations C linkage, so the C++ classes link to the wrappers under their plain C
// names. The trailing space lets a declaration follow on the same line.
const char *const kOpener = "extern \"C\" ";

bool header(LineFile &f)
{
    return lines(f, {"#ifdef LINUX", "#undef FOR_SPU", "#endif", "#define TCHAR_IS_UNSIGNED", "#ifdef FOR_SPU",
                     "#define VRZ_CPU_BIGENDIAN", "#else", "#define VRZ_CPU_LITTLEENDIAN", "#define NETEZZA_X86",
                     "#endif", "#include <udxinc.h>", "using namespace nz::udx;", "#include <string.h>",
                     "#include \"zolt.h\"",
                     std::string(kOpener) + "char *strncpy(char *s1, const char *s2, size_t n);",
                     std::string(kOpener) + "int UNICODEToUTF8(unsigned short *, ",
                     "int, unsigned char *, int, long *, int *);", "#ifdef FOR_SPU",
                     std::string(kOpener) + "char *memset(void *dest, int c, size_t n);", "#endif", " "});
}

// Writes the wrapper's prototype. The argument order is inputs, output, one indicator per input,
// the output's indicator, sqlstate, and the call written by udxClass must keep to it. A character
// input, a numeric input and a numeric output give char *, double *, double *, three int * and
// char[6].
bool declaration(const comp *c, MethodRec *m, const Sym *o, const std::string &p, LineFile &f)
{
    const bool nls = pf(c, VEXA_PF_INDB_NLS);
    std::vector<Sym *> in = toFirstGap(m, VEXA_SYMF_INPARM);
    if (!f.line(kOpener) || !f.line("void " + p + cSym(c, o)) || !f.line("(")) return false;
    for (Sym *i : in)
        if (!f.line(isChar(i) ? "  char *," : "  double *,")) return false;
    if (!f.line(!isChar(o) ? "  double *," : nls ? "  unsigned short *," : "  char *,")) return false;
    // Runs one past the inputs on purpose: the extra indicator belongs to the output.
    for (size_t k = 0; k <= in.size(); k++)
        if (!f.line("  int *,")) return false;
    return lines(f, {"  char[6]", ");", " "});
}

// Writes one class whose evaluate declares its locals, fetches each argument, calls the wrapper
// and returns the result, followed by the instantiate function. Local names derive from the C
// identifiers: X holds the value, X_i its indicator and Xarg the Netezza argument of a character
// input.
bool udxClass(const comp *c, MethodRec *m, const Sym *o, const std::string &p, LineFile &f)
{
    const bool nls = pf(c, VEXA_PF_INDB_NLS);
    const std::string O = cSym(c, o), cls = "C" + p + O;
    std::vector<Sym *> in = toFirstGap(m, VEXA_SYMF_INPARM);
    if (!lines(f, {"class " + cls + " : public Udf", "{", "public:", "  static Udf* instantiate();",
                   "  virtual ReturnValue evaluate()", "  {"}))
        return false;
    // A character pointer starts as NULL because the null branch written further down sets only
    // the indicator and leaves the value alone.
    for (Sym *i : in) {
        std::string I = cSym(c, i), type;
        WriteCreateType(c, type, i, 0, false);
        if (!f.line("    " + type + " " + I + (isChar(i) ? " = NULL" : "") + ";") || !f.line("    int " + I + "_i;"))
            return false;
        if (isChar(i) && !f.line("    StringArg * " + I + "arg;")) return false;
    }
    // The plain character form gets one element more than the length, for the terminator that
    // strlen looks for later: length 8 gives char[9].
    std::string member = !isChar(o) ? "double " + O
                         : nls      ? "unsigned short " + O + "[" + std::to_string(o->length) + "]"
                                    : "char " + O + "[" + std::to_string(o->length + 1) + "]";
    if (!lines(f, {"    " + member + ";", "    int " + O + "_i;", "    char sqlstate[6] = {' ',' ',' ',' ',' ',' '};"}))
        return false;
    if (isChar(o) && !f.line("    StringReturn *result = stringReturnInfo();")) return false;
    if (!f.line(" ")) return false;
    // The indicator tells the wrapper what it got: -1 for null, 0 for a number, and the length for
    // a character value, so "abc" arrives with 3.
    for (Sym *i : in) {
        std::string I = cSym(c, i), pos = std::to_string(position(i));
        if (!lines(f, {"    if (isArgNull(" + pos + "))", "      " + I + "_i = -1;", "    else", "      {"}))
            return false;
        bool ok = isChar(i) ? lines(f, {"        " + I + "arg = stringArg(" + pos + ");",
                                        "        " + I + "_i = " + I + "arg->length;",
                                        "        " + I + " = " + I + "arg->data;"})
                            : lines(f, {"        " + I + " = doubleArg(" + pos + ");", "        " + I + "_i = 0;"});
        if (!ok || !lines(f, {"      }", " "})) return false;
    }
    if (!lines(f, {"    " + p + O, "      ("})) return false;
    // Numbers are passed by address. Character inputs are already pointers and a character output
    // is an array, so they take no "&".
    for (Sym *i : in)
        if (!f.line("        " + std::string(isChar(i) ? "" : "&") + cSym(c, i) + ",")) return false;
    if (!f.line("        " + std::string(isChar(o) ? "" : "&") + O + ",")) return false;
    // Indicators follow in the same order as the values, with the output's last, to match the
    // prototype.
    for (Sym *i : in)
        if (!f.line("        &" + cSym(c, i) + "_i,")) return false;
    if (!lines(f, {"        &" + O + "_i,", "        sqlstate", "      );", " "})) return false;
    // The wrapper reports a null result through a negative output indicator, so this test comes
    // before anything reads the value.
    if (!lines(f, {"    if(" + O + "_i < 0)", "      {", "        NZ_UDX_RETURN_NULL();", "      }", "    else", "      {"}))
        return false;
    bool ok;
    if (!isChar(o)) {
        ok = f.line("        NZ_UDX_RETURN_DOUBLE(" + O + ");");
    } else if (!nls) {
        // Bounded by the return buffer; the size is what was copied.
        ok = lines(f, {"        size_t n = strlen(" + O + ");",
                       "        if (n > (size_t)result->size) n = (size_t)result->size;",
                       "        memcpy(result->data, " + O + ", n);", "        result->size = (int)n;",
                       "        NZ_UDX_RETURN_STRING(result);"});
    } else {
        // The output indicator serves here as the length of the UTF-16 source. result->size goes
        // in as the room in the buffer and is replaced by the converted length lb only after the
        // call.
        ok = lines(f, {"        int lb; long l;", "        UNICODEToUTF8(" + O + ", " + O + "_i, ",
                       "                      (unsigned char *)result->data, result->size, &l, &lb);",
                       "        result->size = lb;", "        " + O + "_i = 0;", "        NZ_UDX_RETURN_STRING(result);"});
    }
    // The static instantiate is defined outside the class and returns a new object, which passes
    // to whoever called it.
    return ok && lines(f, {"      }", "  }", "};", " ", "Udf* " + cls + "::instantiate()", "{",
                           "  return new " + cls + ";", "}", " "});
}

} // namespace

extern "C" QVStatus GenCppWrappers(comp *c, MethodRec *m)
{
    LineFile f;
    // Appending to the C source name turns score.c into score.cpp.
    if (!f.open(c, text(c->vexa->csource) + "pp")) return 2;
    const std::string p = cPrefix(c);
    std::vector<Sym *> outs = keptOutputs(m);
    if (!header(f)) return 2;
    // All prototypes are written before the first class, so each evaluate finds its wrapper
    // declared. Both loops walk the same list of outputs, which pairs every class with a
    // prototype.
    for (Sym *o : outs)
        if (!declaration(c, m, o, p, f)) return 2;
    for (Sym *o : outs)
        if (!udxClass(c, m, o, p, f)) return 2;
    // The status is read after closing, so that a failure recorded by close still turns the result
    // into 2.
    f.close();
    return f.ok() ? 0 : 2;
}
