// Game identification on a disc image, the kit's events, hardcore mode and the progress in save states.
#include "tests/core/Achievements/achievements_fixture.h"

#include "core/ImGui/FullscreenNotifications.h"
#include "core/MTGS/MTGS.h"
#include "core/SaveState/SaveState.h"
#include "core/VMManager/VMManager.h"
#include "core/cdvd/CdvdCommon.h"
#include "core/ee/memory/EeMemory.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Error.h"
#include "common/Timer.h"
#include "tests/core/core_test_settings.h"
#include "tests/setup/disc_fixtures.h"
#include "tests/support/command.h"
#include "tests/support/files.h"

#include <algorithm>

namespace {

using namespace achievements_test;
namespace fs = std::filesystem;

// Runs the achievements client against a game on a disc image and checks what reaches the player,
// the log and the service. A typical test puts a cross-compiled executable on an image, sets the
// server's answers, boots, logs in and waits for the load; it then changes guest memory and runs
// client frames, or hands events straight to the handler. Pop-ups and on-screen messages pass
// through the GS thread, so drain_gs comes before they are read. Sounds end up in g_sounds, which
// every test of the fixture shares and SetUp empties.
std::vector<std::string> g_sounds;
// Matches the play_sound hook, so a test can count sounds by path without any audio output.
// Returning true tells the client that the sound was played.
bool record_sound(const char* path) {
    g_sounds.emplace_back(path);
    return true;
}

// The result points into the notification list, so look it up again after anything that may change
// the list instead of keeping it. It is null when no entry has the key, and the first entry wins
// if two share it.
const ImGuiFullscreen::Notification* notification(const std::string& key) {
    for (const auto& n : ImGuiFullscreen::GetNotifications())
        if (n.key == key) return &n;
    return nullptr;
}

// Adds a disc, a running VM and a recorder for sounds to the logged-in client. The disc and the
// sound hook are state outside the fixture object, so TearDown has to put both back.
class Game : public AchievementsFixture {
protected:
    void SetUp() override {
        AchievementsFixture::SetUp();
        g_sounds.clear();
        Achievements::S().play_sound = record_sound;
    }
    void TearDown() override {
        // The hook sits in the client's shared state, which outlives this object, so the real
        // player returns before the next fixture starts.
        Achievements::S().play_sound = PlaySoundAsync;
        AchievementsFixture::TearDown();
        // The image lies in dir_, a member that is destroyed only after TearDown, so the disc is
        // closed while its file still exists.
        CdvdCloseDisc();
        CdvdSetSourceType(CdvdSourceType::NoDisc);
    }

    // A disc whose SYSTEM.CNF boots name, holding the files given.
    void insert_disc(const std::vector<std::pair<std::string, std::string>>& files, const std::string& boot) {
        // The tree is the same folder on each call, so files from an earlier insert_disc in one
        // test would also be on the next image.
        const fs::path tree = dir_ / "disc";
        for (const auto& [path, bytes] : files) qor_test::write_file(tree / path, bytes);
        // For a boot of SLUS_001.23 the first line reads BOOT2 = cdrom0:\SLUS_001.23;1, where ;1
        // is the file version of ISO 9660.
        qor_test::write_file(tree / "SYSTEM.CNF", "BOOT2 = cdrom0:\\" + boot + ";1\r\nVER = 1.00\r\n");
        const std::string iso = dir_.file("game.iso");
        ASSERT_TRUE(qor_test::make_iso(tree, iso));
        // The old disc is closed before the source type and path change, so that the open below
        // starts on the new image.
        CdvdCloseDisc();
        CdvdSetSourceType(CdvdSourceType::Iso);
        CdvdSetSourcePath(CdvdSourceType::Iso, iso);
        Error error;
        ASSERT_TRUE(CdvdOpenDisc(&error)) << error.GetDescription();
    }

    // Yields a small but real MIPS executable. With -nostdlib there is no startup code, so the
    // source supplies __start itself, and the loop never ends because there is nothing to return
    // to. The compiler run is checked with EXPECT_TRUE since the ASSERT_ macros cannot be used in
    // a method that returns a value.
    std::string build_elf() {
        const fs::path source = dir_ / "boot.c";
        qor_test::write_file(source, "int counter = 7;\nvoid __start(void) { for (;;) ++counter; }\n");
        const fs::path elf = dir_ / "boot.elf";
        EXPECT_TRUE(qor_test::run("mipsel-linux-gnu-gcc -nostdlib -static -O1 -o " + qor_test::quoted(elf) + " " +
                                  qor_test::quoted(source)));
        return qor_test::read_file(elf);
    }

    // Boots the VM on the disc with the given executable name and CRC.
    void boot(const std::string& name, u32 crc) {
        // Serial, version and title are the same for each boot; only the executable's name and the
        // CRC differ. GAME.ELF becomes cdrom0:\GAME.ELF;1, the same form as in SYSTEM.CNF.
        VMManager::Internal::SetDiscDetails("SLUS-00001", "cdrom0:\\" + name + ";1", "1.00", "Ombrelune", crc);
        VMManager::Internal::SetStateDirectly(VMState::Running);
    }

    // Gives the first line that begins with the prefix, or an empty string if no hash was logged.
    // Since it stops at the first match, a test that hashes twice needs a new log_ in between.
    std::string hash_line() const {
        for (const std::string& line : log_->texts())
            if (line.rfind("Hash for '", 0) == 0) return line;
        return {};
    }

    // Logged in, a disc with a game the service knows, loaded.
    void load_game(const std::string& achievements, const std::string& leaderboards = "[]",
                   const std::string& extra = "") {
        // The order matters: logging in is what sets off the load, as no GameChanged call follows.
        // The disc, the server's answer and the running VM therefore have to be in place before
        // start_logged_in.
        insert_disc({{"GAME.ELF", build_elf()}}, "GAME.ELF");
        server_->answer("loadgame", game_answer(77, achievements, leaderboards, extra));
        boot("GAME.ELF", 0x1234);
        ASSERT_NO_FATAL_FAILURE(start_logged_in());
        ASSERT_TRUE(poll_until("the game's load", [] { return Achievements::HasActiveGame(); }));
        // The load queues pop-ups of its own. Running them here lets a test read the summary at
        // once and keeps them out of its later drains.
        drain_gs();
    }
};

TEST_F(Game, TheHashIsTheMd5OfTheNameAndAtMost64MiBOfTheExecutable) {
    const std::string elf = build_elf();
    std::string big = elf;
    // Padding a valid executable keeps its header intact. The file has 67112960 bytes, 4096 more
    // than the 67108864 that may be hashed, so hashing the whole file would give another digest.
    big.resize(0x4000000 + 4096, '\x5A');
    insert_disc({{"SLUS_001.23", elf}, {"BIG.ELF", big}}, "SLUS_001.23");
    // Nobody logs in, which shows that the hash is worked out and logged even when the load is
    // then skipped.
    ASSERT_TRUE(Achievements::Initialize());
    struct Case {
        const char* name;
        size_t size, hashed;
        u32 crc;
    };
    // The CRCs have to differ, because GameChanged ignores a CRC it already has and the second
    // case would log no hash.
    const Case cases[] = {{"SLUS_001.23", elf.size(), elf.size(), 0x100}, {"BIG.ELF", big.size(), 0x4000000, 0x200}};
    for (const Case& c : cases) {
        const std::string file = (dir_ / "disc" / c.name).string();
        // Builds the expected digest with separate tools: the name without a newline or
        // terminator, followed by the first hashed bytes of the file. The output still ends in a
        // newline, which substr cuts off below.
        const std::string md5 = qor_test::run_output("( printf '%s' '" + std::string(c.name) + "'; head -c " +
                                                     std::to_string(c.hashed) + " " + qor_test::quoted(file) +
                                                     " ) | md5sum | cut -c1-32");
        // The old sink is destroyed before the new one is made. Assigning directly would construct
        // the new one first and run the old destructor last, so the two would overlap.
        log_.reset();
        log_ = std::make_unique<LogLines>();
        boot(c.name, c.crc);
        Achievements::GameChanged(c.crc, 0);
        const std::string expected = "Hash for '" + std::string(c.name) + "' (" + std::to_string(c.size) +
                                     " bytes, " + std::to_string(c.hashed) + " bytes hashed): " +
                                     md5.substr(0, 32);
        EXPECT_EQ(hash_line(), expected) << log_->joined();
        EXPECT_TRUE(log_->has("Achievements: Skipping load game because we're not logged in.")) << c.name;
    }
    // The same CRC again does nothing.
    log_.reset();
    log_ = std::make_unique<LogLines>();
    // 0x200 is the CRC of the last case, so the client still holds it as the current game.
    Achievements::GameChanged(0x200, 0);
    EXPECT_EQ(hash_line(), "");
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(Game, AnUnlockShowsItsPopUpAndPlaysItsSoundAndTheServiceHearsOfIt) {
    // The award's answer and the badge file are set before the game loads, so they are ready
    // whenever the client asks for them.
    server_->answer("awardachievement", R"({"Success":true})");
    server_->file("Badge/b1.png", "PNG");
    ASSERT_NO_FATAL_FAILURE(load_game(
        R"([{"ID":5,"Title":"First","Description":"Reach it","Points":10,"BadgeName":"b1",)"
        R"("MemAddr":"0xH0100=3"},{"ID":6,"Title":"Second","Description":"d","Points":5,"BadgeName":"b2",)"
        R"("MemAddr":"0xH0101=1"}])"));
    ASSERT_NE(notification("achievement_summary"), nullptr);
    // The 15 points are the 10 and 5 of the two achievements.
    EXPECT_EQ(notification("achievement_summary")->text,
              "You have unlocked 0 of 2 achievements, and earned 0 of 15 points.");
    eeMem.Main[0x100] = 3;
    {
        // The client is locked for the frame alone; the block ends before the drain and the poll
        // below.
        auto lock = Achievements::LockClient();
        rc_client_do_frame(Achievements::S().client);
    }
    drain_gs();
    const ImGuiFullscreen::Notification* n = notification("achievement_unlock_5");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->title, "First");
    EXPECT_EQ(n->text, "Reach it");
    EXPECT_EQ(fs::path(n->image_path).filename(), "achievement_b1.png");
    // Counted by file name, so sounds from the login or the load do not matter, while a second
    // unlock sound would fail.
    EXPECT_TRUE(std::count_if(g_sounds.begin(), g_sounds.end(),
                              [](const std::string& s) { return s.find("unlock.wav") != std::string::npos; }) == 1);
    // The award travels to the server on its own time, so the test waits for a request body that
    // begins with the award's name.
    ASSERT_TRUE(poll_until("the unlock's award", [this] {
        auto sent = server_->requests();
        return std::any_of(sent.begin(), sent.end(),
                           [](const std::string& r) { return r.find("r=awardachievement") == 0; });
    }));
    EXPECT_TRUE(log_->has("Achievements: Achievement First (5) for game 77 unlocked")) << log_->joined();
    EXPECT_EQ(Achievements::S().game_summary.num_unlocked_achievements, 1u);
}

TEST_F(Game, FramesSeeRamAndTheScratchpadWhereTheReaderShowsThem) {
    // Addresses are built from eeRamSize: with 0x2000000 bytes of RAM, Scratch reads 0x2000010 and
    // Edge reads 0x1ffffff.
    const u32 ram = eeRamSize;
    char set[512];
    // RAM, the scratchpad right after it, and a 16-bit value across RAM's end (taken from RAM's side).
    std::snprintf(set, sizeof set,
                  R"([{"ID":5,"Title":"Ram","Description":"d","Points":1,"MemAddr":"0xH0100=3"},)"
                  R"({"ID":6,"Title":"Scratch","Description":"d","Points":1,"MemAddr":"0xH%x=7"},)"
                  R"({"ID":7,"Title":"Edge","Description":"d","Points":1,"MemAddr":"0x%x=h0201"}])",
                  ram + 0x10, ram - 1);
    // The bytes start at values that satisfy none of the triggers, so the first frame has to stay
    // quiet and each later unlock comes from the write just before it.
    eeMem.Main[0x100] = 0;
    eeMem.Scratch[0x10] = 0;
    eeMem.Main[ram - 1] = eeMem.Main[ram] = 0;
    ASSERT_NO_FATAL_FAILURE(load_game(set));
    auto frame = [] {
        auto lock = Achievements::LockClient();
        // Guest memory is lent again before every frame, so the triggers are evaluated over the
        // lent regions.
        Achievements::LendGuestMemory(Achievements::S().client);
        rc_client_do_frame(Achievements::S().client);
    };
    auto unlocked = [this](const char* title, u32 id) {
        return log_->has(std::string("Achievements: Achievement ") + title + " (" + std::to_string(id) + ") for game 77 unlocked");
    };
    frame();
    EXPECT_FALSE(unlocked("Ram", 5) || unlocked("Scratch", 6) || unlocked("Edge", 7)) << log_->joined();
    eeMem.Main[0x100] = 3;
    frame();
    EXPECT_TRUE(unlocked("Ram", 5));
    EXPECT_FALSE(unlocked("Scratch", 6));
    eeMem.Scratch[0x10] = 7;
    frame();
    EXPECT_TRUE(unlocked("Scratch", 6));
    EXPECT_FALSE(unlocked("Edge", 7));
    // These are the low and high bytes of h0201. Address ram is also the scratchpad's first byte,
    // but the test never writes Scratch[0]; Edge unlocks because the high byte is taken from
    // Main[ram].
    eeMem.Main[ram - 1] = 1;
    eeMem.Main[ram] = 2;
    frame();
    EXPECT_TRUE(unlocked("Edge", 7)) << log_->joined();
    // Guest memory outlives the test, so the scratchpad and edge bytes go back to zero for the
    // tests that follow.
    eeMem.Scratch[0x10] = 0;
    eeMem.Main[ram - 1] = eeMem.Main[ram] = 0;
}

TEST_F(Game, TheEventTable) {
    ASSERT_NO_FATAL_FAILURE(load_game(
        R"([{"ID":5,"Title":"First","Description":"Reach it","Points":10,"BadgeName":"b1","MemAddr":"0xH0100=3"}])"));
    rc_client_t* client = Achievements::S().client;
    auto lock = Achievements::LockClient();
    // The list belongs to the caller. It is destroyed only at the end, because cheevo was taken
    // from it and is used until then.
    rc_client_achievement_list_t* list = rc_client_create_achievement_list(client, 3, 1);
    ASSERT_NE(list, nullptr);
    rc_client_achievement_t* cheevo = list->buckets[0].achievements[0];
    rc_client_event_t show{};
    show.type = RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_SHOW;
    show.achievement = cheevo;
    Achievements::ClientEventHandler(&show, client);
    Achievements::ClientEventHandler(&show, client);
    EXPECT_EQ(Achievements::S().active_challenge_indicators.size(), 1u) << "one indicator for two starts";

    rc_client_leaderboard_t lb{};
    lb.id = 9;
    lb.title = "Race";
    lb.tracker_value = "42";
    struct Case {
        u8 format;
        bool spectator;
        const char* text;
    };
    // Formats 0 and 1 have words of their own and the others fall back to Value. A spectator sends
    // nothing, so the text then leaves out the submitting note.
    const Case cases[] = {{0, false, "Your Time: 42 (Submitting)"}, {1, false, "Your Score: 42 (Submitting)"},
                          {2, false, "Your Value: 42 (Submitting)"}, {5, false, "Your Value: 42 (Submitting)"},
                          {2, true, "Your Value: 42"}};
    for (const Case& c : cases) {
        // The last case leaves spectator mode on for the events further down.
        EmuConfig.Achievements.SpectatorMode = c.spectator;
        lb.format = c.format;
        rc_client_event_t submitted{};
        submitted.type = RC_CLIENT_EVENT_LEADERBOARD_SUBMITTED;
        submitted.leaderboard = &lb;
        Achievements::ClientEventHandler(&submitted, client);
        drain_gs();
        // The key comes from the leaderboard's id. notification returns the first match, so each
        // case passes only if the new text replaces the pop-up of the case before.
        ASSERT_NE(notification("leaderboard_9"), nullptr);
        EXPECT_EQ(notification("leaderboard_9")->text, c.text) << int(c.format);
    }
    EmuConfig.Achievements.Notifications = false;
    rc_client_event_t trigger{};
    trigger.type = RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED;
    trigger.achievement = cheevo;
    // Sounds and pop-ups from the steps above are dropped, so the checks below count only what
    // these two events cause.
    g_sounds.clear();
    ImGuiFullscreen::ClearNotifications();
    Achievements::ClientEventHandler(&trigger, client);
    rc_client_event_t mastered{};
    mastered.type = RC_CLIENT_EVENT_GAME_COMPLETED;
    Achievements::ClientEventHandler(&mastered, client);
    drain_gs();
    EXPECT_EQ(g_sounds.size(), 1u) << "the unlock sound plays without pop-ups, mastery has none";
    EXPECT_TRUE(ImGuiFullscreen::GetNotifications().empty());
    rc_client_event_t odd{};
    odd.type = 99;
    Achievements::ClientEventHandler(&odd, client);
    EXPECT_TRUE(log_->has("Unhandled event: 99"));
    rc_client_destroy_achievement_list(list);
}

TEST_F(Game, HardcoreComesOnAtBootAndOnlyAnnouncesItselfDuringPlay) {
    ASSERT_NO_FATAL_FAILURE(load_game(
        R"([{"ID":5,"Title":"First","Description":"d","Points":10,"BadgeName":"b1","MemAddr":"0xH0100=3"}])"));
    EXPECT_FALSE(Achievements::IsHardcoreModeActive());
    // Asked for during play: announced for the next reset.
    const ZamrixConfig::AchievementsOptions old = EmuConfig.Achievements;
    // UpdateSettings is given the former options and finds the new ones in EmuConfig, so the copy
    // has to be taken before the change.
    EmuConfig.Achievements.ChallengeMode = true;
    Achievements::UpdateSettings(old);
    drain_gs();
    ASSERT_TRUE(ImGuiManager::GetOSDMessage("hardcore_on_reset"));
    EXPECT_NE(ImGuiManager::GetOSDMessage("hardcore_on_reset")->text.find("Hardcore mode will be enabled on system reset."),
              std::string::npos);
    EXPECT_FALSE(Achievements::IsHardcoreModeActive());
    // The reset of a game with achievements switches it on.
    EXPECT_TRUE(Achievements::ReevaluateHardcoreMode(false));
    EXPECT_TRUE(Achievements::IsHardcoreModeActive());
    // Switching hardcore on makes the kit raise its reset event, and this line is the handler's
    // answer to it.
    EXPECT_TRUE(log_->has("Resetting runtime due to reset event")) << log_->joined();
    drain_gs();
    ASSERT_TRUE(ImGuiManager::GetOSDMessage("hardcore_status"));
    EXPECT_NE(ImGuiManager::GetOSDMessage("hardcore_status")->text.find("Hardcore mode is now enabled."),
              std::string::npos);
    // Turning the setting off leaves it at once.
    const ZamrixConfig::AchievementsOptions on = EmuConfig.Achievements;
    EmuConfig.Achievements.ChallengeMode = false;
    Achievements::UpdateSettings(on);
    EXPECT_FALSE(Achievements::IsHardcoreModeActive());
}

TEST_F(Game, AResetKeepsHardcoreOffForAGameWithoutAchievementsButABootTurnsItOn) {
    ASSERT_NO_FATAL_FAILURE(load_game("[]"));
    // UpdateSettings is not called here, so ReevaluateHardcoreMode has to take the setting from
    // EmuConfig itself. Its argument is false for a reset and true for a boot.
    EmuConfig.Achievements.ChallengeMode = true;
    EXPECT_FALSE(Achievements::ReevaluateHardcoreMode(false));
    EXPECT_FALSE(Achievements::IsHardcoreModeActive());
    EXPECT_TRUE(Achievements::ReevaluateHardcoreMode(true));
    EXPECT_TRUE(Achievements::IsHardcoreModeActive());
}

TEST_F(Game, TheStateEntryHoldsExactlyTheKitsProgress) {
    ASSERT_NO_FATAL_FAILURE(load_game(
        R"([{"ID":5,"Title":"First","Description":"d","Points":10,"BadgeName":"b1","MemAddr":"0xH0100=3"},)"
        R"({"ID":6,"Title":"Second","Description":"d","Points":5,"BadgeName":"b2","MemAddr":"0xH0101=1"}])",
        R"([{"ID":9,"Title":"Race","Description":"d","Format":"VALUE","Mem":"STA:0xH0200=1::CAN:0xH0201=1::SUB:0xH0202=1::VAL:0xH0203"}])"));
    const size_t size = rc_client_progress_size(Achievements::S().client);
    ASSERT_GT(size, 0u);
    std::vector<u8> memory(16, 0xEE);
    memSavingState state(memory);
    // Sixteen filler bytes go first, so the entry is measured from a position other than the start
    // of the buffer.
    state.CommitBlock(16);
    const s32 before = state.GetPosition();
    Achievements::SaveStateData(state);
    // An exact match means the entry has no header or length of its own around the kit's block.
    EXPECT_EQ(static_cast<size_t>(state.GetPosition() - before), size);
    // Bytes that came back restore; none at all reset with the log line.
    std::vector<u8> bytes(memory.begin() + before, memory.begin() + before + static_cast<s32>(size));
    Achievements::LoadStateData(bytes.data(), static_cast<u32>(bytes.size()));
    // Log lines pile up, so this check has to come before the damaged block below, which logs that
    // very failure.
    EXPECT_FALSE(log_->has("Failed to deserialize achievements state"));
    Achievements::LoadStateData(nullptr, 0);
    EXPECT_TRUE(log_->has("State is missing achievements data, resetting runtime"));
    // Flipping every bit of the first byte is sure to change it, so the kit refuses a block that
    // it accepted a moment ago.
    bytes[0] ^= 0xFF;
    Achievements::LoadStateData(bytes.data(), static_cast<u32>(bytes.size()));
    EXPECT_TRUE(log_->has("Failed to deserialize achievements state (-14), resetting"));
}

} // namespace
