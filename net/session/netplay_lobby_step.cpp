// One lobby step of either side: drain what came in, resend, ping and notice a silent host.
#include "net/session/netplay_impl.h"

namespace qor_net {

// Returns true once the state is playing, with the start values in out. False with text left alone
// means that the caller should keep polling.
bool Netplay::Impl::pollLobby(StartInfo& out, std::string& text) {
    if (ended || state == SessionState::failed) {
        text = failureText();
        state = SessionState::failed;
        return false;
    }
    // receiveOne also returns true for a datagram it drops, so the cap is what ends the loop when
    // datagrams keep arriving.
    for (int i = 0; i < kMaxDrainPerStep && receiveOne(0); ++i) {
    }
    const uint64_t now = netplay_now_us();
    if (config.host) {
        if (state == SessionState::lobby) {
            expireLobbyGuests();
            if (now - last_roster >= 1'000'000) {
                last_roster = now;
                broadcastPlayers();
            }
        }
        pingPeers();
        if (state == SessionState::failed) text = failureText();
        if (state != SessionState::playing) return false;
        out = start;
        return true;
    }

    if (resolve) {
        bool done = false, ok = false;
        NetAddress address;
        std::string error;
        {
            std::lock_guard<std::mutex> lock(resolve->mutex);
            done = resolve->done;
            ok = resolve->ok;
            address = resolve->address;
            error = resolve->error;
        }
        if (done) {
            // Dropping the record makes sure that its result is used once.
            resolve.reset();
            if (ok) {
                host_address = address;
                // The wait for a WELCOME starts again here, so time spent on the name lookup does
                // not count against waitUs.
                join_started = last_join = netplay_now_us();
                sendJoin();
            } else {
                fail("resolve: " + error);
            }
        }
    }
    // The request goes out again every half second, also after the WELCOME while in the lobby. A
    // port of 0 means that the host's address is not known yet.
    if ((state == SessionState::joining || state == SessionState::lobby) && host_address.port != 0 &&
        netplay_now_us() - last_join >= 500'000) {
        last_join = netplay_now_us();
        sendJoin();
    }
    // A setting of 0 or less falls back to 10000 ms, which is 10,000,000 microseconds. The cast
    // comes first so that the product is computed in 64 bits.
    const uint64_t silence_us =
        static_cast<uint64_t>(config.lobby_silence_ms > 0 ? config.lobby_silence_ms : 10000) * 1000;
    // host_last_heard stays 0 until the WELCOME, so silence is measured only from then on.
    if (state == SessionState::lobby && host_last_heard != 0 && netplay_now_us() - host_last_heard > silence_us)
        fail("the host left the lobby");
    if (state == SessionState::joining && join_started != 0 && host_address.port != 0 &&
        netplay_now_us() - join_started > waitUs())
        fail("no WELCOME from the host");
    pingPeers();
    if (state == SessionState::failed) {
        text = failureText();
        return false;
    }
    if (state == SessionState::playing) {
        out = start;
        return true;
    }
    return false;
}

} // namespace qor_net
