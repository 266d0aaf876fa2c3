/*
 * Checks the StringUtil helpers for parsing, matching, splitting, replacing, hex, truncation,
 * UTF-8 and number output. Parsers report failure as nullopt, or as false for assignments. Number
 * parsers accept text after a valid number but no space before it, while ParseBool must recognise
 * the whole text. In the UTF-8 test the string built by the encoder is then the decoder's input,
 * so its byte offsets depend on the order of the appends.
 */
#include "common/StringUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace StringUtil;

TEST(StringUtil, ParseBoolTable) {
    struct Case {
        const char* text;
        std::optional<bool> expect;
    };
    // Case is ignored and a word may be cut short. "o" could begin both "on" and "off" and counts
    // as true, as does empty text; "of" fits only "off" and is false. Anything beyond a full word,
    // even a space, gives nullopt.
    const Case cases[] = {
        {"", true},
        {"t", true},
        {"Y", true},
        {"o", true},
        {"TRUE", true},
        {"yes", true},
        {"on", true},
        {"1", true},
        {"enabled", true},
        {"En", true},
        {"false", false},
        {"of", false},
        {"n", false},
        {"f", false},
        {"d", false},
        {"0", false},
        {"OFF", false},
        {"Disabled", false},
        {"truex", std::nullopt},
        {"true ", std::nullopt},
        {"2", std::nullopt},
        {"maybe", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseBool(c.text), c.expect) << '"' << c.text << '"';
}

TEST(StringUtil, ParseIntegers) {
    EXPECT_EQ(ParseInt32("12abc"), 12);
    EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
    EXPECT_EQ(ParseInt32("2147483647"), INT32_MAX);
    // One past the largest value is refused, neither clamped nor wrapped.
    EXPECT_EQ(ParseInt32("2147483648"), std::nullopt);
    EXPECT_EQ(ParseInt32("-"), std::nullopt);
    EXPECT_EQ(ParseInt32(""), std::nullopt);
    EXPECT_EQ(ParseInt32(" 1"), std::nullopt);
    EXPECT_EQ(ParseUInt32("4294967295"), 4294967295u);
    EXPECT_EQ(ParseUInt32("4294967296"), std::nullopt);
    EXPECT_EQ(ParseUInt32("-1"), std::nullopt);
    EXPECT_EQ(ParseUInt32(""), std::nullopt);
    EXPECT_EQ(ParseUInt32("7 apples"), 7u);
}

TEST(StringUtil, ParseFloats) {
    EXPECT_EQ(ParseFloat("1.5"), 1.5f);
    EXPECT_EQ(ParseFloat("1e3x"), 1000.0f);
    EXPECT_EQ(ParseDouble("0.1"), 0.1);
    EXPECT_EQ(ParseFloat(" 1.5"), std::nullopt);
    // A leading plus sign is refused, as std::from_chars does.
    EXPECT_EQ(ParseFloat("+1.5"), std::nullopt);
    EXPECT_EQ(ParseFloat("abc"), std::nullopt);
}

TEST(StringUtil, WildcardMatch) {
    EXPECT_TRUE(WildcardMatch("abc", "a*", false));
    // '?' takes exactly one character, so "a?" fits two characters and not three.
    EXPECT_FALSE(WildcardMatch("abc", "a?", false));
    EXPECT_TRUE(WildcardMatch("abc", "*c", false));
    EXPECT_FALSE(WildcardMatch("abc", "A*", false));
    EXPECT_TRUE(WildcardMatch("abc", "A*", true));
    EXPECT_TRUE(WildcardMatch("a.png", "*.PNG", true));
    EXPECT_TRUE(WildcardMatch("aXbXc", "a*b*c", false));
    // The first 'b' is followed by 'c', so the matcher has to go back and let the star take "abc"
    // before "bd" fits.
    EXPECT_TRUE(WildcardMatch("abcbd", "*bd", false));
    EXPECT_TRUE(WildcardMatch("", "**", false));
    EXPECT_FALSE(WildcardMatch("ab", "abc", false));
}

TEST(StringUtil, SplitStringAndAssignments) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(SplitString("a,,b", ',', false), (V{"a", "", "b"}));
    EXPECT_EQ(SplitString("a,,b", ',', true), (V{"a", "b"}));
    // An empty piece between two delimiters is kept when the last argument is false, but none is
    // added after a final delimiter.
    EXPECT_EQ(SplitString("a,", ',', false), (V{"a"}));
    EXPECT_EQ(SplitString("", ',', false), V{});
    EXPECT_EQ(SplitString(" x , y ", ',', true), (V{"x", "y"}));

    std::string_view key, value;
    EXPECT_TRUE(ParseAssignmentString(" key = value ", &key, &value));
    EXPECT_EQ(key, "key");
    EXPECT_EQ(value, "value");
    EXPECT_TRUE(ParseAssignmentString("key=", &key, &value));
    EXPECT_EQ(key, "key");
    EXPECT_EQ(value, "");
    // The key still holds "key" from the call before; a failed parse must empty it.
    EXPECT_FALSE(ParseAssignmentString("key", &key, &value));
    EXPECT_TRUE(key.empty() && value.empty());
}

TEST(StringUtil, ReplaceAllDoesNotSearchItsReplacement) {
    std::string s = "aaa";
    // The search goes on behind the inserted text: three letters become six. Searching the
    // replacement too would find a new "a" each time and never end.
    ReplaceAll(s, "a", "aa");
    EXPECT_EQ(s, "aaaaaa");
    // An empty search text changes nothing.
    ReplaceAll(s, "", "x");
    EXPECT_EQ(s, "aaaaaa");
}

TEST(StringUtil, DecodeHex) {
    EXPECT_EQ(DecodeHex("0aFF"), (std::vector<u8>{0x0A, 0xFF}));
    // Digits are taken in pairs and an odd one at the end is dropped, so "abc" gives only AB and
    // "a" gives no bytes.
    EXPECT_EQ(DecodeHex("abc"), (std::vector<u8>{0xAB}));
    EXPECT_EQ(DecodeHex("a"), std::vector<u8>{});
    // The pair "1z" is read up to the bad character and gives 1; "zz" has no digit to start with
    // and gives nullopt.
    EXPECT_EQ(DecodeHex("1z"), (std::vector<u8>{0x01}));
    EXPECT_EQ(DecodeHex("zz"), std::nullopt);
}

TEST(StringUtil, EllipsiseAndCopies) {
    EXPECT_EQ(Ellipsise("abcdef", 6), "abcdef");
    // The limit includes the three dots, so 6 leaves three letters. A limit of 2 has no room for
    // dots, and the text comes back whole, longer than the limit.
    EXPECT_EQ(Ellipsise("abcdefg", 6), "abc...");
    EXPECT_EQ(Ellipsise("abcdefg", 2), "abcdefg");
    char buffer[4];
    // The result is the full source length, 5, though only three characters and the NUL fit; a
    // result not below the buffer size means the text was cut.
    EXPECT_EQ(CopyStringTruncated(buffer, "hello", sizeof(buffer)), 5u);
    EXPECT_STREQ(buffer, "hel");
    EXPECT_EQ(CopyStringViewTruncated(buffer, "hi", sizeof(buffer)), 2u);
    EXPECT_STREQ(buffer, "hi");
}

TEST(StringUtil, Utf8EncodeAndDecode) {
    std::string out;
    AppendUtf8CodePoint(out, 0x41);
    AppendUtf8CodePoint(out, 0xE9);
    AppendUtf8CodePoint(out, 0x3042);
    AppendUtf8CodePoint(out, 0x1F600);
    // One past the last code point, U+10FFFF; it is written as the replacement character U+FFFD,
    // bytes EF BF BD.
    AppendUtf8CodePoint(out, 0x110000);
    EXPECT_EQ(out, "A\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80\xEF\xBF\xBD");

    u32 cp;
    // The characters of `out` start at bytes 0, 1, 3, 6 and 10; the result is the number of bytes
    // the decoded one takes.
    EXPECT_EQ(DecodeUtf8(out, 1, &cp), 2u);
    EXPECT_EQ(cp, 0xE9u);
    EXPECT_EQ(DecodeUtf8(out, 6, &cp), 4u);
    EXPECT_EQ(cp, 0x1F600u);
    // A sequence cut short or a stray continuation byte counts as one byte and sets cp to
    // FFFFFFFF, so a caller's loop still moves on.
    EXPECT_EQ(DecodeUtf8("\xE3\x81", 2, &cp), 1u);
    EXPECT_EQ(cp, 0xFFFFFFFFu);
    EXPECT_EQ(DecodeUtf8("\x80", 1, &cp), 1u);
    EXPECT_EQ(cp, 0xFFFFFFFFu);

    std::string unit;
    // A lone surrogate is no valid UTF-8, yet this function writes it as three bytes and does not
    // replace it.
    AppendUtf8CodeUnit(unit, 0xD800);
    EXPECT_EQ(unit, "\xED\xA0\x80");

    EXPECT_EQ(WideStringToUtf8(Utf8ToWideString("h\xC3\xA9llo")), "h\xC3\xA9llo");
    EXPECT_EQ(U128ToHexString(std::array<u32, 4>{1, 0xABCDEF01, 0, 0xFFFFFFFF}.data()),
              "0x00000001.ABCDEF01.00000000.FFFFFFFF");
}

TEST(StringUtil, FloatsAreWrittenShortest) {
    struct Case {
        float value;
        const char* text;
    };
    // The shorter of plain and exponent form wins: 1e+20 over 21 digits, but 100 over 1e+02. The
    // signs of zero and NaN show in the text.
    const Case cases[] = {
        {0.1f, "0.1"},
        {1e20f, "1e+20"},
        {100.0f, "100"},
        {1.5f, "1.5"},
        {-0.0f, "-0"},
        {59.94f, "59.94"},
        {1e-7f, "1e-07"},
        {123456792.0f, "123456792"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {std::numeric_limits<float>::signaling_NaN(), "nan(snan)"},
        {-std::numeric_limits<float>::quiet_NaN(), "-nan(ind)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToShortestString(c.value), c.text);
    EXPECT_EQ(DoubleToShortestString(0.1), "0.1");
    EXPECT_EQ(DoubleToShortestString(1e100), "1e+100");
}
