/*
 * Stores and looks up named values on the shared kernel handle as numbers, object pointers and
 * text, and reads environment variables through names starting with "OSENV.". Names are passed
 * with a length. Nothing removes the values once set, so each test uses names of its own.
 */
#include "kernel_test_util.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

namespace {

QVHandle *h() { return kt::kernel(); }

TEST(Named, NumbersAndObjects)
{
    const char *n = "NT.number";
    EXPECT_FALSE(h()->NamedExists(n, strlen(n)));
    int64_t v = 0;
    EXPECT_EQ(h()->NamedGet(n, strlen(n), QVNAMED_NUMBER, &v), QV_NOTFOUND);
    int64_t in = -42;
    ASSERT_EQ(h()->NamedSet(n, strlen(n), QVNAMED_NUMBER, &in), QV_OK);
    EXPECT_TRUE(h()->NamedExists(n, strlen(n)));
    ASSERT_EQ(h()->NamedGet(n, strlen(n), QVNAMED_NUMBER, &v), QV_OK);
    EXPECT_EQ(v, -42);
    void *obj = nullptr;
    // The name exists but holds a number, so the answer is QV_INVALID and not QV_NOTFOUND.
    EXPECT_EQ(h()->NamedGet(n, strlen(n), QVNAMED_OBJECT, &obj), QV_INVALID); // kind mismatch

    const char *o = "NT.objectXYZ";
    void *ptr = &v;
    // An object is handed over by the address of its pointer, whereas text is passed directly.
    ASSERT_EQ(h()->NamedSet(o, 9, QVNAMED_OBJECT, &ptr), QV_OK); // only "NT.object" counts
    EXPECT_TRUE(h()->NamedExists("NT.object", 9));
    EXPECT_FALSE(h()->NamedExists(o, strlen(o)));
    ASSERT_EQ(h()->NamedGet("NT.object", 9, QVNAMED_OBJECT, &obj), QV_OK);
    EXPECT_EQ(obj, ptr);
    EXPECT_EQ(h()->NamedSet(n, strlen(n), 4, &in), QV_INVALID);
}

TEST(Named, TextValues)
{
    ASSERT_EQ(h()->NamedSet("NT.text", 7, QVNAMED_TEXT, "hello"), QV_OK);
    char buf[16];
    size_t len = 0;
    ASSERT_EQ(h()->NamedGetText("NT.text", 7, buf, sizeof buf, &len), QV_OK);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(len, 5u);
    char small[3];
    // Three bytes hold "he" and the terminator. The length still reports the full 5, so a caller
    // can tell how much room is needed.
    EXPECT_EQ(h()->NamedGetText("NT.text", 7, small, sizeof small, &len), QV_TRUNCATED);
    EXPECT_STREQ(small, "he");
    EXPECT_EQ(len, 5u);
}

TEST(Named, EnvironmentIsReadOnlyText)
{
    setenv("YALD_NT_VAR", " TRUE", 1);
    setenv("YALD_NT_NUM", "1950", 1);
    const char *n = "OSENV.YALD_NT_VAR";
    EXPECT_TRUE(h()->NamedExists(n, strlen(n)));
    char buf[32];
    size_t len = 0;
    ASSERT_EQ(h()->NamedGetText(n, strlen(n), buf, sizeof buf, &len), QV_OK);
    EXPECT_STREQ(buf, " TRUE");
    int64_t num = 0;
    ASSERT_EQ(h()->NamedGet("OSENV.YALD_NT_NUM", 17, QVNAMED_NUMBER, &num), QV_OK);
    EXPECT_EQ(num, 1950);
    // " TRUE" can be read as text but does not convert to a number, unlike "1950" above.
    EXPECT_EQ(h()->NamedGet(n, strlen(n), QVNAMED_NUMBER, &num), QV_INVALID);
    EXPECT_EQ(h()->NamedSet(n, strlen(n), QVNAMED_TEXT, "x"), QV_DENIED);
    EXPECT_FALSE(h()->NamedExists("OSENV.YALD_NT_UNSET_VAR", 23));
    EXPECT_EQ(h()->NamedGetText("OSENV.YALD_NT_UNSET_VAR", 23, buf, sizeof buf, &len),
              QV_NOTFOUND);
    // The name vanishes with the variable, so lookups must follow the live environment and not an
    // earlier copy.
    unsetenv("YALD_NT_VAR");
    EXPECT_FALSE(h()->NamedExists(n, strlen(n)));
}

} // namespace
