// The guest's mem and str functions on guest memory: region ends, wraps, mappings back to guest addresses.
#include "tests/runtime/sdk/support/sdk_handler_fixture.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

using namespace ee_ctx;

namespace {

// Calls the guest mem and str handlers by name on the fixture's RDRAM and checks the returned
// register, the bytes left in memory and the error text on stderr. A test lays out its data with
// put, calls a handler through v0 and reads the result back with at or straight from rdram. put
// and at index the host array without any address translation, so they need plain offsets, while
// handler arguments may carry segment bits such as 0x80300100. v0 leaves the finished context in
// last for checks on the registers after the call.
class MemStrTest : public SdkHandlerTest {
protected:
    R5900Context last;
    // The result is read as a signed 64-bit value, so -1 and sign-extended addresses compare
    // directly with the expected numbers.
    int64_t v0(const char* name, std::initializer_list<uint32_t> args) {
        last = frame(args);
        const HleHandlerLookup h = resolve_hle_handler(name);
        EXPECT_TRUE(h.found && !h.stub) << name;
        h.handler(rdram, &last, runtime.get());
        return static_cast<int64_t>(gpr_u64(last, kV0));
    }
    void put(uint32_t at, const char* s, size_t n) { std::memcpy(rdram + at, s, n); }
    // The terminator is copied too: "abc" writes four bytes.
    void put(uint32_t at, const char* s) { put(at, s, std::strlen(s) + 1); }
    // Reads up to the first zero byte, so the text under test must be terminated.
    std::string at(uint32_t address) const { return reinterpret_cast<const char*>(rdram + address); }
};

TEST_F(MemStrTest, MemcpyWrapsAtTheEndOfRdramAndReturnsTheDestinationSlot) {
    // The last 16 bytes of RDRAM hold A0 to AF and the first 16 hold B0 to BF, so a 0x20-byte read
    // from 0x1FFFFF0 shows where its second half came from.
    for (int i = 0; i < 0x10; ++i) {
        rdram[0x1FFFFF0 + i] = uint8_t(0xA0 + i);
        rdram[i] = uint8_t(0xB0 + i);
    }
    EXPECT_EQ(v0("memcpy", {0x200000, 0x01FFFFF0, 0x20}), 0x200000);
    EXPECT_EQ(rdram[0x200000], 0xA0);
    EXPECT_EQ(rdram[0x20000F], 0xAF);
    EXPECT_EQ(rdram[0x200010], 0xB0) << "the copy goes on at the start of RDRAM";
    EXPECT_EQ(rdram[0x20001F], 0xBF);
}

TEST_F(MemStrTest, MemsetOverTheRdramSizeIsClampedWithOneLine) {
    testing::internal::CaptureStderr();
    v0("memset", {0x0, 0x5A, 0x3000000});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rdram[0], 0x5A);
    EXPECT_EQ(rdram[0x1FFFFFF], 0x5A);
    EXPECT_NE(err.find("[memset] size clamp from 0x3000000 to 0x2000000"), std::string::npos) << err;
    // Clears 0x100 to 0x10F; the byte at 0x110 must keep the fill of the memset before it.
    v0("memclr", {0x100, 0x10});
    EXPECT_EQ(rdram[0x10F], 0);
    EXPECT_EQ(rdram[0x110], 0x5A);
}

TEST_F(MemStrTest, MemmoveOverlapsEitherWay) {
    const char* text = "0123456789";
    // With the destination two bytes above the source, a plain forward copy would reread its own
    // output and give "0101010101"; with it two bytes below, a backward copy would give
    // "8989898989".
    struct Case {
        uint32_t dst, src;
        const char* want;
    } cases[] = {{0x300002, 0x300000, "0101234567"}, {0x300000, 0x300002, "2345678989"}};
    for (const Case& c : cases) {
        // The first case overwrites the text, so it is laid out afresh for each case.
        put(0x300000, text);
        v0("memmove", {c.dst, c.src, 8});
        EXPECT_EQ(at(0x300000), c.want);
    }
}

TEST_F(MemStrTest, ComparisonsAndSearchesGiveTheConsolesResults) {
    put(0x300000, "abc");
    put(0x300010, "abd");
    // 0xFF against 0x01 must give 255 - 1 = 254; signed bytes would give -2.
    rdram[0x300020] = 0xFF;
    rdram[0x300021] = 0x01;
    put(0x300100, "hello world");
    put(0x300200, "ABC");
    put(0x300210, "abcd");
    put(0x300220, "Hello");
    put(0x300230, "hello");
    put(0x300240, "world");
    // The memchr result keeps the segment of its argument and is sign-extended, while strchr
    // answers a plain address for the same segment. strcasecmp gives -1 where the shorter string
    // ends, not the byte difference 0 - 'd' = -100.
    struct Case {
        const char* name;
        std::initializer_list<uint32_t> args;
        int64_t want;
    } cases[] = {
        {"memcmp", {0x300000, 0x300010, 3}, -1},
        {"memcmp", {0x300020, 0x300021, 1}, 254},
        {"memcmp", {0x300000, 0x300010, 0}, 0},
        {"memchr", {0x80300100, 'w', 11}, static_cast<int64_t>(int32_t(0x80300106))},
        {"memchr", {0x300100, 'z', 11}, 0},
        {"strchr", {0x80300100, ' '}, 0x300105},
        {"strchr", {0x300100, 0}, 0x30010B},
        {"strrchr", {0x300100, 'o'}, 0x300107},
        {"strstr", {0x300100, 0x300240}, 0x300106},
        {"strlen", {0x300100}, 11},
        {"strcmp", {0x300000, 0x300010}, 'c' - 'd'},
        {"strncmp", {0x300000, 0x300010, 2}, 0},
        {"strcasecmp", {0x300200, 0x300210}, -1},
        {"strcasecmp", {0x300220, 0x300230}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(v0(c.name, c.args), c.want) << c.name;
}

TEST_F(MemStrTest, CopiesAndConcatenationsStayInsideTheirRegion) {
    put(0x300000, "abc");
    v0("strcpy", {0x300100, 0x300000});
    EXPECT_EQ(at(0x300100), "abc");
    EXPECT_EQ(gpr_u64(last, kV0), 0x300100u);
    v0("strcat", {0x300100, 0x300000});
    EXPECT_EQ(at(0x300100), "abcabc");
    v0("strncat", {0x300100, 0x300000, 1});
    EXPECT_EQ(at(0x300100), "abcabca");
    std::memset(rdram + 0x300200, 0x5A, 8);
    v0("strncpy", {0x300200, 0x300000, 6});
    // Three letters, three zeros of padding, and the seventh byte still holds the fill.
    EXPECT_EQ(std::memcmp(rdram + 0x300200, "abc\0\0\0\x5A", 7), 0) << "padded to the count";

    // A string without a terminator before the end of RDRAM ends there; a copy to the last bytes is cut.
    std::memset(rdram + 0x1FFFFF8, 'x', 8);
    EXPECT_EQ(v0("strlen", {0x1FFFFF8}), 8);
    // Searching for the terminator fails here, since the region ends before one is found.
    EXPECT_EQ(v0("strchr", {0x1FFFFF8, 0}), 0);
    put(0x300300, "0123456789");
    // Guards the byte a wrapping copy would hit: four bytes remain from 0x1FFFFFC, and unlike
    // memcpy, strcpy must not go on at address 0.
    rdram[0] = 0x77;
    v0("strcpy", {0x1FFFFFC, 0x300300});
    EXPECT_EQ(std::memcmp(rdram + 0x1FFFFFC, "0123", 4), 0);
    EXPECT_EQ(rdram[0], 0x77) << "nothing is written past the region";
}

TEST_F(MemStrTest, StringsWithoutAScratchpadReportTheirAddresses) {
    uint8_t* saved = scratchpad_base;
    scratchpad_base = nullptr;
    put(0x300000, "abc");
    testing::internal::CaptureStderr();
    EXPECT_EQ(v0("strcmp", {0x300000, 0x70000000}), -1);
    EXPECT_EQ(v0("strlen", {0x70000010}), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // Restored before the message checks, so the fixture has its scratchpad back whatever they
    // find.
    scratchpad_base = saved;
    EXPECT_NE(err.find("strcmp error: Invalid address provided. Str1: 0x300000 (host ptr valid: 1), Str2: "
                       "0x70000000 (host ptr valid: 0)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("strlen error: Invalid address provided: 0x70000010\n"), std::string::npos) << err;
}

// Segments with bit 30 set hold nothing a handler may reach outside the scratchpad: every handler handed such a
// pointer fails with its own error, and the kernel area at the start of RDRAM stays as it was.
TEST_F(MemStrTest, PointersWithBit30SetOutsideTheScratchpadAreRefused) {
    put(0x300000, "abc");
    put(0x300100, "%d");
    // Cut down to an RDRAM offset, the four bad pointers would land at 0, 0, 0x100 and 0x4000, all
    // within these 64 KB, so a handler that merely masked the address would change this copy's
    // original.
    std::vector<uint8_t> kernel_area(rdram, rdram + 0x10000);
    for (uint32_t bad : {0x50000000u, 0xC0000000u, 0xE0000100u, 0x70004000u}) {
        testing::internal::CaptureStderr();
        // The refused destination comes back zero-extended, not sign-extended.
        EXPECT_EQ(v0("strcpy", {bad, 0x300000}), int64_t(bad));
        EXPECT_EQ(v0("strlen", {bad}), 0);
        v0("memset", {bad, 0xEE, 64});
        v0("memcpy", {bad, 0x300000, 4});
        EXPECT_EQ(v0("sprintf", {bad, 0x300100, 7}), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        std::ostringstream hex;
        hex << std::hex << bad;
        EXPECT_NE(err.find("strcpy error: Invalid address provided. Dest: 0x" + hex.str() + " (host ptr valid: 0)"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("strlen error: Invalid address provided: 0x" + hex.str()), std::string::npos) << err;
        EXPECT_NE(err.find("sprintf error: Failed to write destination buffer at 0x" + hex.str()), std::string::npos)
            << err;
        EXPECT_TRUE(std::equal(kernel_area.begin(), kernel_area.end(), rdram)) << hex.str();
    }
}

} // namespace
