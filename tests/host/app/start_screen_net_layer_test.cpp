// The start screen's network layer over real sessions on loopback. Run in a network namespace of its own (only
// loopback), so that the port mapping it asks for never reaches a real router.
#include "host/app/start_screen_net_layer.h"

#include "net/messages/online_messages.h"
#include "net/start_model/start_screen_model.h"
#include "net/transport/udp_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace qor_host;
using namespace qor_net;

// Polls the layers until `done` says so; the bound only stops a test that would hang.
bool poll_until(std::vector<StartScreenNetLayer*> layers, std::vector<std::vector<StartScreenNetEvent>>& got,
                const std::function<bool()>& done) {
    // One event list per layer, in the same order. A second call with the same `got` keeps the
    // earlier events, since resizing to the same size changes nothing, so a test can wait in
    // stages and still look back.
    got.resize(layers.size());
    // 3000 rounds with a 5 ms sleep give up after about 15 seconds.
    for (int i = 0; i < 3000; ++i) {
        // Both ends of a connection are polled from this one thread, and `done` is asked only
        // after each layer had its turn, so it can compare their lists.
        for (size_t l = 0; l < layers.size(); ++l) layers[l]->poll(got[l]);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool has(const std::vector<StartScreenNetEvent>& events, int kind) {
    for (const auto& e : events)
        if (e.kind == kind) return true;
    return false;
}

// The pointer goes into the vector itself, so it must be used before the next poll adds events and
// perhaps moves them. It is null when no such event came; the tests first wait for the kind with
// has().
const StartScreenNetEvent* find(const std::vector<StartScreenNetEvent>& events, int kind) {
    for (const auto& e : events)
        if (e.kind == kind) return &e;
    return nullptr;
}

// Binding port 0 lets the system choose a free port. The transport is destroyed on return, which
// releases the port so that a host can bind it. The result is 0 when no transport could be made.
uint16_t free_port() {
    std::string error;
    auto t = make_udp_transport(0, error);
    return t ? t->localPort() : 0;
}

TEST(StartScreenNetLayer, PortInUse) {
    std::string error;
    // Must live until the end of the test: while it holds the port, the layer's own bind cannot
    // succeed.
    auto holder = make_udp_transport(0, error);
    ASSERT_TRUE(holder) << error;
    StartScreenNetLayer layer("build 1", "", 0);
    layer.host(holder->localPort(), 2, "Ann", 0);
    std::vector<StartScreenNetEvent> events;
    // One poll is enough, because the failed bind is reported as an event at once, and as the only
    // one.
    layer.poll(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, net_host_failed);
    // The screen names the port as taken, with the system's own words in brackets.
    StartScreenModel model;
    StartScreenConfig config;
    config.port = holder->localPort();
    init_start_screen_model(model, nullptr, config);
    apply_net_event(model, events[0]);
    const std::string port = std::to_string(holder->localPort());
    // rfind with start 0 finds the text only at the very beginning, so this is a prefix check.
    // What follows the port in the brackets is left open because the system words it.
    EXPECT_EQ(model.error_text.rfind("Cannot use UDP port " + port + ": it is already in use (bind port " + port, 0), 0u)
        << model.error_text;
}

TEST(StartScreenNetLayer, HostAndJoinThenStart) {
    const uint16_t port = free_port();
    StartScreenNetLayer host("build 1", "", 0), joiner("build 1", "", 0);
    host.host(port, 2, "Ann", 0);
    joiner.join("127.0.0.1:" + std::to_string(port), "Bob");
    std::vector<std::vector<StartScreenNetEvent>> got;
    ASSERT_TRUE(poll_until({&host, &joiner}, got, [&] {
        // Three events from two layers have no fixed order between them, so the wait is for all of
        // them. With loopback only, no router answers and the port mapping ends in
        // net_port_not_opened.
        return has(got[0], net_player) && has(got[1], net_joined) && has(got[0], net_port_not_opened);
    }));
    EXPECT_EQ(got[0][0].kind, net_lobby_open);
    const StartScreenNetEvent* player = find(got[0], net_player);
    EXPECT_EQ(player->id, 1);
    EXPECT_EQ(player->text2, "Bob");
    const StartScreenNetEvent* joined = find(got[1], net_joined);
    EXPECT_EQ(joined->id, 1);
    EXPECT_EQ(joined->text2, "Ann");
    // No event names the joiner's own slot; exactly one joined.
    int joins = 0;
    for (const auto& e : got[1]) {
        if (e.kind == net_player || e.kind == net_player_left) {
            EXPECT_NE(e.id, 1);
        }
        joins += e.kind == net_joined;
    }
    EXPECT_EQ(joins, 1);
    host.start_game();
    // `got` still holds the lobby events; net_started is a new kind in both lists, so old entries
    // cannot end this wait early.
    ASSERT_TRUE(poll_until({&host, &joiner}, got, [&] { return has(got[0], net_started) && has(got[1], net_started); }));
    EXPECT_EQ(find(got[0], net_started)->players, 2);
    EXPECT_EQ(host.start_info().players, 2);
    EXPECT_EQ(joiner.start_info().local_player, 1);
    // Once the game has started, each layer has a session to hand over to its caller.
    EXPECT_TRUE(host.take_session());
    EXPECT_TRUE(joiner.take_session());
}

TEST(StartScreenNetLayer, RefusedForAnotherBuild) {
    const uint16_t port = free_port();
    StartScreenNetLayer host("build 1", "", 0), joiner("build 2", "", 0);
    host.host(port, 2, "Ann", 0);
    joiner.join("127.0.0.1:" + std::to_string(port), "Bob");
    std::vector<std::vector<StartScreenNetEvent>> got;
    // The two layers differ only in the build text, so the refusal must come from comparing it.
    // The joiner learns of it through poll, with the reason as a number.
    ASSERT_TRUE(poll_until({&host, &joiner}, got, [&] { return has(got[1], net_refused); }));
    EXPECT_EQ(find(got[1], net_refused)->reason, refused_version);
    host.leave();
}

TEST(StartScreenNetLayer, NameThatCannotBeResolved) {
    StartScreenNetLayer joiner("build 1", "", 0);
    // The ending .invalid is reserved and never resolves, so the lookup fails with or without a
    // name server. The failure arrives as an event and carries its own code.
    joiner.join("no-such-host.invalid", "Bob");
    std::vector<std::vector<StartScreenNetEvent>> got;
    ASSERT_TRUE(poll_until({&joiner}, got, [&] { return has(got[0], net_failed); }));
    EXPECT_EQ(find(got[0], net_failed)->code, cannot_resolve);
}

TEST(StartScreenNetLayer, LobbyFailureTexts) {
    // Each row holds the text from the lobby, then the expected kind, reason and shown text. The
    // prefix "rejected: " makes a refusal and is cut from what is shown: "rejected: build b2"
    // becomes "build b2" with refused_version. A text without the prefix is shown whole with
    // reason 0, and the host leaving has a kind of its own.
    const std::tuple<std::string, int, int, std::string> rows[] = {
        {"rejected: other game data (another language variant)", net_refused, refused_data,
         "other game data (another language variant)"},
        {"rejected: the game is full", net_refused, refused_full, "the game is full"},
        {"rejected: the game has already started", net_refused, refused_started, "the game has already started"},
        {"rejected: build b2", net_refused, refused_version, "build b2"},
        {"cannot resolve 'x': no", net_failed, 0, "cannot resolve 'x': no"},
        {"the host left the lobby", net_host_left, 0, "the host left the lobby"},
        {"timed out", net_failed, 0, "timed out"},
    };
    for (const auto& [text, kind, reason, shown] : rows) {
        const StartScreenNetEvent e = lobby_failure_event(text);
        EXPECT_EQ(e.kind, kind) << text;
        EXPECT_EQ(e.reason, reason) << text;
        EXPECT_EQ(e.text, shown) << text;
    }
}

} // namespace
