// The in-database gateway "qviog": the extension, which serves the gateway
// over PostgreSQL until a test asks for the script control, and the
// scripted gateway for tests.  The scripted one answers what the current
// script says (capabilities, statuses, a table's columns, result rows, one
// injected failure), records every call it receives as a line of text and
// counts the objects it has open.
#include <atomic>
#include <mutex>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "qvkernel/tables/qviog.h"
#include "hostext/qviog/pg_gateway.h"
#include "containers/qveaa_array.h"
#include "registry.h"

namespace {

// Serves the gateway interface through one table of operations: connect and compare pass to
// PostgreSQL until gScripted is set, and from then on answer from gScript. A scripted connection
// hands out statements, which in turn hand out texts, lists and tables. Their handles are the
// first member of a larger object, so an operation casts the handle back to reach its data. Most
// scripted operations write a line to gReceived, ask failsNow whether to fail, then answer from a
// copy of the script. gLock guards the script, the record and the call counts, and it is not
// recursive, so the helpers that take it must be called without it held.
std::mutex gLock;
QVIOGScript gScript;
std::string gReceived;
// Goes up when a connection, statement, text, list or table is made and down when it is released.
// It is atomic because those places change it without holding gLock.
std::atomic<int32_t> gOpen{0};
// Set for good once a test asks for the script control.
std::atomic<bool> gScripted{false};

void note(const std::string &line)
{
    std::lock_guard<std::mutex> g(gLock);
    gReceived += line;
    gReceived += '\n';
}

// Returns a copy so that a caller can work on one consistent script without keeping the lock. The
// copy is shallow: memory the script points at must stay valid while calls are being answered.
QVIOGScript script()
{
    std::lock_guard<std::mutex> g(gLock);
    return gScript;
}

// QVChar text as UTF-8 for the record (code points above 0x7f as \u{..}).
std::string text(const QVChar *t, size_t n)
{
    std::string s;
    if (t == nullptr)
        return "<null>";
    for (size_t i = 0; i < n; i++) {
        if (t[i] < 0x80) {
            s.push_back(char(t[i]));
        } else {
            char b[16];
            snprintf(b, sizeof b, "\\u{%x}", unsigned(t[i]));
            s += b;
        }
    }
    return s;
}

// Whether this call of op is the one the script makes fail.
uint32_t gSeen[32]; // calls of each operation since the script was set
// Calls are counted from zero for each operation, so failNth 0 fails the first call and failNth 2
// the third. A call is counted even when another operation is the one set to fail, and setScript
// starts the counts again.
bool failsNow(uint32_t op)
{
    std::lock_guard<std::mutex> g(gLock);
    // Keeps the index inside gSeen: an operation number of 32 or more is neither counted nor made
    // to fail.
    if (op >= 32)
        return false;
    uint32_t n = gSeen[op]++;
    return gScript.failOp == op && gScript.failNth == n;
}

std::string utf8(const std::u32string &t) { return text(reinterpret_cast<const QVChar *>(t.data()), t.size()); }

// Gives an owned copy of the caller's text. QVIOG_NTS means the length is found by looking for the
// closing zero; a null pointer or another negative length gives an empty string.
std::u32string copyText(const QVChar *t, int64_t len)
{
    if (!t)
        return std::u32string();
    if (len == QVIOG_NTS) {
        len = 0;
        while (t[len])
            len++;
    }
    return std::u32string(reinterpret_cast<const char32_t *>(t), size_t(len < 0 ? 0 : len));
}

// The base must stay the first member, because textOf turns a QVIOGText pointer straight into a
// TextObj pointer. The other object types here depend on the same layout.
struct TextObj {
    QVIOGText base;
    std::u32string text, alias;
};

struct TableObj;
// Lives inside its TableObj and points back to it, so it has no release of its own, is not counted
// in gOpen and is gone once the table is closed.
struct ColumnListObj {
    QVIOGColumnList base;
    TableObj *table;
};
struct TableObj {
    QVIOGTable base;
    std::string name;
    ColumnListObj columns;
    std::vector<std::u32string> names;
    // Each entry points into the characters of the matching string in names, so names must not
    // change once cols has been filled.
    std::vector<QVIOGColumn> cols;
};

// Owns the texts and tables added to it: listDestroy releases them together with the list.
struct ListObj {
    QVIOGList base;
    int id;
    std::vector<TextObj *> texts;
    std::vector<TableObj *> tables;
};

struct StatementObj {
    QVIOGStatement base;
    // A copy of the elements from the last successful bind; stmtFetch lays out its rows by them
    // and by recordLength.
    std::vector<QVIOGBindElement> binds;
    uint64_t recordLength = 0;
    // Index of the next scripted row to deliver, counted from zero; empties counts the empty
    // fetches already given. stmtStartFetch resets both.
    int32_t nextRow = 0;
    int32_t empties = 0;
};

// Guarded by gLock and reset by setScript, so the first list under a new script is L1 again and
// records can be compared between runs.
int gNextList = 0;
// A byte copy of the block last published. The texts and lists it points at still belong to the
// publisher, so those pointers are good only as long as the publisher keeps them.
qviogyaldparms gLastPublished;
bool gPublished = false;

TextObj *textOf(QVIOGText *t) { return reinterpret_cast<TextObj *>(t); }

// ---- text objects

QVStatus textAppend(QVIOGText *t, const QVChar *s, int64_t len)
{
    if (failsNow(QVIOG_OP_APPEND))
        return script().failStatus;
    textOf(t)->text += copyText(s, len);
    return 0;
}

QVStatus textNormalize(QVIOGText *t)
{
    // Only the letters a to z change, by 32, so 'a' (97) becomes 'A' (65); other characters and
    // the alias stay as they are.
    for (char32_t &c : textOf(t)->text)
        if (c >= 'a' && c <= 'z')
            c = char32_t(c - 32);
    return 0;
}

QVStatus textSetAlias(QVIOGText *t, const QVChar *s, int64_t len)
{
    textOf(t)->alias = copyText(s, len);
    // listAddItem records the alias only when this flag is set, so an alias set to an empty text
    // still shows up as one.
    t->flags |= QVIOG_TEXT_ALIAS;
    return 0;
}

void textDestroy(QVIOGText *t)
{
    delete textOf(t);
    gOpen--;
}

const QVIOGTextOps kTextOps = {textAppend, textNormalize, textSetAlias, textDestroy};

// ---- tables

QVStatus columnCount(QVIOGColumnList *l, int32_t *n)
{
    if (failsNow(QVIOG_OP_COUNT))
        return script().failStatus;
    *n = int32_t(reinterpret_cast<ColumnListObj *>(l)->table->cols.size());
    return 0;
}

QVStatus columnAt(QVIOGColumnList *l, int32_t number, QVIOGColumn **col)
{
    if (failsNow(QVIOG_OP_COLUMN))
        return script().failStatus;
    TableObj *t = reinterpret_cast<ColumnListObj *>(l)->table;
    // Column numbers start at 1: with three columns, 1 to 3 are accepted, while 0 and 4 give
    // QV_INVALID.
    if (number < 1 || size_t(number) > t->cols.size())
        return QV_INVALID;
    *col = &t->cols[size_t(number - 1)];
    return 0;
}

const QVIOGColumnListOps kColumnListOps = {columnCount, columnAt};

QVIOGColumnList *tableColumns(QVIOGTable *t)
{
    if (failsNow(QVIOG_OP_COLUMNS))
        return nullptr;
    return &reinterpret_cast<TableObj *>(t)->columns.base;
}

void tableClose(QVIOGTable *t)
{
    // The line is written first because the name goes away with the object.
    note("closetable " + reinterpret_cast<TableObj *>(t)->name);
    delete reinterpret_cast<TableObj *>(t);
    gOpen--;
}

const QVIOGTableOps kTableOps = {tableColumns, tableClose};

// ---- lists

ListObj *listOf(QVIOGList *l) { return reinterpret_cast<ListObj *>(l); }

// The list takes the object before the injected failure is looked at, so after failStatus it still
// belongs to the list and the caller must not release it. After QV_INVALID nothing was taken and
// it remains the caller's.
QVStatus listAddInput(QVIOGList *l, int32_t kind, void *object)
{
    ListObj *list = listOf(l);
    std::string what = "input L" + std::to_string(list->id);
    if (kind == QVIOG_INPUT_QUERY && object) {
        list->texts.push_back(textOf(static_cast<QVIOGText *>(object)));
        what += " query " + utf8(list->texts.back()->text);
    } else if (kind == QVIOG_INPUT_TABLE && object) {
        list->tables.push_back(reinterpret_cast<TableObj *>(object));
        what += " table " + list->tables.back()->name;
    } else {
        return QV_INVALID;
    }
    note(what);
    if (failsNow(QVIOG_OP_ADD_INPUT))
        return script().failStatus;
    return 0;
}

QVStatus listAddItem(QVIOGList *l, int32_t kind, QVIOGText *t, int64_t *, int64_t *)
{
    ListObj *list = listOf(l);
    if (!t)
        return QV_INVALID;
    // Ownership passes here, ahead of the injected failure, as in listAddInput. The two int64_t
    // pointers are not used.
    list->texts.push_back(textOf(t));
    std::string what = "item L" + std::to_string(list->id) + " kind=" + std::to_string(kind) + " " +
                       utf8(textOf(t)->text);
    if (t->flags & QVIOG_TEXT_ALIAS)
        what += " alias=" + utf8(textOf(t)->alias);
    if (t->flags & QVIOG_TEXT_DESCENDING)
        what += " descending";
    note(what);
    if (failsNow(QVIOG_OP_ADD_ITEM))
        return script().failStatus;
    return 0;
}

void listDestroy(QVIOGList *l)
{
    ListObj *list = listOf(l);
    // Everything held is released once per entry, so an object must be added to one list only, and
    // only once. Texts go first, then tables, each in the order added, which fixes the order of
    // the closetable lines.
    for (TextObj *t : list->texts)
        textDestroy(&t->base);
    for (TableObj *t : list->tables)
        tableClose(&t->base);
    delete list;
    gOpen--;
}

const QVIOGListOps kListOps = {listAddInput, listAddItem, listDestroy};

// ---- statements

StatementObj *stmtOf(QVIOGStatement *s) { return reinterpret_cast<StatementObj *>(s); }

QVIOGText *stmtNewText(QVIOGStatement *)
{
    if (failsNow(QVIOG_OP_NEW_TEXT))
        return nullptr;
    // The parentheses zero the base before the strings are built, so flags start out clear.
    auto *t = new TextObj();
    t->base.ops = &kTextOps;
    gOpen++;
    return &t->base;
}

QVIOGList *stmtNewList(QVIOGStatement *)
{
    if (failsNow(QVIOG_OP_NEW_LIST))
        return nullptr;
    auto *l = new ListObj();
    l->base.ops = &kListOps;
    {
        std::lock_guard<std::mutex> g(gLock);
        l->id = ++gNextList;
    }
    gOpen++;
    note("list L" + std::to_string(l->id));
    return &l->base;
}

std::string part(const QVChar *t, uint32_t n) { return t ? text(t, n) : "<none>"; }

QVStatus stmtOpenTable(QVIOGStatement *, QVIOGTable **out, const qviogtname *n, int32_t flags)
{
    std::string name = part(n->catalog, n->catalogLen) + "." + part(n->schema, n->schemaLen) + "." +
                       part(n->table, n->tableLen);
    // Recorded ahead of the failure check, so a call made to fail still shows in the record.
    note("opentable " + name + " flags=" + std::to_string(flags));
    *out = nullptr;
    if (failsNow(QVIOG_OP_OPEN_TABLE))
        return script().failStatus;
    QVIOGScript s = script();
    auto *t = new TableObj();
    t->base.ops = &kTableOps;
    t->name = name;
    t->columns.base.ops = &kColumnListOps;
    t->columns.table = t;
    for (int32_t i = 0; i < s.ntableColumns; i++) {
        std::u32string c;
        // Each byte becomes one character. The cast to unsigned char keeps bytes above 0x7f from
        // turning into huge code points where char is signed.
        for (const char *p = s.tableColumns[i]; *p; p++)
            c.push_back(char32_t(static_cast<unsigned char>(*p)));
        t->names.push_back(c);
    }
    // A second loop, because growing names can move its strings, and short strings keep their
    // characters inside the object. Pointers taken in the first loop could be left dangling.
    for (size_t i = 0; i < t->names.size(); i++)
        t->cols.push_back({reinterpret_cast<const QVChar *>(t->names[i].data()), uint32_t(t->names[i].size()),
                           int32_t(i + 1)});
    gOpen++;
    *out = &t->base;
    return 0;
}

uint32_t stmtCapabilities(QVIOGStatement *)
{
    note("stmtcaps");
    return script().stmtCaps;
}

std::string refText(const QVIOGTextRef &r) { return r.text ? text(r.text, r.len) : "<none>"; }
std::string listName(const QVIOGList *l) { return l ? "L" + std::to_string(reinterpret_cast<const ListObj *>(l)->id) : "<none>"; }

QVStatus stmtPublish(QVIOGStatement *, qviogyaldparms *p)
{
    note("publish name=" + text(p->name, p->nameLen) + " flags=" + std::to_string(p->pubFlags));
    note("publish modelName=" + refText(p->modelName));
    note("publish modelPgm=" + refText(p->modelPgm));
    note("publish modelDataPgm=" + refText(p->modelDataPgm));
    note("publish modelFormats=" + refText(p->modelFormats));
    note("publish modelOwner=" + refText(p->modelOwner));
    note("publish outconstr=" + refText(p->outconstr));
    note("publish lists input=" + listName(p->inputModel) + " out=" + listName(p->outSelYALDPgm) +
         " dataBy=" + listName(p->dataByList) + " dataOut=" + listName(p->dataOutList));
    {
        // The block is kept before any status is returned, so lastPublished shows it even when the
        // publish is made to fail. The lock has to be dropped before failsNow takes it.
        std::lock_guard<std::mutex> g(gLock);
        memcpy(&gLastPublished, p, sizeof *p);
        gPublished = true;
    }
    if (failsNow(QVIOG_OP_PUBLISH))
        return script().failStatus;
    // An injected failure wins over publishStatus, which is the answer for the calls that are not
    // made to fail.
    return script().publishStatus;
}

QVStatus stmtExecute(QVIOGStatement *, int32_t orvMode)
{
    note("execute orv=" + std::to_string(orvMode));
    if (failsNow(QVIOG_OP_EXECUTE))
        return script().failStatus;
    return 0;
}

QVStatus stmtResultColumns(QVIOGStatement *, int32_t *n)
{
    if (failsNow(QVIOG_OP_RESULT_COLUMNS))
        return script().failStatus;
    // A negative resultColumns means the count follows columns: -1 with 3 columns reports 3, while
    // 0 reports 0.
    QVIOGScript s = script();
    *n = s.resultColumns >= 0 ? s.resultColumns : s.columns;
    note("resultcolumns " + std::to_string(*n));
    return 0;
}

std::string bindLine(const char *what, const QVIOGBind *b)
{
    return std::string(what) + " count=" + std::to_string(b->count) + " one=" + std::to_string(b->one) +
           " reclen=" + std::to_string(b->recordLength) + " flags=" + std::to_string(b->flags);
}

QVStatus stmtDescribe(QVIOGStatement *, QVIOGBind *b)
{
    note(bindLine("describe", b));
    if (failsNow(QVIOG_OP_DESCRIBE))
        return script().failStatus;
    return 0;
}

QVStatus stmtBind(QVIOGStatement *s, QVIOGBind *b)
{
    note(bindLine("bind", b));
    for (uint32_t i = 0; b->elements && i < b->count; i++) {
        const QVIOGBindElement &e = b->elements[i];
        note("element col=" + std::to_string(e.column) + " off=" + std::to_string(e.valueOffset) +
             " size=" + std::to_string(e.size) + " ctype=" + std::to_string(e.ctype) +
             " ind=" + std::to_string(e.indOffset) + " enc=" + std::to_string(e.encoding) +
             " kind=" + std::to_string(e.indKind));
    }
    if (failsNow(QVIOG_OP_BIND))
        return script().failStatus;
    StatementObj *st = stmtOf(s);
    // Replaces the elements of an earlier bind. They are copied, so the caller's array need not
    // outlive the call; a bind made to fail leaves the earlier ones in force.
    st->binds.assign(b->elements, b->elements + b->count);
    st->recordLength = b->recordLength;
    return 0;
}

QVStatus stmtStartFetch(QVIOGStatement *s, QVIOGBind *b)
{
    note(bindLine("startfetch", b));
    if (failsNow(QVIOG_OP_START_FETCH))
        return script().failStatus;
    // Starts again at the first scripted row and allows the empty fetches anew; the bound elements
    // are kept.
    stmtOf(s)->nextRow = 0;
    stmtOf(s)->empties = 0;
    return 0;
}

// Writes the indicator as one byte or as eight, by the element's kind. memcpy is used because an
// offset within a row need not be aligned.
void storeInd(char *at, uint32_t kind, int64_t v)
{
    if (kind == QVIOG_IND_BYTE) {
        auto b = int8_t(v);
        memcpy(at, &b, 1);
    } else {
        memcpy(at, &v, 8);
    }
}

// Answers in a fixed order: injected failure, empty fetches, end of rows, then rows. With 5
// scripted rows, rowsPerFetch 2 and room for 4, the calls deliver 2, 2 and 1 rows, and the next
// returns QVIOG_NO_MORE_ROWS.
QVStatus stmtFetch(QVIOGStatement *s, QVIOGFetch *f)
{
    StatementObj *st = stmtOf(s);
    f->delivered = 0;
    if (failsNow(QVIOG_OP_FETCH))
        return script().failStatus;
    QVIOGScript sc = script();
    // An empty fetch returns 0 with nothing delivered, which differs from the end of the rows. A
    // negative emptyFetches makes each fetch empty, so the end is never reached.
    if (sc.emptyFetches < 0 || st->empties < sc.emptyFetches) {
        st->empties++;
        return 0;
    }
    if (st->nextRow >= sc.rows)
        return QVIOG_NO_MORE_ROWS;
    uint32_t n = f->rows;
    if (sc.rowsPerFetch > 0 && uint32_t(sc.rowsPerFetch) < n)
        n = uint32_t(sc.rowsPerFetch);
    if (uint32_t(sc.rows - st->nextRow) < n)
        n = uint32_t(sc.rows - st->nextRow);
    for (uint32_t r = 0; r < n; r++) {
        char *row = static_cast<char *>(f->data) + uint64_t(r) * st->recordLength;
        // Cells lie row after row: with 4 columns, row 3 starts at cell 12.
        const QVIOGScriptCell *cells = sc.cells + size_t(st->nextRow + int32_t(r)) * size_t(sc.columns);
        for (const QVIOGBindElement &e : st->binds) {
            // An element bound to a column the script lacks is skipped, and its bytes in the row
            // stay as the caller left them.
            if (e.column < 1 || int32_t(e.column) > sc.columns)
                continue;
            const QVIOGScriptCell &c = cells[e.column - 1];
            storeInd(row + e.indOffset, e.indKind, c.ind);
            // At most e.size bytes are copied: a cell of 10 bytes in an element of 4 gives the
            // first 4, with the indicator still as scripted. A shorter cell leaves the rest of the
            // space untouched, and a null one stores only its indicator.
            if (c.bytes)
                memcpy(row + e.valueOffset, c.bytes, c.len < e.size ? c.len : size_t(e.size));
        }
    }
    st->nextRow += int32_t(n);
    f->delivered = n;
    return 0;
}

void stmtClose(QVIOGStatement *s)
{
    note("closestatement");
    // Frees the statement alone. Texts, lists and tables it handed out stay open, and counted,
    // until they are released themselves.
    delete stmtOf(s);
    gOpen--;
}

const QVIOGStatementOps kStatementOps = {stmtNewText,  stmtNewList,   stmtOpenTable,     stmtCapabilities,
                                         stmtPublish,  stmtExecute,   stmtResultColumns, stmtDescribe,
                                         stmtBind,     stmtStartFetch, stmtFetch,        stmtClose};

// ---- connections

struct Connection {
    QVIOGConnection base;
};

int capabilities(QVIOGConnection *, QVIOGCaps *caps)
{
    QVIOGScript s = script();
    note("capabilities");
    // A nonzero capsResult is returned with caps left unwritten.
    if (s.capsResult != 0)
        return s.capsResult;
    caps->valid = s.capsValid;
    caps->bits = s.capsBits;
    return 0;
}

QVStatus dataProgramQuery(QVIOGConnection *, uint32_t *answer, void *setStmt)
{
    QVIOGScript s = script();
    note(std::string("dataprogram") + (setStmt ? " set" : " <null>"));
    if (s.dataStatus != 0)
        return s.dataStatus;
    *answer = s.dataAnswer;
    return 0;
}

void closeConnection(QVIOGConnection *c)
{
    note("close");
    gOpen--;
    // Pairs with the calloc in connect; the other objects here are made with new and must be
    // deleted.
    free(c);
}

QVStatus setOption(QVIOGConnection *, const QVChar *name, uint32_t nameLen, const QVIOGOptionValue *value, int32_t a,
                   int32_t b)
{
    note("option " + text(name, nameLen) + "=" + (value ? text(value->text, value->len) : "<null>") + " " +
         std::to_string(a) + " " + std::to_string(b));
    if (failsNow(QVIOG_OP_SET_OPTION))
        return script().failStatus;
    return 0;
}

QVIOGStatement *openStatement(QVIOGConnection *, int32_t flags)
{
    note("openstatement " + std::to_string(flags));
    if (failsNow(QVIOG_OP_OPEN_STATEMENT))
        return nullptr;
    auto *s = new StatementObj();
    s->base.ops = &kStatementOps;
    gOpen++;
    return &s->base;
}

const QVIOGConnectionOps kConnectionOps = {capabilities, dataProgramQuery, closeConnection, setOption, openStatement};

void setJournal(QVIOGGateway *, QVJournal *jnl)
{
    // Passed on in both modes; only the line in the record depends on gScripted.
    qviog::setReasonJournal(jnl);
    if (gScripted)
        note(jnl ? "journal" : "journal <null>");
}

QVStatus connect(QVIOGGateway *, qviogalcon *b)
{
    // The mode is decided here, per connection: a scripted one gets kConnectionOps, whose
    // operations do not look at gScripted again.
    if (!gScripted)
        return qviog::pgConnect(b);
    QVIOGScript s = script();
    note("connect kind=" + std::to_string(b->kind) + " " + text(b->constr, b->constrLen));
    if (s.connectStatus != 0)
        return s.connectStatus;
    auto *c = static_cast<Connection *>(calloc(1, sizeof(Connection)));
    if (c == nullptr)
        return QV_NOMEM;
    c->base.ops = &kConnectionOps;
    gOpen++;
    // Set only on success; on a scripted status or QV_NOMEM the caller's block keeps its old conn.
    b->conn = &c->base;
    return 0;
}

QVStatus compare(QVIOGGateway *, twocon_h *b)
{
    if (!gScripted)
        return qviog::pgCompare(b);
    QVIOGScript s = script();
    note("compare " + text(b->in, b->inLen) + " | " + text(b->out, b->outLen));
    if (s.compareStatus != 0)
        return s.compareStatus;
    b->result = s.compareResult;
    return 0;
}

const QVIOGGatewayOps kGatewayOps = {setJournal, connect, compare};
QVIOGGateway gGateway = {&kGatewayOps};

// Installs a script, or an all-zero one for null, and clears the record, the call counts, the list
// numbers and the published mark. gOpen is left alone, so objects still open from an earlier
// script go on counting.
void setScript(QVIOGScriptControl *, const QVIOGScript *s)
{
    std::lock_guard<std::mutex> g(gLock);
    if (s)
        gScript = *s;
    else
        memset(&gScript, 0, sizeof gScript);
    gReceived.clear();
    gPublished = false;
    gNextList = 0;
    memset(gSeen, 0, sizeof gSeen);
}

// Returns the full length of the record whatever fits, so a caller can pass null to learn the size
// and then offer one byte more. With 10 bytes recorded and cap 4, out gets 3 bytes and a zero, and
// the result is 10.
size_t received(QVIOGScriptControl *, char *out, size_t cap)
{
    std::lock_guard<std::mutex> g(gLock);
    if (out != nullptr && cap > 0) {
        size_t k = gReceived.size() < cap - 1 ? gReceived.size() : cap - 1;
        memcpy(out, gReceived.data(), k);
        out[k] = 0;
    }
    return gReceived.size();
}

int32_t openObjects(QVIOGScriptControl *) { return gOpen.load(); }

int32_t lastPublished(QVIOGScriptControl *, qviogyaldparms *out)
{
    std::lock_guard<std::mutex> g(gLock);
    // Returns 0 and leaves out untouched when nothing has been published since the script was set.
    if (!gPublished)
        return 0;
    memcpy(out, &gLastPublished, sizeof *out);
    return 1;
}

const QVIOGScriptControlOps kControlOps = {setScript, received, openObjects, lastPublished};
QVIOGScriptControl gControl = {&kControlOps};

void *qviogInterface(const QVChar *name, size_t len, QVJournal *)
{
    if (qvk::eaa::interfaceIs(name, len, QVIOG_INTERFACE))
        return &gGateway;
    if (qvk::eaa::interfaceIs(name, len, QVIOG_SCRIPT_INTERFACE)) {
        // Asking for this interface is itself the switch: from here on connect and compare are
        // scripted, and nothing sets it back.
        gScripted = true;
        return &gControl;
    }
    return nullptr;
}

const QVKExtensionDef kQviogExtension = {QVIOG_EXT_NAME, QVIOG_MAJOR, QVIOG_MINOR, QVIOG_REVISION,
                                         qviogInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQviogExtension)
