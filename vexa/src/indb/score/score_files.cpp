/*
 * score_files.cpp - the files a score translation leaves: XML.txt (the
 * score XML's format and producer), Generic.txt (its variables) and the
 * stored program, plain or enciphered.
 */
#include "indb/score/plode_score.h"
#include "indb/score/score_text.h"

#include "core/vexa_int.h"
#include "driver/store/program_cipher.h"
#include "indb/udf/udf_parms.h"

namespace {

constexpr QVStatus kFileFailed = 2;

const char *format(uint32_t state)
{
    if (state & SX_V62)
        return "6.2";
    if (state & SX_V61)
        return "6.1";
    if (state & SX_V10)
        return "1.0";
    return "unknown";
}

const char *producer(uint32_t word)
{
    if (word & SX_DELVIX)
        return "ORV Delvix";
    if (word & SX_TABRIX)
        return "ORV Tabrix";
    return "unknown";
}

} // namespace

extern "C" QVStatus qved_writeXmlTxt(PlodeScoreInput *x)
{
    udf::LineFile f;
    if (!f.open(x->instance, "XML.txt"))
        return kFileFailed;
    bool ok = f.line(format(x->xml.state)) && f.line(producer(x->xml.producer));
    f.close();
    return ok && f.ok() ? 0 : kFileFailed;
}

QVStatus GenGenericTxt(PlodeScoreInput *x)
{
    udf::LineFile f;
    if (!f.open(x->instance, "Generic.txt"))
        return kFileFailed;
    const ScoreXmlCtx &s = x->xml;
    auto part = [&](const ScoreXmlVar *vars, int32_t n, bool input) {
        for (int32_t i = 0; vars && i < n; i++)
            if (!f.line(udf::genericLine(score::utf8Text(vars[i].name), vars[i].type != 1, vars[i].length, input)))
                return false;
        return true;
    };
    bool ok = part(s.inVars, s.inIndex, true) && part(s.outVars, s.outIndex, false);
    f.close();
    return ok && f.ok() ? 0 : kFileFailed;
}

// The stored-program file is the program store's own form: scorecode (or
// score_code) in vosktdir, enciphered as the encryption method asks, the
// key from the stored-program key setting.
extern "C" QVStatus DumpProgram(PlodeScoreInput *x)
{
    return vexaEncrypt(x->instance, x->programText) == 0 ? 0 : kFileFailed;
}
