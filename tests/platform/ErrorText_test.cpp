#include "platform/ErrorText.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

TEST(ErrorText, KnownAndUnknownCodes)
{
    std::string strText = "untouched";
    EXPECT_TRUE(platform::SystemErrorText(ENOENT, strText));
    EXPECT_EQ(strText, strerror(ENOENT));
    strText = "untouched";
    EXPECT_FALSE(platform::SystemErrorText(123456, strText));
    EXPECT_EQ(strText, "untouched");
    EXPECT_EQ(platform::ErrnoText(123456), "Unknown error 123456");
}
