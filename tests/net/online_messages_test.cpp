/*
 * Compares the sentences shown to the player with whole expected strings, so a changed word or
 * full stop fails a test. The helpers under test take plain values such as codes, details, ports
 * and names, and no session or socket is opened. The larger tests are tables walked by one loop,
 * the smaller ones direct calls. Many rows pass a detail or name that must not show up in the
 * text, which pins down what each code ignores.
 */
#include "net/messages/online_messages.h"

#include <gtest/gtest.h>

using namespace qor_net;

namespace {

TEST(OnlineMessages, AddressChecks) {
    // An empty second string means the address is accepted. Some rows fix which complaint wins:
    // "my host:99999" is faulted for its port although the host has a space, and "::1" for the ':'
    // left in the host, not for a missing host name. Five digits with leading zeros pass
    // ("00080"), while six digits are no port number at all, unlike 65536, which is a number out
    // of range.
    const std::pair<std::string, std::string> rows[] = {
        {"host:7877", ""},
        {"192.0.2.7:7877", ""},
        {"my_pc.lan", ""},
        {"a.-b", ""},
        {"h:00080", ""},
        {std::string(253, 'a'), ""},
        {std::string(254, 'a'), "it is too long"},
        {"", "there is no address"},
        {"host:", "there is nothing after the ':'"},
        {":7877", "there is no host name before the ':'"},
        {"host:0", "the port must be between 1 and 65535"},
        {"host:65536", "the port must be between 1 and 65535"},
        {"host:123456", "'123456' is not a port number"},
        {"host:7a", "'7a' is not a port number"},
        {"my host:99999", "the port must be between 1 and 65535"},
        {"my host:80", "' ' cannot be in an address"},
        {"my host", "' ' cannot be in an address"},
        {"::1", "':' cannot be in an address"},
        {"[::1]:7877", "'[' cannot be in an address"},
        {"h\xC3\xA9", "'\xC3' cannot be in an address"},
        {"-host", "it starts or ends with '.' or '-'"},
        {".host", "it starts or ends with '.' or '-'"},
        {"host.", "it starts or ends with '.' or '-'"},
        {"a..b", "it has two dots or two dashes in a row"},
        {"a--b", "it has two dots or two dashes in a row"},
    };
    for (const auto& [address, expected] : rows) {
        // Starts non-empty so that an accepted address has to clear the reason; leaving it
        // untouched would fail the second check.
        std::string reason = "stale";
        EXPECT_EQ(check_address(address, reason), expected.empty()) << address;
        EXPECT_EQ(reason, expected) << address;
    }
}

TEST(OnlineMessages, FailureTexts) {
    // The detail goes in brackets for code 1 and is dropped when empty. It is the whole text for
    // 3, 6 and the unknown 8, and it is ignored for 2, 4, 5 and 7, where the "x" must not appear.
    const std::tuple<int, std::string, std::string> rows[] = {
        {1, "", "Cannot use UDP port 7000: it is already in use. Close the other copy of the game, or another "
                "program using the port, and try again."},
        {1, "busy", "Cannot use UDP port 7000: it is already in use (busy). Close the other copy of the game, or "
                    "another program using the port, and try again."},
        {2, "x", "This PC has no network interface with an IPv4 address. Connect it to the network (Wi-Fi or "
                 "cable) and try again."},
        {3, "whole", "whole"},
        {4, "x", "Cannot resolve h.lan: check the address, or the host's domain name."},
        {5, "x", "Cannot reach h.lan: is the host's port open?"},
        {6, "refused", "refused"},
        {7, "x", "The host left the lobby."},
        {0, "", "The network stopped for an unknown reason."},
        {8, "odd", "odd"},
    };
    for (const auto& [code, detail, text] : rows) EXPECT_EQ(network_error_text(code, detail, 7000, "h.lan"), text);
}

TEST(OnlineMessages, RefusalsAndRouterAdvice) {
    EXPECT_EQ(refusal_detail(1, "b2"), "The host runs another version: b2.");
    EXPECT_EQ(refusal_detail(1, ""), "The host runs another version: no id given.");
    EXPECT_EQ(refusal_detail(2, "x"), "The host uses other game data (another language variant).");
    EXPECT_EQ(refusal_detail(3, "x"), "The game is full.");
    EXPECT_EQ(refusal_detail(4, "x"), "The game has already started.");
    // An unknown code quotes the host's own text and adds the full stop.
    EXPECT_EQ(refusal_detail(9, "go away"), "The host refused the connection: go away.");
    EXPECT_EQ(router_advice("", 7877, ""),
              "The router did not open the port (no reason given): forward UDP 7877 to this PC once on the router.");
    EXPECT_EQ(router_advice("busy", 7000, "192.168.1.5"),
              "The router did not open the port (busy): forward UDP 7000 to 192.168.1.5 once on the router.");
}

TEST(OnlineMessages, EndOfGame) {
    const std::vector<std::string> three = {"Ann", "Bob", "Cy"}, two = {"Ann", "Bob"};
    // Players count from 1, so "player 3" takes the third name, Cy, and goes unnamed when there
    // are only two. A number too large for an int is held at 2147483647. Blank text and "stopped"
    // give no message, and an unrecognised reason is passed on with exactly one full stop at its
    // end.
    const std::tuple<std::string, std::vector<std::string>, std::string> rows[] = {
        {"", three, ""},
        {" \t", three, ""},
        {"stopped", three, ""},
        {"  desync at frame 1234 \r\n", three, "The game went out of sync at frame 1234."},
        {"desync at frame 0", three, "The game went out of sync."},
        {"desync", three, "The game went out of sync."},
        {"player 3 left", three, "Player 3 (Cy) left the game."},
        {"player 3 left", two, "Player 3 left the game."},
        {"player 2 stopped sending (5000 ms)", two, "Player 2 (Bob) left the game."},
        {"player 99999999999999999999 left", two, "Player 2147483647 left the game."},
        {"host stopped sending", three, "The host left the game."},
        {"the host left the lobby", three, "The host left the game."},
        {"timed out waiting for frame 12", three, "timed out waiting for frame 12."},
        {"not connected.", three, "not connected."},
    };
    for (const auto& [reason, names, text] : rows) EXPECT_EQ(online_end_message(reason, names), text) << reason;
    EXPECT_EQ(player_left_message(2, ""), "Player 2 left the game.");
    // The largest 32-bit frame number must print as unsigned, not as -1.
    EXPECT_EQ(desync_message(4294967295u), "The game went out of sync at frame 4294967295.");
}

} // namespace
