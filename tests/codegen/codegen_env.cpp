/*
 * Sets up a compile context whose emitter writes to a recording session, which stores each text
 * and passes the call on to a real code generation session. The constructor connects the runtime
 * linkage and installs the recording operations, then newUnit creates the real session and starts
 * the emitter on the recorder. Tests write through gen, read the recorded lines with takeText,
 * which also empties them, and compile the same text through the real session.
 */
#include "codegen_env.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>
#include <qvkernel/containers/qveaa.h>

#include "host/cg_link.h"
#include "core/vexa_int.h"

namespace yaldtest {

namespace {

// The cast relies on base being the first member of RecordingSession, so both have the same
// address.
RecordingSession *rec(QVCGSession *s) { return reinterpret_cast<RecordingSession *>(s); }

QVStatus setOption(QVCGSession *s, int32_t id, int32_t v, double d)
{
    return rec(s)->real->ops->SetOption(rec(s)->real, id, v, d);
}
QVStatus defineStruct(QVCGSession *s, const QVCGStructDef *def, int32_t f)
{
    return rec(s)->real->ops->DefineStruct(rec(s)->real, def, f);
}
QVStatus addText(QVCGSession *s, int32_t flag, const char *text, int64_t len)
{
    // A negative length means the text ends at its NUL.
    std::string t = len < 0 ? std::string(text) : std::string(text, size_t(len));
    // Only the recorded copy loses its newline, and only one; the real session receives the text
    // unchanged.
    if (!t.empty() && t.back() == '\n') t.pop_back();
    rec(s)->lines.push_back(t);
    return rec(s)->real->ops->AddText(rec(s)->real, flag, text, len);
}
// Formatted text is recorded and forwarded as the text it makes (the
// emitter's formats use only %s and %d).
QVStatus addFormatted(QVCGSession *s, int32_t flag, const char *fmt, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // Text that does not fit is refused before anything is recorded or forwarded, so the two
    // sessions cannot differ by a cut line.
    if (n < 0 || size_t(n) >= sizeof buf) return QV_INVALID;
    return addText(s, flag, buf, n);
}
QVStatus bindSymbol(QVCGSession *s, const char *name, void *a)
{
    return rec(s)->real->ops->BindSymbol(rec(s)->real, name, a);
}
QVCGModule *compile(QVCGSession *s, QVFile *f, const char *name)
{
    return rec(s)->real->ops->Compile(rec(s)->real, f, name);
}
int32_t errorKind(QVCGSession *s) { return rec(s)->real->ops->ErrorKind(rec(s)->real); }
// Nothing to free: the recorder is a member of CodegenEnv, which destroys the real session itself.
void destroy(QVCGSession *) {}

const QVCGSessionOps recordingOps = {setOption, defineStruct, addText, addFormatted,
                                     bindSymbol, compile,      errorKind, destroy};

} // namespace

CodegenEnv::CodegenEnv(int32_t be) : backend(be)
{
    VEXA_INT *v = env.vexa();
    v->qveaa = static_cast<QVEAAFactory *>(eaa.interface(QVEAA_INTERFACE));
    ops = qved_cgOps(cg.get());
    EXPECT_EQ(qved_rtlInitialize(v), 0u);
    // Must precede newUnit, which hands this session to the emitter.
    rec.base.ops = &recordingOps;
    newUnit();
}

CodegenEnv::~CodegenEnv()
{
    // The extension members are destroyed after this body, so the code generation library is still
    // loaded here.
    if (rec.real) rec.real->ops->Destroy(rec.real);
    qved_rtlDestroy(env.vexa());
}

void CodegenEnv::newUnit()
{
    // The pointer is null on the constructor's call, as rec is value-initialized.
    if (rec.real) rec.real->ops->Destroy(rec.real);
    rec.real = qved_cgSessionCreate(cg.get());
    rec.real->ops->SetOption(rec.real, QVCG_OPT_BACKEND, backend, 0.0);
    rec.lines.clear();
    env.c->lineLen = 0;
    gen([&] { qved_emitInit(env.c, &rec.base); });
}

std::string CodegenEnv::takeText()
{
    std::string out;
    for (size_t i = 0; i < rec.lines.size(); i++) out += (i ? "\n" : "") + rec.lines[i];
    rec.lines.clear();
    return out;
}

QVCGModule *CodegenEnv::compile(const char *name) { return rec.real->ops->Compile(rec.real, nullptr, name); }

Sym *CodegenEnv::sym(const std::string &name, uint32_t kind, uint32_t type, uint64_t flags, int32_t slot)
{
    Sym *s = symIn(env.global(), name, kind, type);
    s->kind = kind;
    // Flags are added to those symIn left, while kind, type and slot are overwritten.
    s->type = type;
    s->flags |= flags;
    s->indSlot = slot;
    return s;
}

} // namespace yaldtest
