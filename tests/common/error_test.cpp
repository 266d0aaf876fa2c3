#include "common/Error.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(Error, NullRecordIsIgnoredByEverySetter) {
    Error::SetErrno(nullptr, ENOENT);
    Error::SetErrnoPrefixed(nullptr, "x: ", ENOENT);
    std::string consumed = "a long text that does not fit in the small buffer of a string";
    Error::SetString(nullptr, std::move(consumed));
    Error::SetStringView(nullptr, "x");
    Error::SetWin32(nullptr, 5);
    Error::SetWin32Prefixed(nullptr, "x: ", 5);
    Error::SetHResultPrefixed(nullptr, "x: ", 5);
    Error::AddPrefix(nullptr, "x: ");
    SUCCEED();
}

TEST(Error, FreshRecordIsEmpty) {
    Error e;
    EXPECT_EQ(e.GetType(), Error::Type::None);
    EXPECT_TRUE(e.GetDescription().empty());
}

TEST(Error, ErrnoText) {
    Error e;
    Error::SetErrnoPrefixed(&e, "fread() failed: ", ENOENT);
    EXPECT_EQ(e.GetType(), Error::Type::Errno);
    EXPECT_EQ(e.GetDescription(), "fread() failed: errno 2: No such file or directory");
    EXPECT_EQ(Error::CreateErrno(EACCES).GetDescription(), "errno 13: Permission denied");
}

TEST(Error, SystemCodesPrintUnsignedAndHresultsAsEightHexDigits) {
    Error e;
    Error::SetWin32Prefixed(&e, "CreateDirectoryW() failed: ", 0x80000005u);
    EXPECT_EQ(e.GetType(), Error::Type::Win32);
    EXPECT_EQ(e.GetDescription(),
              "CreateDirectoryW() failed: Win32 Error 2147483653: <Could not resolve system error ID>");

    Error h = Error::CreateHResult(0x1F);
    EXPECT_EQ(h.GetType(), Error::Type::HResult);
    EXPECT_EQ(h.GetDescription(), "HRESULT 0000001F: <Could not resolve system error ID>");
    Error::SetHResultPrefixed(&h, "p: ", static_cast<s32>(0x8007007Au));
    EXPECT_EQ(h.GetDescription(), "p: HRESULT 8007007A: <Could not resolve system error ID>");
}

TEST(Error, SystemTextHasNoTrailingLineBreak) {
    Error e;
    Error::SetWin32(&e, ENOENT);
    EXPECT_EQ(e.GetDescription(), "Win32 Error 2: No such file or directory");
}

TEST(Error, AddPrefixGoesInFrontOfAnEarlierPrefix) {
    Error e;
    Error::SetStringView(&e, "core");
    Error::AddPrefix(&e, "inner: ");
    Error::AddPrefix(&e, "outer: ");
    EXPECT_EQ(e.GetDescription(), "outer: inner: core");
    EXPECT_EQ(e.GetType(), Error::Type::String);
}
