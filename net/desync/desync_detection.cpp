// The host compares every joiner's hash of guest memory with its own, and watches for joiners gone silent.
#include "net/session/netplay_impl.h"

namespace qor_net {

// Finds the frame's record or makes one sized for the current player count; a changed count clears
// the hashes already stored. The deadline is set on first use, so later hashes do not extend it.
HashRecord& Netplay::Impl::hashRecord(uint32_t frame) {
    HashRecord& record = hash_records[frame];
    const auto players = static_cast<size_t>(start.players > 0 ? start.players : 0);
    if (record.hashes.size() != players) {
        record.hashes.assign(players, 0);
        record.received.assign(players, false);
    }
    if (record.deadline == 0) record.deadline = netplay_now_us() + waitUs();
    return record;
}

// Returns true when a mismatch has ended the session. The host's hash may come before or after
// those of the joiners, so onGuestHash runs the same comparison.
bool Netplay::Impl::onHostHash(uint32_t frame, uint64_t hash) {
    HashRecord& record = hashRecord(frame);
    record.host_hash = hash;
    record.host_present = true;
    return checkHashes(frame, record);
}

bool Netplay::Impl::onGuestHash(int player, uint32_t frame, uint64_t hash) {
    // A frame far beyond the game's progress cannot be one a joiner played; its record would only take memory.
    const uint32_t confirmed = frames ? frames->confirmedFrame() : 0;
    // frame > confirmed is tested first because the subtraction is unsigned and would wrap for an
    // older frame.
    if (frame > confirmed && frame - confirmed > FrameInputTable::kMaxFramesAhead) return false;
    HashRecord& record = hashRecord(frame);
    if (player > 0 && player < start.players) {
        record.hashes[player] = hash;
        record.received[player] = true;
    }
    return checkHashes(frame, record);
}

bool Netplay::Impl::checkHashes(uint32_t frame, HashRecord& record) {
    if (!record.host_present || record.hashes.size() < 2) return false;
    // Slot 0 is the host's own, so the comparison starts at 1, and slot 1 is logged as player 2.
    // Hashes that have not come are skipped; the check runs again when one arrives.
    for (size_t i = 1; i < record.hashes.size(); ++i) {
        if (!record.received[i] || record.hashes[i] == record.host_hash) continue;
        net_log("desync at frame %u (player %d)\n", frame, static_cast<int>(i) + 1);
        ended = true;
        end_reason = "desync at frame " + std::to_string(frame);
        announceDesync(frame, static_cast<int>(i));
        return true;
    }
    return false;
}

// Drops records past their deadline, complete or not. Missing hashes are logged if the host's own
// hash was there, and they do not end the session.
void Netplay::Impl::expireHashes() {
    const uint64_t now = netplay_now_us();
    for (auto it = hash_records.begin(); it != hash_records.end();) {
        const HashRecord& record = it->second;
        if (record.deadline == 0 || record.deadline >= now) {
            ++it;
            continue;
        }
        if (record.host_present && record.hashes.size() >= 2)
            for (size_t i = 1; i < record.hashes.size(); ++i)
                if (!record.received[i])
                    net_log("no hash from player %d for frame %u (waited %d ms)\n", static_cast<int>(i) + 1, it->first,
                            config.wait_ms);
        it = hash_records.erase(it);
    }
}

bool Netplay::Impl::findSilentPlayer(std::string& text) {
    if (start.players < 2) return false;
    const uint64_t now = netplay_now_us();
    for (int i = 1; i < start.players && i < static_cast<int>(peer_last_heard.size()); ++i) {
        const uint64_t heard = peer_last_heard[i];
        // Zero means that no time has been recorded for this player, which does not count as
        // silence. text is left alone unless a player is found, and exchangeFrame relies on that.
        if (heard != 0 && now - heard > waitUs()) {
            text = "player " + std::to_string(i + 1) + " stopped sending (" + std::to_string((now - heard) / 1000) + " ms)";
            return true;
        }
    }
    return false;
}

} // namespace qor_net
