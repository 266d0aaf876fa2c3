/*
 * Keeps two process-wide switches in atomics, both off until set, so one thread can set them while
 * another reads.
 */
#include "host/game/game_flags.h"

#include <atomic>

namespace qor_host {
namespace {

std::atomic<bool> g_widescreen{false};
std::atomic<bool> g_multitap{false};

} // namespace

void set_widescreen_flag(bool on) {
    g_widescreen.store(on);
}
bool widescreen_flag() {
    return g_widescreen.load();
}
void set_multitap_flag(bool on) {
    g_multitap.store(on);
}
bool multitap_flag() {
    return g_multitap.load();
}

} // namespace qor_host
