// Every vblank: joiners send their inputs to the host, the host relays complete frames, both wait for the frame.
#include <algorithm>
#include <chrono>
#include <thread>

#include "net/session/netplay_impl.h"

namespace qor_net {
namespace {

// This limit and the next must not exceed those in net_message_codec.cpp, where write_body refuses
// longer lists and encode_message then returns nothing.
constexpr uint32_t kMaxRelayFrames = 12;
constexpr size_t kMaxInputsPerDatagram = 16;
constexpr uint64_t kResendUs = 16'000;
constexpr uint32_t kKeptFrames = 600;

} // namespace

// Starts at slot 1 because slot 0 is the host itself, and passes over a joiner whose port is 0.
void Netplay::Impl::sendToJoiners(const NetBody& body) {
    for (int p = 1; p < start.players && p < static_cast<int>(peer_addresses.size()); ++p)
        if (peer_addresses[p].port != 0) sendMessage(peer_addresses[p], body);
}

// Sends the newest confirmed frames again on each call, at most 12, so the next relay makes up for
// a lost one. With delay 2 and frame 5 confirmed it sends frames 3 to 5; with frame 100 confirmed,
// 89 to 100. Frames up to the delay are neutral in every table and are not sent. All players of
// one frame stand together, which is the layout onRelay steps through.
void Netplay::Impl::relayFrames() {
    if (!frames) return;
    const uint32_t c = frames->confirmedFrame();
    const auto delay = static_cast<uint32_t>(start.delay);
    if (c <= delay) return;
    const uint32_t n = std::min(c - delay, kMaxRelayFrames);
    NetRelay relay;
    relay.players = static_cast<uint8_t>(start.players);
    relay.first_frame = c - n + 1;
    for (uint32_t f = relay.first_frame; f <= c; ++f)
        for (int p = 0; p < start.players; ++p) relay.inputs.push_back(frames->input(f, p));
    sendToJoiners(relay);
}

void Netplay::Impl::requestMissing(uint32_t frame) {
    sendToJoiners(NetMissing{frame, frames ? frames->missingMask(frame) : uint8_t{0}});
}

void Netplay::Impl::trimPendingHashes() {
    const uint32_t c = frames ? frames->confirmedFrame() : 0;
    // 64 bits keep h.frame + window from wrapping. With a window of 60 and frame 100 confirmed,
    // hashes of frame 40 and older go; the size limit then removes those queued first.
    const auto window = static_cast<uint64_t>(std::max(config.hash_window, 1));
    std::erase_if(pending_hashes, [&](const PendingHash& h) { return h.frame + window <= c; });
    while (pending_hashes.size() > kMaxPendingHashes) pending_hashes.erase(pending_hashes.begin());
}

void Netplay::Impl::sendLocalInputs() {
    trimPendingHashes();
    if (frames) {
        const auto own = frames->unacknowledged(kMaxInputsPerDatagram);
        if (!own.empty()) {
            NetInputs message;
            message.player_index = static_cast<uint8_t>(start.local_player);
            // Just this first number travels. onInput counts up from it, so the entries must be
            // consecutive frames.
            message.first_frame = own.front().first;
            for (const auto& entry : own) message.inputs.push_back(entry.second);
            sendMessage(host_address, message);
        }
    }
    sendPendingHashes();
}

// Nothing is removed after sending: a hash goes out again on each call until trimPendingHashes
// drops it, which covers lost datagrams.
void Netplay::Impl::sendPendingHashes() {
    for (const PendingHash& h : pending_hashes) sendMessage(host_address, NetHash{h.frame, h.hash});
}

// Completes frames in order while the next one has all its inputs; the null argument stands for
// the inputs already in the table. The relay goes out even when no frame advanced.
void Netplay::Impl::advanceFrames() {
    if (!frames) return;
    while (frames->isReady(frames->confirmedFrame() + 1) && !frames->isComplete(frames->confirmedFrame() + 1))
        frames->complete(frames->confirmedFrame() + 1, nullptr);
    relayFrames();
}

// Blocks the caller for about 240 ms, repeating the message every 20 ms in case some are lost.
// player is the slot counted from 0, not the number shown in the log.
void Netplay::Impl::announceDesync(uint32_t frame, int player) {
    const NetDesync body{frame, static_cast<uint8_t>(player)};
    const uint64_t first = netplay_now_us();
    sendToJoiners(body);
    while (netplay_now_us() - first < 240'000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sendToJoiners(body);
    }
}

// The slot is the player given by the caller, not the index inside the message. Inputs that arrive
// twice change nothing, as setRemote keeps the first.
void Netplay::Impl::onInput(int player, const NetInputs& inputs) {
    if (!frames) return;
    for (size_t k = 0; k < inputs.inputs.size(); ++k)
        frames->setRemote(player, inputs.first_frame + static_cast<uint32_t>(k), inputs.inputs[k]);
    advanceFrames();
}

void Netplay::Impl::onRelay(const NetRelay& relay) {
    // A relay made for another number of players would be read past the end of its frames.
    if (!frames || relay.players != start.players) return;
    const size_t p = relay.players;
    const size_t n = relay.inputs.size() / p;
    if (n == 0) return;
    for (size_t k = 0; k < n; ++k)
        frames->complete(relay.first_frame + static_cast<uint32_t>(k), &relay.inputs[k * p]);
    // The host relays confirmed frames, so it already holds this joiner's inputs up to the last of
    // them and they need not be sent again. Twelve frames starting at 89 acknowledge 100.
    frames->acknowledge(relay.first_frame + static_cast<uint32_t>(n - 1));
}

// Files the local input for a frame that lies the delay ahead, then waits until frame itself is
// complete. Frames within the delay are complete from the start and give neutral inputs. out needs
// room for one entry per player, up to 4, and is written just on success.
bool Netplay::exchangeFrame(uint32_t frame, const NetInput& local, NetInput out[], std::string& error,
                            const StopFunction& stop) {
    Impl& s = *impl_;
    if (s.ended) {
        error = s.end_reason;
        return false;
    }
    if (!s.frames) {
        error = "not connected";
        return false;
    }
    FrameInputTable& table = *s.frames;
    table.submitLocal(frame, local);
    if (s.config.host)
        s.advanceFrames();
    else
        s.sendLocalInputs();

    const uint64_t started = netplay_now_us();
    const uint64_t deadline = started + s.waitUs();
    uint64_t last_resend = 0;
    bool logged = false;
    if (s.config.host && !table.isComplete(frame)) s.requestMissing(frame);
    for (;;) {
        // Tested ahead of stop and ended, so a frame that is already complete is still delivered.
        if (table.isComplete(frame)) {
            const uint32_t c = table.confirmedFrame();
            table.acknowledge(c);
            // With frame 1000 confirmed, frames below 400 are dropped. frame must not lie below
            // that limit, or the input() calls that follow return neutral inputs.
            table.discardBelow(c > kKeptFrames ? c - kKeptFrames : 1);
            for (int i = 0; i < s.start.players && i < 4; ++i) out[i] = table.input(frame, i);
            return true;
        }
        if (stop && stop()) {
            error = "stopped";
            return false;
        }
        if (s.ended) {
            error = s.end_reason;
            return false;
        }
        std::string text;
        if (s.config.host) {
            s.findSilentPlayer(text);
        } else if (s.host_last_heard != 0 && netplay_now_us() - s.host_last_heard > s.waitUs()) {
            s.ended = true;
            s.end_reason = "host stopped sending";
            error = s.end_reason;
            return false;
        }
        const uint64_t now = netplay_now_us();
        // A host that dies while a joiner waits may have been heard after the wait began, so the frame's
        // deadline comes before the host's silence is long enough to tell: past the deadline a joiner waits
        // on while nothing came from the host since, at most wait_ms more, so that it reports the host gone
        // rather than a late frame.
        const bool host_maybe_gone = !s.config.host && s.host_last_heard != 0 && s.host_last_heard <= deadline;
        // Suppose the wait limit is 1000 ms, the wait began at 0 and the host was last heard at
        // 300. At 1001 the deadline has passed but the joiner stays in the loop, and just after
        // 1300 the silence test above reports the host. Had the host been heard at 1100, the frame
        // would be reported as timed out.
        if (text.empty() && (now <= deadline || host_maybe_gone)) {
            s.receiveOne(16);
            if (s.config.host && !logged && netplay_now_us() - started > uint64_t(s.config.incomplete_log_ms) * 1000) {
                logged = true;
                const uint8_t missing = table.missingMask(frame);
                std::string list;
                for (int p = 1; p < s.start.players; ++p)
                    if (missing & (1u << p)) list += (list.empty() ? "" : ", ") + std::to_string(p + 1);
                net_log("frame %u incomplete after %d ms (missing: player %s)\n", frame, s.config.incomplete_log_ms,
                        list.empty() ? "?" : list.c_str());
            }
            // last_resend is 0 on the first pass, so one resend follows the first receive at once;
            // later ones are at least 16 ms apart.
            if (last_resend == 0 || netplay_now_us() - last_resend >= kResendUs) {
                if (s.config.host) {
                    s.relayFrames();
                    s.requestMissing(frame);
                } else {
                    s.sendLocalInputs();
                }
                last_resend = netplay_now_us();
            }
            s.pingPeers();
            continue;
        }
        if (text.empty()) text = "timed out waiting for frame " + std::to_string(frame);
        // Ends the session for good: later calls return at the top with this same reason.
        s.ended = true;
        s.end_reason = text;
        error = text;
        return false;
    }
}

// On the host, true means that no mismatch is known so far. On a joiner it means just that the
// hash was queued and sent; the verdict comes from the host later.
bool Netplay::submitFrameHash(uint32_t frame, uint64_t hash, std::string& error, const StopFunction& stop) {
    Impl& s = *impl_;
    if (s.ended) {
        error = s.end_reason;
        return false;
    }
    if (!s.config.host) {
        s.pending_hashes.push_back({frame, hash});
        // Trimming after the push keeps the queue within its limit with the new hash counted.
        s.trimPendingHashes();
        s.sendPendingHashes();
        return true;
    }
    if (stop && stop()) {
        s.fail("stopped");
        error = "stopped";
        return false;
    }
    if (s.onHostHash(frame, hash)) {
        error = s.end_reason;
        return false;
    }
    s.expireHashes();
    return true;
}

} // namespace qor_net
