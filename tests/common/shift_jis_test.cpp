/*
 * Checks ShiftJisToUtf8 on a table of single bytes and two-byte characters. A lead byte with
 * nothing after it, as in the last row, is dropped.
 */
#include "common/ShiftJis.h"

#include <gtest/gtest.h>

TEST(ShiftJis, ConvertsEachKindOfByte) {
    struct Case {
        const char* sjis;
        const char* utf8;
    };
    // The single byte 5C is the yen sign and 7E the overline; the backslash comes from the pair 81
    // 5F. Bytes 80 and FF become U+0080 and U+00FF.
    const Case cases[] = {
        {"ABC", "ABC"},
        {"\x5C", "\xC2\xA5"},
        {"\x7E", "\xE2\x80\xBE"},
        {"\x82\xA0", "\xE3\x81\x82"},
        {"\xB1", "\xEF\xBD\xB1"},
        {"\xFF", "\xC3\xBF"},
        {"\x80", "\xC2\x80"},
        {"\x81\x30", "\xEC\xB7\x8D"},
        {"\x81\x40", "\xE3\x80\x80"},
        {"\x81\x5C", "\xE2\x80\x94"},
        {"\x81\x5F", "\x5C"},
        {"\x81\x60", "\xE3\x80\x9C"},
        {"\x81\x7C", "\xE2\x88\x92"},
        {"\x81\x91", "\xC2\xA2"},
        {"\x81\xAD", "\xEF\xBC\x87"},
        {"\x81\xCA", "\xC2\xAC"},
        {"\x82\x4F", "\xEF\xBC\x90"},
        {"\x88\x9F", "\xE4\xBA\x9C"},
        {"A\x82", "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShiftJisToUtf8(c.sjis), c.utf8) << c.sjis;
}
