// Polls of a state that other threads or processes reach, under a ceiling: far above any wait a loaded
// machine makes, so only a lost event reaches it, and the test then fails saying what it waited for instead
// of hanging until CTest kills it without a word.
#pragma once

#include <chrono>
#include <thread>

namespace qor_test {

inline constexpr std::chrono::seconds kLostEventCeiling{120};

// Calls step between looks until done() holds; false when the ceiling passed first.
template <typename Done, typename Step>
bool poll_until(Done&& done, Step&& step) {
    const auto end = std::chrono::steady_clock::now() + kLostEventCeiling;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

template <typename Done>
bool poll_until(Done&& done) {
    return poll_until(done, [] {});
}

} // namespace qor_test
