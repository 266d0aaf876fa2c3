// The pad library over a provider that stands for the host's pad slots: states, the pad data in each mode,
// pressure, actuators, and the port layout.
#include "runtime/core/pad_input_provider.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/handler_names.h"
#include "runtime/sdk/pad/pad_handlers.h"
#include "tests/runtime/sdk/support/sdk_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace ee_ctx;
using namespace ps2_stubs;
using qor_runtime::PadInputProvider;
using qor_runtime::PadInputState;

namespace {

// The tests call pad handlers by name while this struct plays the host: the provider's callbacks
// get it as their context, copy `state` out on a query and append to `motors` on a vibration
// request. A test changes `state` between calls and then checks return values, the pad bytes in
// guest memory or the motor log. Mode, pressure and open state live in the library and carry over
// between calls, so the order within a test matters.
struct HostPads {
    PadInputState state;
    std::vector<std::pair<int, int>> motors; // (small, large) as the host received them
};

class PadLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = std::make_unique<PS2Runtime>();
        ASSERT_TRUE(runtime->memory().initialize(0x2000000));
        rdram = runtime->memory().rdram();
        host.state.connected = 1;
        PadInputProvider p;
        p.context = &host;
        p.ports = 2;
        p.slots[0] = p.slots[1] = 1;
        // Port and slot are ignored, so both ports report the same pad.
        p.query = [](void* c, int, int, PadInputState* out) { *out = static_cast<HostPads*>(c)->state; };
        p.set_vibration = [](void* c, int, int, uint8_t small, uint8_t large) {
            static_cast<HostPads*>(c)->motors.push_back({small, large});
        };
        runtime->setPadInputProvider(&p);
        call("scePadInit", {});
    }
    int64_t call(const char* name, std::initializer_list<uint32_t> args) {
        return sdk_result(sdk_call(rdram, runtime.get(), name, args));
    }
    std::vector<uint8_t> read() {
        // The bytes are returned even when the call answers 0, because a disconnected pad still
        // fills the buffer.
        EXPECT_EQ(call("scePadRead", {0, 0, 0x9000}), host.state.connected ? 1 : 0);
        return std::vector<uint8_t>(rdram + 0x9000, rdram + 0x9020);
    }

    HostPads host;
    std::unique_ptr<PS2Runtime> runtime;
    uint8_t* rdram = nullptr;
};

TEST_F(PadLibraryTest, StatesFollowOpenCommandsAndConnection) {
    EXPECT_EQ(call("scePadGetPortMax", {}), 2);
    EXPECT_EQ(call("scePadGetSlotMax", {0}), 1);
    EXPECT_EQ(call("scePadGetSlotMax", {2}), 0);
    // A port that has not been opened answers 99, although the host already reports a connected
    // pad.
    EXPECT_EQ(call("scePadGetState", {0, 0}), 99);
    EXPECT_EQ(call("scePadPortOpen", {0, 0, 0x8000}), 1);
    EXPECT_EQ(call("scePadGetState", {0, 0}), 6);
    EXPECT_EQ(call("scePadSetMainMode", {0, 0, 1, 3}), 1);
    // A mode change shows state 5 to one query only; the next one is back at 6. An extra
    // scePadGetState call here would shift both expectations.
    EXPECT_EQ(call("scePadGetState", {0, 0}), 5);
    EXPECT_EQ(call("scePadGetState", {0, 0}), 6);
    EXPECT_EQ(call("scePadInfoMode", {0, 0, 1, 0}), 7);
    EXPECT_EQ(call("scePadInfoMode", {0, 0, 4, static_cast<uint32_t>(-1)}), 1);
    EXPECT_EQ(call("scePadInfoAct", {0, 0, static_cast<uint32_t>(-1), 0}), 2);
    EXPECT_EQ(call("scePadGetDmaStr", {0, 0}), 0x8000);
    EXPECT_EQ(call("scePadGetDmaStr", {5, 0, 0x1234}), 0x1234);
    host.state.connected = 0;
    EXPECT_EQ(call("scePadGetState", {0, 0}), 0);
    EXPECT_EQ(call("scePadGetState", {3, 0}), 0);
}

TEST_F(PadLibraryTest, PadDataInEachMode) {
    call("scePadPortOpen", {0, 0, 0x8000});
    // Buttons are active low and stored low byte first: ~(1 << 14) is 0xBFFF, which appears as
    // 0xFF, 0xBF in bytes 2 and 3.
    host.state.buttons = static_cast<uint16_t>(~(1u << 14)); // CROSS held
    // Axis 2 lands in byte 6, while the untouched axes read 0x80, the centre.
    host.state.axes[2] = 0x10;
    const struct {
        const char* what;
        const char* mode_call;
        std::vector<uint8_t> head; // bytes 0-7
        uint8_t cross_pressure;   // byte 14
    } cases[] = {
        {"digital", nullptr, {0x00, 0x41, 0xFF, 0xBF, 0x80, 0x80, 0x10, 0x80}, 0},
        {"analog", "scePadSetMainMode", {0x00, 0x73, 0xFF, 0xBF, 0x80, 0x80, 0x10, 0x80}, 0},
        {"pressure", "scePadEnterPressMode", {0x00, 0x73, 0xFF, 0xBF, 0x80, 0x80, 0x10, 0x80}, 0xFF},
    };
    // The cases build on each other: the pad starts in digital mode, and the pressure case enters
    // from the analog mode set before it.
    for (const auto& c : cases) {
        if (c.mode_call) call(c.mode_call, {0, 0, 1});
        const std::vector<uint8_t> data = read();
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 8), c.head) << c.what;
        EXPECT_EQ(data[14], c.cross_pressure) << c.what;
        EXPECT_EQ(data[15], 0) << c.what; // SQUARE released
    }
    // With CROSS masked out its pressure byte reads 0, although the button is still held.
    call("scePadSetButtonInfo", {0, 0, 0xFFFF & ~(1u << 14)});
    EXPECT_EQ(read()[14], 0);
    // Without valid host pressure a held button reads 0xFF; now the host's own value is used.
    // Pressure entry 6 goes to byte 8 + 6 = 14.
    host.state.pressure_valid = 1;
    host.state.pressure[6] = 0x42; // cross
    call("scePadSetButtonInfo", {0, 0, 0xFFFF});
    EXPECT_EQ(read()[14], 0x42);
    host.state.connected = 0;
    // Disconnecting overrides the held button and the moved stick: all buttons read released and
    // all axes centred.
    const std::vector<uint8_t> gone = read();
    EXPECT_EQ(std::vector<uint8_t>(gone.begin(), gone.begin() + 8),
              (std::vector<uint8_t>{0xFF, 0, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80}));
}

TEST_F(PadLibraryTest, ActuatorBytesReachTheHostOnlyWhenTheyChange) {
    call("scePadPortOpen", {0, 0, 0x8000});
    // Byte 0 drives the small motor and byte 1 the large one; 0xC8 is 200.
    const uint8_t direct[6] = {0x01, 0xC8, 0, 0, 0, 0};
    std::memcpy(rdram + 0xA000, direct, 6);
    EXPECT_EQ(call("scePadSetActDirect", {0, 0, 0xA000}), 1);
    EXPECT_EQ(call("scePadSetActDirect", {0, 0, 0xA000}), 1);
    EXPECT_EQ(call("scePadPortClose", {0, 0}), 1);
    // Three successful calls leave two entries: the repeated bytes are not sent again, and closing
    // the port stops both motors.
    EXPECT_EQ(host.motors, (std::vector<std::pair<int, int>>{{1, 200}, {0, 0}}));
    EXPECT_EQ(call("scePadSetActDirect", {0, 0, 0xA000}), 0); // closed
}

TEST_F(PadLibraryTest, TheHostsProviderSetsThePortLayout) {
    PadInputProvider wide;
    wide.query = [](void*, int, int, PadInputState*) {};
    wide.ports = 2;
    wide.slots[0] = 4;
    // Nine slots are more than a port can have, so the library answers 4.
    wide.slots[1] = 9;
    runtime->setPadInputProvider(&wide);
    EXPECT_EQ(call("scePadGetSlotMax", {0}), 4);
    EXPECT_EQ(call("scePadGetSlotMax", {1}), 4);
    // Removing the provider brings back the default layout of two ports with one slot each.
    runtime->setPadInputProvider(nullptr);
    EXPECT_EQ(call("scePadGetPortMax", {}), 2);
    EXPECT_EQ(call("scePadGetSlotMax", {0}), 1);
}

TEST_F(PadLibraryTest, StateTextsAndFixedAnswers) {
    const struct {
        const char* name;
        int32_t code;
        const char* text;
    } cases[] = {
        {"scePadStateIntToStr", 0, "DISCONNECTED"}, {"scePadStateIntToStr", 6, "STABLE"},
        {"scePadStateIntToStr", 7, "UNKNOWN"},      {"scePadStateIntToStr", -1, "UNKNOWN"},
        {"scePadReqIntToStr", 0, "COMPLETE"},       {"scePadReqIntToStr", 3, "BUSY"},
    };
    for (const auto& c : cases) {
        // The 0x55 fill makes the check of byte 31 meaningful: the last byte of the 32-byte text
        // field must be written as 0, even after a short text.
        std::memset(rdram + 0xB000, 0x55, 32);
        EXPECT_EQ(call(c.name, {static_cast<uint32_t>(c.code), 0xB000}), 0) << c.name;
        EXPECT_STREQ(reinterpret_cast<char*>(rdram + 0xB000), c.text) << c.name;
        EXPECT_EQ(rdram[0xB000 + 31], 0);
    }
    EXPECT_EQ(call("scePadGetModVersion", {}), 0x200);
    EXPECT_EQ(call("scePadSetVrefParam", {}), 1);
    // The counter advances by one with each call, so only the difference is checked and no
    // starting value is assumed.
    const int64_t first = call("scePadGetFrameCount", {});
    EXPECT_EQ(call("scePadGetFrameCount", {}), first + 1);
}

} // namespace
