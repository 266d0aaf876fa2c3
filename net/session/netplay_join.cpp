// Opening the host's lobby, and a joiner finding its host by address or name.
#include <chrono>
#include <random>
#include <thread>

#include "net/session/netplay_impl.h"
#include "net/transport/udp_transport.h"

namespace qor_net {
namespace {

// Digits and dots only, four groups of one to three digits; the values are left to the parser.
bool is_ipv4_literal(const std::string& host) {
    // Digits in the current group are counted in run, so "1..2.3" fails at its second dot and
    // "1.2.3." fails at the end, where run is 0 again.
    int dots = 0;
    int run = 0;
    for (const char c : host) {
        if (c == '.') {
            if (run == 0) return false;
            ++dots;
            run = 0;
        } else if (c >= '0' && c <= '9') {
            if (++run > 3) return false;
        } else {
            return false;
        }
    }
    return dots == 3 && run > 0;
}

} // namespace

bool Netplay::Impl::beginHost() {
    begun = true;
    const uint64_t now = netplay_now_us();
    join_started = now;
    std::mt19937_64 rng(now ^ 0x9E3779B97F4A7C15ull);
    // The remainder lies between 0 and 65534, so adding 1 gives 1 to 65535. The value fits 16 bits
    // and is not 0, the session number that sendJoin puts into its request.
    session = static_cast<uint16_t>(rng() % 65535 + 1);
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    start = StartInfo{0, config.players, 0, 0,
                      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(wall).count())};
    last_roster = now;
    state = SessionState::lobby;
    return true;
}

bool Netplay::Impl::beginJoin(std::string& error) {
    begun = true;
    join_started = netplay_now_us();
    start.local_player = 0;
    state = SessionState::joining;
    // Without a colon find returns npos, and substr then takes the whole address as the host.
    const std::string host = config.address.substr(0, config.address.find(':'));
    if (is_ipv4_literal(host)) {
        std::string text;
        if (!parse_host_port(config.address, host_address, text)) {
            fail(text);
            error = failureText();
            return false;
        }
        last_join = netplay_now_us();
        sendJoin();
        return true;
    }
    // The detached thread holds its own reference to the record and its own copy of the address.
    // It touches no member of this object, so pollLobby may drop its reference while the thread
    // still runs.
    resolve = std::make_shared<ResolveState>();
    std::thread([record = resolve, address = config.address] {
        NetAddress found;
        std::string text;
        const bool ok = parse_host_port(address, found, text);
        std::lock_guard<std::mutex> lock(record->mutex);
        record->ok = ok;
        record->address = found;
        record->error = text;
        // Set under the same lock as the results, so a reader that sees done also sees all of
        // them.
        record->done = true;
    }).detach();
    // True means only that the lookup has begun; its failure shows up later, through pollLobby.
    return true;
}

void Netplay::Impl::sendJoin() {
    sendEncoded(host_address, NetMessage{0, NetJoin{config.build, config.data_hash, config.player_name, config.module}});
}

} // namespace qor_net
