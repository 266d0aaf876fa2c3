// An online game asked for on the command line: the session made and started before the runtime exists,
// and the user's message when it ends.
#pragma once

#include "host/app/host_options.h"
#include "net/session/netplay.h"

#include <memory>
#include <string>

namespace qor_host {

// Hosts or joins as the options say and waits for the game to start; false (after one "[qor-net]" line)
// on any failure. A signal ends the wait.
bool start_command_line_session(const QorHostOptions& o, bool needs_elf, std::unique_ptr<qor_net::Netplay>& session,
                                qor_net::StartInfo& start);

// The joiner's "connected" line; a host writes nothing.
void report_online_start(const qor_net::Netplay& session, const qor_net::StartInfo& start);

// The players' names by player number, at least one entry.
std::vector<std::string> online_player_names(const qor_net::Netplay& session, const qor_net::StartInfo& start);

} // namespace qor_host
