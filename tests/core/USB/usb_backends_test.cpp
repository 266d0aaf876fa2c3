// The USB back ends: audio device lists through cubeb against a private PulseAudio server with null sinks,
// the video capture list from a sysfs-shaped folder, and the printer model's descriptors.
#include "core/USB/backends/UsbAudioBackend.h"
#include "core/USB/backends/UsbBackendPlatform.h"
#include "core/USB/backends/UsbCameraBackend.h"
#include "core/USB/backends/UsbHostDeviceSettings.h"
#include "core/USB/backends/UsbPrinterModel.h"

#include "tests/support/command.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>
#include <string_view>

namespace {

namespace fs = std::filesystem;

constexpr const char* kPulseAudio = "/usr/bin/pulseaudio";

// Matches the whole display name, the second of each pair; the first is the key. A monitor of a
// sink therefore does not count as the sink itself.
bool lists(const UsbOptionList& list, const std::string& display) {
    return std::any_of(list.begin(), list.end(), [&](const auto& o) { return o.second == display; });
}

// A PulseAudio server of the test's own with one null sink, reached through PULSE_SERVER.
class UsbAudioDevices : public ::testing::Test {
protected:
    // Starts the server, waits until its log says that it is ready, and only then points
    // PULSE_SERVER at it, so no test connects too early. When the program is missing the whole
    // test is skipped.
    void SetUp() override {
        if (!fs::exists(kPulseAudio)) GTEST_SKIP() << "pulseaudio is not installed";
        socket_ = dir_.file("pa.sock");
        // -n keeps the default start-up script from loading, so only the two modules named here
        // exist. The null sink gives an output device without hardware, and its monitor serves as
        // the input device. XDG_RUNTIME_DIR and HOME lie in the temporary folder, which keeps the
        // server away from the user's own files, and an idle time of -1 keeps it running between
        // clients.
        server_ = std::make_unique<Process>(
            std::vector<std::string>{kPulseAudio, "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-level=info",
                                     "--log-target=stderr",
                                     "-L", "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1",
                                     "-L", "module-null-sink sink_name=qor_a sink_properties=device.description=QorSinkA"},
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir_.path().string(), "HOME=" + dir_.path().string()});
        ASSERT_TRUE(server_->wait_for_text("Daemon startup complete", 120)) << server_->output();
        setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
    }
    // Also runs after a skip, when the server pointer is still null and reset does nothing.
    void TearDown() override {
        unsetenv("PULSE_SERVER");
        server_.reset();
    }
    // Runs pactl against this test's server and gives true when it succeeds. The arguments go to
    // the shell unquoted, so they must be plain words.
    bool pactl(const std::string& args) {
        return qor_test::run("PULSE_SERVER=unix:" + qor_test::quoted(socket_) + " pactl " + args + " >/dev/null");
    }

    qor_test::TempDir dir_{"qor-usb-audio"};
    std::string socket_;
    std::unique_ptr<Process> server_;
};

TEST_F(UsbAudioDevices, ListsStartWithTheFixedEntriesThenTheServersDevices) {
    const UsbOptionList out = UsbAudioGetOutputDevices();
    // Two fixed entries plus at least the null sink.
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], (std::pair<std::string, std::string>{"", "Not Connected"}));
    EXPECT_EQ(out[1], (std::pair<std::string, std::string>{"cubeb_default", "Default Output Device"}));
    EXPECT_TRUE(lists(out, "QorSinkA"));
    const UsbOptionList in = UsbAudioGetInputDevices();
    ASSERT_GE(in.size(), 3u);
    EXPECT_EQ(in[1], (std::pair<std::string, std::string>{"cubeb_default", "Default Input Device"}));
    EXPECT_TRUE(lists(in, "Monitor of QorSinkA"));
    // The sink is offered for input only as its monitor, never under its own name.
    EXPECT_FALSE(lists(in, "QorSinkA"));
}

// The lists are taken when the shared context is made: a sink added while someone holds it shows only after
// every holder has let go.
TEST_F(UsbAudioDevices, ADeviceAddedWhileTheContextIsHeldShowsAfterTheLastRelease) {
    cubeb* held = UsbAudioAcquireContext();
    ASSERT_NE(held, nullptr);
    // The second acquire returns the same context and adds a holder, so two releases are needed
    // before it goes away.
    EXPECT_EQ(UsbAudioAcquireContext(), held);
    UsbAudioReleaseContext();
    ASSERT_TRUE(pactl("load-module module-null-sink sink_name=qor_b sink_properties=device.description=QorSinkB"));
    // One holder is left after the release above, so the old list still stands although the server
    // already has the new sink.
    EXPECT_FALSE(lists(UsbAudioGetOutputDevices(), "QorSinkB"));
    UsbAudioReleaseContext();
    // With the last holder gone, this call has to make a new context, which sees the sink added
    // meanwhile.
    EXPECT_TRUE(lists(UsbAudioGetOutputDevices(), "QorSinkB"));
}

// The choices a device type's settings offer are the back ends' lists as they stand when the list opens.
TEST_F(UsbAudioDevices, TheDeviceSettingsOfferTheServersDevices) {
    // Stops the test before the next line calls through a null pointer.
    ASSERT_NE(kUsbOutputDeviceSetting.get_options, nullptr);
    EXPECT_TRUE(lists(kUsbOutputDeviceSetting.get_options(), "QorSinkA"));
    // These four settings choose an input, so each must offer the monitor and none the sink.
    for (const SettingDescriptor* d : {&kUsbAudioDeviceSetting, &kUsbInputDeviceSetting, &kUsbPlayer1DeviceSetting,
                                       &kUsbPlayer2DeviceSetting}) {
        ASSERT_NE(d->get_options, nullptr) << d->name;
        const UsbOptionList in = d->get_options();
        EXPECT_TRUE(lists(in, "Monitor of QorSinkA")) << d->name;
        EXPECT_FALSE(lists(in, "QorSinkA")) << d->name << " offers a playback device";
    }
}

TEST(UsbAudioNoServer, ListsKeepTheirFixedEntries) {
    setenv("PULSE_SERVER", "unix:/nonexistent/pulse", 1);
    const UsbOptionList out = UsbAudioGetOutputDevices();
    // Removed before the checks, because a failing ASSERT returns at once and would leave the dead
    // address set for later tests.
    unsetenv("PULSE_SERVER");
    // Only the two fixed entries are required, as no server can add a device.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0].second, "Not Connected");
    EXPECT_EQ(out[1].first, "cubeb_default");
}

// One row of the table below: a setting and the texts it must carry, with the function that must
// supply its choices.
struct HostListCase {
    const SettingDescriptor* setting;
    const char* name;
    const char* display_name;
    const char* description;
    UsbOptionList (*choices)();
};

TEST(UsbHostDeviceSettings, EachIsATextListOverItsBackEndsList) {
    const HostListCase cases[] = {
        {&kUsbAudioDeviceSetting, "input_device_name", "Audio Device", "Selects the device to read audio from.",
         &UsbAudioGetInputDevices},
        {&kUsbInputDeviceSetting, "input_device_name", "Input Device", "Selects the device to read audio from.",
         &UsbAudioGetInputDevices},
        {&kUsbOutputDeviceSetting, "output_device_name", "Output Device", "Selects the device to output audio to.",
         &UsbAudioGetOutputDevices},
        {&kUsbPlayer1DeviceSetting, "player1_device_name", "Player 1 Device",
         "Selects the input for the first player.", &UsbAudioGetInputDevices},
        {&kUsbPlayer2DeviceSetting, "player2_device_name", "Player 2 Device",
         "Selects the input for the second player.", &UsbAudioGetInputDevices},
        {&kUsbVideoDeviceSetting, "device_name", "Video Device", "Selects the device to capture images from.",
         &UsbCameraGetDeviceList},
    };
    for (const HostListCase& c : cases) {
        const SettingDescriptor& d = *c.setting;
        EXPECT_EQ(d.type, SettingDescriptor::Type::StringList) << c.display_name;
        EXPECT_STREQ(d.name, c.name);
        EXPECT_STREQ(d.display_name, c.display_name);
        EXPECT_STREQ(d.description, c.description);
        EXPECT_STREQ(d.GetDefaultStringValue(), "") << c.display_name;
        EXPECT_EQ(d.options, nullptr) << c.display_name << ": the choices are computed, not fixed";
        // Comparing the function's address shows that the setting asks the back end itself,
        // without needing any device on the test machine.
        EXPECT_EQ(d.get_options, c.choices) << c.display_name;
    }
}

TEST(UsbHostDeviceSettings, AudioInputComesWithItsLatency) {
    const SettingDescriptor& l = kUsbInputLatencySetting;
    EXPECT_EQ(l.type, SettingDescriptor::Type::Integer);
    EXPECT_STREQ(l.name, "input_latency");
    EXPECT_STREQ(l.display_name, "Audio Latency");
    EXPECT_STREQ(l.description, "Specifies the latency to the host input device.");
    EXPECT_EQ(l.GetDefaultIntValue(), 100);
    EXPECT_EQ(l.GetIntMinValue(), 1);
    EXPECT_EQ(l.GetIntMaxValue(), 1000);
    EXPECT_STREQ(l.step_value, "1");
    EXPECT_STREQ(l.format, "%dms");
    // Every table that reads audio holds the latency once; the camera's reads none.
    const std::span<const SettingDescriptor> tables[] = {kUsbMicrophoneSettings, kUsbTwoPlayerMicrophoneSettings,
                                                         kUsbHeadsetSettings, kUsbCameraSettings};
    for (const auto& table : tables) {
        // Makes a predicate for one key. The inner lambda copies the pointer, so it stays usable
        // after this call returns.
        const auto is = [](const char* key) {
            return [key](const SettingDescriptor& d) { return std::string_view(d.name) == key; };
        };
        // Whether a table reads audio is decided from its contents, by looking for a setting that
        // lists input devices, so adding such a setting without a latency would fail the next
        // check.
        const bool reads_audio = std::any_of(table.begin(), table.end(), [](const SettingDescriptor& d) {
            return d.get_options == &UsbAudioGetInputDevices;
        });
        EXPECT_EQ(std::count_if(table.begin(), table.end(), is("input_latency")), reads_audio ? 1 : 0);
        // Compares every pair once. Two settings with the same name would share one stored value,
        // and changing one would change the other.
        for (size_t i = 0; i < table.size(); ++i)
            for (size_t j = i + 1; j < table.size(); ++j)
                EXPECT_STRNE(table[i].name, table[j].name) << "one table stores two settings under one key";
    }
}

// Makes one device folder. A null index or name leaves that file out but still creates the folder,
// which is how the incomplete nodes below are built.
void node(const fs::path& root, const std::string& file, const char* index, const char* name) {
    fs::create_directories(root / file);
    if (index) std::ofstream(root / file / "index") << index << "\n";
    if (name) std::ofstream(root / file / "name") << name << "\n";
}

TEST(UsbCameraDevices, OneEntryPerDeviceInNodeOrder) {
    qor_test::TempDir dir("qor-usb-camera");
    const fs::path root = dir.path();
    node(root, "video0", "0", "Cam A");
    node(root, "video1", "1", "Cam A");   // the same device's metadata node
    node(root, "video10", "0", "Cam B");
    node(root, "video2", "0", "Cam C");
    node(root, "video3", nullptr, "Cam D"); // no index file: a device's only node
    node(root, "video4", "0", nullptr);     // unnamed: skipped
    node(root, "vbi0", "0", "Teletext");
    node(root, "videox", "0", "Odd");
    const UsbOptionList list = usb_platform_video_devices_under(root.string());
    // The order follows the node numbers, so video2 and video3 come before video10, where sorting
    // by text would put video10 first. The vbi0 and videox folders give nothing, since a node is
    // named video followed by a number.
    const UsbOptionList expected = {{"Cam A", "Cam A"}, {"Cam C", "Cam C"}, {"Cam D", "Cam D"}, {"Cam B", "Cam B"}};
    EXPECT_EQ(list, expected);
    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE(usb_platform_video_devices_under((root / "missing").string()).empty());
}

TEST(UsbPrinterModel, DescriptorsChainToTheirDeclaredLengths) {
    const UsbPrinterModel& m = UsbPrinterModelInfo();
    EXPECT_STREQ(m.name, "Sony DPP-MP1");
    const auto& d = m.device_descriptor;
    EXPECT_EQ(d[0], 18);
    EXPECT_EQ(d[1], 1);
    // Two-byte fields are stored low byte first, and the shift binds tighter than |. The version
    // is binary-coded decimal, so 0x0110 means USB 1.1.
    EXPECT_EQ(d[2] | d[3] << 8, 0x0110);
    EXPECT_EQ(d[7], 8);
    EXPECT_EQ(d[8] | d[9] << 8, 0x054C);
    EXPECT_EQ(d[10] | d[11] << 8, 0x0065);
    EXPECT_EQ(d[12] | d[13] << 8, 0x0204);
    EXPECT_EQ(d[17], 1);
    const auto& c = m.config_descriptor;
    // The total length covers the whole block: 9 for the configuration, 9 for the interface and 7
    // for each of the two endpoints make 32.
    EXPECT_EQ(c[2] | c[3] << 8, 32);
    // Walk the block by each descriptor's own length: configuration, interface, two endpoints, no slack.
    std::vector<std::pair<u8, u8>> seen;
    for (size_t at = 0; at < c.size(); at += c[at]) {
        // A length of zero would never advance the walk, so the test stops here instead of looping
        // forever.
        ASSERT_GT(c[at], 0);
        // Keeps each descriptor's type and, for those seven bytes long, the endpoint address. Bit
        // 7 of the address gives the direction, so 0x01 is endpoint 1 towards the printer and 0x82
        // is endpoint 2 towards the host.
        seen.emplace_back(c[at + 1], c[at] == 7 ? c[at + 2] : 0);
    }
    const std::vector<std::pair<u8, u8>> expected = {{2, 0}, {4, 0}, {5, 0x01}, {5, 0x82}};
    EXPECT_EQ(seen, expected);
    // The interface descriptor starts right after the nine-byte configuration, so 9 + 5 is its
    // class byte.
    EXPECT_EQ(c[9 + 5], 7); // printer class
    EXPECT_EQ(c[9 + 7], 2); // bidirectional
    EXPECT_EQ(m.strings[0], "");
    EXPECT_EQ(m.strings[1], "SONY");
    EXPECT_EQ(m.strings[2], "USB printer");
    EXPECT_STREQ(m.device_id, "MFG:SONY;MDL:DPP-MP1;DES:SONYDPP-MP1;CMD:SONY-Original;CLS:PRINTER");
}

} // namespace
