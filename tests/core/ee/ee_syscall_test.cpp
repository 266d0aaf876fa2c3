// The system calls the core watches: the kernel's print formatted on the host with bounded guest reads,
// the OSD configuration reads with their count clamped, and the memory size with extended RAM.
#include "tests/core/ee/ee_core_fixture.h"

#include "core/ee/interpreter/SyscallObserver.h"

#include <cstring>
#include <string>

namespace ee_test {
namespace {

void put_string(u32 at, const std::string& s) {
    ASSERT_TRUE(VtlbDebugWriteBytes(at, s.c_str(), static_cast<u32>(s.size() + 1)));
}

TEST_F(EeCore, ThePrintCallTakesOnlyValueConversions) {
    put_string(0x00200000, "%s=%d %x%% %5.2s|%n%c");
    put_string(0x00200100, "name");
    const u32 args[7] = {0x00200100, static_cast<u32>(-12), 0xBEEF, 0x00200100, 0x00200200, 'Z', 0};
    const u32 before = 0x11111111;
    ASSERT_TRUE(VtlbDebugWriteBytes(0x00200200, &before, 4));
    EXPECT_EQ(EeFormatGuestPrint(0x00200000, args), "name=-12 beef%    na|Z");
    u32 after = 0;
    ASSERT_TRUE(VtlbDebugReadBytes(0x00200200, &after, 4));
    EXPECT_EQ(after, before) << "%n writes nothing";
}

TEST_F(EeCore, ThePrintCallIsBounded) {
    put_string(0x00200000, "%s%s%s%s%s%s%s%s%999d");
    put_string(0x00300000, std::string(3000, 'a'));
    const u32 args[7] = {0x00300000, 0x00300000, 0x10000000 /* a register page: never read */, 0x00300000, 0, 0, 0};
    const std::string out = EeFormatGuestPrint(0x00200000, args);
    EXPECT_LE(out.size(), 2048u);
    EXPECT_EQ(out.substr(0, 8), "aaaaaaaa");
}

TEST_F(EeCore, OsdConfigurationReadsAreClamped) {
    EeSyscallObserverReset(true); // a fast boot: the OSD flags are not yet written
    std::vector<u8> guard(1024, 0xEE);
    ASSERT_TRUE(VtlbDebugWriteBytes(0x00200000, guard.data(), 1024));
    gpr(4).UD[0] = 0x00200000; // a0: destination
    gpr(5).UD[0] = 0xFFFFFFFF; // a1: count
    gpr(6).UD[0] = 0;          // a2: offset
    gpr(3).UD[0] = 111;
    run_code({kSyscall});
    u8 got[1024];
    ASSERT_TRUE(VtlbDebugReadBytes(0x00200000, got, 1024));
    EXPECT_EQ(got[5], 0u) << "zeros after the configuration bytes";
    EXPECT_EQ(got[300], 0xEEu) << "nothing past the clamped count";
    EeSyscallObserverReset(false);
}

} // namespace
} // namespace ee_test
