// Throughput of strategy-string stores and reads beside their references,
// the core CHAR move and the CHAR-to-double conversion: a move within one
// encoding (bytes copied, no pipeline), a move that transcodes through the
// context's cached pipeline, and a double read back twice from one stored
// value (the second read uses the cached UTF-32 copy).
// Run by hand: build/bin/bench_strategy_string
#include <qvkernel/kernel/nls.h>
#include <qvkernel/containers/qveai.h>
#include <qvkernel/kernel/qvkboot.h>

#include <stdio.h>
#include <cstring>
#include <string>

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "values/convert/convert.h"
#include "values/strategy/strategy_string.h"
#include "values/strings/string_runtime.h"
#include "bench_timer.h"

using bench::seconds;

namespace {

// Widens the two ASCII names to one QVChar per byte, loads the extension and asks it for the
// interface. The result is null when the extension does not load. Both calls take a pointer and a
// length, so the widened strings carry no terminator and only have to live until the return.
void *interfaceOf(QVHandle *h, const char *ext, const char *name)
{
    const std::u32string e(ext, ext + strlen(ext)), n(name, name + strlen(name));
    QVExtension *x = h->ExtLoad(reinterpret_cast<const QVChar *>(e.data()), e.size(), nullptr);
    return x ? x->ops->Interface(x, reinterpret_cast<const QVChar *>(n.data()), n.size(), nullptr)
             : nullptr;
}

// Describes the caller's buffer without copying it, so the buffer has to outlive the result. The
// current length stays 0 from the value initialisation: a string used as a source needs curlen set
// afterwards, while a target can be passed as it is.
VEXAC_CHARSTRING charString(char *buf, QVTSLEN maxlen, NLScei cei, VEXA_INT *inst)
{
    VEXAC_CHARSTRING c{};
    c.maxlen = c.alloclen = maxlen;
    c.s = buf;
    c.cei = cei;
    c.vexa = inst;
    return c;
}

} // namespace

int main()
{
    QVHandle *h = qvkInit(nullptr);
    qvextent(h);
    QVPoolParms parms{};
    parms.name = "bench strategy strings";
    QVPool *pool = h->PoolCreate(&parms);
    VEXA_INT inst{};
    inst.pool = pool;
    inst.transcodeErrorMode = 2;
    // The locale is opened through the NLS service, so this pointer has to be set first. The 5
    // below is the length of "en_US".
    inst.nls = static_cast<QVNls *>(h->Service(QVNLS_SERVICE));
    inst.numbers = inst.nls->ops->LocaleOpen(inst.nls, "en_US", 5);
    inst.qveaa = static_cast<QVEAAFactory *>(interfaceOf(h, QVEAA_EXT_NAME, QVEAA_INTERFACE));
    inst.qveai = static_cast<QVEAIFactory *>(interfaceOf(h, QVEAI_EXT_NAME, QVEAI_INTERFACE));
    VEXAC_EXEC gcb{};
    gcb.tthread = h->CurrentTask();
    // The string state of the instance and the task is set up before the strategy context is
    // created on top of it. The end of main takes them down in the reverse order.
    if (qved_stringExecInit(&inst, &gcb) != 0)
        return 1;
    gcb.stringContext = YALDStringContextCreate(&inst, &gcb);
    if (gcb.stringContext == nullptr)
        return 1;

    // 26 bytes for 25 characters, since the accented letter takes two bytes in UTF-8. The hex
    // escape ends at the space because a space is no hex digit.
    static char text[] = "caf\xc3\xa9 au lait, deux sucres"; /* UTF-8 */
    const QVTSLEN len = QVTSLEN(strlen(text));
    static char cbuf[64], tbuf[64];
    VEXAC_CHARSTRING source = charString(text, len, NLS_CEI_UTF8, &inst);
    source.curlen = len;
    // Both core targets write to cbuf. They can share it because the loops run one after the other
    // and the moved bytes are not read back.
    VEXAC_CHARSTRING target8 = charString(cbuf, 64, NLS_CEI_UTF8, &inst);
    VEXAC_CHARSTRING target1 = charString(cbuf, 64, 28, &inst);
    YALDString s8{}, s1{};
    YALDStrCharInit(&inst, &gcb, NLS_CEI_UTF8, pool, tbuf, 0, 64, 64, 16, YALDSTR_BLANK_20, &s8);
    char *lbuf = static_cast<char *>(pool->ops->Alloc(pool, 64, 0));
    YALDStrCharInit(&inst, &gcb, 28, pool, lbuf, 0, 64, 64, 64, YALDSTR_BLANK_20, &s1);

    const int n = 1000000;
    const double coreSame = seconds([&] {
        for (int i = 0; i < n; i++)
            qved_cstrmov(&gcb, &inst, &source, &target8);
    });
    const double strategySame = seconds([&] {
        for (int i = 0; i < n; i++)
            s8.strategy->vexaCStrToStr(&source, &s8);
    });
    const double coreTranscode = seconds([&] {
        for (int i = 0; i < n; i++)
            qved_cstrmov(&gcb, &inst, &source, &target1);
    });
    const double strategyTranscode = seconds([&] {
        for (int i = 0; i < n; i++)
            s1.strategy->vexaCStrToStr(&source, &s1);
    });
    // Moves divided by seconds, in millions: 1,000,000 moves in 0.02 s print as 50.00 M/s.
    printf("same-encoding move, fixed 64 bytes:  core %7.2f M/s   strategy %7.2f M/s\n",
           n / coreSame / 1e6, n / strategySame / 1e6);
    printf("UTF-8 to Latin-1 move, fixed 64:     core %7.2f M/s   strategy %7.2f M/s\n",
           n / coreTranscode / 1e6, n / strategyTranscode / 1e6);

    static char number[] = "1234.5625";
    VEXAC_CHARSTRING numberText = charString(number, 9, 28, &inst);
    numberText.curlen = 9;
    YALDString sv{};
    char *vbuf = static_cast<char *>(pool->ops->Alloc(pool, 16, 0));
    YALDStrCharInit(&inst, &gcb, 28, pool, vbuf, 0, 64, 16, 64, YALDSTR_VARYING | YALDSTR_BLANK_20, &sv);
    // The text is stored once, before the clock starts, so the strategy loop below times reads
    // alone. The core loop converts the same nine bytes on each pass.
    sv.strategy->charToStr(number, 9, 28, &sv);
    // Both loops add their results here, and main's return value depends on the sum, which keeps
    // the conversions from being optimised away.
    double sink = 0;
    int8_t ind = 0;
    const double coreParse = seconds([&] {
        for (int i = 0; i < n; i++)
            sink += qved_cstrtof(&gcb, &inst, &numberText, &ind);
    });
    const double strategyParse = seconds([&] {
        for (int i = 0; i < n; i++) {
            double d = 0;
            sv.strategy->strToFloat(&sv, &d, &ind);
            sink += d;
        }
    });
    printf("double from 9 Latin-1 bytes:         core %7.2f M/s   strategy %7.2f M/s (cached copy)\n",
           n / coreParse / 1e6, n / strategyParse / 1e6);

    // The context goes before the string state it was created on, and the pool goes last because
    // the buffers of s1 and sv were allocated from it.
    YALDStringContextDestroy(static_cast<YALDStringContexth>(gcb.stringContext));
    qved_stringExecDestroy(&inst, &gcb);
    pool->ops->Destroy(pool);
    return sink == 0.5 ? 1 : 0;
}
