// A whole-text parse the way the compile driver runs one: the shared compile
// fixture with the string factory, the program pool as the package pool, a
// standalone instance without a program repository unless asked, and every
// scope made.  Used by the parser tests and the front-end fuzz harness.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comp_env.h"
#include "sqlite_connection.h"

namespace yaldtest {

struct ParseOutcome {
    int rc = -1;          // what parse answered; -1 when it unwound
    QVStatus unwound = 0; // the unwind status, or 0
    uint32_t flags = 0;   // the compile flags after the parse
    std::vector<ErrorRecord> errors;
};

struct ParseEnv {
    explicit ParseEnv(bool repository = false);
    ParseEnv(const ParseEnv &) = delete;
    ParseEnv &operator=(const ParseEnv &) = delete;

    // An in-memory SQLite database as the caller's connection, so that
    // catalogs and one-level table names resolve.
    void attachConnection();
    // Parses UTF-8 text (a NUL in it stands for itself).
    ParseOutcome parseText(const std::string &utf8text);

    CompEnv env;
    std::unique_ptr<SqliteConnection> connection;
};

} // namespace yaldtest
