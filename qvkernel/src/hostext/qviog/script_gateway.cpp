// The in-database gateway "qviog": the extension, which serves the
// gateway over PostgreSQL until a test asks for the script control, and the
// scripted gateway for tests.  The scripted one answers what the current
// script says, records every call it receives as a line of text and counts
// the connections it has open.
#include <atomic>
#include <mutex>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "qvkernel/qviog.h"
#include "hostext/qviog/pg_gateway.h"
#include "containers/qveaa_array.h"
#include "registry.h"

namespace {

std::mutex gLock;
QVIOGScript gScript;
std::string gReceived;
std::atomic<int32_t> gOpen{0};
// Set for good once a test asks for the script control.
std::atomic<bool> gScripted{false};

void note(const std::string &line)
{
    std::lock_guard<std::mutex> g(gLock);
    gReceived += line;
    gReceived += '\n';
}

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

struct Connection {
    QVIOGConnection base;
};

int capabilities(QVIOGConnection *, QVIOGCaps *caps)
{
    QVIOGScript s = script();
    note("capabilities");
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
    free(c);
}

QVStatus setOption(QVIOGConnection *, const QVChar *name, uint32_t nameLen, const QVIOGOptionValue *value, int32_t,
                   int32_t)
{
    note("option " + text(name, nameLen) + "=" + (value ? text(value->text, value->len < 6 ? value->len : 6) : "<null>"));
    return 0;
}

QVIOGStatement *openStatement(QVIOGConnection *, int32_t)
{
    note("statement");
    return nullptr;
}

const QVIOGConnectionOps kConnectionOps = {capabilities, dataProgramQuery, closeConnection, setOption, openStatement};

void setJournal(QVIOGGateway *, QVJournal *jnl)
{
    if (gScripted)
        note(jnl ? "journal" : "journal <null>");
}

QVStatus connect(QVIOGGateway *, qviogalcon *b)
{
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

void setScript(QVIOGScriptControl *, const QVIOGScript *s)
{
    std::lock_guard<std::mutex> g(gLock);
    if (s)
        gScript = *s;
    else
        memset(&gScript, 0, sizeof gScript);
    gReceived.clear();
}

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

const QVIOGScriptControlOps kControlOps = {setScript, received, openObjects};
QVIOGScriptControl gControl = {&kControlOps};

void *qviogInterface(const QVChar *name, size_t len, QVJournal *)
{
    if (qvk::eaa::interfaceIs(name, len, QVIOG_INTERFACE))
        return &gGateway;
    if (qvk::eaa::interfaceIs(name, len, QVIOG_SCRIPT_INTERFACE)) {
        gScripted = true;
        return &gControl;
    }
    return nullptr;
}

const QVKExtensionDef kQviogExtension = {QVIOG_EXT_NAME, QVIOG_MAJOR, QVIOG_MINOR, QVIOG_REVISION,
                                         qviogInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQviogExtension)
