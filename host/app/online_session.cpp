/*
 * Turns the online options into a started Netplay session: it builds a config, opens a UDP
 * transport, gives both to the session and waits for the game to start. The reporting functions at
 * the end read the session and the StartInfo from that wait, so they belong after a successful
 * start.
 */
#include "host/app/online_session.h"

#include "host/diag/log_file.h"
#include "host/app/stop_signal.h"
#include "host/diag/log_format.h"
#include "host/game/data_identity.h"
#include "net/transport/sim_transport_env.h"
#include "net/transport/udp_transport.h"
#include "net/upnp/upnp_port.h"

#include <algorithm>
#include <cstdlib>

namespace qor_host {

using namespace qor_net;

namespace {

bool fail_line(const std::string& error) {
    log_printf(stderr, "[qor-net] %s\n", error.c_str());
    return false;
}

NetplayConfig command_line_config(const QorHostOptions& o) {
    NetplayConfig c;
    c.host = o.net_host_port != 0;
    // The cast keeps the low 16 bits, so the port must already be at most 65535.
    c.port = uint16_t(o.net_host_port);
    c.address = o.net_join;
    // A host that gave no count gets 2 players; a joiner passes 0 whatever its own option says.
    c.players = c.host ? (o.net_players != 0 ? int(o.net_players) : 2) : 0;
    c.delay = int(o.net_delay);
    c.player_name = o.net_name;
    c.build = build_id();
    c.hash_window = 120;
    c.incomplete_log_ms = 3000;
    c.wait_ms = 30000;
    c.lobby_silence_ms = 10000;
    return c;
}

void report_router(uint16_t port) {
    const UpnpResult r = open_upnp_port(port);
    if (r.ok) {
        log_printf(stderr, "[qor-net] players can join at %s:%u (or your domain)\n", r.external_address.c_str(),
                   unsigned(port));
        return;
    }
    // A closed router port doesn't end the start: this only prints advice, with the best address
    // at hand.
    std::string here = r.lan_address.empty() ? local_ipv4_address() : r.lan_address;
    if (here.empty()) here = "this PC (its address is unknown here: the system's network settings show it)";
    log_printf(stderr, "[qor-net] the router did not open the port (%s): forward UDP %u to %s once on the router\n",
               r.error.c_str(), unsigned(port), here.c_str());
}

} // namespace

bool start_command_line_session(const QorHostOptions& o, bool needs_elf, std::unique_ptr<Netplay>& session,
                                StartInfo& start) {
    NetplayConfig config = command_line_config(o);
    std::string error;
    if (needs_elf) {
        // The hash must be in the config before the config is moved into the session below. A
        // non-empty error is the sign of failure here.
        config.data_hash = compute_data_identity(o.elf_path, error);
        if (!error.empty()) return fail_line(error);
    }
    std::unique_ptr<Transport> transport = make_udp_transport(config.host ? config.port : 0, error);
    if (!transport) return fail_line(error.empty() ? "no UDP transport" : error);
    // Asked only once the transport exists, so the router isn't told to open a port that this
    // process failed to get.
    if (config.host) report_router(config.port);
    transport = wrap_sim_transport_from_env(std::move(transport), [](const char* name) { return std::getenv(name); });
    session = std::make_unique<Netplay>(std::move(config), std::move(transport));
    const StopFunction stop = [] { return stop_signal().load() != 0; };
    if (!netplay_wait_for_start(*session, start, error, stop)) {
        // A session that didn't start is dropped, so the caller isn't left holding one after this
        // failure.
        session.reset();
        return fail_line(error);
    }
    return true;
}

void report_online_start(const Netplay& session, const StartInfo& start) {
    if (start.local_player == 0) return;
    // Player numbers count from 0 inside and from 1 in the message: local_player 1 prints as
    // player 2.
    log_printf(stderr, "[qor-net] connected to %s (player %d of %d), starting with delay %d\n",
               session.hostName().c_str(), start.local_player + 1, start.players, start.delay);
}

std::vector<std::string> online_player_names(const Netplay& session, const StartInfo& start) {
    std::vector<std::string> names(size_t(std::max(1, start.players)));
    for (const LobbyPlayer& p : session.players())
        if (p.slot >= 0 && size_t(p.slot) < names.size()) names[size_t(p.slot)] = p.name;
    return names;
}

} // namespace qor_host
