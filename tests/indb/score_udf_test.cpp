// DB2 scoring functions written from a score XML: the file's exact text,
// its name and refusals, and a build of it with gcc -std=c99 -Wall -Werror
// against the project's interface headers, called through a scoring
// runtime of the test's own.
#include <gtest/gtest.h>

#include <fstream>

#include "score_env.h"

using namespace scoretest;

namespace {

using ScoreUdf = ScoreEnv;

// Compared as the start of a file with functions and as the whole of a file without any. The last
// line is a single blank, not an empty line, and counts in both comparisons.
const std::string kHeader = "#include \"qvcsparm.h\"\n#include \"qvedb2.h\"\n#include <string.h>\n#include <stdlib.h>\n"
                            "#include <stdio.h>\n#include <sqludf.h>\n#include <sqlca.h>\n#include <sqlda.h>\n"
                            "#include <sqlstate.h>\n \n";

std::string doc(const std::string &in, const std::string &out)
{
    return "<Score><Producer><Name>ORV Delvix</Name><Version>6.1</Version></Producer>" + in + out + "</Score>";
}

// The document lists region before X, against their index values. The generated function must go
// by index: X is the first parameter and in[0], region the second and in[1]. A writer that kept
// the document's order would fail the text comparison.
const std::string kIn = "<Input count=\"2\">"
                        "<Variable index=\"1\"><Name>region</Name><Type length=\"8\">char</Type></Variable>"
                        "<Variable index=\"0\"><Name>X</Name><Type length=\"8\">double</Type></Variable></Input>";
// Listed against the index as well, so PRED has to become out[0] and grade out[1]. The length 4 of
// grade is what the generated call to qvedb_outchar passes on.
const std::string kOut = "<Output count=\"2\">"
                         "<Variable index=\"1\"><Name>grade</Name><Type length=\"4\">char</Type></Variable>"
                         "<Variable index=\"0\"><Name>PRED</Name><Type>double</Type></Variable></Output>";

// A scoring runtime for the build: PRED is twice X, grade the region's
// first letter.
const char *kRuntime = R"(#include <stdio.h>
#include <string.h>
#include "qvcsparm.h"
#include "qvedb2.h"
struct VEXAC_CHARSTRING { int len; char text[64]; };
static struct parmdata in[8], out[8];
static struct VEXAC_CHARSTRING strs[16];
static int nstr, started;
static struct PACKET packet;
int qvedb_init(char *s, int nin, int nout, const char *text, int flags, int part)
{ (void)s; (void)flags; (void)part; started = nin == 2 && nout == 2 && strcmp(text, "say \"hi\"\\?") == 0;
  return started ? 0 : -1; }
int qvedb_rc(char *s) { (void)s; return started ? 0 : -1; }
const char *qvedb_errmsg(char *s) { (void)s; return "none"; }
void qvedb_initnorm(char *s, struct parmdata **i, struct parmdata **o) { (void)s; *i = in; *o = out; nstr = 0; }
int qvedb_ind(char *s, short ind) { (void)s; return ind; }
struct VEXAC_CHARSTRING *qvedb_inchar(char *s, const char *t)
{ (void)s; struct VEXAC_CHARSTRING *c = &strs[nstr++]; c->len = (int)strlen(t); strcpy(c->text, t); return c; }
struct VEXAC_CHARSTRING *qvedb_outchar(char *s, int len) { (void)s; (void)len; return &strs[nstr++]; }
struct PACKET *qvedb_run(char *s)
{ (void)s; out[0].data.fnum.d = 2 * in[0].data.fnum.d; out[0].data.fnum.ind = in[0].data.fnum.ind;
  out[1].data.str->len = 1; out[1].data.str->text[0] = in[1].data.str->text[0]; out[1].data.str->text[1] = 0;
  packet.out = out; return &packet; }
int qvedb_strl(struct VEXAC_CHARSTRING *c) { return c->len; }
char *qvedb_strp(struct VEXAC_CHARSTRING *c) { return c->text; }
void qvedb_final(char *s) { (void)s; started = 0; }
#include <sqludf.h>
void SC_PRED(SQLUDF_DOUBLE *, SQLUDF_VARCHAR *, SQLUDF_DOUBLE *, SQLUDF_NULLIND *, SQLUDF_NULLIND *,
             SQLUDF_NULLIND *, SQLUDF_TRAIL_ARGS_ALL, SQLUDF_DBINFO *);
void SC_grade(SQLUDF_DOUBLE *, SQLUDF_VARCHAR *, SQLUDF_VARCHAR *, SQLUDF_NULLIND *, SQLUDF_NULLIND *,
              SQLUDF_NULLIND *, SQLUDF_TRAIL_ARGS_ALL, SQLUDF_DBINFO *);
int main(void)
{
  char state[6] = "", fname[8], spec[8], msg[71] = "";
  struct sqludf_scratchpad pad;
  SQLUDF_DBINFO info;
  SQLUDF_DOUBLE x = 21, pred = 0;
  SQLUDF_NULLIND xi = 0, ri = 0, pi = 5, gi = 5;
  char region[] = "north", grade[8] = "";
  int call;
  memset(&info, 0, sizeof info);
  for (call = SQLUDF_FIRST_CALL; call <= SQLUDF_FINAL_CALL; call++) {
    SC_PRED(&x, region, &pred, &xi, &ri, &pi, state, fname, spec, msg, &pad, &call, &info);
    started = 1;
    SC_grade(&x, region, grade, &xi, &ri, &gi, state, fname, spec, msg, &pad, &call, &info);
    started = 1;
    if (call == SQLUDF_NORMAL_CALL) printf("%g %d %s %d\n", pred, pi, grade, gi);
  }
  return 0;
}
)";

} // namespace

// A function returns one output but registers both, because one run of the score code fills them
// together. It then reads just its own entry of the packet: out[0] in SC_PRED, out[1] in SC_grade.
// A negative indicator in the packet sets *outvar_ind to -1 and leaves *outvar alone.
TEST_F(ScoreUdf, TheFileHoldsOneFunctionPerOutput)
{
    xml(doc(kIn, kOut));
    v->vosktname = str("SC");
    // The quotes have to be escaped to stay inside the C string. The question mark is escaped too,
    // since in C99 two of them in a row can begin a trigraph.
    ASSERT_EQ(qvedudf(v, str("say \"hi\"?")), 0u);
    const std::string c = file("db2_udf.c");
    ASSERT_EQ(c.substr(0, kHeader.size()), kHeader);
    // The numeric output's function, whole.
    const std::string pred = R"(void SC_PRED(
  SQLUDF_DOUBLE *X,
  SQLUDF_VARCHAR *region,
  SQLUDF_DOUBLE* outvar,
  SQLUDF_NULLIND *X_ind,
  SQLUDF_NULLIND *region_ind,
  SQLUDF_NULLIND *outvar_ind,
  SQLUDF_TRAIL_ARGS_ALL,
  SQLUDF_DBINFO *dbinfo)
{
  struct parmdata *in;
  struct parmdata *out;
  struct PACKET *packet;
  int rc;
 
  /* SQLUDF_CALLT and SQLUDF_SCRAT are */
  /* parts of SQLUDF_TRAIL_ARGS_ALL */
 
  switch (SQLUDF_CALLT)
    {
    case SQLUDF_FIRST_CALL:  /* qvboot/init on first call */
 
      rc = qvedb_init(SQLUDF_SCRAT->data, 2, 2, 
                      "say \"hi\"\?", 0, dbinfo->dbpartitionnum);
      if (rc)
        {
           int trc = qvedb_rc(SQLUDF_SCRAT->data);
           *outvar_ind = -1;
           strcpy( SQLUDF_STATE, SQL_STATE_38553);
           if (trc < 0)
             {
                strcpy( SQLUDF_MSGTX, 
                        "qv initialization failed - see message log for details");
             }
           else
             {
               if (trc == 1)
                 {
                   strcpy( SQLUDF_MSGTX,  "qv boot failed: ");
                   strcat( SQLUDF_MSGTX,  qvedb_errmsg(SQLUDF_SCRAT->data));
                 }
               else if (trc == 2)
                 strcpy( SQLUDF_MSGTX,  "Could not obtain qv handle");
               else if (trc == 3)
                 strcpy( SQLUDF_MSGTX,  "Could not create qv string extension");
               else if (trc == 4)
                 strcpy( SQLUDF_MSGTX,  "Could not create qv journal");
             }
          goto done;
        }
 
      /* fall through */
 
    case SQLUDF_NORMAL_CALL:   /* score */
 
    if (qvedb_rc(SQLUDF_SCRAT->data) != 0)
      {
        *outvar_ind = -1;
        goto done;
      }
 
      qvedb_initnorm(SQLUDF_SCRAT->data, &in, &out);
 
      /* Input */
 
      in[0].type = fnum_type;
      in[0].data.fnum.ind = qvedb_ind(SQLUDF_SCRAT->data, *X_ind);
      in[0].data.fnum.d =   *X;
      in[1].type = char_type;
      in[1].data.str = qvedb_inchar(SQLUDF_SCRAT->data, region);
      if (in[1].data.str == NULL)
        goto done;
 
      /* PRED */ 
      out[0].type = fnum_type;
 
      /* grade */ 
      out[1].type = char_type;
      out[1].data.str = qvedb_outchar(SQLUDF_SCRAT->data, 4);
      if (out[1].data.str == NULL)
        goto done;
 
    packet = qvedb_run(SQLUDF_SCRAT->data);
 
    if (packet->out[0].data.fnum.ind < 0)
      *outvar_ind = -1;
    else
      {
        *outvar_ind = 0;
        *outvar = packet->out[0].data.fnum.d;
      }
      break;
 
    case SQLUDF_FINAL_CALL: 
 
 
    if (qvedb_rc(SQLUDF_SCRAT->data) != 0)
      {
        *outvar_ind = -1;
        goto done;
      }
 
      qvedb_final(SQLUDF_SCRAT->data);
      break;
    }
done:
  return;
}
)";
    // The text is compared whole, so blanks and line ends count. In the expected function the
    // first call falls through into the scoring case, because that call brings a row of its own; a
    // break there would leave the first row without a result. The final call closes the runtime
    // and scores nothing.
    EXPECT_NE(c.find(pred), std::string::npos) << c;
    // For a character result a negative length stands for null. Otherwise strncpy copies exactly
    // the reported length, which leaves no terminator, so the generated code adds it: for a result
    // of length 1, outvar[0] is the letter and outvar[1] the zero byte. The receiving variable
    // therefore needs one byte more than the text.
    const std::string gradeResult = R"(    if (qvedb_strl(packet->out[1].data.str) < 0)
      *outvar_ind = -1;
    else
      {
        *outvar_ind = 0;
        /*
         * The variable in the database needs to be declared at
         * least as large as the variable in the score code:
         */
        strncpy(outvar, qvedb_strp(packet->out[1].data.str), 
                qvedb_strl(packet->out[1].data.str));
        outvar[qvedb_strl(packet->out[1].data.str)] = '\0';
      }
)";
    EXPECT_NE(c.find("void SC_grade(\n"), std::string::npos);
    EXPECT_NE(c.find("  SQLUDF_VARCHAR* outvar,\n"), std::string::npos);
    EXPECT_NE(c.find(gradeResult), std::string::npos);

    // Built and called: both functions register both outputs and return
    // their own.
    std::ofstream(path("runtime.c")) << kRuntime;
    const std::string inc = " -I'" + std::string(YALD_SOURCE_DIR) + "/vexa/udfinc'";
    std::string log;
    // The steps are joined with &&, so a compile error, a link error or a failing program all show
    // up in the one exit status. With -Werror a mere warning about the generated code is enough to
    // fail the test. The cd is needed because the file names are relative.
    ASSERT_EQ(run("cd '" + absolute + "' && gcc -std=c99 -Wall -Werror" + inc +
                      " -c db2_udf.c -o db2_udf.o && gcc -std=c99 -Wall -Werror" + inc +
                      " runtime.c db2_udf.o -o run_udf && ./run_udf",
                  &log),
              0)
        << log;
    // The driver passes X = 21 and region north, so the runtime gives 2 * 21 = 42 and the letter
    // n. Both indicators start at 5, so the zeros show that the functions wrote them. Output is
    // printed for the normal call alone, hence one line.
    EXPECT_EQ(log, "42 0 n 0\n");
}

TEST_F(ScoreUdf, NamesPrefixesAndFiles)
{
    // Without outputs: the header lines only; without vosktname the plain name.
    xml(doc(kIn, ""));
    // Functions are written per output, so a document with inputs alone is no error: it gives
    // status 0 and a file without functions.
    ASSERT_EQ(qvedudf(v, nullptr), 0u);
    EXPECT_EQ(file("db2_udf.c"), kHeader);
    v->scorecode = str("mine.c");
    xml(doc(kIn, "<Output count=\"1\"><Variable index=\"0\"><Name>PRED</Name></Variable></Output>"));
    // scorecode now names the file, in place of db2_udf.c. The search text begins with a line feed
    // so that the function has to start its own line.
    ASSERT_EQ(v->iface.generateUDF(v, str("t")), 0u) << "the slot forwards";
    EXPECT_NE(file("mine.c").find("\nvoid PRED(\n"), std::string::npos);
    // Names C cannot take, and names of the function's own, are encoded.
    xml(doc("<Input count=\"2\"><Variable index=\"0\"><Name>rc</Name></Variable>"
            "<Variable index=\"1\"><Name>a */ b</Name></Variable></Input>",
            "<Output count=\"1\"><Variable index=\"0\"><Name>int</Name></Variable></Output>"));
    ASSERT_EQ(qvedudf(v, str("line\nbreak")), 0u);
    const std::string c = file("mine.c");
    EXPECT_EQ(c.find("*/ b"), std::string::npos);
    EXPECT_EQ(c.find("SQLUDF_DOUBLE *rc,"), std::string::npos);
    EXPECT_NE(c.find("\"line\\012break\""), std::string::npos);
    std::string log;
    // Compiled without linking, since no runtime is at hand here and it is the names and the
    // string that have to pass the compiler.
    EXPECT_EQ(run("cd '" + absolute + "' && gcc -std=c99 -Wall -Werror -I'" + std::string(YALD_SOURCE_DIR) +
                      "/vexa/udfinc' -c mine.c -o mine.o",
                  &log),
              0)
        << log << c;
    // Refusals: no score XML, a document that is not one, a path.
    v->scorexml = nullptr;
    EXPECT_EQ(qvedudf(v, nullptr), 8u);
    xml("<Score>");
    EXPECT_EQ(qvedudf(v, nullptr), 8u);
    xml(doc(kIn, kOut));
    // A valid document is put back first, so that status 2 comes from the file name and not from
    // the document, whose refusals give 8.
    v->scorecode = str("../out.c");
    EXPECT_EQ(qvedudf(v, nullptr), 2u);
}
