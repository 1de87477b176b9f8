// Compile-and-load time of one generated unit of about 400 functions of
// the shape the code generator writes (indicator tests, temporaries,
// runtime calls through linkage pointers, status checks, labels), on each
// back end of qvcg in the same run: libtcc in process, and the system C
// compiler at -O0 and -O2.
//
//   bench_codegen_backends [functions] [rounds]
#include <cstdio>
#include <cstdlib>
#include <string>

#include <qvkernel/runtime/qvcg.h>
#include <qvkernel/kernel/qvkboot.h>

#include "bench_timer.h"

namespace {

// Generates one C source text, compiles it repeatedly through the QVCG interface and prints the
// mean time per back end, with ratios to libtcc. The text built once in main goes to three measure
// runs, so all settings compile identical input. Each round creates a session, compiles, destroys
// the session, then calls into the module that outlives it. The generated code reaches the host
// only through slot 0 of a pointer table, which holds this add function.
extern "C" double benchRuntimeAdd(void *gcb, double a, double b) { return a + b; }

// The fixed head holds the declarations that every function shares; the loop then appends m0, m1
// and so on, so the text grows linearly with the count.
std::string unit(int functions)
{
    std::string u =
        "struct VEXAC_EXEC { int32_t flags; int32_t status; void *jnlh; void **rt_vector; };\n"
        "static void **rtl_vector;\n"
        "static double (*_dadd)(void *, double, double);\n"
        "struct _pdv { double v[16]; int8_t _indf[64]; };\n"
        "static struct _pdv _pdvs;\n"
        "static struct _pdv *_gpdv = &_pdvs;\n"
        "#define _INDF(i) (_gpdv->_indf[(i)])\n"
        "void _prologue(struct VEXAC_EXEC *_gcb) { rtl_vector = _gcb->rt_vector; _dadd = (double (*)(void *, double, double))rtl_vector[0]; }\n";
    char buf[2048];
    for (int i = 0; i < functions; i++) {
        // The remainders keep the indices inside v[16] and _indf[64], and i in the names and
        // labels keeps them distinct. For i = 15 the function reads v[15] and stores into v[0],
        // since (15 + 1) % 16 is 0; its loop runs at most 1 + 15 % 7 = 2 times.
        std::snprintf(buf, sizeof buf,
                      "double m%d(struct VEXAC_EXEC *_gcb, double x)\n"
                      "{\n"
                      "  double _temp1; int8_t _temp1_ind;\n"
                      "  double _temp2; int8_t _temp2_ind;\n"
                      "  int32_t _temp3;\n"
                      "  if (_INDF(%d) < 0) { _temp1_ind = -1; } else { _temp1 = _gpdv->v[%d] * x; _temp1_ind = 8; }\n"
                      "  if (_temp1_ind < 0) goto __lab_%d;\n"
                      "  _temp2 = _dadd(_gcb, _temp1, %d.5);\n"
                      "  if (_gcb->status != 0) goto __done;\n"
                      "  _temp2_ind = (_temp2 != _temp2) ? -88 : 8;\n"
                      "  for (_temp3 = 0; _temp3 < %d; _temp3++) { _temp2 = _temp2 + _temp3 / 2.0; if (_temp2 > 1e9) break; }\n"
                      "  _gpdv->v[%d] = _temp2; _INDF(%d) = _temp2_ind;\n"
                      "__lab_%d:\n"
                      "  switch (_temp2_ind) { case -88: _gpdv->v[%d] = 0; break; case 8: break; default: _INDF(%d) = -1; }\n"
                      "__done:\n"
                      "  return _gpdv->v[%d];\n"
                      "}\n",
                      i, i % 64, i % 16, i, i, 1 + i % 7, (i + 1) % 16, (i + 1) % 64, i, i % 16, i % 64,
                      i % 16);
        u += buf;
    }
    return u;
}

struct Result {
    double seconds = 0;
    bool ok = false;
};

// Returns the mean seconds per round. A failed compile ends the rounds, while a missing m1 only
// clears ok.
Result measure(const QVCGOps *ops, int32_t backend, int32_t optimize, const std::string &text, int rounds)
{
    Result r;
    r.ok = true;
    for (int k = 0; k < rounds; k++) {
        // The clock covers session creation, options, text, compile and session teardown; the
        // lookup and trial call below stay outside it.
        bench::Clock::time_point t0 = bench::Clock::now();
        QVCGSession *s = ops->CreateSession(nullptr, 0);
        s->ops->SetOption(s, QVCG_OPT_BACKEND, backend, 0.0);
        s->ops->SetOption(s, QVCG_OPT_OPTIMIZE, optimize, 0.0);
        s->ops->AddText(s, QVCG_TEXT_LINE, text.c_str(), -1);
        QVCGModule *m = s->ops->Compile(s, nullptr, "yalddata");
        s->ops->Destroy(s);
        r.seconds += bench::seconds(t0);
        if (!m) {
            r.ok = false;
            break;
        }
        // One call, so the module is known to work.
        struct {
            // The fields must keep the order and types of VEXAC_EXEC in the generated text,
            // because the module reads status and rt_vector through this pointer.
            int32_t flags, status;
            void *jnlh;
            void **rt;
        } gcb = {0, 0, nullptr, nullptr};
        void *vector[] = {reinterpret_cast<void *>(benchRuntimeAdd)};
        gcb.rt = vector;
        // _prologue has to run before m1: it copies slot 0 into _dadd, which m1 calls.
        reinterpret_cast<void (*)(void *)>(m->ops->FindFunction(m, "_prologue"))(&gcb);
        // A unit of fewer than two functions has no m1. With the zeroed data, m1(2.0) adds 0 and
        // 1.5, stores 2.0 in v[1 + 1] and returns v[1], still 0.
        auto f = reinterpret_cast<double (*)(void *, double)>(m->ops->FindFunction(m, "m1"));
        if (!f) r.ok = false;
        else f(&gcb, 2.0);
        m->ops->Destroy(m);
    }
    r.seconds /= rounds;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    int functions = argc > 1 ? std::atoi(argv[1]) : 400;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QVHandle *h = qvkInit(nullptr);
    std::u32string name = U"qvcg", iface = U"QVCG";
    // The length counts characters, not bytes: 4 for this name.
    QVExtension *ext = h->ExtLoad(reinterpret_cast<const QVChar *>(name.c_str()), name.size(), nullptr);
    if (!ext) {
        std::fprintf(stderr, "qvcg is not available\n");
        return 1;
    }
    auto *ops = static_cast<const QVCGOps *>(
        ext->ops->Interface(ext, reinterpret_cast<const QVChar *>(iface.c_str()), iface.size(), nullptr));
    std::string text = unit(functions);
    std::printf("unit: %d functions, %zu bytes, %d rounds each\n", functions, text.size(), rounds);
    // Means are per round, so five times as many rounds, 15 by default, still compare directly
    // with the others.
    Result tcc = measure(ops, QVCG_BACKEND_TCC, 0, text, rounds * 5);
    Result o0 = measure(ops, QVCG_BACKEND_CC, 0, text, rounds);
    Result o2 = measure(ops, QVCG_BACKEND_CC, 2, text, rounds);
    std::printf("libtcc in process   %8.1f ms %s\n", tcc.seconds * 1e3, tcc.ok ? "" : "(failed)");
    std::printf("system cc -O0       %8.1f ms %s  (%.1fx libtcc)\n", o0.seconds * 1e3, o0.ok ? "" : "(failed)",
                o0.seconds / tcc.seconds);
    std::printf("system cc -O2       %8.1f ms %s  (%.1fx libtcc)\n", o2.seconds * 1e3, o2.ok ? "" : "(failed)",
                o2.seconds / tcc.seconds);
    ext->ops->Destroy(ext);
    // The exit status is 0 only when all three settings compiled and m1 was found.
    return tcc.ok && o0.ok && o2.ok ? 0 : 1;
}
