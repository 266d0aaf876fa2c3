/*
 * Drives the start screen with action numbers, typed text and queued network events, then reads
 * the model's fields or the view made from them. The fixture's fake net logs each request as a
 * line of text and hands its queued events to the model at the next tick. Time passes only by the
 * milliseconds given to start_screen_tick, so countdowns and timeouts are exact. The key sequences
 * rely on the menu's order: from the top entry, hosting is one down, joining two down and the
 * settings two up.
 */
#include "net/start_model/start_screen_model.h"
#include "net/start_view/start_screen_view.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace qor_net;

namespace {

// Records what the model asks of online play and hands it the events a test queues.
struct RecordingNet : StartScreenNet {
    // Grows over a whole test and is not cleared by a new lobby, so counts taken from it are
    // cumulative.
    std::vector<std::string> calls;
    std::vector<StartScreenNetEvent> queued;
    void host(uint16_t port, int players, std::string name, int delay) override {
        calls.push_back("host " + std::to_string(port) + " " + std::to_string(players) + " " + name + " " +
                        std::to_string(delay));
    }
    void join(std::string address, std::string name) override { calls.push_back("join " + address + " " + name); }
    void start_game() override { calls.push_back("start"); }
    void leave() override { calls.push_back("leave"); }
    void poll(std::vector<StartScreenNetEvent>& events) override {
        // Appends to the caller's list and then empties the queue, so an event is delivered once.
        events.insert(events.end(), queued.begin(), queued.end());
        queued.clear();
    }
};

// These must match the numbers start_screen_action takes, since it gets plain ints and the
// compiler cannot notice a mismatch.
constexpr int kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kAccept = 4, kBack = 5, kErase = 6, kQuit = 7;

// Fills the fields that player events use, with text2 as the name and -1 as a ping not measured.
// Tests set other fields, such as text3 or reason, on the returned event.
StartScreenNetEvent event(int kind, int id = 0, std::string text2 = {}, int ping = -1) {
    StartScreenNetEvent e;
    e.kind = kind;
    e.id = id;
    e.text2 = std::move(text2);
    e.ping = ping;
    return e;
}

class StartModel : public ::testing::Test {
protected:
    void SetUp() override {
        config_.default_name = "pcuser";
        config_.build_id = "qor 1.0";
        init_start_screen_model(m_, &net_, config_);
    }
    void press(std::initializer_list<int> actions) {
        for (const int a : actions) start_screen_action(m_, a);
    }
    void deliver(const StartScreenNetEvent& e) {
        net_.queued.push_back(e);
        // A tick of 0 ms polls the net without moving a countdown or a timeout.
        start_screen_tick(m_, 0);
    }
    StartScreenPage page() const { return StartScreenPage(m_.page); }
    StartScreenConfig config_;
    RecordingNet net_;
    StartScreenModel m_;
};

TEST_F(StartModel, ConfigValuesOutsideTheirRangesTakeTheDefaults) {
    StartScreenConfig c;
    c.name = "  Ann \t";
    c.address = " host:1 ";
    c.port = 80;
    // Five players fall back to 2, although a config whose player count is left alone hosts for 4,
    // as the lobby tests show.
    c.players = 5;
    c.renderer = 3;
    c.upscale = 9;
    // One past the highest delay, 10, so it falls back to 0, which the settings page shows as
    // Auto.
    c.net_delay = 11;
    init_start_screen_model(m_, nullptr, c);
    EXPECT_EQ(m_.name, "Ann");
    EXPECT_EQ(m_.address, "host:1");
    EXPECT_EQ(m_.port, 7877);
    EXPECT_EQ(m_.online_players, 2);
    EXPECT_EQ(m_.renderer, 0);
    EXPECT_EQ(m_.upscale, 1);
    EXPECT_EQ(m_.net_delay, 0);
    c.players = 2;
    // The lowest port accepted; the settings test takes the same one when it is typed.
    c.port = 1024;
    init_start_screen_model(m_, nullptr, c);
    EXPECT_EQ(m_.online_players, 2);
    EXPECT_EQ(m_.port, 1024);
}

TEST_F(StartModel, MenuWrapsAndEnds) {
    // There are five entries, 0 to 4, so Up from 0 lands on 4 and Down from there returns to 0.
    press({kUp});
    EXPECT_EQ(m_.menu_index, 4);
    press({kDown});
    EXPECT_EQ(m_.menu_index, 0);
    press({kAccept});
    EXPECT_EQ(page(), StartScreenPage::finished);
    EXPECT_EQ(m_.outcome, outcome_local);
    // The model has finished, so it is set up afresh before another way out is tried.
    init_start_screen_model(m_, &net_, config_);
    press({kBack});
    EXPECT_EQ(m_.outcome, outcome_quit);
    init_start_screen_model(m_, &net_, config_);
    // Quit works from any entry, here the fourth, where Accept would open the settings.
    press({kDown, kDown, kDown, kQuit});
    EXPECT_EQ(m_.outcome, outcome_quit);
    EXPECT_EQ(page(), StartScreenPage::finished);
}

TEST_F(StartModel, HostLobbyStartsByAcceptOnceAndByTheCountdown) {
    press({kDown, kAccept});
    ASSERT_EQ(page(), StartScreenPage::host_lobby);
    EXPECT_EQ(net_.calls, std::vector<std::string>{"host 7877 4 pcuser 0"});
    press({kAccept}); // nobody else here
    EXPECT_EQ(net_.calls.size(), 1u);
    deliver(event(net_player, 1, "Bob", 20));
    // The second Accept comes while the start is under way and must not ask again: the log holds
    // only "host" and "start".
    press({kAccept, kAccept});
    EXPECT_EQ(net_.calls.back(), "start");
    EXPECT_EQ(net_.calls.size(), 2u);
    EXPECT_EQ(start_screen_view(m_).hint, "Starting the game...");
    // Back resets, and a full lobby then counts down by itself.
    press({kBack});
    EXPECT_EQ(net_.calls.back(), "leave");
    press({kAccept});
    deliver(event(net_player, 1, "Bob", 20));
    deliver(event(net_player, 2, "Cy", 30));
    // Two guests and the host make three of four, so no countdown runs, which -1 stands for.
    EXPECT_EQ(m_.countdown_ms, -1);
    deliver(event(net_player, 3, "Di", 40));
    EXPECT_EQ(m_.countdown_ms, 3000);
    deliver(event(net_player, 3, "Di", 45)); // a new ping neither restarts nor stops it
    // 2999 of the 3000 ms pass without a request. The one "start" counted is still the one from
    // Accept in the first lobby; the last millisecond brings the second.
    start_screen_tick(m_, 2999);
    EXPECT_EQ(std::count(net_.calls.begin(), net_.calls.end(), "start"), 1);
    start_screen_tick(m_, 1);
    EXPECT_EQ(std::count(net_.calls.begin(), net_.calls.end(), "start"), 2);
    EXPECT_TRUE(m_.starting);
    start_screen_tick(m_, 5000);
    EXPECT_EQ(std::count(net_.calls.begin(), net_.calls.end(), "start"), 2);
    // Asking for a start does not leave the lobby; the page ends when this event arrives, and the
    // player count is taken from it.
    StartScreenNetEvent started = event(net_started);
    started.players = 4;
    deliver(started);
    EXPECT_EQ(m_.outcome, outcome_online);
    EXPECT_TRUE(m_.hosting);
    EXPECT_EQ(m_.players_at_start, 4);
}

TEST_F(StartModel, PlayerLeavingCancelsTheCountdown) {
    press({kDown, kAccept});
    for (int slot = 1; slot <= 3; ++slot) deliver(event(net_player, slot, "P", 10));
    EXPECT_EQ(m_.countdown_ms, 3000);
    deliver(event(net_player_left, 2));
    EXPECT_EQ(m_.countdown_ms, -1);
    // Longer than the full 3000 ms, so a countdown that was only hidden would still have fired.
    start_screen_tick(m_, 5000);
    EXPECT_EQ(std::count(net_.calls.begin(), net_.calls.end(), "start"), 0);
}

TEST_F(StartModel, LobbyNames) {
    // A slot that is already listed is updated in place, so the second call only changes the ping
    // to 20. Names are trimmed before they are compared, which makes " Bob " a duplicate too, and
    // a blank name becomes "Player" with the slot number plus one. Entries keep the order in which
    // they came, not slot order.
    add_lobby_entry(m_, 1, "Bob", 10);
    add_lobby_entry(m_, 1, "Bob", 20);
    add_lobby_entry(m_, 2, "Bob", 5);
    add_lobby_entry(m_, 3, " Bob ", 5);
    add_lobby_entry(m_, 0, "   ", -1);
    const std::vector<LobbyEntry> expected = {
        {1, "Bob", 20, false}, {2, "Bob (2)", 5, false}, {3, "Bob (3)", 5, false}, {0, "Player 1", -1, false}};
    EXPECT_EQ(m_.lobby, expected);
    remove_lobby_entry(m_, 2);
    EXPECT_EQ(m_.lobby.size(), 3u);
    // Removal goes by slot, not by position: slot 3 moves up to index 1.
    EXPECT_EQ(m_.lobby[1].slot, 3);
}

TEST_F(StartModel, TypedTextLimits) {
    struct Row {
        // The actions that lead from the menu to an open text field. The last one, Left, empties
        // the field, so only the typed text is compared.
        std::vector<int> to_page;
        std::string typed;
        std::string buffer;
    };
    // The address field drops the two bytes of the accented letter, the delete character and the
    // tab, and stops at 63 characters. A name stops at 15, with its trailing space kept while it
    // is being edited. The port takes digits only and at most five, so the 6 is lost.
    const Row rows[] = {
        {{kDown, kDown, kAccept, kLeft}, "h\xC3\xA9llo\x7F\t:7877", "hllo:7877"},
        {{kDown, kDown, kAccept, kLeft}, std::string(70, 'a'), std::string(63, 'a')},
        {{kUp, kUp, kAccept, kAccept, kLeft}, "a name that is far too long", "a name that is "},
        {{kUp, kUp, kAccept, kUp, kAccept, kLeft}, "1a2b3c4d5e6", "12345"},
        {{}, "typed on the menu", ""},
    };
    for (const Row& r : rows) {
        init_start_screen_model(m_, &net_, config_);
        for (const int a : r.to_page) start_screen_action(m_, a);
        start_screen_text_input(m_, r.typed);
        EXPECT_EQ(m_.edit, r.buffer) << r.typed;
    }
}

TEST_F(StartModel, SettingsRows) {
    press({kUp, kUp, kAccept});
    ASSERT_EQ(page(), StartScreenPage::settings);
    // The first Accept opens the name field and the second commits it.
    press({kAccept, kAccept}); // the name unchanged: the default keeps being used
    EXPECT_EQ(m_.name, "");
    press({kUp}); // row 8, the port
    // The rows build on each other: a port that is refused or left empty keeps the last good one.
    // So "80" leaves 7877, and the empty text leaves 65535 from the row before.
    const std::pair<const char*, int> ports[] = {{"80", 7877}, {"1024", 1024}, {"65535", 65535}, {"", 65535}};
    for (const auto& [typed, port] : ports) {
        press({kAccept, kLeft});
        start_screen_text_input(m_, typed);
        press({kAccept});
        EXPECT_EQ(m_.port, port) << typed;
    }
    // Down from row 8 wraps to row 0, so four steps end on row 3.
    press({kDown, kDown, kDown, kDown}); // row 3, upscale
    // No field is open now, so Left steps the value instead of emptying a text; from 1 it wraps to
    // 8.
    press({kLeft});
    EXPECT_EQ(m_.upscale, 8);
    press({kRight});
    EXPECT_EQ(m_.upscale, 1);
    press({kDown, kDown, kDown, kDown}); // row 7, the input delay
    const char* delays[] = {"Online input delay: Auto", "Online input delay: 1 frame", "Online input delay: 2 frames"};
    for (const char* text : delays) {
        EXPECT_EQ(start_screen_view(m_).rows[7].text, text);
        press({kRight});
    }
    // The loop above pressed Right three times, leaving the delay at 3. Three Lefts bring it to 0
    // and the fourth wraps to 10.
    press({kLeft, kLeft, kLeft, kLeft});
    EXPECT_EQ(m_.net_delay, 10);
    press({kBack});
    EXPECT_EQ(page(), StartScreenPage::menu);
}

TEST_F(StartModel, JoiningAndItsFailures) {
    // The second Accept tries to connect with no address typed or remembered.
    press({kDown, kDown, kAccept, kAccept});
    EXPECT_EQ(page(), StartScreenPage::error);
    EXPECT_EQ(m_.error_text, "Type the host's address: an IP address or a domain name, like 192.0.2.10 or "
                             "example.org (an optional :port follows).");
    press({kBack});
    EXPECT_EQ(page(), StartScreenPage::join_setup);
    // The address field is open as soon as the page is, so text can be typed without an Accept
    // first.
    start_screen_text_input(m_, "a..b");
    press({kAccept});
    EXPECT_EQ(m_.error_text, "That is not a valid address: it has two dots or two dashes in a row.");
    // Accept closes the error page, and Left clears "a..b", which would otherwise stay in front of
    // the new text.
    press({kAccept, kLeft});
    start_screen_text_input(m_, "host.lan:7000");
    press({kAccept});
    EXPECT_EQ(page(), StartScreenPage::connecting);
    EXPECT_EQ(net_.calls.back(), "join host.lan:7000 pcuser");
    // The elapsed time is rounded down, so 2500 ms shows as 2 s; the lobby countdown rounds up.
    start_screen_tick(m_, 2500);
    EXPECT_EQ(start_screen_view(m_).hint, "2 s (Esc: cancel)");
    // This brings the total to 10000 ms, where the attempt is given up: the net is told to leave
    // and the error page opens.
    start_screen_tick(m_, 7500);
    EXPECT_EQ(page(), StartScreenPage::error);
    EXPECT_EQ(net_.calls.back(), "leave");
    EXPECT_EQ(m_.error_text, "Cannot reach host.lan:7000: is the host's port open?");
    press({kBack});
    EXPECT_EQ(page(), StartScreenPage::join_setup);
    // An empty buffer connects to the remembered address.
    press({kLeft, kAccept});
    EXPECT_EQ(net_.calls.back(), "join host.lan:7000 pcuser");
    StartScreenNetEvent refused = event(net_refused);
    refused.reason = 3;
    deliver(refused);
    EXPECT_EQ(m_.error_text, "The game is full.");
    EXPECT_EQ(m_.return_page, int(StartScreenPage::join_setup));
}

TEST_F(StartModel, ClientLobbyView) {
    press({kDown, kDown, kAccept, kLeft});
    start_screen_text_input(m_, "host");
    press({kAccept});
    deliver(event(net_joined, 9, "Hostess"));
    EXPECT_EQ(page(), StartScreenPage::client_lobby);
    // The id 9 is not taken as the player's own slot, and no row below is marked "(you)".
    EXPECT_EQ(m_.own_slot, -1);
    deliver(event(net_player, 0, "Hostess", 0));
    deliver(event(net_player, 2, "Cy", -1));
    const StartScreenView& v = start_screen_view(m_);
    ASSERT_EQ(v.rows.size(), 2u);
    // Rows show the slot plus one, so slot 2 reads as 3. A ping of 0 is a real value and is shown;
    // only -1 counts as not measured.
    EXPECT_EQ(v.rows[0].text, "1 Hostess   0 ms");
    EXPECT_EQ(v.rows[1].text, "3 Cy   (ping not measured)");
    EXPECT_EQ(v.hint, "Connected to Hostess. Waiting for the host to start.");
    StartScreenNetEvent left = event(net_host_left);
    deliver(left);
    EXPECT_EQ(page(), StartScreenPage::error);
    EXPECT_EQ(start_screen_view(m_).hint, "The host left the lobby.");
}

TEST_F(StartModel, HostLobbyView) {
    press({kDown, kAccept});
    // A copy, so the checks on it do not depend on later changes to the model.
    StartScreenView v = start_screen_view(m_);
    ASSERT_EQ(v.rows.size(), 2u);
    EXPECT_EQ(v.rows[0].text, "1 pcuser (you)");
    EXPECT_TRUE(v.rows[0].disabled);
    // The host is alone, so the start row is disabled, in line with Accept doing nothing in such a
    // lobby.
    EXPECT_EQ(v.rows[1], (StartScreenRow{"Start (1 of 4 players)", false, true}));
    EXPECT_EQ(v.hint, "Enter: start with the players that are here (2 or more). Esc: close the lobby.");
    EXPECT_EQ(v.status, "Opening UDP port 7877...");
    StartScreenNetEvent e = event(net_port_not_opened);
    // On failure text3 is the local address to forward to. On success, below, it is the address
    // players join at, and the local one is in text2.
    e.text3 = "192.168.1.5";
    deliver(e);
    EXPECT_EQ(start_screen_view(m_).status, "The router did not open the port (no reason given): forward UDP 7877 "
                                            "to 192.168.1.5 once on the router.");
    e = event(net_port_opened, 0, "192.168.1.5");
    e.text3 = "198.51.100.4";
    deliver(e);
    EXPECT_EQ(start_screen_view(m_).status, "Players can join at 198.51.100.4:7877 (or your domain name).");
    e = event(net_notice);
    e.text = "Bob is knocking";
    deliver(e);
    EXPECT_EQ(start_screen_view(m_).hint, "Bob is knocking\nEnter: start with the players that are here (2 or "
                                          "more). Esc: close the lobby.");
    // The notice has run out after 5001 ms, and the hint no longer needs its extra first line.
    start_screen_tick(m_, 5001);
    EXPECT_EQ(m_.notice, "");
}

TEST_F(StartModel, HostFailureReturnsToTheMenu) {
    press({kDown, kAccept});
    StartScreenNetEvent e = event(net_host_failed);
    e.text = "address in use";
    deliver(e);
    EXPECT_EQ(m_.error_text, "Cannot use UDP port 7877: it is already in use (address in use). Close the other "
                             "copy of the game, or another program using the port, and try again.");
    // The error leads back to the menu, not to the lobby that could not open; Accept closes it
    // just as Back does.
    press({kAccept});
    EXPECT_EQ(page(), StartScreenPage::menu);
}

TEST(StartView, CountdownSecondsRoundUp) {
    StartScreenModel m;
    // The model runs without a net here: Accept still opens the lobby, and there is nobody to ask
    // for a game.
    init_start_screen_model(m, nullptr, StartScreenConfig{});
    start_screen_action(m, kDown);
    start_screen_action(m, kAccept);
    const std::pair<int, const char*> rows[] = {{3000, "3"}, {2001, "3"}, {1, "1"}, {0, "0"}};
    for (const auto& [ms, seconds] : rows) {
        m.countdown_ms = ms;
        // The countdown is set directly, with no action or tick, so the view has to be rebuilt by
        // hand before its hint is read.
        build_start_screen_view(m);
        EXPECT_EQ(m.view.hint, std::string("The lobby is full: starting in ") + seconds + " s.");
    }
}

TEST(StartView, MenuStatus) {
    StartScreenModel m;
    StartScreenConfig c;
    c.name = "Ann";
    c.build_id = "qor 1.0";
    init_start_screen_model(m, nullptr, c);
    EXPECT_EQ(start_screen_view(m).status, "Player: Ann\nqor 1.0");
    EXPECT_EQ(m.view.rows[0], (StartScreenRow{"Play", true, false}));
    // With no build id the status has no second line, and with neither a name nor a default name
    // it falls back to "Player".
    c.build_id.clear();
    c.name.clear();
    init_start_screen_model(m, nullptr, c);
    EXPECT_EQ(start_screen_view(m).status, "Player: Player");
}

} // namespace
