// The signal that asked the run to stop: 0 until SIGINT or SIGTERM arrives.
#pragma once

#include <atomic>

namespace qor_host {

std::atomic<int>& stop_signal();
void install_stop_signal_handlers();

} // namespace qor_host
