#include "host/app/stop_signal.h"

#include <chrono>
#include <csignal>
#include <unistd.h>

namespace qor_host {
namespace {

std::atomic<int> g_stop_signal{0};

// Set once by the process entry before any screen runs, read by the screens' loops.
struct ScreenSeconds {
    std::atomic<bool> set{false};
    std::chrono::steady_clock::time_point until{};
};
ScreenSeconds g_screen_seconds;

void on_signal(int sig) {
    // A user who asks twice is not kept waiting: nothing more is flushed, the code still says why.
    if (g_stop_signal.exchange(sig) != 0) ::_exit(kExitInterrupted);
}

} // namespace

std::atomic<int>& stop_signal() {
    return g_stop_signal;
}

void install_stop_signal_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    // Blocking calls of other threads carry on; the loops poll the number.
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

void set_screen_seconds(double seconds) {
    if (seconds <= 0 || g_screen_seconds.set.load()) return;
    g_screen_seconds.until =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    g_screen_seconds.set.store(true);
}

ScreenStop screen_stop() {
    if (g_stop_signal.load() != 0) return ScreenStop::signal;
    if (g_screen_seconds.set.load() && std::chrono::steady_clock::now() >= g_screen_seconds.until)
        return ScreenStop::seconds;
    return ScreenStop::none;
}

} // namespace qor_host
