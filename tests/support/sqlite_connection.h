// An in-memory SQLite connection of the kernel's table services, handed to
// an instance as the caller's connection (its connection callback).
#pragma once

#include <qvkernel/tables/ts.h>

#include "core/vexa_int.h"

namespace yaldtest {

struct SqliteConnection {
    SqliteConnection();
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;
    // The instance's connection callback answers this connection.
    void attach(VEXA_INT *vexa);

    QVTSHandle *env = nullptr;
    QVTSHandle *dbc = nullptr;
};

} // namespace yaldtest
