// Syntax-error reports: the expected symbols of the error state as message
// codes and short texts, the token found, and the source around it.
#include "frontend/parse/syntax_errors.h"

#include <cstdarg>
#include <cstring>

#include "core/vexa_int.h"
#include "frontend/parse/parse_engine.h"
#include "frontend/parse/parse_value.h"
#include "host/kernel_access.h"
#include "host/log/log.h"
#include "host/log/log_writers.h"
#include "host/text/qvtext.h"
#include "host/strings/string_builders.h"

namespace {
// Declared ahead because the reporting functions below call it, while its body comes after them
// and uses getErrCode.
void reportContext(comp *c, const char *symName);

// Many names share one code, so alternatives that mean the same to a user collapse into a single
// entry of the expected list.
struct ErrNum {
    const char *name;
    uint32_t code;
};

// Message code of each grammar symbol that has one; some rows name symbols
// no rule uses any more and never match.
constexpr ErrNum errnum[] = {
    {"arrrhs", 0x817ff002u},
    {"arrbound", 0x817ff003u},
    {"arrboundtail", 0x817ff003u},
    {"dimarr", 0x817ff003u},
    {"arrboundlist", 0x817ff004u},
    {"arrdecl", 0x817ff005u},
    {"arrdecl1", 0x817ff005u},
    {"arrdecl1_opt", 0x817ff005u},
    {"arrdecl_opt", 0x817ff005u},
    {"arrind", 0x817ff006u},
    {"arrindlist", 0x817ff006u},
    {"arrindtail", 0x817ff006u},
    {"arrayref", 0x817ff007u},
    {"arrayref1", 0x817ff007u},
    {"assign_stmt", 0x817ff008u},
    {"attribstmt", 0x817ff009u},
    {"BAD_IDENTIFIER", 0x817ff00au},
    {"BAD_TOKEN", 0x817ff00bu},
    {"T_AND", 0x817ff00cu},
    {"T_MAX", 0x817ff00cu},
    {"T_MIN", 0x817ff00cu},
    {"T_OR", 0x817ff00cu},
    {"T_POWER", 0x817ff00cu},
    {"addop", 0x817ff00cu},
    {"andop", 0x817ff00cu},
    {"cmprop", 0x817ff00cu},
    {"concatop", 0x817ff00cu},
    {"eq", 0x817ff00cu},
    {"ge", 0x817ff00cu},
    {"gt", 0x817ff00cu},
    {"le", 0x817ff00cu},
    {"lt", 0x817ff00cu},
    {"mmx", 0x817ff00cu},
    {"multop", 0x817ff00cu},
    {"ne", 0x817ff00cu},
    {"orop", 0x817ff00cu},
    {"rtlop", 0x817ff00cu},
    {"sumop", 0x817ff00cu},
    {"doeqtail", 0x817ff00du},
    {"bystmt", 0x817ff00eu},
    {"catalog", 0x817ff010u},
    {"ttype", 0x817ff011u},
    {"charset_kw", 0x817ff012u},
    {"t_char", 0x817ff013u},
    {"t_nchar", 0x817ff013u},
    {"commit_stmt", 0x817ff014u},
    {"T_CONCAT", 0x817ff015u},
    {"condexpr", 0x817ff016u},
    {"condiftail", 0x817ff016u},
    {"citem", 0x817ff017u},
    {"citem_list", 0x817ff018u},
    {"citem_list_tail", 0x817ff018u},
    {"cons_list", 0x817ff018u},
    {"cparen_list", 0x817ff018u},
    {"BCONST", 0x817ff019u},
    {"CCONST", 0x817ff019u},
    {"DCONST", 0x817ff019u},
    {"FCONST", 0x817ff019u},
    {"HICONST", 0x817ff019u},
    {"ICONST", 0x817ff019u},
    {"LITERAL_DATE", 0x817ff019u},
    {"LITERAL_TIME", 0x817ff019u},
    {"LITERAL_TS", 0x817ff019u},
    {"NCONST", 0x817ff019u},
    {"SCONST", 0x817ff019u},
    {"XCONST", 0x817ff019u},
    {"fconst", 0x817ff019u},
    {"continue_stmt", 0x817ff01bu},
    {"plode", 0x817ff01cu},
    {"dcl", 0x817ff01du},
    {"dcllist", 0x817ff01fu},
    {"local", 0x817ff01fu},
    {"locallist", 0x817ff01fu},
    {"dclstmt", 0x817ff020u},
    {"do_stmt", 0x817ff021u},
    {"else_stmt", 0x817ff023u},
    {"iftail", 0x817ff023u},
    {"$", 0x817ff024u},
    {"error_stmt", 0x817ff025u},
    {"T_ESCAPE", 0x817ff026u},
    {"estmt", 0x817ff027u},
    {"T_NOT", 0x817ff028u},
    {"addexpr", 0x817ff028u},
    {"andexpr", 0x817ff028u},
    {"cmprexpr", 0x817ff028u},
    {"concatexpr", 0x817ff028u},
    {"decexpr", 0x817ff028u},
    {"dtexpr", 0x817ff028u},
    {"eqexpr", 0x817ff028u},
    {"ex", 0x817ff028u},
    {"expression", 0x817ff028u},
    {"idexpr", 0x817ff028u},
    {"intexpr", 0x817ff028u},
    {"likesc", 0x817ff028u},
    {"minnot", 0x817ff028u},
    {"multexpr", 0x817ff028u},
    {"notop", 0x817ff028u},
    {"numexpr", 0x817ff028u},
    {"optexpr", 0x817ff028u},
    {"orexpr", 0x817ff028u},
    {"pexpr", 0x817ff028u},
    {"powexp", 0x817ff028u},
    {"relexpr", 0x817ff028u},
    {"rettail", 0x817ff028u},
    {"select_expr", 0x817ff028u},
    {"signed_numexpr", 0x817ff028u},
    {"stringexpr", 0x817ff028u},
    {"unaryexpr", 0x817ff028u},
    {"voidexpr", 0x817ff028u},
    {"format", 0x817ff029u},
    {"farg", 0x817ff02du},
    {"fargs", 0x817ff02du},
    {"fargtail", 0x817ff02du},
    {"callexpr", 0x817ff02eu},
    {"m_or_f", 0x817ff02fu},
    {"goto_stmt", 0x817ff030u},
    {"haveitem", 0x817ff031u},
    {"havetail", 0x817ff031u},
    {"having_opt", 0x817ff031u},
    {"os_haveitem", 0x817ff031u},
    {"IDENT", 0x817ff032u},
    {"IDENT_PREFIX", 0x817ff032u},
    {"identifier", 0x817ff032u},
    {"leavetail", 0x817ff032u},
    {"if_stmt", 0x817ff033u},
    {"$undefined.", 0x817ff034u},
    {"integer", 0x817ff036u},
    {"ndim_opt", 0x817ff036u},
    {"signed_int", 0x817ff036u},
    {"iterator", 0x817ff037u},
    {"iteratore", 0x817ff037u},
    {"tailint", 0x817ff037u},
    {"label", 0x817ff038u},
    {"leave_stmt", 0x817ff03bu},
    {"T_LIKE", 0x817ff03cu},
    {"merge_kw", 0x817ff03fu},
    {"merge_stmt", 0x817ff03fu},
    {"void_stmt", 0x817ff040u},
    {"method_end", 0x817ff041u},
    {"method_name", 0x817ff042u},
    {"methodstmt", 0x817ff043u},
    {"methodstmtlist", 0x817ff044u},
    {"missing", 0x817ff045u},
    {"name", 0x817ff046u},
    {"number", 0x817ff047u},
    {"numtype", 0x817ff048u},
    {"otherexpr", 0x817ff049u},
    {"other_stmt", 0x817ff04au},
    {"output_stmt", 0x817ff04bu},
    {"package", 0x817ff04cu},
    {"require_package", 0x817ff04cu},
    {"package_body", 0x817ff04du},
    {"otype", 0x817ff04eu},
    {"parmlist", 0x817ff04fu},
    {"parmliste", 0x817ff04fu},
    {"parmlisttail", 0x817ff04fu},
    {"error", 0x817ff050u},
    {"programbody", 0x817ff051u},
    {"program", 0x817ff052u},
    {"putlist", 0x817ff053u},
    {"putlistelmt", 0x817ff053u},
    {"puttail", 0x817ff053u},
    {"put_stmt", 0x817ff054u},
    {"T_EQ", 0x817ff055u},
    {"T_GE", 0x817ff055u},
    {"T_GT", 0x817ff055u},
    {"T_LE", 0x817ff055u},
    {"T_LT", 0x817ff055u},
    {"T_NE", 0x817ff055u},
    {"T_NG", 0x817ff055u},
    {"T_NL", 0x817ff055u},
    {"eq_or_as", 0x817ff056u},
    {"return_stmt", 0x817ff057u},
    {"rollback_stmt", 0x817ff058u},
    {"selexpr", 0x817ff05au},
    {"select_stmt", 0x817ff05bu},
    {"null_stmt", 0x817ff05cu},
    {"set_from_pair", 0x817ff05du},
    {"datainput_stmt", 0x817ff05du},
    {"threadinput_stmt", 0x817ff05du},
    {"T_SQL", 0x817ff05eu},
    {"istmt", 0x817ff05fu},
    {"stmt", 0x817ff05fu},
    {"stmtlist", 0x817ff060u},
    {"stop_stmt", 0x817ff061u},
    {"cstring", 0x817ff062u},
    {"string", 0x817ff062u},
    {"stypetail", 0x817ff063u},
    {"stringtype", 0x817ff064u},
    {"callsubstrexpr", 0x817ff065u},
    {"table", 0x817ff066u},
    {"tabname", 0x817ff067u},
    {"datasource", 0x817ff068u},
    {"oarg", 0x817ff068u},
    {"oargs", 0x817ff068u},
    {"oargtail", 0x817ff068u},
    {"output_stmt_oargs", 0x817ff068u},
    {"tablist", 0x817ff068u},
    {"tabliste", 0x817ff068u},
    {"tablisttail", 0x817ff068u},
    {"objargs", 0x817ff06au},
    {"thread", 0x817ff06bu},
    {"threads", 0x817ff06cu},
    {"T_BIGINT", 0x817ff06du},
    {"T_BINARY", 0x817ff06du},
    {"T_CEI", 0x817ff06du},
    {"T_CHAR", 0x817ff06du},
    {"T_CHARACTER", 0x817ff06du},
    {"T_DATE", 0x817ff06du},
    {"T_DECIMAL", 0x817ff06du},
    {"T_DOUBLE", 0x817ff06du},
    {"T_FLOAT", 0x817ff06du},
    {"T_IDENTITY", 0x817ff06du},
    {"T_INT", 0x817ff06du},
    {"T_NATIONAL", 0x817ff06du},
    {"T_NCHAR", 0x817ff06du},
    {"T_NUMERIC", 0x817ff06du},
    {"T_NVARCHAR", 0x817ff06du},
    {"T_PACKAGE", 0x817ff06du},
    {"T_PRECISION", 0x817ff06du},
    {"T_REAL", 0x817ff06du},
    {"T_SMALLINT", 0x817ff06du},
    {"T_THREAD", 0x817ff06du},
    {"T_TIME", 0x817ff06du},
    {"T_TIMESTAMP", 0x817ff06du},
    {"T_TINYINT", 0x817ff06du},
    {"T_VARBINARY", 0x817ff06du},
    {"T_VARCHAR", 0x817ff06du},
    {"T_VARYING", 0x817ff06du},
    {"dttype", 0x817ff06du},
    {"precision_scale", 0x817ff06du},
    {"stype", 0x817ff06du},
    {"t_decimal", 0x817ff06du},
    {"t_float", 0x817ff06du},
    {"t_int", 0x817ff06du},
    {"vararraytype", 0x817ff06eu},
    {"varlisttype", 0x817ff06eu},
    {"vartype", 0x817ff06eu},
    {"arrayvar", 0x817ff082u},
    {"dvar", 0x817ff082u},
    {"dvarlist", 0x817ff082u},
    {"kvarlist", 0x817ff082u},
    {"olisttail", 0x817ff082u},
    {"ovarlist", 0x817ff082u},
    {"variable", 0x817ff082u},
    {"varlist", 0x817ff082u},
    {"varlist_elt", 0x817ff082u},
    {"varlist_scalar", 0x817ff082u},
    {"varlist_scalar_opt", 0x817ff082u},
    {"varlist_type", 0x817ff082u},
    {"varlistexpr", 0x817ff082u},
    {"varlisttail", 0x817ff082u},
    {"whenexpr", 0x817ff083u},
    {"whenexprlist", 0x817ff083u},
    {"when_stmt", 0x817ff084u},
    {"whenlist", 0x817ff084u},
};
// Adding or removing a row means changing this count too. The search takes the first row that
// matches, so a second row for the same name would have no effect.
static_assert(sizeof errnum / sizeof errnum[0] == 256);

struct ErrText {
    const char *name;
    const char *text;
};

// Texts standing for symbols without a code.
constexpr ErrText errtext[] = {
    {"T_KEEPLIST", "DATA"}, {"T_DCL", "DECLARE"}, {"T_ALL", "_ALL_"}, {"T_FORMAT", "format"},
    {"T_ARREQ", ":="}, {"returns", "RETURNS"}, {"endp", "ENDDATA/ENDTABLE"},
    {"endpackage", "ENDPACKAGE"}, {"endthread", "ENDTHREAD"}, {"endlab", "END"},
    {"docond", "WHILE/UNTIL"}, {"doeq", "DO"}, {"t_declare", "DECLARE"}, {"gto", "GOTO"},
    {"other", "OTHERWISE"}, {"elmttail", "="}, {"t_varbin", "VARBINARY"}, {"T_SC", "';'"},
    {"T_TUDF", "T_UDF"},
};

// Matching is case-sensitive, so t_char keeps its name while T_CHAR would become CHAR. The order
// does no harm to os_, since a name beginning with os_ begins with neither o_ nor s_.
constexpr const char *kPrefixes[] = {"T_", "KW_", "o_", "s_", "os_"};

// The name without the first prefix it begins with, or null.
const char *unprefixed(const char *name)
{
    // One prefix at most is removed. The result points into the name passed in, so it lives as
    // long as that name and is not to be freed.
    for (const char *p : kPrefixes) {
        size_t n = std::strlen(p);
        if (std::strncmp(name, p, n) == 0)
            return name + n;
    }
    return nullptr;
}

uint32_t errNumOf(const char *name)
{
    // 0 means that the name has no code, so no row may use 0 as its code.
    for (const ErrNum &r : errnum)
        if (std::strcmp(r.name, name) == 0)
            return r.code;
    return 0;
}

const char *errTextOf(const char *name)
{
    for (const ErrText &r : errtext)
        if (std::strcmp(r.name, name) == 0)
            return r.text;
    return nullptr;
}

const char *lookupText(const char *name)
{
    // The full name is tried before the shortened one, so a row such as T_TUDF takes precedence
    // over anything listed under TUDF.
    const char *t = errTextOf(name);
    if (!t)
        if (const char *u = unprefixed(name))
            t = errTextOf(u);
    return t;
}

// A symbol without a text of its own stands for itself, less its prefix.
const char *textFor(const char *name)
{
    // The result is never null. T_SC gives the quoted semicolon from the table; a name T_FOO with
    // no row for T_FOO or FOO gives FOO; a name without row or prefix comes back whole.
    if (const char *t = lookupText(name))
        return t;
    const char *u = unprefixed(name);
    return u ? u : name;
}

// A constant named by its kind (an integer, a number, a string), where
// the group's one text would say that a constant was found where a
// constant was expected; other kinds keep the group's text.
uint32_t constantKindOf(const char *name)
{
    // These are the codes that the rows integer, number and string carry in the table above, so
    // the messages read the same as for those symbols.
    constexpr uint32_t kInteger = 0x817ff036u, kNumber = 0x817ff047u, kString = 0x817ff062u;
    if (std::strcmp(name, "ICONST") == 0)
        return kInteger;
    if (std::strcmp(name, "FCONST") == 0 || std::strcmp(name, "DCONST") == 0 || std::strcmp(name, "NCONST") == 0)
        return kNumber;
    if (std::strcmp(name, "SCONST") == 0 || std::strcmp(name, "CCONST") == 0)
        return kString;
    return VEXA_ERRNUM_CONSTANTS;
}

bool isGroup(uint32_t code)
{
    // These three codes stand for whole families of symbols. When one of them is expected,
    // vexa_yyerror2 drops the single symbols, which would only clutter the message.
    return code == VEXA_ERRNUM_CONSTANTS || code == VEXA_ERRNUM_EXPRESSIONS ||
           code == VEXA_ERRNUM_NAMES;
}

constexpr int kMaxItems = 10;

// The text is borrowed from the tables or the symbol names and is not freed. It is null when there
// is a code.
struct Item {
    uint32_t code;       // 0 for a text
    const char *text;
};

struct Expected {
    Item items[kMaxItems];
    int n = 0;
    bool cut = false;    // an item was dropped: the list ends with "..."

    bool hasCode(uint32_t code) const
    {
        for (int i = 0; i < n; i++)
            if (items[i].code == code)
                return true;
        return false;
    }
    bool hasText(const char *t) const
    {
        // The code is tested first because an item with a code has a null text, which strcmp must
        // not be given.
        for (int i = 0; i < n; i++)
            if (!items[i].code && std::strcmp(items[i].text, t) == 0)
                return true;
        return false;
    }
    bool add(Item it)
    {
        // The tenth item still fits and the eleventh sets cut. Callers look for duplicates before
        // adding, so a repeated symbol does not mark a full list as cut.
        if (n == kMaxItems) {
            cut = true;
            return false;
        }
        items[n++] = it;
        return true;
    }
};

// The compile's own journal if it has one, otherwise the host's default.
QVJournal *journalOf(comp *c) { return c->jnl ? c->jnl : Exported_QVHandle->DefaultJournal(); }

// Appends an 8-bit text (encoding 62) to a host string.
QVString *catAscii(QVString *s, const char *t)
{
    QVChar buf[256];
    // The text is widened in pieces of up to 256 characters: 300 characters go over as 256 and
    // then 44. A null string ends the loop and is returned, so a failed append carries through to
    // the caller's one check at the end.
    while (s && *t) {
        int n = 0;
        while (*t && n < 256)
            buf[n++] = (QVChar)(unsigned char)*t++;
        // The cast through unsigned char above keeps characters over 127 from turning into
        // negative values when widened.
        s = qved_qvstrcatTextL(s, buf, n);
    }
    return s;
}

// Appends the message text of a code.
QVString *catCode(comp *c, QVString *s, uint32_t code)
{
    constexpr size_t kCap = 4096;
    // Static to keep some four thousand characters off the stack, and one per thread so that
    // compiles running side by side do not overwrite each other's text.
    static thread_local QVChar buf[kCap + 1];
    size_t len = 0;
    QVJournal *j = journalOf(c);
    // A message that cannot be fetched adds nothing, and the report goes out without it instead of
    // failing.
    if (!j || qvlStatusToBuf(j, code, buf, kCap, &len) != 0)
        len = 0;
    // Keeps the append within the buffer should the reported length exceed its capacity.
    if (len > kCap)
        len = kCap;
    return s ? qved_qvstrcatTextL(s, buf, (int)len) : nullptr;
}

void destroy(QVString *s)
{
    if (s)
        s->ops->Destroy(s);
}

} // namespace

extern "C" {

void error_log4orv(comp *c, const char *fmt, ...)
{
    QVLogger *l = qved_parseTraceLogger(c, VEXA_LOG_PARSE_ERROR);
    if (!l)
        return;
    va_list ap;
    va_start(ap, fmt);
    qved_parseTraceV(c, l, &c->ps->errTrace, fmt, ap);
    va_end(ap);
}

uint32_t getErrCode(comp *, const char *name)
{
    // The exact name is looked up first and the name without its prefix second. A result of 0
    // sends the symbol to the texts instead.
    uint32_t code = errNumOf(name);
    if (!code)
        if (const char *u = unprefixed(name))
            code = errNumOf(u);
    return code;
}

const QVChar *qved_currentTokenText(comp *c, int32_t *len)
{
    static const QVChar kEmpty[1] = {0};
    ParseState *ps = c->ps;
    *len = 0;
    // At the end of input, or before any text has been scanned, the result is an empty text and
    // never null, so callers need only test the length.
    if (c->parseToken <= 0 || !ps->tokText)
        return kEmpty;
    const QVChar *start = ps->tokenStart ? ps->tokenStart : ps->tokText;
    // The token may begin before the scanner's last match, and the text then covers both: a start
    // 3 characters ahead of a match of 5 gives 8. The text is not terminated, so the length must
    // go with it.
    int64_t n = (ps->tokText + ps->tokLen) - start;
    // A start that lies behind the match, or an empty span, is left over from something else; the
    // match alone is used then.
    if (start > ps->tokText || n <= 0) {
        start = ps->tokText;
        n = ps->tokLen;
    }
    *len = (int32_t)(n > 0 ? n : 0);
    return start;
}

void vexa_yyerror2(comp *c, int32_t base, int32_t token, int32_t sym)
{
    // With NOSYNERR the error flag is not set either, so the caller has to notice the failure some
    // other way.
    if (c->flags & VEXAC_NOSYNERR)
        return;
    const char *symName = zq_symbolName(sym);
    error_log4orv(c, "Lookahead error in rule %d at token #%d (%s)\n", base, token, symName);
    c->flags |= VEXAC_SYNERR;

    int32_t expected[ZQ_NTOKENS]; // one entry per terminal of the grammar
    int nexp = 0;
    // A terminal x is acceptable in this state when the check table holds x at base + x. Starting
    // at -base keeps the index from going negative: base -3 starts at x = 3 and index 0, base 5 at
    // x = 0 and index 5.
    for (int32_t x = base < 0 ? -base : 0; x < ZQ_NTOKENS && base + x <= ZQ_LAST; x++)
        if (zq_check[base + x] == x)
            expected[nexp++] = x;

    // The list is filled in three passes: the group codes, the other codes, then the texts. The
    // limited slots thus go to the most general entries first.
    Expected col;
    bool group = false;
    for (int i = 0; i < nexp; i++) {
        const char *name = zq_symbolName(expected[i]);
        uint32_t code = errNumOf(name);
        if (isGroup(code)) {
            group = true;
            if (!col.hasCode(code)) {
                error_log4orv(c, "LOOKAHEAD %s (master %x)\n", name, code);
                col.add({code, nullptr});
            }
        }
    }
    for (int i = 0; i < nexp; i++) {
        const char *name = zq_symbolName(expected[i]);
        uint32_t code = getErrCode(c, name);
        // Group codes are left to the first pass, and a code already listed is not repeated.
        if (code && !isGroup(code) && !col.hasCode(code)) {
            error_log4orv(c, "LOOKAHEAD %s (code %x)\n", name, code);
            col.add({code, nullptr});
        }
    }
    for (int i = 0; i < nexp; i++) {
        const char *name = zq_symbolName(expected[i]);
        // Whatever has a code was dealt with above, so only symbols without one are added by text.
        if (getErrCode(c, name))
            continue;
        const char *text = textFor(name);
        if (!col.hasText(text)) {
            error_log4orv(c, "LOOKAHEAD %s (text %s)\n", name, text);
            col.add({0, text});
        }
    }
    if (group) {
        // The groups are moved to the front in place; k never passes i, so no unread item is
        // overwritten. There are three groups at most and they were added first, so none was
        // dropped and cut can be cleared.
        int k = 0;
        for (int i = 0; i < col.n; i++)
            if (isGroup(col.items[i].code))
                col.items[k++] = col.items[i];
        col.n = k;
        col.cut = false;
    }
    // A constant found where only constants were expected (THREADS=2.5):
    // both sides by their kinds.
    uint32_t foundCode = getErrCode(c, symName);
    if (foundCode == VEXA_ERRNUM_CONSTANTS && col.n == 1 && col.items[0].code == VEXA_ERRNUM_CONSTANTS) {
        // If FCONST is found where just ICONST is expected, the found side becomes the code for a
        // number and the list the code for an integer.
        foundCode = constantKindOf(symName);
        // Filled again from the expected terminals, so two kinds, such as ICONST and SCONST, give
        // two entries and the wording for several choices.
        col.n = 0;
        for (int i = 0; i < nexp; i++) {
            const char *name = zq_symbolName(expected[i]);
            const uint32_t kind = errNumOf(name) == VEXA_ERRNUM_CONSTANTS ? constantKindOf(name) : 0;
            if (kind && !col.hasCode(kind))
                col.add({kind, nullptr});
        }
    }

    // With no expected symbol there is nothing to compare, and only the place in the source is
    // reported.
    if (col.n > 0) {
        QVString *found = qved_qvstrNew(c->vexa, c->pool);
        if (foundCode)
            found = catCode(c, found, foundCode);
        else
            found = catAscii(found, textFor(symName));
        QVString *exp = qved_qvstrNew(c->vexa, c->pool);
        for (int i = 0; i < col.n && exp; i++) {
            // Each entry brings its own leading blank, so the list begins with one: three entries
            // read " A B C".
            exp = qved_qvstrcatTextL(exp, VEXA_QV(" "), 1);
            exp = col.items[i].code ? catCode(c, exp, col.items[i].code)
                                    : catAscii(exp, col.items[i].text);
        }
        if (exp && col.cut)
            exp = catAscii(exp, "...");
        // The single check for all the steps above, since a failed append leaves a null string
        // behind. The jump must not return here, because the report below reads both strings.
        if (!found || !exp) {
            qvedOutputErr(c->vexa, VEXA_MSG_SYNTAX_TEXT_FAILED);
            qvedOutputErr(c->vexa, VEXA_MSG_COMPILE_NOMEM);
            qved_ljmp_comp(c, VEXA_MSG_NOMEM);
        }
        // The wording follows the count left after the groups and constant kinds have been sorted
        // out. The texts are passed with their lengths.
        qvedOutputErr(c->vexa, col.n == 1 ? VEXA_MSG_SYNTAX_EXPECTED_ONE : VEXA_MSG_SYNTAX_EXPECTED_MANY,
                      (int32_t)found->length, found->text, (int32_t)exp->length, exp->text);
        destroy(found);
        destroy(exp);
    }
    reportContext(c, symName);
}

void vexa_yyerrorNotAName(comp *c, const QVChar *text)
{
    if (c->flags & VEXAC_NOSYNERR)
        return;
    c->flags |= VEXAC_SYNERR;
    // The parse tables are not consulted here: the found side is the given text in quotes, and the
    // expected side is always the group of names. A null text leaves just the two quotes.
    QVString *found = qved_qvstrNew(c->vexa, c->pool);
    found = catAscii(found, "'");
    if (found && text)
        found = qved_qvstrcatTextL(found, text, (int64_t)zwStrTLen(text));
    found = catAscii(found, "'");
    QVString *exp = qved_qvstrcatTextL(qved_qvstrNew(c->vexa, c->pool), VEXA_QV(" "), 1);
    if (exp)
        exp = catCode(c, exp, VEXA_ERRNUM_NAMES);
    if (!found || !exp) {
        qvedOutputErr(c->vexa, VEXA_MSG_SYNTAX_TEXT_FAILED);
        qvedOutputErr(c->vexa, VEXA_MSG_COMPILE_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    qvedOutputErr(c->vexa, VEXA_MSG_SYNTAX_EXPECTED_ONE, (int32_t)found->length, found->text,
                  (int32_t)exp->length, exp->text);
    destroy(found);
    destroy(exp);
    // There is no symbol name to pass, so the additional line about a bad identifier is not
    // issued.
    reportContext(c, nullptr);
}

} // extern "C"

namespace {

// The line around the current token (VEXA_MSG_SYNTAX_AT), or the end of
// the text; a look-ahead that is a bad name (symName) says so.
void reportContext(comp *c, const char *symName)
{
    int32_t tlen;
    const QVChar *tok = qved_currentTokenText(c, &tlen);
    // A length of 0 means there is no token to point at, so the end of the text is reported in
    // place of a line.
    if (tlen == 0) {
        qvedOutputErr(c->vexa, VEXA_MSG_SYNTAX_AT_END);
        return;
    }
    ParseState *ps = c->ps;
    // A token that began on an earlier line lies before lineStart. The excerpt then starts at the
    // token, which also keeps the walk below from running past the line's beginning.
    const QVChar *lineStart = ps->lineStart && ps->lineStart <= tok ? ps->lineStart : tok;
    const QVChar *p = tok;
    while (p > lineStart) {
        p--;
        // The excerpt reaches back 40 characters at most, but stops at the first blank that is 31
        // or more behind, so that it tends to start between words. A blank 33 behind gives 33
        // characters; on a shorter line it starts at the line's beginning.
        int64_t behind = tok - p;
        if ((behind >= 31 && *p == ' ') || behind >= 40)
            break;
    }
    // Without a current buffer the token's own end is the limit, and nothing after it is read.
    const QVChar *end = ps->curBuf ? ps->curBuf->text + ps->curBuf->nchars : tok + tlen;
    const QVChar *after = tok + tlen;
    // The character after the token goes into the message by itself, with a blank in its place at
    // the end of the text; rest starts one further on.
    unsigned next = after < end ? (unsigned)*after : (unsigned)' ';
    const QVChar *rest = after < end ? after + 1 : end;
    int32_t restLen = 0;
    // Up to 20 more characters, fewer if a newline (10) or the end of the text comes first.
    while (rest + restLen < end && rest[restLen] != 10 && restLen < 20)
        restLen++;
    qvedOutputErr(c->vexa, VEXA_MSG_SYNTAX_AT, c->line, (int32_t)(tok - p), p, tlen, tok, next,
                  restLen, rest);
    // This is the code of the BAD_IDENTIFIER row in the table above.
    if (symName && getErrCode(c, symName) == 0x817ff00au)
        qvedOutputErr(c->vexa, VEXA_MSG_SYNTAX_BAD_IDENT);
}

} // namespace

extern "C" {

void yyerror(comp *c, const char *text)
{
    QVString *s = catAscii(qved_qvstrNew(c->vexa, c->pool), text);
    // Set before the check for a null string, so the compile counts as failed even when there is
    // no memory for the message.
    c->flags |= VEXAC_SYNERR;
    if (!s)
        return;
    int32_t tlen;
    const QVChar *tok = qved_currentTokenText(c, &tlen);
    // Written straight to the journal as formatted text, not through a message code as in
    // vexa_yyerror2. Token and text are printed by length, since the token is not terminated.
    if (tlen > 0)
        qvedMessageToJnl(journalOf(c), 4, 0, VEXA_QV("%.*s at or near \"%.*s\" on source line %d"),
                         (int)s->length, s->text, (int)tlen, tok, c->line);
    else
        qvedMessageToJnl(journalOf(c), 4, 0, VEXA_QV("%.*s at end of input."), (int)s->length,
                         s->text);
    destroy(s);
}

} // extern "C"
