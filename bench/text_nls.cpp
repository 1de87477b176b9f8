// Throughput of the NLS transcoders (QVChar text to and from UTF-8 and a
// single-byte encoding) and of the class tests with and without the NLS
// object.  Run by hand: build/bin/bench_text_nls
#include <qvkernel/kernel/nls.h>
#include <qvkernel/kernel/qvkboot.h>

#include "host/text/qvtext.h"
#include "bench_timer.h"

#include <chrono>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

using bench::seconds;

void transcode(QVNls *nls, QVNlsCei cei, const std::vector<QVChar> &text, int rounds) {
    QVNlsTranscoder *to = nls->ops->FromQVChar(nls, cei), *from = nls->ops->ToQVChar(nls, cei);
    // Four bytes per QVChar covers the longest UTF-8 sequence, so the same buffer size serves both
    // encodings.
    std::vector<char> bytes(text.size() * 4);
    std::vector<QVChar> back(text.size());
    size_t n = 0, m = 0;
    double s = seconds([&] {
        for (int r = 0; r < rounds; r++) {
            // Lengths go in as bytes; n carries the bytes written here into the reverse call as
            // its input length.
            to->ops->Transcode(to, text.data(), text.size() * 4, bytes.data(), bytes.size(), &n);
            from->ops->Transcode(from, bytes.data(), n, back.data(), back.size() * 4, &m);
        }
    });
    // The text counts once per round although the time covers both directions: 65536 QVChars over
    // 50 rounds make 13.1 MB.
    printf("cei %3d: %8.1f MB/s of QVChar text, both ways\n", cei, double(text.size()) * 4 * rounds / s / 1e6);
}

void classes(const char *label, int rounds) {
    // The volatile sink keeps the compiler from dropping the loop, whose results are otherwise
    // unused.
    volatile int sink = 0;
    double s = seconds([&] {
        for (int r = 0; r < rounds; r++)
            for (QVChar c = 0; c < 0x10000; c++) sink = sink + qvnlsisalpha(c) + qvnlsisspace(c);
    });
    printf("class tests %-12s %8.1f M code points/s\n", label, 65536.0 * rounds / s / 1e6);
}

} // namespace

int main() {
    QVHandle *h = qvkInit(nullptr);
    QVNls *nls = static_cast<QVNls *>(h->Service(QVNLS_SERVICE));
    std::vector<QVChar> latin(1 << 16);
    // Values run from 0x20 to 0xEF and wrap at i = 208, so each fits one Latin-1 byte while UTF-8
    // gets one- and two-byte sequences.
    for (size_t i = 0; i < latin.size(); i++) latin[i] = QVChar(0x20 + i % 0xd0);
    transcode(nls, QVNLS_CEI_UTF8, latin, 50);
    transcode(nls, QVNLS_CEI_LATIN1, latin, 50);
    qvtextBindNls(nullptr);
    classes("built-in", 20);
    qvtextBindNls(nls);
    classes("NLS object", 20);
    return 0;
}
