/*
 * Checks the table of setup errors: its size and order, the lookup by code, some exact texts, and
 * rules that hold for each entry. The lookup returns a reference to a table row and never fails,
 * since an unknown code gets a fallback entry. The last test walks the whole table, so a new entry
 * also has to fit the silent set, the group ranges and the placeholder keys listed there.
 */
#include "setup/catalogue/setup_error_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qor_setup {
namespace {

TEST(SetupErrorTable, HoldsFiftyNineEntriesInCodeOrder) {
    size_t count = 0;
    const SetupErrorEntry* table = setup_error_table(&count);
    ASSERT_EQ(count, 59u);
    // The count is optional; a null pointer still yields the same table.
    EXPECT_EQ(setup_error_table(nullptr), table);
    EXPECT_EQ(table[0].code, 1);
    EXPECT_EQ(table[58].code, 83);
    // Comparing addresses shows that the lookup returns the row itself, not a copy, and that no
    // two rows share a code.
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(&find_setup_error(table[i].code), &table[i]) << table[i].code;
}

TEST(SetupErrorTable, LookupFallsBackToNotADiscImage) {
    struct Case {
        uint32_t code;
        const char* id;
    };
    // Codes 0 and 84 lie outside the range and 23 falls in a gap, so they get the fallback. Only
    // the low 16 bits count: 65549 is 65536 + 13 and finds entry 13, while 65535 remains an
    // unknown code.
    const Case cases[] = {{0, "E-DISC-3"},     {23, "E-DISC-3"},  {84, "E-DISC-3"},  {65535, "E-DISC-3"},
                          {65549, "E-DISC-1"}, {42, "E-SYS-5"},   {83, "E-LIFE-12"}, {31, "E-SPACE-2"},
                          {50, "E-TOOLS-1"},   {74, "E-LIFE-5"},  {81, "E-NET-1"},   {8, "E-FILE-4"}};
    for (const Case& c : cases) EXPECT_STREQ(find_setup_error(c.code).id, c.id) << c.code;
}

TEST(SetupErrorTable, CardsSayWhatToDo) {
    struct Case {
        uint16_t code;
        const char* body;
        const char* advice;
    };
    const Case cases[] = {
        {16, "Its program file differs from the Japanese release (QRVX-31804). Was it patched?",
         "Use an image of the unmodified disc, or one with the English fan translation."},
        {42, "This processor lacks AVX2, which the game needs.",
         "Run it on a PC with an AVX2 processor (made after about 2013)."},
        {53, "A part of the game failed to build. We run it again on its own.",
         "Wait; if it fails again, copy the report and send it to us."},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(find_setup_error(c.code).body, c.body) << c.code;
        EXPECT_STREQ(find_setup_error(c.code).advice, c.advice) << c.code;
    }
}

// Silent events carry no texts; every other entry has all of them, ids follow their group's range, and the
// placeholders are the known keys only.
TEST(SetupErrorTable, EntriesAreWellFormed) {
    const std::set<int> silent = {1, 2, 4, 20, 21, 22, 35, 40, 41, 70, 72, 73, 75, 76, 80, 82, 83};
    const std::set<std::string> keys = {"name", "have", "total", "serial", "file", "percent", "reason", "gb",
                                        "container"};
    struct Group {
        int lo, hi;
        const char* name;
    };
    // Bounds are inclusive. SYS and LIFE appear twice because codes of other groups lie between
    // their parts: 36 to 41 belong to MEM and POWER, 81 and 82 to NET. A code in no range, such as
    // 60, fails the null check below.
    const Group groups[] = {{1, 4, "PICK"},    {5, 9, "FILE"},   {10, 12, "FORMAT"}, {13, 18, "DISC"},
                            {19, 22, "READ"},  {30, 31, "SPACE"}, {32, 35, "SYS"},   {42, 42, "SYS"},
                            {36, 38, "MEM"},   {39, 41, "POWER"}, {50, 51, "TOOLS"}, {52, 59, "BUILD"},
                            {70, 80, "LIFE"},  {83, 83, "LIFE"},  {81, 82, "NET"}};
    size_t count = 0;
    const SetupErrorEntry* table = setup_error_table(&count);
    for (size_t i = 0; i < count; ++i) {
        const SetupErrorEntry& e = table[i];
        SCOPED_TRACE(e.code);
        // The title is required even for silent entries, so this stands ahead of the split.
        ASSERT_NE(e.title, nullptr);
        EXPECT_NE(e.title[0], '\0');
        if (silent.count(e.code)) {
            EXPECT_STREQ(e.body, "");
            EXPECT_STREQ(e.advice, "");
            EXPECT_STREQ(e.button, "");
        } else {
            EXPECT_NE(e.body[0], '\0');
            EXPECT_NE(e.advice[0], '\0');
            EXPECT_NE(e.button[0], '\0');
        }
        const char* group = nullptr;
        for (const Group& g : groups)
            if (e.code >= g.lo && e.code <= g.hi) group = g.name;
        ASSERT_NE(group, nullptr);
        // A search limited to position 0 is a prefix test: code 42 must have an id starting with
        // "E-SYS-", whatever number follows.
        EXPECT_EQ(std::string(e.id).rfind(std::string("E-") + group + "-", 0), 0u) << e.id;
        for (const char* text : {e.body, e.advice}) {
            const std::string s = text;
            // Visits each opening brace in turn. For "{file}" the text between the braces is
            // "file", which must be a known key; a brace left open ends the test.
            for (size_t open = s.find('{'); open != std::string::npos; open = s.find('{', open + 1)) {
                const size_t close = s.find('}', open);
                ASSERT_NE(close, std::string::npos) << s;
                EXPECT_TRUE(keys.count(s.substr(open + 1, close - open - 1))) << s;
            }
        }
        // Placeholders are allowed only in the body and the advice.
        EXPECT_EQ(std::string(e.title).find('{'), std::string::npos);
        EXPECT_EQ(std::string(e.button).find('{'), std::string::npos);
    }
}

} // namespace
} // namespace qor_setup
