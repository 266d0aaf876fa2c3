// The signal that asked the run to stop: 0 until SIGINT or SIGTERM arrives. A second one ends the process at
// once with the interrupted code; the first lets every screen and the game loop leave and flush on their own.
#pragma once

#include "host/app/exit_codes.h"

#include <atomic>

namespace qor_host {

std::atomic<int>& stop_signal();
void install_stop_signal_handlers();

// --seconds for the screens shown before the game, counted from this call (the process entry makes it once).
void set_screen_seconds(double seconds);

enum class ScreenStop { none, signal, seconds };
// Why a screen shown before the game should close now.
ScreenStop screen_stop();

} // namespace qor_host
