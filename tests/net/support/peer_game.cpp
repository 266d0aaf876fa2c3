/*
 * Plays a scripted netplay game and reports how it went. Each frame trades this player's scripted
 * input for the whole set of inputs, folds that set into a digest and stirs it into a small
 * simulated memory, whose hash goes to the session at intervals. A failed session call at either
 * point takes the same exit, which leaves the session, prints the reason and returns 4.
 */
#include "tests/net/support/peer_game.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "net/messages/online_messages.h"
#include "tests/net/support/netplay_peers.h"

namespace qor_net_test {
namespace {

using namespace qor_net;

// What the game would keep in guest memory: 64 words that every frame's inputs stir.
struct GuestState {
    std::array<uint64_t, 64> words{};
    void step(uint32_t frame, const NetInput* inputs, int players) {
        for (int p = 0; p < players; ++p) {
            // The word moves on with the frame, and players sit 17 words apart: in frame 60 player
            // 0 stirs word 60 and player 1 word (60 + 17) % 64 = 13.
            uint64_t& w = words[(frame + static_cast<uint32_t>(p) * 17) % words.size()];
            w = (w ^ inputs[p].buttons ^ (uint64_t{inputs[p].axes[0]} << 16)) * 0x100000001b3ull + frame;
        }
    }
    uint64_t hash() const {
        uint64_t h = 0xcbf29ce484222325ull;
        for (const uint64_t w : words)
            h = (h ^ w) * 0x100000001b3ull;
        return h;
    }
};

// The players' names by slot, as the host program hands them to the end message.
std::vector<std::string> names_by_slot(const Netplay& session, int players) {
    // At least one entry, even for a count of zero or less. A slot that no row fills keeps an
    // empty name.
    std::vector<std::string> names(static_cast<size_t>(std::max(players, 1)));
    for (const LobbyPlayer& row : session.players())
        if (row.slot >= 0 && static_cast<size_t>(row.slot) < names.size())
            names[static_cast<size_t>(row.slot)] = row.name;
    return names;
}

} // namespace

int play_peer_game(Netplay& session, const StartInfo& start, uint32_t frames, uint32_t corrupt_at,
                   const StopFunction& stop) {
    GuestState state;
    uint64_t digest = 0xcbf29ce484222325ull;
    std::string error;
    for (uint32_t f = 1; f <= frames; ++f) {
        // Both the digest and the state read start.players entries of this array, so the count
        // must not exceed 4.
        NetInput out[4] = {};
        bool ok = session.exchangeFrame(f, scripted_input(start.local_player, f), out, error, stop);
        if (ok) {
            digest = fold_inputs(digest, out, start.players);
            state.step(f, out, start.players);
            // The flip comes before the hash, so corrupt_at = 120 already shows in frame 120's
            // hash and 130 shows at 240. It lasts because a step maps different words to different
            // words. The digest covers inputs alone and stays equal.
            if (corrupt_at != 0 && f == corrupt_at) state.words[0] ^= 1;
            if (f % 120 == 0) ok = session.submitFrameHash(f, state.hash(), error, stop);
        }
        if (!ok) {
            std::fprintf(stderr, "[qor-net] %s\n", error.c_str());
            session.leave(0);
            std::printf("ended frame=%u reason=%s\n", f, error.c_str());
            const std::string sentence = online_end_message(error, names_by_slot(session, start.players));
            if (!sentence.empty()) std::fprintf(stderr, "[qor-net] %s\n", sentence.c_str());
            return 4;
        }
    }
    session.leave(0);
    std::printf("result frames=%u digest=%016llx state=%016llx\n", frames,
                static_cast<unsigned long long>(digest), static_cast<unsigned long long>(state.hash()));
    return 0;
}

} // namespace qor_net_test
