/*
 * Turns the text a session ended with into a sentence for the player. The choice rests on words
 * found in that text, such as "desync", "left" or "player ", so rewording a reason where it is
 * written can change the sentence shown here.
 */
#include "net/messages/online_messages.h"

#include "net/settings/net_ini.h"

#include <algorithm>

namespace qor_net {
namespace {

// The digits right after the first `marker`; 0 when there are none. Saturates rather than wraps.
uint64_t number_after(std::string_view text, std::string_view marker) {
    const size_t at = text.find(marker);
    if (at == std::string_view::npos) return 0;
    uint64_t value = 0;
    for (size_t i = at + marker.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + uint64_t(text[i] - '0');
        // Held at the 32-bit maximum after each digit, so the next multiplication stays within 64
        // bits however many digits follow.
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    }
    return value;
}

} // namespace

std::string player_left_message(int player_number, const std::string& name) {
    return "Player " + std::to_string(player_number) + (name.empty() ? "" : " (" + name + ")") + " left the game.";
}

std::string desync_message(uint32_t frame) {
    return "The game went out of sync at frame " + std::to_string(frame) + ".";
}

std::string online_end_message(std::string_view end_reason, const std::vector<std::string>& names) {
    const std::string reason = trim_line(end_reason);
    // Only the exact word counts as a deliberate stop; "player 3 stopped sending" goes on to the
    // tests below.
    if (reason.empty() || reason == "stopped") return {};
    if (reason.starts_with("desync")) {
        const uint64_t frame = number_after(reason, "frame ");
        return frame >= 1 ? desync_message(uint32_t(frame)) : "The game went out of sync.";
    }
    const bool gone = reason.find("stopped sending") != std::string::npos || reason.find("left") != std::string::npos;
    // Players are counted from 1, the host being player 1, in the log as in these sentences.
    const uint64_t number = number_after(reason, "player ");
    if (number >= 1 && gone) {
        // Player 2 is `names[1]`. A number beyond the list gives an empty name, and the sentence
        // then leaves out the brackets.
        const std::string name = number - 1 < names.size() ? names[number - 1] : std::string();
        return player_left_message(int(std::min<uint64_t>(number, 0x7FFFFFFF)), name);
    }
    // Comes after the player test, so a reason that names a player by number is reported as that
    // player leaving.
    if (gone && reason.find("host") != std::string::npos) return "The host left the game.";
    return reason.back() == '.' ? reason : reason + ".";
}

} // namespace qor_net
