/*
 * Turns an error callback into a recorded Message: the code, the SQL state and, when the kernel
 * has a text for the code, that text formatted with the callback's arguments.
 */
#include "driver_env.h"

namespace drivertest {

QVStatus Recorder::onError(void *ctx, const QVChar *sqlstate, uint64_t code, void *, int32_t, va_list args)
{
    auto *self = static_cast<Recorder *>(ctx);
    Message m;
    m.code = code;
    m.sqlstate = sqlstate != nullptr ? yaldtest::utf8(sqlstate, 5) : "";
    const char *text = yaldtest::kernel()->MessageText((QVStatus)code);
    if (text != nullptr) {
        std::u32string fmt = yaldtest::qv(text);
        QVChar out[2048];
        size_t len = 0;
        va_list copy;
        va_copy(copy, args);
        if (yaldtest::kernel()->Format(reinterpret_cast<const QVChar *>(fmt.c_str()), fmt.size(), out, 2048,
                                       &len, copy) == QV_OK)
            m.text = yaldtest::utf8(out, len);
        va_end(copy);
    }
    // Formatting is finished before the lock is taken, which covers only the append.
    std::lock_guard<std::mutex> g(self->mu_);
    self->messages_.push_back(m);
    return 0;
}

} // namespace drivertest
