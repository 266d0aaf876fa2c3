// Round trips to the peers, measured once a second in the lobby and the game.
#include "net/session/netplay_impl.h"

namespace qor_net {
namespace {

// Keeps the newest records only, so that lost answers and long games do not grow the maps.
template <typename Map>
void keep_newest(Map& map, size_t limit) {
    while (map.size() > limit) map.erase(map.begin());
}

} // namespace

void Netplay::Impl::sendPong(const NetAddress& to, const NetMessage& ping) {
    const auto& body = std::get<NetPing>(ping.body);
    sendEncoded(to, NetMessage{ping.session, NetPong{body.sequence, body.time_us}});
}

void Netplay::Impl::onPong(uint32_t sequence) {
    const auto sent = pings_in_flight.find(sequence);
    if (sent == pings_in_flight.end()) return;
    const uint64_t rtt = netplay_now_us() - sent->second;
    round_trips[sequence] = rtt;
    last_rtt = rtt;
    const auto target = ping_targets.find(sequence);
    if (target != ping_targets.end()) {
        if (target->second >= 0 && static_cast<size_t>(target->second) < peers.size())
            peers[target->second].ping_ms = static_cast<int>((rtt + 500) / 1000);
        ping_targets.erase(target);
    }
    pings_in_flight.erase(sent);
    keep_newest(round_trips, kMaxPingRecords);
}

void Netplay::Impl::pingPeers() {
    const uint64_t now = netplay_now_us();
    if (now - last_ping_round < 1'000'000) return;
    last_ping_round = now;
    auto ping = [&](const NetAddress& to, int target) {
        const auto seq = static_cast<uint32_t>(++ping_seq);
        pings_in_flight[seq] = now;
        if (target >= 0) ping_targets[seq] = target;
        sendMessage(to, NetPing{seq, now});
    };
    if (config.host) {
        for (size_t i = 0; i < peers.size(); ++i) ping(peers[i].address, static_cast<int>(i));
    } else if (host_address.port != 0) {
        ping(host_address, -1);
    }
    // Sequence numbers only grow, so the lowest are the oldest.
    keep_newest(pings_in_flight, kMaxPingRecords);
    keep_newest(ping_targets, kMaxPingRecords);
}

} // namespace qor_net
