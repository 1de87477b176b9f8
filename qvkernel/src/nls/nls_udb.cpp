// The Unicode database extension of the NLS object ("qvnlsudb"): the class
// word of a code point from ICU's general categories.
#include "nls/nls.h"
#include "nls/nls_classes.h"

namespace {

uint32_t classes(QVNls *, QVChar c) {
    return c > 0x10ffff ? QVNLS_CL_CN : qvk_nlsClassOfCategory(u_charType(UChar32(c)));
}

int class_test(QVNls *nls, QVChar c, uint32_t mask) { return (classes(nls, c) & mask) != 0; }

const QVNlsUdbOps kOps = {classes, class_test};
QVNlsUdb g_udb = {&kOps};

} // namespace

QVNlsUdb *qvk_nlsUdb(void) { return &g_udb; }
