/*
 * Declares the kinds of simulated failure, the points where one can strike and the rule that ties
 * a kind to a point, with functions to load and parse such rules and to ask whether one should
 * fire.
 */
#pragma once
// QOR_TEST_FAULT: simulated failures at chosen points of the preparation.
#include <cstdint>
#include <string>
#include <vector>

namespace qor_setup {

enum TestFaultKind : uint32_t {
    kFaultEnospc = 0,
    kFaultEio = 1,
    kFaultKill = 2,
    kFaultSigkill = 3,
    kFaultHashMismatch = 4,
    kFaultOom = 5,
    kFaultNoPortal = 6,
};

enum TestFaultPoint : uint32_t {
    kPointNone = 0,
    kPointCopy = 1,
    kPointRead = 2,
    kPointBuild = 3,
    kPointUnit = 4,
    kPointVerify = 5,
};

struct TestFaultRule {
    TestFaultKind kind = kFaultEnospc;
    TestFaultPoint point = kPointNone;
    bool by_count = true;
    double fraction = 0;
    uint32_t count = 1;
    uint32_t passes = 0;
};

bool test_fault_should_fire(TestFaultKind kind, TestFaultPoint point, double progress);
uint16_t test_fault_kind_info(TestFaultKind kind);
void load_test_faults();
// ignored is optional and null when left out, so it must be tested before a write.
std::vector<TestFaultRule> parse_test_faults(const std::string& value, uint32_t* ignored = nullptr);
bool test_fault_kind_from_name(const std::string& name, TestFaultKind& kind);

} // namespace qor_setup
