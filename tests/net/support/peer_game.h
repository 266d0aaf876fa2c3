// One player's online game after its start, as the test peer and the start-screen probe play it: scripted
// inputs every frame on a small stand-in for the guest state, its hash sent every 120th frame.
#pragma once

#include <cstdint>

#include "net/session/netplay.h"

namespace qor_net_test {

// Plays frames 1..frames and prints one line on standard output:
//   result frames=N digest=D state=S      the game ran to its end (returns 0)
//   ended frame=N reason=TEXT             the session ended it (returns 4), followed on standard error by
//                                         "[qor-net] SENTENCE", the sentence the host program shows the user
// From frame corrupt_at on (0: never) this player's state differs from the others'.
int play_peer_game(qor_net::Netplay& session, const qor_net::StartInfo& start, uint32_t frames,
                   uint32_t corrupt_at, const qor_net::StopFunction& stop);

} // namespace qor_net_test
