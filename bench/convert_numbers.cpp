// Throughput of doubles and integers written as text and read back through
// the instance's number service.  Run by hand: build/bin/bench_convert_numbers
#include <qvkernel/kernel/nls.h>
#include <qvkernel/kernel/qvkboot.h>

#include "core/vexa_int.h"
#include "values/convert/convert.h"
#include "bench_timer.h"

#include <bit>
#include <chrono>
#include <random>
#include <stdio.h>
#include <vector>

using bench::seconds;

// Times three loops over the same 100,000 finite doubles: writing, writing plus reading back, and
// the same round trip for integers. All loops share one instance and one 64-character text buffer,
// which each write reuses.
int main()
{
    QVHandle *h = qvkInit(nullptr);
    qvextent(h);
    VEXA_INT inst{};
    inst.nls = static_cast<QVNls *>(h->Service(QVNLS_SERVICE));
    inst.numbers = inst.nls->ops->LocaleOpen(inst.nls, "en_US", 5);

    std::vector<double> values;
    // The fixed seed gives every run the same values.
    std::mt19937_64 random(7);
    while (values.size() < 100000) {
        const double v = std::bit_cast<double>(random());
        // The first test drops NaN, the second infinities, as infinity minus itself is NaN.
        if (v == v && v - v == 0)
            values.push_back(v);
    }
    std::vector<QVChar> buf(64);
    VEXAC_STRING text{};
    text.maxlen = text.alloclen = 64;
    text.s = buf.data();

    double sink = 0;
    const double write = seconds([&] {
        for (double v : values)
            qved_dtostr(&inst, v, 8, &text);
    });
    const double both = seconds([&] {
        for (double v : values) {
            int8_t ind = 0;
            qved_dtostr(&inst, v, 8, &text);
            sink += qved_strtof(&inst, &text, &ind);
        }
    });
    // The bits are reinterpreted, not converted, so the integers span the 64-bit range: 1.0
    // becomes 4607182418800017408.
    const double ints = seconds([&] {
        for (double v : values) {
            int8_t ind = 0;
            qved_itostr(&inst, std::bit_cast<int64_t>(v), 8, &text);
            sink += double(qved_strtoi(&inst, &text, &ind));
        }
    });
    printf("double to text:           %8.2f M/s\n", values.size() / write / 1e6);
    printf("double to text and back:  %8.2f M/s\n", values.size() / both / 1e6);
    printf("integer to text and back: %8.2f M/s\n", values.size() / ints / 1e6);
    // Using sink in the exit status keeps the values read back observable.
    return sink == 0.5 ? 1 : 0;
}
