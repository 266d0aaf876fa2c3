/*
 * Checks the host CPU test, the default settings, the paths of per-game and profile files, and the
 * settings layers installed for a disc. The defaults go into an in-memory store while a log sink
 * notes the floating-point control word in force. The layer tests write ini files into a temporary
 * folder, set the disc details, swap the layers and read the outcome through Host. Folders, disc
 * details, layers and the log callback are process-wide, so they are put back afterwards.
 */
#include "core/VMManager/VMManager.h"

#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <xmmintrin.h>

namespace {

// The physical cores as lscpu sees them, to cross-check the processor library.
u32 lscpu_cores() {
    // lscpu -p prints one comma-separated line per logical CPU after some lines starting with #.
    // Failure to start it gives 0, which the caller rejects.
    FILE* p = popen("lscpu -p 2>/dev/null", "r");
    if (!p) return 0;
    std::set<std::pair<int, int>> cores;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        int cpu, core, socket;
        if (line[0] != '#' && std::sscanf(line, "%d,%d,%d", &cpu, &core, &socket) == 3)
            cores.emplace(socket, core);
    }
    pclose(p);
    return static_cast<u32>(cores.size());
}

u32 g_seen_mxcsr = 0;
std::vector<std::string> g_lines;

// MXCSR belongs to the thread, so reading it inside the callback shows the word the logging code
// runs under. Each line overwrites the previous reading.
void sink(LogLevel, LogColour, std::string_view m) {
    g_seen_mxcsr = _mm_getcsr();
    g_lines.emplace_back(m);
}

// A missing key gives a marker text, so it cannot be confused with a key stored as an empty
// string.
std::string value(const SettingsInterface& si, const char* section, const char* key) {
    std::string v;
    return si.GetStringValue(section, key, &v) ? v : "<missing>";
}

// Keeps a key that was never written apart from one stored as false; v is read only when the
// lookup succeeded.
std::optional<bool> flag(const SettingsInterface& si, const char* section, const char* key) {
    bool v;
    return si.GetBoolValue(section, key, &v) ? std::optional<bool>(v) : std::nullopt;
}

TEST(VMSettings, HostCpuHasSse41) {
    std::string error;
    EXPECT_TRUE(VMManager::CheckHostCpu(&error));
    EXPECT_TRUE(error.empty());
}

TEST(VMSettings, DefaultsFollowTheCoreCountUnderThePowerOnControlWord) {
    MemorySettingsInterface si;
    // A value other than the expected 1, so the check below proves that the version is
    // overwritten.
    si.SetIntValue("UI", "SettingsVersion", 7);
    g_lines.clear();
    SetHostLogCallback(LogLevel::Info, sink);
    const u32 caller = 0x7F80 | 0x6000; // all exceptions masked, round toward zero
    const u32 saved = _mm_getcsr();
    _mm_setcsr(caller);
    VMManager::WriteDefaultSettings(si, true, true, true, true, true);
    // Read before the test's own word is restored, since that would hide what the call left
    // behind.
    const u32 after = _mm_getcsr();
    _mm_setcsr(saved);
    SetHostLogCallback(LogLevel::None, nullptr);
    EXPECT_EQ(g_seen_mxcsr & ~0x3Fu, 0x1F80u); // the control bits; the low six are sticky status flags
    // Compared without a mask: the call must restore the whole word, status flags included.
    EXPECT_EQ(after, caller);

    const u32 cores = lscpu_cores();
    ASSERT_GT(cores, 0u);
    // Guards the g_lines[0] below, which would be out of bounds if nothing was logged.
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines[0], "CPU cores count: " + std::to_string(cores));
    // The VU thread needs at least three cores and a third extra thread at least four: with
    // exactly three cores the flag is true and extrathreads stays at 2.
    EXPECT_EQ(flag(si, "VizIroz/Speedhacks", "vuThread"), cores > 2);
    EXPECT_EQ(value(si, "VizIroz/GS", "extrathreads"), cores > 3 ? "3" : "2");
    EXPECT_EQ(value(si, "UI", "SettingsVersion"), "1");
    EXPECT_EQ(flag(si, "VizIroz", "EnableFastBoot"), true);
    EXPECT_EQ(flag(si, "Logging", "EnableFileLogging"), true);
    EXPECT_EQ(flag(si, "Logging", "EnableInputRecordingLogs"), true);
    EXPECT_EQ(flag(si, "Logging", "EnableEEConsole"), false);
    // This key is not written at all, unlike EnableEEConsole above, which is stored as false.
    EXPECT_EQ(flag(si, "Logging", "EnableLogWindow"), std::nullopt);
    EXPECT_EQ(value(si, "Pad1", "Type"), "DualShock2");
    EXPECT_EQ(value(si, "Pad1", "Start"), "Keyboard/Return");
    EXPECT_EQ(value(si, "Pad8", "Type"), "None");
    EXPECT_EQ(value(si, "Hotkeys", "TogglePause"), "Keyboard/Space");
}

TEST(VMSettings, GameSettingsAndProfileNamesStayInsideTheirFolders) {
    const std::string games = EmuFolders::GameSettings, profiles = EmuFolders::InputProfiles;
    EmuFolders::GameSettings = "/g";
    EmuFolders::InputProfiles = "/p";
    // The slash becomes an underscore and the CRC is written as eight hex digits. Without a serial
    // the joining underscore goes too, and 0xAB is padded to 000000AB.
    EXPECT_EQ(VMManager::GetGameSettingsPath("ABCD/123", 0x1234ABCD), "/g/ABCD_123_1234ABCD.ini");
    EXPECT_EQ(VMManager::GetGameSettingsPath("", 0x1234ABCD), "/g/1234ABCD.ini");
    EXPECT_EQ(VMManager::GetGameSettingsPath("..", 0xAB), "/g/.__000000AB.ini");
    // With its slashes replaced, the text is one file name and its dots no longer climb folders. A
    // name of just two dots has the second replaced.
    EXPECT_EQ(VMManager::GetInputProfilePath("../../etc/passwd"), "/p/.._.._etc_passwd.ini");
    EXPECT_EQ(VMManager::GetInputProfilePath(".."), "/p/._.ini");
    EmuFolders::GameSettings = games;
    EmuFolders::InputProfiles = profiles;
}

class GameLayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_games = EmuFolders::GameSettings;
        m_profiles = EmuFolders::InputProfiles;
        EmuFolders::GameSettings = (m_dir / "gamesettings").string();
        EmuFolders::InputProfiles = (m_dir / "inputprofiles").string();
        std::filesystem::create_directories(EmuFolders::GameSettings);
        std::filesystem::create_directories(EmuFolders::InputProfiles);
    }
    void TearDown() override {
        // Empty details and a zero CRC make the swap below drop the layers a test installed. It
        // runs before the folders are restored, so it still looks in the temporary ones.
        VMManager::Internal::SetDiscDetails("", "", "", "", 0);
        VMManager::SwapGameSettingsLayers();
        EmuFolders::GameSettings = m_games;
        EmuFolders::InputProfiles = m_profiles;
    }
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // swap reads it.
    void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    qor_test::TempDir m_dir;
    std::string m_games, m_profiles;
};

TEST_F(GameLayersTest, NoCrcAndNoLayersChangesNothing) {
    VMManager::Internal::SetDiscDetails("", "", "", "", 0);
    EXPECT_FALSE(VMManager::SwapGameSettingsLayers());
}

TEST_F(GameLayersTest, AMissingProfileLeavesTheProfileLayerEmpty) {
    VMManager::Internal::SetDiscDetails("SLES-12345", "", "", "", 0x1234ABCD);
    write(EmuFolders::GameSettings + "/SLES-12345_1234ABCD.ini",
          "[VizIroz]\nInputProfileName = Missing\n[Pad]\nMultitapPort1 = true\n");
    // True because the game layer was installed, even though the profile it names has no file.
    EXPECT_TRUE(VMManager::SwapGameSettingsLayers());
    // The name is empty rather than "Missing": it reports the profile in use, not the one asked
    // for.
    EXPECT_EQ(VMManager::GetInputProfileName(), "");
    EXPECT_EQ(Host::GetInputSettingsLayer(), nullptr);
    EXPECT_TRUE(Host::GetBoolSettingValue("Pad", "MultitapPort1", false));
}

TEST_F(GameLayersTest, TheCrcOnlyFileAndAProfileAreInstalled) {
    // The serial is set but no file bears it, so the swap falls back to the name made of the CRC
    // alone, 0xCAFE padded to 0000CAFE.
    VMManager::Internal::SetDiscDetails("SLES-12345", "", "", "", 0xCAFE);
    write(EmuFolders::GameSettings + "/0000CAFE.ini", "[VizIroz]\nInputProfileName = Mine\n");
    write(EmuFolders::InputProfiles + "/Mine.ini", "[Pad1]\nType = Guitar\n");
    EXPECT_TRUE(VMManager::SwapGameSettingsLayers());
    EXPECT_EQ(VMManager::GetInputProfileName(), "Mine");
    ASSERT_NE(Host::GetInputSettingsLayer(), nullptr);
    // The game's file has no Pad1 section, so this value comes from Mine.ini through the input
    // layer.
    EXPECT_EQ(Host::GetStringSettingValue("Pad1", "Type", ""), "Guitar");
}

} // namespace
