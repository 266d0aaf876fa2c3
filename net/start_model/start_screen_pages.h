#pragma once
// The model's page handlers, shared by its files.
#include "net/start_model/start_screen_model.h"

namespace qor_net {

inline bool on_page(const StartScreenModel& m, StartScreenPage page) {
    return m.page == int(page);
}
inline void go_to(StartScreenModel& m, StartScreenPage page) {
    m.page = int(page);
}

void settings_action(StartScreenModel& m, StartScreenAction action);
// Empties what an earlier lobby left and asks the net layer to host.
void open_host_lobby(StartScreenModel& m);

} // namespace qor_net
