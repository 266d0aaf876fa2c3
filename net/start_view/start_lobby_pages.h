#pragma once
// The two lobby pages of the view.
#include "net/start_model/start_screen_model.h"

namespace qor_net {

void build_host_lobby_view(const StartScreenModel& model, StartScreenView& view);
void build_client_lobby_view(const StartScreenModel& model, StartScreenView& view);

} // namespace qor_net
