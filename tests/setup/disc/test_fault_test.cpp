/*
 * Checks how the text of a fault variable becomes rules and how kinds map to names and numbers. A
 * rule is a kind, usually with @ and a point, then an optional count or percentage; text that does
 * not parse gives no rule and is counted as ignored.
 */
#include "setup/disc/test_fault.h"

#include <gtest/gtest.h>

using namespace qor_setup;

namespace {

TEST(TestFault, RulesOfTheVariable) {
    struct Case {
        const char* value;
        size_t rules;
    };
    // A count of 0 or above 1,000,000 is refused, and so is 101%. A blank may stand before a
    // percentage but not before its % sign, empty pieces between commas give no rule, and equal
    // rules are both kept. noportal takes no point; eio needs one.
    const Case cases[] = {
        {"eio@read:0", 0},      {"eio@read:1000001", 0},
        {"eio@read:", 0},       {"eio@read:x", 0},
        {"eio@read:101%", 0},   {"eio@read:%", 0},
        {"eio@read:5 %", 0},    {"EIO@read", 0},
        {"eio@Read", 0},        {"eio@read:1000000", 1},
        {"eio@read:007", 1},    {"noportal", 1},
        {"noportal@copy", 0},   {"eio", 0},
        {",,eio@read,,", 1},    {"eio@read:2,eio@read:2", 2},
        {"enospc@copy:50%", 1}, {"eio@read: 5%", 1},
        {"eio@read:1e1%", 1},   {"", 0},
        {"eio@read:nan%", 0},   {"kill@build,oom@unit:3,sigkill@verify:1%", 3},
    };
    for (const Case& c : cases) {
        uint32_t ignored = 0;
        EXPECT_EQ(parse_test_faults(c.value, &ignored).size(), c.rules) << c.value;
    }
    const auto rules = parse_test_faults("enospc@copy:50%,eio@read:3");
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].kind, kFaultEnospc);
    EXPECT_EQ(rules[0].point, kPointCopy);
    EXPECT_FALSE(rules[0].by_count);
    EXPECT_DOUBLE_EQ(rules[0].fraction, 0.5);
    EXPECT_EQ(rules[1].count, 3u);
    uint32_t ignored = 0;
    parse_test_faults("eio@read,bad,eio@x", &ignored);
    // bad and eio@x are counted, while eio@read is a full rule without a count.
    EXPECT_EQ(ignored, 2u);
}

TEST(TestFault, KindTable) {
    EXPECT_EQ(test_fault_kind_info(kFaultEnospc), 31);
    EXPECT_EQ(test_fault_kind_info(kFaultEio), 19);
    EXPECT_EQ(test_fault_kind_info(kFaultKill), 0);
    EXPECT_EQ(test_fault_kind_info(kFaultSigkill), 54);
    EXPECT_EQ(test_fault_kind_info(kFaultHashMismatch), 52);
    EXPECT_EQ(test_fault_kind_info(kFaultOom), 38);
    EXPECT_EQ(test_fault_kind_info(kFaultNoPortal), 2);
    TestFaultKind kind;
    EXPECT_TRUE(test_fault_kind_from_name("hashmismatch", kind));
    EXPECT_EQ(kind, kFaultHashMismatch);
    EXPECT_FALSE(test_fault_kind_from_name("Eio", kind));
}

} // namespace
