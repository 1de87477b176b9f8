/*
 * Opens an in-memory database through the kernel's table services and lends its handle to an
 * instance, so the object must outlive the instance's use of it.
 */
#include "sqlite_connection.h"

#include <gtest/gtest.h>

#include <string>

#include "vexa_test_env.h"

namespace yaldtest {

namespace {

const QVTSService *ts()
{
    return static_cast<const QVTSService *>(kernel()->Service(QVTS_SERVICE_NAME));
}

// attach stores the connection as the callback's argument, so handing that back is enough.
void *giveConnection(void *h) { return h; }

} // namespace

SqliteConnection::SqliteConnection()
{
    EXPECT_EQ(ts()->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env), 0u);
    EXPECT_EQ(ts()->AllocHandle(QVTS_HANDLE_DBC, env, &dbc), 0u);
    static const std::u32string memory = U":memory:";
    EXPECT_TRUE(QVTS_PASSED(ts()->Connect(dbc, reinterpret_cast<const QVChar *>(memory.c_str()),
                                          (int64_t)memory.size())));
}

SqliteConnection::~SqliteConnection()
{
    if (env)
        ts()->FreeHandle(env);
}

void SqliteConnection::attach(VEXA_INT *vexa)
{
    vexa->getConHandleFP = giveConnection;
    vexa->getConHandleH = dbc;
}

} // namespace yaldtest
