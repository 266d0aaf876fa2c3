#include "host/app/stop_signal.h"

#include <csignal>

namespace qor_host {
namespace {

std::atomic<int> g_stop_signal{0};

void on_signal(int sig) {
    g_stop_signal.exchange(sig);
}

} // namespace

std::atomic<int>& stop_signal() {
    return g_stop_signal;
}

void install_stop_signal_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    // Blocking calls of other threads carry on; the main loop polls the number.
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

} // namespace qor_host
