// Starts the kernel once for a test program.
#include <qvkernel/qvkboot.h>

QVHandle *yaldTestKernel()
{
    static QVHandle *h = qvkInit(nullptr);
    return h;
}
