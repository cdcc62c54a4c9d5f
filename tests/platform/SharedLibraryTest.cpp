// Libraries opened at run time: what is found is resolved, and what is not is named in the error.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/SharedLibrary.h"

namespace {

TEST(SharedLibrary, ResolvesTheEntriesOfALibrary) {
    platform::SharedLibrary libc("libc.so.6");
    // decltype gives the pointer the exact type of the C function, so the call below is type
    // checked.
    decltype(&::strlen) length = nullptr;
    libc.resolve(length, "strlen");
    ASSERT_TRUE(libc.ok()) << libc.error();
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("farepay"), 7u);
}

TEST(SharedLibrary, AMissingFileOrEntryIsNamed) {
    platform::SharedLibrary missing("libfarepay-none.so.1");
    // Starts out non-null, so the null expected below proves that a failed resolve clears the
    // pointer.
    decltype(&::strlen) length = &::strlen;
    missing.resolve(length, "strlen");
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(length, nullptr);
    // Searching backwards from position 0 can match only at the start; the reason after the prefix
    // is left open.
    EXPECT_EQ(missing.error().rfind("libfarepay-none.so.1 cannot be loaded: ", 0), 0u) << missing.error();

    platform::SharedLibrary libc("libc.so.6");
    void (*none)() = nullptr;
    void (*other)() = nullptr;
    libc.resolve(none, "farepay_no_such_function");
    // A second miss shows that names are collected in the order asked for.
    libc.resolve(other, "farepay_nor_this");
    EXPECT_FALSE(libc.ok());
    EXPECT_EQ(libc.error(), "libc.so.6 lacks farepay_no_such_function, farepay_nor_this");
}

}  // namespace
