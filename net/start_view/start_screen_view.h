#pragma once
// The start screen's pages described for drawing; rebuilt from nothing on every change of the model.
#include "net/start_model/start_screen_model.h"

#include <string>

namespace qor_net {

// The model's view, rebuilt first when the model changed.
const StartScreenView& start_screen_view(StartScreenModel& model);
void build_start_screen_view(StartScreenModel& model);
// "2 Ann   31 ms", "1 Bob (you)".
std::string lobby_entry_line(int slot, const std::string& name, int ping, bool you);

} // namespace qor_net
