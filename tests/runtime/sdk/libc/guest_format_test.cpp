// The printf family's formatter with arguments in guest registers, on the guest stack and in a va_list.
#include "runtime/sdk/libc/guest_format.h"

#include "runtime/kernel/ee_context.h"
#include "runtime/core/ps2_runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ee_ctx;

namespace {

uint64_t bits_of(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

class GuestFormatTest : public ::testing::Test {
protected:
    static constexpr uint32_t kSp = 0x80070000;
    void SetUp() override {
        runtime = std::make_unique<PS2Runtime>();
        // Guest memory alone: these handlers need no game module.
        ASSERT_TRUE(runtime->memory().initialize(0x2000000));
        rdram = runtime->memory().rdram();
    }
    // printf(format, slots...): slot 0 is the format itself, as a0; a register holds a 64-bit value whole, and
    // from the ninth argument on each one has an 8-byte stack slot from sp.
    std::string printf_words(const char* format, std::vector<uint64_t> words) {
        R5900Context ctx{};
        set_gpr_u64(ctx, kA0, 0x1000);
        for (size_t i = 0; i < words.size(); ++i) {
            if (i + 1 <= 7)
                set_gpr_u64(ctx, 5 + i, words[i]);
            else
                std::memcpy(rdram + (kSp & 0x1FFFFFF) + 8 * (i + 1 - 8), &words[i], 8);
        }
        set_gpr_u64(ctx, ee_ctx::kSp, kSp);
        GuestVarArgs args(rdram, &ctx, runtime.get(), 1);
        return guest_format(format, args);
    }
    void put_string(uint32_t at, const std::string& s) { std::memcpy(rdram + at, s.c_str(), s.size() + 1); }

    std::unique_ptr<PS2Runtime> runtime;
    uint8_t* rdram = nullptr;
};

TEST_F(GuestFormatTest, ConversionsFromRegisterWords) {
    put_string(0x2000, "abcdef");
    const uint64_t d = bits_of(2.5);
    struct Case {
        const char* format;
        std::vector<uint64_t> words;
        std::string expect;
    } cases[] = {
        {"100%", {}, "100%"},
        {"end %5", {}, "end %5"},
        {"%q and %-5k", {}, "%q and %-5k"},
        {"%%d", {}, "%d"},
        {"[%*d]", {static_cast<uint32_t>(-6), 42}, "[42    ]"},
        {"[%*d]", {4, 7}, "[   7]"},
        {"%s", {0}, "(null)"},
        {"%.3s", {0x2000}, "abc"},
        {"%x %d", {0xFFFFFFFF, 0xFFFFFFFF}, "ffffffff -1"},
        {"%d %llx", {1, 0x0123456789ABCDEF}, "1 123456789abcdef"},
        {"%d %lld %d", {5, uint64_t(-2), 6}, "5 -2 6"},
        {"%d %f", {1, d}, "1 2.500000"},
        {"%f %d", {d, 9}, "2.500000 9"},
        {"%hd", {70000}, "70000"},
        {"%lu", {4000000000u}, "4000000000"},
        {"%n%d", {0x2000, 5}, "5"},
        {"%08.3f", {d}, "0002.500"},
        {"%c%c", {'o', 'k'}, "ok"},
        {"%-4x|", {0xab}, "ab  |"},
        {"%.*d", {static_cast<uint32_t>(-1), 0}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printf_words(c.format, c.words), c.expect) << c.format;
    EXPECT_EQ(rdram[0x2000], 'a'); // %n stores nothing
}

TEST_F(GuestFormatTest, ArgumentsFromTheNinthOnComeFromEightByteStackSlots) {
    put_string(0x2000, "str");
    const uint64_t d = bits_of(-0.75);
    EXPECT_EQ(printf_words("%d %d %d %d %d %d %d %d %d", {1, 2, 3, 4, 5, 6, 7, 8, 9}), "1 2 3 4 5 6 7 8 9");
    // The stack's 64-bit values are whole slots, never pairs of words from an even word.
    EXPECT_EQ(printf_words("%d %d %d %d %d %d %d|%d %lld %s %f %llx %d",
                           {1, 2, 3, 4, 5, 6, 7, 8, uint64_t(-5000000000LL), 0x2000, d, 0x0123456789ABCDEF, 13}),
              "1 2 3 4 5 6 7|8 -5000000000 str -0.750000 123456789abcdef 13");
    // A 32-bit value takes the slot's low word.
    EXPECT_EQ(printf_words("%d %d %d %d %d %d %d %x %d", {1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFF0000ABCDull, 9}),
              "1 2 3 4 5 6 7 abcd 9");
}

TEST_F(GuestFormatTest, LongStringsAndNulCharacters) {
    put_string(0x3000, std::string(600, 'y'));
    EXPECT_EQ(printf_words("%s", {0x3000}), std::string(512, 'y'));
    const std::string with_nul = printf_words("a%cb", {0});
    EXPECT_EQ(with_nul.size(), 3u);
    EXPECT_EQ(with_nul[1], '\0');
}

TEST_F(GuestFormatTest, VaListTakesOneEightByteSlotPerArgument) {
    const uint32_t v = 0x4008;
    put_string(0x2000, "va");
    const uint64_t slots[] = {0xFFFFFFFF0000000B, 0x123456789ABCDEF0, 0x2000, bits_of(1.5), 33};
    std::memcpy(rdram + v, slots, sizeof slots);
    EXPECT_EQ(guest_vformat("%d %llx %s %.1f %d", rdram, runtime.get(), 0x80000000 | v),
              "11 123456789abcdef0 va 1.5 33");
    EXPECT_EQ(guest_vformat(nullptr, rdram, runtime.get(), v), "");
}

TEST_F(GuestFormatTest, DecimalTextOfTheExtremes) {
    EXPECT_EQ(string_from_int64(0), "0");
    EXPECT_EQ(string_from_int64(-42), "-42");
    EXPECT_EQ(string_from_int64(INT64_MIN), "-9223372036854775808");
}

} // namespace
