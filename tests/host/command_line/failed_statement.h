// A statement of an in-memory SQLite connection whose prepare failed: its
// diagnostics area holds the back end's record for the missing table
// no_such_table (SQLSTATE 42S02).
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <qvkernel/tables/ts.h>

#include "sqlite_connection.h"
#include "vexa_test_env.h"

struct FailedStatement {
    FailedStatement()
    {
        EXPECT_EQ(ts->AllocHandle(QVTS_HANDLE_STMT, con.dbc, &stmt), 0u);
        const std::u32string sql = U"select * from no_such_table";
        EXPECT_FALSE(QVTS_PASSED(ts->Prepare(stmt, reinterpret_cast<const QVChar *>(sql.data()), (int64_t)sql.size())));
    }
    ~FailedStatement()
    {
        if (stmt != nullptr)
            ts->FreeHandle(stmt);
    }
    FailedStatement(const FailedStatement &) = delete;
    FailedStatement &operator=(const FailedStatement &) = delete;

    const QVTSService *ts = static_cast<const QVTSService *>(yaldtest::kernel()->Service(QVTS_SERVICE_NAME));
    yaldtest::SqliteConnection con;
    QVTSHandle *stmt = nullptr;
};
