// The reentrant entries: their state word in a0 is never read; ret0, ret1 and reta0 go back at once.
#include "tests/runtime/sdk/support/sdk_handler_fixture.h"

#include <cstring>
#include <string>

using namespace ee_ctx;

namespace {

// Drives the reentrant entries by name through the fixture and checks v0 and guest memory after
// each. The leading state argument is filler, 0xDEAD or 0, and no result may depend on it.
class ReentrantTest : public SdkHandlerTest {};

TEST_F(ReentrantTest, ReentrantEntriesIgnoreTheirStateWord) {
    const auto block = static_cast<uint32_t>(call("memalign_r", {0xDEAD, 64, 100}));
    EXPECT_NE(block, 0u);
    EXPECT_EQ(block % 64, 0u);
    R5900Context c = frame({0xDEAD, 0});
    set_gpr_u64(c, kV0, 0x77);
    EXPECT_EQ(run("free_r", c), 0x77) << "free_r(r, 0) leaves v0";
    EXPECT_EQ(call("reta0", {0xFFFFFFFE}), -2);
    EXPECT_EQ(call("ret1", {}), 1);

    // 0xE9 must come back as 0xE9: one byte is one character, with no UTF-8 decoding. The 0 after
    // it is the empty string.
    rdram[0x300000] = 0xE9;
    rdram[0x300001] = 0;
    std::memset(rdram + 0x300010, 0x5A, 4);
    struct Case {
        uint32_t out, in, n;
        int64_t want;
        uint32_t stored;
    } cases[] = {
        {0x300010, 0x300000, 1, 1, 0xE9},
        {0x300010, 0x300001, 1, 0, 0},
        {0x300010, 0x300000, 0, 0, 0x5A5A5A5A},
        {0x300010, 0, 1, 0, 0x5A5A5A5A},
    };
    for (const Case& k : cases) {
        // The fill is renewed for each case so that a stored 0 differs from no store, which leaves
        // 0x5A5A5A5A.
        std::memset(rdram + 0x300010, 0x5A, 4);
        EXPECT_EQ(call("mbtowc_r", {0, k.out, k.in, k.n}), k.want) << k.in << " " << k.n;
        EXPECT_EQ(word(0x300010), k.stored) << k.in << " " << k.n;
    }
    // A field width of 3000 would print 3000 characters; the returned count stops at 2048.
    std::string big = "%3000d";
    std::memcpy(rdram + 0x300100, big.c_str(), big.size() + 1);
    EXPECT_EQ(call("printf_r", {0, 0x300100, 5}), 2048);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call("printf_r", {0, 0}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "printf_r error: Invalid format string address provided: 0x0\n");
}

} // namespace
