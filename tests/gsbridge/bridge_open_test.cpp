// Opening the library's environment fills the base layer with every default. The environment looks for its
// resources beside the program, so the test runs a copy of itself from a folder of its own.
#include "gsbridge/bridge_environment.h"

#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/HostSettings.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cpuinfo.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// An absent key gives nullopt, which equals neither true nor false, so the checks below fail on a
// missing default instead of reading it as false.
std::optional<bool> flag(SettingsInterface& si, const char* section, const char* key) {
    bool v;
    return si.GetBoolValue(section, key, &v) ? std::optional<bool>(v) : std::nullopt;
}

// The marker keeps an absent key apart from one stored with an empty value.
std::string text(SettingsInterface& si, const char* section, const char* key) {
    std::string v;
    return si.GetStringValue(section, key, &v) ? v : "<missing>";
}

// What the copy checks once the environment is open.
void check_base_layer() {
    std::string error;
    // A failed ASSERT returns from this void function at once; the checks after it need the layer
    // that the set-up fills.
    ASSERT_TRUE(bridge_setup_environment(error)) << error;
    SettingsInterface* base = Host::GetBaseSettingsLayer();
    ASSERT_NE(base, nullptr);
    SettingsInterface& si = *base;
    s32 version = 0;
    EXPECT_TRUE(si.GetIntValue("UI", "SettingsVersion", &version));
    EXPECT_EQ(version, 1);
    EXPECT_EQ(flag(si, "VizIroz", "EnableFastBoot"), true);
    ASSERT_TRUE(cpuinfo_initialize());
    const u32 cores = cpuinfo_get_cores_count();
    // The expected values follow the machine's core count: 2 cores give false here and "2" below,
    // 3 cores give true and "2", 4 cores give true and "3".
    EXPECT_EQ(flag(si, "VizIroz/Speedhacks", "vuThread"), cores > 2);
    EXPECT_EQ(text(si, "VizIroz/GS", "extrathreads"), cores > 3 ? "3" : "2");
    EXPECT_EQ(flag(si, "Logging", "EnableFileLogging"), false);
    EXPECT_EQ(flag(si, "Logging", "EnableSystemConsole"), false);
    // With file logging off by default, opening the environment must not leave a log file behind
    // either.
    EXPECT_FALSE(FileSystem::FileExists((EmuFolders::Logs + "/core.log").c_str()));
    EXPECT_EQ(text(si, "Pad1", "Type"), "DualShock2");
    EXPECT_EQ(text(si, "Pad1", "Cross"), "Keyboard/K");
    EXPECT_EQ(text(si, "Pad1", "Select"), "Keyboard/Backspace");
    float f = 0;
    EXPECT_TRUE(si.GetFloatValue("Pad1", "AxisScale", &f));
    EXPECT_FLOAT_EQ(f, 1.33f);
    for (const char* pad : {"Pad2", "Pad3", "Pad4", "Pad5", "Pad6", "Pad7", "Pad8"}) {
        EXPECT_EQ(text(si, pad, "Type"), "None") << pad;
        // One entry means that the pad stores its Type and no bindings.
        EXPECT_EQ(si.GetKeyValueList(pad).size(), 1u) << pad;
    }
    EXPECT_EQ(flag(si, "InputSources", "SDL"), true);
    EXPECT_EQ(flag(si, "InputSources", "XInput"), false);
    EXPECT_EQ(text(si, "Hotkeys", "ToggleTurbo"), "Keyboard/Tab");
    EXPECT_EQ(text(si, "Hotkeys", "Screenshot"), "Keyboard/F8");
    // The core's own sections come from a default configuration.
    EXPECT_NE(text(si, "VizIroz/CPU", "FPU.Roundmode"), "<missing>");
}

// The test plays two parts. Without the variable it prepares a folder and starts a copy of the
// program there; the copy finds the variable set, runs the checks and returns, so it never starts
// a further copy.
TEST(BridgeOpen, TheBaseLayerHoldsEveryDefault) {
    if (std::getenv("QOR_BRIDGE_OPEN_CHILD")) {
        check_base_layer();
        return;
    }
    qor_test::TempDir dir;
    std::filesystem::create_directories(dir / "resources/fonts");
    std::filesystem::copy_file(QOR_TEST_FONT, dir / "resources/fonts/text.ttf");
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::copy_file(self, dir / "bridge_open_test");
    int code = -1;
    const std::string out =
        qor_test::run_output("QOR_BRIDGE_OPEN_CHILD=1 QOR_GS_DATA_DIR=" + qor_test::quoted(dir / "data") +
                                 " " + qor_test::quoted(dir / "bridge_open_test") +
                                 " --gtest_filter=BridgeOpen.TheBaseLayerHoldsEveryDefault",
                             &code);
    EXPECT_EQ(code, 0) << out;
    // Exit code 0 is not enough: googletest also returns it when the filter matches no test, for
    // instance after a rename.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

} // namespace
