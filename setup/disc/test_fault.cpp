/*
 * Makes chosen operations fail on request, following rules in the QOR_TEST_FAULT environment
 * variable. The variable is parsed once, at the first question or an earlier load_test_faults,
 * into rules of a kind, a point and a trigger. Code at a point then calls test_fault_should_fire,
 * which counts the pass and says whether to fail. One mutex guards the rules and their counters,
 * while an atomic state lets a process without rules skip the lock.
 */
#include "setup/disc/test_fault.h"

#include "setup/disc/setup_error_codes.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace qor_setup {
namespace {

struct KindRow {
    TestFaultKind value;
    const char* name;
    uint16_t code;
};
// Rows must stand in the order of the enumerator values, because test_fault_kind_info uses the
// kind as an index.
constexpr KindRow kKinds[] = {
    {kFaultEnospc, "enospc", kErrorPreparingPaused},
    {kFaultEio, "eio", kErrorReadingStopped},
    {kFaultKill, "kill", kErrorNone},
    {kFaultSigkill, "sigkill", kErrorToolCrashed},
    {kFaultHashMismatch, "hashmismatch", kErrorResultMismatch},
    {kFaultOom, "oom", kErrorOutOfMemory},
    {kFaultNoPortal, "noportal", kErrorNoFileDialog},
};

// The order matters here too: a point's value is its index plus one, so "copy" is 1 and "verify"
// is 5.
constexpr const char* kPoints[] = {"copy", "read", "build", "unit", "verify"};

// The rules of the process, read from the environment at the first question.
struct FaultState {
    std::mutex mutex;
    std::atomic<int> load_state{0}; // 0 not loaded, 1 loaded and empty, 2 loaded with rules
    std::vector<TestFaultRule> rules;
};

FaultState& fault_state() {
    static FaultState state;
    return state;
}

bool point_from_name(const std::string& name, TestFaultPoint& point) {
    for (uint32_t i = 0; i < sizeof kPoints / sizeof kPoints[0]; i++) {
        if (name == kPoints[i]) {
            point = TestFaultPoint(i + 1);
            return true;
        }
    }
    return false;
}

// Accepts "noportal" alone, or "kind@point" with an optional ":N" or ":P%". "eio@read:3" fires on
// the third pass, "eio@read:50%" once progress reaches 0.5, and "eio@read" on the first pass.
bool parse_item(const std::string& item, TestFaultRule& rule) {
    if (item == "noportal") {
        rule = {kFaultNoPortal, kPointNone, true, 0, 1, 0};
        return true;
    }
    const size_t at = item.find('@');
    if (at == std::string::npos) return false;
    TestFaultKind kind;
    // noportal belongs to no point, so "noportal@copy" is refused.
    if (!test_fault_kind_from_name(item.substr(0, at), kind) || kind == kFaultNoPortal) return false;
    const size_t colon = item.find(':', at + 1);
    TestFaultPoint point;
    if (!point_from_name(item.substr(at + 1, colon == std::string::npos ? std::string::npos : colon - at - 1),
                         point))
        return false;
    rule = {kind, point, true, 0, 1, 0};
    if (colon == std::string::npos) return true;
    const std::string argument = item.substr(colon + 1);
    if (argument.empty()) return false;
    if (argument.back() == '%') {
        const std::string number = argument.substr(0, argument.size() - 1);
        // Without this a bare "%" would count as 0, since strtod consumes nothing and end then
        // equals the end of the empty text.
        if (number.empty()) return false;
        char* end = nullptr;
        const double percent = std::strtod(number.c_str(), &end);
        // The whole text must be a number, and NaN needs its own test because both range
        // comparisons are false for it.
        if (end != number.c_str() + number.size() || std::isnan(percent) || percent < 0 || percent > 100)
            return false;
        rule.by_count = false;
        rule.fraction = percent / 100;
        return true;
    }
    uint64_t count = 0;
    for (char c : argument) {
        if (c < '0' || c > '9') return false;
        count = count * 10 + uint64_t(c - '0');
        // Tested at each digit, so a long run of digits can neither overflow the sum nor exceed
        // the 32-bit count.
        if (count > 1000000) return false;
    }
    if (count == 0) return false;
    rule.count = uint32_t(count);
    return true;
}

} // namespace

bool test_fault_kind_from_name(const std::string& name, TestFaultKind& kind) {
    for (const KindRow& row : kKinds) {
        if (name == row.name) {
            kind = row.value;
            return true;
        }
    }
    return false;
}

uint16_t test_fault_kind_info(TestFaultKind kind) {
    return uint32_t(kind) < sizeof kKinds / sizeof kKinds[0] ? kKinds[kind].code : uint16_t(kErrorNone);
}

// Splits at commas and drops empty items silently; an item that does not parse is skipped and
// counted while the rest still apply. "eio@read,,bad" gives one rule and one ignored. The ignored
// pointer may be null.
std::vector<TestFaultRule> parse_test_faults(const std::string& value, uint32_t* ignored) {
    std::vector<TestFaultRule> rules;
    uint32_t skipped = 0;
    size_t start = 0;
    while (start <= value.size()) {
        const size_t comma = value.find(',', start);
        const std::string item =
            value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // After the last item, start goes past the size, which ends the loop even for an empty
        // value.
        start = comma == std::string::npos ? value.size() + 1 : comma + 1;
        if (item.empty()) continue;
        TestFaultRule rule;
        if (parse_item(item, rule))
            rules.push_back(rule);
        else
            skipped++;
    }
    if (ignored) *ignored = skipped;
    return rules;
}

void load_test_faults() {
    FaultState& state = fault_state();
    if (state.load_state.load(std::memory_order_acquire) != 0) return;
    std::lock_guard lock(state.mutex);
    // Tested again under the lock, as another thread may have loaded the rules while this one
    // waited.
    if (state.load_state.load(std::memory_order_relaxed) != 0) return;
    if (const char* value = std::getenv("QOR_TEST_FAULT")) state.rules = parse_test_faults(value);
    // Stored after the rules are in place; the release pairs with the acquire loads, so a thread
    // that sees 2 also sees the rules.
    state.load_state.store(state.rules.empty() ? 1 : 2, std::memory_order_release);
}

bool test_fault_should_fire(TestFaultKind kind, TestFaultPoint point, double progress) {
    FaultState& state = fault_state();
    // Loading has to finish before the lock below is taken: load_test_faults locks the same mutex,
    // which is not recursive.
    if (state.load_state.load(std::memory_order_acquire) == 0) load_test_faults();
    if (state.load_state.load(std::memory_order_acquire) != 2) return false;
    std::lock_guard lock(state.mutex);
    bool fired = false;
    for (TestFaultRule& rule : state.rules) {
        if (rule.kind != kind || rule.point != point) continue;
        rule.passes++;
        // A count rule fires on exactly one pass, a fraction rule on each one at or beyond its
        // share. The loop goes on after a hit so that the other matching rules count this pass as
        // well.
        if (rule.by_count ? rule.passes == rule.count : progress >= rule.fraction) fired = true;
    }
    return fired;
}

} // namespace qor_setup
