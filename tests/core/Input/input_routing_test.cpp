/*
 * Drives the input manager from device events to their receivers: bindings, the UI router, the
 * intercept hook and the emulated pads, and back to the motors. The fixture installs a scripted
 * source and resets the global tables, configuration and log around each test. Events enter
 * through ProcessInputEvent, DispatchBindings or a poll, and the tests compare what the handlers
 * recorded. Most handlers write to locals of a test or of one loop pass, so the tables must be
 * cleared before another event is sent. The global allocation operators are replaced to count what
 * dispatching costs.
 */
#include "core/Input/Bindings/InputBindingSetup.h"
#include "core/Input/Bindings/PadSettingsCopy.h"
#include "core/Input/InputManager.h"
#include "core/Input/InputPolling.h"
#include "core/Input/InputUIRouting.h"
#include "core/Input/VMStateMirror.h"
#include "core/SIO/Pad/PadDualshock2.h"
#include "core/SIO/Pad/PadSlots.h"
#include "tests/core/Input/fake_input_source.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/MemorySettingsInterface.h"
#include "common/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

// Every allocation of the process is counted, so a test can show that a stretch of code makes none.
// The replacements pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Counts allocations only; a delete does not lower it, so a matched pair of new and delete still
// shows.
std::atomic<u64> g_allocations{0};
}
void* operator new(size_t size) {
    // Relaxed order is enough, since the counter guards no other data and only its total matters.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for size 0, which would look like a failure here, so at least one
    // byte is asked for.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using input_test::FakeSource;
using Result = InputInterceptHook::CallbackResult;

// The plain key of button n on device 0, the same one that the text "SDL-0/Button" with that
// number parses to.
InputBindingKey button(s32 n) {
    return InputSource::MakeButtonKey(InputSourceType::SDL, 0, n);
}

// Guards g_log in the sink and in logged, since log messages may come from different threads.
std::mutex g_log_mutex;
std::vector<std::string> g_log;
void log_sink(LogLevel, LogColour, std::string_view m) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log.emplace_back(m);
}
// Looks for a part of a line, so a check need not repeat the whole message.
bool logged(std::string_view text) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    for (const std::string& line : g_log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class InputRouting : public ::testing::Test {
protected:
    // Starts from default settings, empty tables, no hook and a VM state of 0, so no test depends
    // on the one before it.
    void SetUp() override {
        EmuConfig = ZamrixConfig();
        auto owned = std::make_unique<FakeSource>();
        // The manager owns the source; this pointer is valid until TearDown or a test replaces the
        // SDL source.
        source = owned.get();
        InputManager::SetInputSource(InputSourceType::SDL, std::move(owned));
        InputManager::ClearBindingTables();
        InputManager::ClearMotorsAndPointerCallbacks();
        InputManager::RemoveInterceptHook();
        VMStateMirror::Set(0);
        // Cleared before the sink is installed, while nothing is writing to the log.
        g_log.clear();
        SetHostLogCallback(LogLevel::Info, log_sink);
    }
    void TearDown() override {
        // The sink goes first, so messages from the teardown itself are not recorded.
        SetHostLogCallback(LogLevel::None, nullptr);
        // The test body has returned, so locals captured by the handlers no longer exist. The
        // tables are emptied before anything else could dispatch to them.
        InputManager::ClearBindingTables();
        InputManager::ClearMotorsAndPointerCallbacks();
        InputManager::RemoveInterceptHook();
        InputManager::SetInputSource(InputSourceType::SDL, nullptr);
        InputManager::SetInputSource(InputSourceType::DInput, nullptr);
        InputManager::SetInputSource(InputSourceType::XInput, nullptr);
        Pad::DestroyAllPads();
        VMStateMirror::Set(0);
        EmuConfig = ZamrixConfig();
    }

    // A button binding over the given keys, recording what its handler receives as "name:value".
    void add_button(std::vector<std::string>* out, const char* name, std::initializer_list<s32> keys) {
        auto b = std::make_shared<InputManager::InputBinding>();
        b->is_button = true;
        for (s32 k : keys)
            b->keys[b->num_keys++] = button(k);
        // One bit for each key: two keys give (1 << 2) - 1 = 3. The chord is complete when all
        // these bits are set.
        b->full_mask = static_cast<u8>((1u << b->num_keys) - 1);
        // Only the pointers out and name are captured, so the vector must outlive the binding and
        // name should be a string literal. The handler's values are 1 for a press, 0 for a release
        // and -1 for a cancel.
        b->button = [out, name](s32 v) { out->push_back(std::string(name) + ":" + std::to_string(v)); };
        InputManager::AddBinding(b);
    }

    FakeSource* source = nullptr;
};

TEST_F(InputRouting, ChordsFireOnTheChangeOfTheirCompleteStateAndCancelShorterBindings) {
    struct Step {
        s32 key;
        float value;
    };
    struct Case {
        const char* name;
        // The order of registration decides the result: with S first, pressing button 2 gives S:1
        // before C completes and cancels it with S:-1. With C first, S is passed over.
        bool single_first;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    // S is button 2 alone; C is the chord of buttons 1 and 2.
    const Case cases[] = {
        {"single first: C completes and cancels S", true, {{1, 1}, {2, 1}, {2, 0}}, {"S:1", "S:-1", "C:1", "C:0"}},
        {"chord first: S is passed over", false, {{1, 1}, {2, 1}, {2, 0}}, {"C:1", "C:0"}},
        {"the other order completes C once", false, {{2, 1}, {1, 1}, {1, 0}, {2, 0}}, {"S:1", "S:-1", "C:1", "C:0"}},
        {"a repeated press changes nothing", true, {{1, 1}, {1, 1}, {2, 1}}, {"S:1", "S:-1", "C:1"}},
    };
    // In the third case button 2 comes first, so S fires alone. Button 1 then completes C, which
    // cancels S, and its release gives C:0. The last release changes no complete state and reports
    // nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handlers of the previous pass point to a vector that no longer exists, so they go
        // before any new event.
        InputManager::ClearBindingTables();
        std::vector<std::string> seen;
        if (c.single_first) add_button(&seen, "S", {2});
        add_button(&seen, "C", {1, 2});
        if (!c.single_first) add_button(&seen, "S", {2});
        for (const Step& s : c.steps)
            EXPECT_TRUE(InputManager::ProcessInputEvent(button(s.key), s.value));
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(InputRouting, ModifiersAndInversionShapeTheValue) {
    struct Case {
        InputModifier modifier;
        bool invert;
        float value;
        float expected;
        bool button_fires; // pressed with a value above 0
    };
    // FullAxis maps -1..1 to 0..1, so 0.0 becomes 0.5. None and Negate keep one half of the axis
    // and give 0 for the other. Inversion comes last as 1 - v: -0.5 is cut to 0 and then becomes
    // 1. In these cases a button fires only if the input on its own side and the shaped value are
    // both above 0, so an inverted FullAxis at 1.0, which ends at 0, stays off.
    const Case cases[] = {
        {InputModifier::FullAxis, false, -1.0f, 0.0f, false}, {InputModifier::FullAxis, false, 0.0f, 0.5f, false},
        {InputModifier::FullAxis, false, 1.0f, 1.0f, true},   {InputModifier::FullAxis, true, -1.0f, 1.0f, false},
        {InputModifier::FullAxis, true, 0.0f, 0.5f, false},   {InputModifier::FullAxis, true, 1.0f, 0.0f, false},
        {InputModifier::None, true, 0.3f, 0.7f, true},        {InputModifier::None, true, -0.5f, 1.0f, false},
        {InputModifier::Negate, false, -0.5f, 0.5f, true},    {InputModifier::Negate, false, 0.0f, 0.0f, false},
        {InputModifier::Negate, false, 0.4f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<u32>(c.modifier) << " invert " << c.invert << " value " << c.value);
        InputManager::ClearBindingTables();
        InputBindingKey key = InputSource::MakeAxisKey(InputSourceType::SDL, 0, 3);
        key.modifier = c.modifier;
        key.invert = c.invert;
        // No case expects -1, so a handler that was not called shows up as a failure.
        float axis_value = -1.0f;
        auto axis = std::make_shared<InputManager::InputBinding>();
        axis->keys[0] = key;
        axis->num_keys = 1;
        axis->full_mask = 1;
        axis->axis = [&](InputBindingKey, float v) { axis_value = v; };
        InputManager::AddBinding(axis);
        // -2 is not a value a button handler receives, so it marks "not called", which the check
        // below counts as not pressed.
        s32 pressed = -2;
        // Copies the key and the mask along with the axis handler, which is then removed so that
        // only the button handler reacts.
        auto btn = std::make_shared<InputManager::InputBinding>(*axis);
        btn->is_button = true;
        btn->axis = nullptr;
        btn->button = [&](s32 v) { pressed = v; };
        InputManager::AddBinding(btn);
        // The event carries the plain axis key, as a device reports it; modifier and inversion
        // exist only in the bindings.
        InputManager::ProcessInputEvent(InputSource::MakeAxisKey(InputSourceType::SDL, 0, 3), c.value);
        EXPECT_FLOAT_EQ(axis_value, c.expected);
        EXPECT_EQ(pressed == -2 ? 0 : pressed, c.button_fires ? 1 : 0);
    }
}

TEST_F(InputRouting, TheUISkipTurnsButtonChangesIntoCancelsAndLetsOnlyZerosThrough) {
    std::vector<std::string> seen;
    add_button(&seen, "B", {4});
    std::vector<float> axis_values;
    auto axis = std::make_shared<InputManager::InputBinding>();
    axis->keys[0] = button(4);
    axis->num_keys = 1;
    axis->full_mask = 1;
    axis->axis = [&](InputBindingKey, float v) { axis_values.push_back(v); };
    InputManager::AddBinding(axis);
    // With the skip set, the press reaches the button handler as -1, and the axis handler gets no
    // 1.0.
    InputManager::DispatchBindings(button(4), 1.0f, true);
    // The release is again a change and gives -1. The axis handler does get the 0, so a held value
    // can fall back while the UI has the input.
    InputManager::DispatchBindings(button(4), 0.0f, true);
    EXPECT_EQ(seen, (std::vector<std::string>{"B:-1", "B:-1"}));
    EXPECT_EQ(axis_values, (std::vector<float>{0.0f}));
    EXPECT_FALSE(InputManager::DispatchBindings(button(9), 1.0f, false)) << "an unbound key";
}

// What the UI's router saw of the generic events, and whether it takes buttons.
struct GenericSeen {
    std::vector<std::pair<GenericInputBinding, float>> buttons;
    std::vector<std::pair<GenericInputBinding, GenericInputBinding>> axes;
    bool consume = false;
};
// A global, because the router's callbacks below capture nothing.
GenericSeen g_generic;

TEST_F(InputRouting, GenericMappingsReachTheUIBeforeTheBindingsOfTheirKey) {
    // Clears what an earlier run in the same process may have left.
    g_generic = {};
    ImGuiManager::InputUIRouter router;
    router.generic_input = [](GenericInputBinding b, InputLayout, float v, u32) {
        g_generic.buttons.emplace_back(b, v);
        return g_generic.consume;
    };
    router.generic_axis = [](GenericInputBinding n, GenericInputBinding p, InputLayout, float, u32) {
        g_generic.axes.emplace_back(n, p);
    };
    // The router is a local and is handed over by pointer, so it must be taken out before the test
    // ends. The checks up to that point are all EXPECTs, which do not return early.
    ImGuiManager::SetInputUIRouter(&router);
    std::vector<std::string> seen;
    add_button(&seen, "B", {2});
    InputManager::AddGenericButtonMapping(button(2), GenericInputBinding::Cross);
    InputManager::AddGenericButtonMapping(button(2), GenericInputBinding::Circle); // the first one holds
    InputManager::AddGenericButtonMapping(button(5), GenericInputBinding::Square);
    const InputBindingKey stick = InputSource::MakeAxisKey(InputSourceType::SDL, 0, 1);
    // The flag picks the side of the axis: true sets the negative one and false the positive one.
    // The router gets both in one call.
    InputManager::SetGenericAxisMapping(stick, true, GenericInputBinding::LeftStickUp);
    InputManager::SetGenericAxisMapping(stick, false, GenericInputBinding::LeftStickDown);

    // The UI sees Cross first but does not take it, so the binding also gets its press.
    EXPECT_TRUE(InputManager::ProcessInputEvent(button(2), 1.0f));
    g_generic.consume = true;
    EXPECT_TRUE(InputManager::ProcessInputEvent(button(2), 0.0f));
    EXPECT_TRUE(InputManager::ProcessInputEvent(button(2), 1.0f));
    // A key with a mapping and no binding goes to the UI and reports that nothing was bound.
    EXPECT_FALSE(InputManager::ProcessInputEvent(button(5), 1.0f));
    // The stick has a mapping and no binding, so the event reaches the router and the result is
    // still false.
    EXPECT_FALSE(InputManager::ProcessInputEvent(stick, 0.5f));
    // The axis mapped here belongs to the SDL source and does not count as a pointer axis.
    EXPECT_FALSE(InputManager::HasPointerAxisBinding());
    ImGuiManager::SetInputUIRouter(nullptr);

    using G = GenericInputBinding;
    EXPECT_EQ(g_generic.buttons, (std::vector<std::pair<G, float>>{{G::Cross, 1.0f}, {G::Cross, 0.0f}, {G::Cross, 1.0f},
                                                                  {G::Square, 1.0f}}));
    EXPECT_EQ(g_generic.axes, (std::vector<std::pair<G, G>>{{G::LeftStickUp, G::LeftStickDown}}));
    // The release passes while the UI consumes; the press it consumed reaches the binding as a cancel.
    EXPECT_EQ(seen, (std::vector<std::string>{"B:1", "B:0", "B:-1"}));
}

TEST_F(InputRouting, TheInterceptHookResults) {
    struct Case {
        Result result;
        bool dispatched;
        bool stays;
    };
    // The four results combine two choices: whether the event goes on to the bindings and whether
    // the hook stays for the next event.
    const Case cases[] = {{Result::StopProcessing, false, true},
                          {Result::ContinueProcessing, true, true},
                          {Result::RemoveHookAndStop, false, false},
                          {Result::RemoveHookAndContinue, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        InputManager::ClearBindingTables();
        std::vector<std::string> seen;
        add_button(&seen, "B", {1});
        u32 hook_calls = 0;
        // The lambda refers to locals of this pass, so a hook that stays installed has to be
        // removed at the end of the pass.
        InputManager::SetInterceptHook([&](InputBindingKey, float) {
            ++hook_calls;
            return c.result;
        });
        // The result is true even if the hook stops the event: an event taken by the hook counts
        // as handled.
        EXPECT_TRUE(InputManager::ProcessInputEvent(button(1), 1.0f));
        EXPECT_EQ(hook_calls, 1u);
        EXPECT_EQ(!seen.empty(), c.dispatched);
        EXPECT_EQ(InputManager::HasInterceptHook(), c.stays);
        InputManager::RemoveInterceptHook();
    }
}

// The pad of slot 0 as the guest polls it: the two button bytes of a digital poll.
u16 poll_buttons(PadBase& pad) {
    pad.BeginCommand();
    pad.SendCommandByte(0x42);
    pad.SendCommandByte(0x00);
    const u8 low = pad.SendCommandByte(0x00);
    const u8 high = pad.SendCommandByte(0x00);
    return static_cast<u16>(low | (high << 8));
}

TEST_F(InputRouting, ABoundButtonReachesThePadThatTheGuestPolls) {
    MemorySettingsInterface si;
    si.SetStringValue("Pad1", "Type", "DualShock2");
    // The same settings object serves as all three arguments of the rebuild below.
    si.SetStringList("Pad1", "Cross", {"SDL-0/Button1"});
    Pad::ApplyConfiguration(si);
    InputManager::RebuildBindings(si, si, si, false, false);
    PadBase* pad = Pad::GetPadDevice(0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(poll_buttons(*pad), 0xFFFF);
    // The fake source empties its script on each poll, so the release further down needs a new
    // one.
    source->script = {{button(1), 1.0f}};
    InputManager::PollInputSources();
    // 0xFFFF without bit 14 (0x4000) is 0xBFFF.
    EXPECT_EQ(poll_buttons(*pad), 0xBFFF) << "Cross is bit 14, low while pressed";
    source->script = {{button(1), 0.0f}};
    InputManager::PollInputSources();
    EXPECT_EQ(poll_buttons(*pad), 0xFFFF);
}

TEST_F(InputRouting, RegisteringTextsLogsWhatItRefusesAndMigratesOldForms) {
    MemorySettingsInterface si;
    si.SetStringList("Pad1", "Cross",
                     {"Pointer-0/LeftButton & Nonsense", "SDL-0/Button1 & SDL-0/Button2 & SDL-0/Button3 & SDL-0/Button4 & SDL-0/Button5",
                      "SDL-0/OldButton6", "SDL-0/Button7"});
    // The fourth argument is true only in this test, which also expects the old text to be
    // rewritten in the settings.
    InputManager::RebuildBindings(si, si, si, true, false);
    EXPECT_TRUE(logged("Invalid binding: 'Pointer-0/LeftButton & Nonsense'"));
    EXPECT_TRUE(logged("Too many chord parts, max is 4 (SDL-0/Button1 & SDL-0/Button2"));
    // Only buttons 6 and 7 remain: a text with one bad part or with five parts is refused as a
    // whole.
    EXPECT_EQ(InputManager::GetBindingCount(), 2u);
    // The result tells whether the key has a binding. Button 1 appears only in the refused chord,
    // so no shorter chord was made of its first parts.
    EXPECT_FALSE(InputManager::DispatchBindings(button(1), 0.0f, false));
    EXPECT_TRUE(InputManager::DispatchBindings(button(6), 0.0f, false)) << "the old form is bound at once";
    // The list keeps its order and its refused entries, so a migration does not lose a text the
    // user may still want to correct.
    EXPECT_EQ(si.GetStringList("Pad1", "Cross"),
              (std::vector<std::string>{"Pointer-0/LeftButton & Nonsense",
                                        "SDL-0/Button1 & SDL-0/Button2 & SDL-0/Button3 & SDL-0/Button4 & SDL-0/Button5",
                                        "SDL-0/Button6", "SDL-0/Button7"}))
        << "the migrated text is written back, the others unchanged";
}

TEST_F(InputRouting, PadInputScaleAndDeadZone) {
    struct Case {
        float scale, dead_zone, value, expected;
    };
    // The scaled value is capped at 1: 0.6 * 2 = 1.2 gives 1.0. A value below the dead zone
    // becomes 0, while one equal to it passes unchanged, without being stretched over the
    // remaining range.
    const Case cases[] = {{2.0f, 0.0f, 0.6f, 1.0f}, {1.0f, 0.2f, 0.1f, 0.0f}, {1.0f, 0.2f, 0.2f, 0.2f},
                          {1.0f, 0.0f, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.dead_zone << " " << c.value);
        MemorySettingsInterface si;
        si.SetStringList("Pad1", "L2", {"SDL-0/+Axis2"});
        si.SetFloatValue("Pad1", "L2Scale", c.scale);
        si.SetFloatValue("Pad1", "L2Deadzone", c.dead_zone);
        Pad::ApplyConfiguration(si);
        InputManager::RebuildBindings(si, si, si, false, false);
        InputManager::ProcessInputEvent(InputSource::MakeAxisKey(InputSourceType::SDL, 0, 2), c.value);
        // The pad stores a byte and the fraction is cut off: 0.5 gives 127.5 and so 127, and 0.2
        // gives 51.
        EXPECT_EQ(Pad::GetPadDevice(0)->GetRawInput(PadDualshock2::PAD_L2), static_cast<u8>(255.0f * c.expected));
    }
}

TEST_F(InputRouting, AMultitapSlotWithoutItsMultitapGetsNothing) {
    MemorySettingsInterface si;
    si.SetStringList("Pad3", "Cross", {"SDL-0/Button1"});
    si.SetStringValue("Pad3", "LargeMotor", "SDL-0/Motor0");
    si.SetStringList("Pad3", "Macro1", {"SDL-0/Button2"});
    // Pad::ApplyConfiguration is not called here, so the type and the multitap flag are written
    // straight into EmuConfig. "Pad3" is index 2.
    EmuConfig.Pad.Types[2] = static_cast<u8>(Pad::ControllerType::DualShock2);
    for (bool multitap : {false, true}) {
        SCOPED_TRACE(multitap);
        EmuConfig.Pad.MultitapPort1 = multitap;
        InputManager::RebuildBindings(si, si, si, false, false);
        // With the multitap on, Cross and Macro1 make two bindings; the motor is kept in its own
        // list and is not counted here.
        EXPECT_EQ(InputManager::GetBindingCount(), multitap ? 2u : 0u);
        EXPECT_EQ(InputManager::GetPadMotorBindings().size(), multitap ? 1u : 0u);
    }
}

TEST_F(InputRouting, PointerMotionStepsCarryOverAndRepeatNothing) {
    MemorySettingsInterface si;
    si.SetStringList("Pad1", "LRight", {"Pointer-0/X+"});
    InputManager::RebuildBindings(si, si, si, false, false);
    std::vector<float> values;
    auto probe = std::make_shared<InputManager::InputBinding>();
    // Axis 0 of pointer 0 is X, the same axis that "Pointer-0/X+" names.
    probe->keys[0] = MakeInputBindingKey(InputSourceType::Pointer, 0, InputSubtype::Axis, 0);
    probe->num_keys = 1;
    probe->full_mask = 1;
    probe->axis = [&](InputBindingKey, float v) { values.push_back(v); };
    InputManager::AddBinding(probe);
    struct Step {
        float motion;
        float expected; // NAN: nothing dispatched
    };
    // A value is dispatched only if it differs from the last one: the first still poll sends 0.0
    // and the second nothing, and two motions of 10 in a row send 0.36 once. A motion of 100 goes
    // past the full range: it sends 1.0 and leaves a rest that gives 0.28 on the next poll, before
    // the value drops to 0.0.
    const Step steps[] = {{10, 0.36f}, {0, 0.0f}, {0, NAN}, {100, 1.0f}, {0, 0.28f}, {0, 0.0f}, {10, 0.36f}, {10, NAN}};
    for (const Step& s : steps) {
        values.clear();
        // A motion of 0 means a poll with no motion reported at all.
        if (s.motion != 0) InputManager::AddPointerMotion(0, s.motion);
        InputManager::PollInputSources();
        // NAN is unequal to itself, so the marker can only be found with isnan.
        if (std::isnan(s.expected)) {
            EXPECT_TRUE(values.empty()) << s.motion;
        } else {
            ASSERT_EQ(values.size(), 1u) << s.motion;
            EXPECT_NEAR(values[0], s.expected, 1e-5f) << s.motion;
        }
    }
    MemorySettingsInterface tuned;
    tuned.SetFloatValue("Pad", "PointerXDeadZone", 150.0f);
    InputManager::RebuildBindings(tuned, tuned, tuned, false, false);
    // The rebuild has emptied the tables, so the probe must be added again; the count of one value
    // below also shows that it is not registered twice.
    InputManager::AddBinding(probe);
    values.clear();
    InputManager::AddPointerMotion(0, 10);
    InputManager::PollInputSources();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_FLOAT_EQ(values[0], 0.0f) << "dead zone 1, scale 0: no motion passes";
}

TEST_F(InputRouting, MotorsSendChangesOnceAndRefreshEveryHalfSecondWhileRunning) {
    MemorySettingsInterface si;
    si.SetStringValue("Pad1", "LargeMotor", "SDL-0/Motor0");
    si.SetStringValue("Pad1", "SmallMotor", "SDL-0/Motor1");
    si.SetStringValue("Pad2", "Type", "DualShock2");
    si.SetStringValue("Pad2", "LargeMotor", "SDL-1/Motor0");
    // Both motors of the second pad use one key, which forces the manager to merge their
    // intensities.
    si.SetStringValue("Pad2", "SmallMotor", "SDL-1/Motor0");
    EmuConfig.Pad.Types[1] = static_cast<u8>(Pad::ControllerType::DualShock2);
    InputManager::RebuildBindings(si, si, si, false, false);
    ASSERT_EQ(InputManager::GetPadMotorBindings().size(), 2u);
    const u64 large0 = InputSource::MakeMotorKey(InputSourceType::SDL, 0, 0).bits;
    const u64 small0 = InputSource::MakeMotorKey(InputSourceType::SDL, 0, 1).bits;
    const u64 shared = InputSource::MakeMotorKey(InputSourceType::SDL, 1, 0).bits;
    using Call = FakeSource::MotorCall;

    // The times are passed in, so the half-second rule is tested without waiting.
    const u64 t0 = Timer::SecondsToTicks(100.0);
    InputManager::SetPadVibrationIntensityAt(0, 0.5f, 0.25f, t0);
    InputManager::SetPadVibrationIntensityAt(0, 0.5f, 0.25f, t0);
    ASSERT_EQ(source->pair_calls.size(), 1u) << "one source drives both motors: one paired command, sent once";
    EXPECT_EQ(source->pair_calls[0], (std::pair<Call, Call>{{large0, 0.5f}, {small0, 0.25f}}));
    InputManager::SetPadVibrationIntensityAt(1, 0.2f, 0.9f, t0);
    // Two calls for one key would let the second overwrite the first, so only the larger of 0.2
    // and 0.9 is sent.
    EXPECT_EQ(source->motor_calls, (std::vector<Call>{{shared, 0.9f}})) << "one key: the larger intensity";

    source->motor_calls.clear();
    InputManager::PollInputSourcesAt(t0 + Timer::SecondsToTicks(1.0));
    EXPECT_TRUE(source->motor_calls.empty()) << "no refresh while the VM is not running";
    // Refreshing depends on this state; the poll above, made with 0, sent nothing even though a
    // full second had passed.
    VMStateMirror::Set(2);
    InputManager::PollInputSourcesAt(t0 + Timer::SecondsToTicks(0.4));
    EXPECT_EQ(source->motor_calls, (std::vector<Call>{{small0, 0.25f}}))
        << "the paired command counted as the large motor's send: only the small motor is due";
    source->motor_calls.clear();
    InputManager::PollInputSourcesAt(t0 + Timer::SecondsToTicks(0.6));
    // At 0.6 the large and the shared motor were last sent at 0, more than half a second ago. The
    // small one was sent at 0.4, only 0.2 seconds ago, and is left out.
    EXPECT_EQ(source->motor_calls, (std::vector<Call>{{large0, 0.5f}, {shared, 0.9f}}));

    source->motor_calls.clear();
    InputManager::StopAllVibration();
    // The stop goes through the motors one by one without merging, so the shared key gets its 0
    // twice.
    EXPECT_EQ(source->motor_calls, (std::vector<Call>{{large0, 0.0f}, {small0, 0.0f}, {shared, 0.0f}, {shared, 0.0f}}));
    source->motor_calls.clear();
    InputManager::PollInputSourcesAt(t0 + Timer::SecondsToTicks(0.7));
    // The last refresh was only 0.1 seconds ago, so the stop must also have made the motors due
    // again. It silences the devices but does not forget the wanted intensities.
    EXPECT_EQ(source->motor_calls, (std::vector<Call>{{large0, 0.5f}, {small0, 0.25f}, {shared, 0.9f}}))
        << "the stored intensities come back on the first poll";
}

TEST_F(InputRouting, SourcesFollowTheirSettings) {
    auto dinput = std::make_unique<FakeSource>();
    auto xinput = std::make_unique<FakeSource>();
    FakeSource* d = dinput.get();
    FakeSource* x = xinput.get();
    // SDL and XInput start out uninitialized and DInput initialized, so one update has to start
    // two sources and shut one down.
    source->initialized = false;
    x->initialized = false;
    InputManager::SetInputSource(InputSourceType::DInput, std::move(dinput));
    InputManager::SetInputSource(InputSourceType::XInput, std::move(xinput));
    MemorySettingsInterface si;
    si.SetBoolValue("InputSources", "XInput", true);
    std::recursive_mutex m;
    Host::SettingsLock lock(m);
    InputManager::UpdateInputSources(si, lock);
    // The lock is handed over by reference and must still be held by the caller when the update
    // returns.
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_EQ(source->initialize_calls, 1u) << "SDL is on unless switched off";
    EXPECT_EQ(d->shutdown_calls, 1u) << "DInput is off unless switched on";
    EXPECT_EQ(x->initialize_calls, 1u);
    InputManager::UpdateInputSources(si, lock);
    // A running source is given the new settings instead of a second start, and DInput, already
    // shut down, is left alone.
    EXPECT_EQ(source->update_calls, 1u);
    EXPECT_EQ(d->shutdown_calls, 1u);
    InputManager::PollInputSources();
    EXPECT_EQ(source->polls, 1u);
    // A source that is not initialized is skipped by the poll.
    EXPECT_EQ(d->polls, 0u);
    EXPECT_EQ(x->polls, 1u);
    const auto devices = InputManager::EnumerateInputDevices();
    ASSERT_EQ(devices.size(), 4u) << "keyboard, mouse and the two initialized sources";
    EXPECT_EQ(devices[0].first, "Keyboard");
    EXPECT_EQ(devices[1].first, "Mouse");
}

TEST_F(InputRouting, DispatchAllocatesNothing) {
    MemorySettingsInterface si;
    si.SetStringList("Pad1", "Cross", {"SDL-0/Button1"});
    // Shares button 1 with Cross, so the loop also runs through completing a chord and cancelling
    // the shorter binding.
    si.SetStringList("Pad1", "Circle", {"SDL-0/Button1 & SDL-0/Button2"});
    si.SetStringList("Pad1", "LUp", {"SDL-0/-Axis1"});
    Pad::ApplyConfiguration(si);
    InputManager::RebuildBindings(si, si, si, false, false);
    const InputBindingKey axis = InputSource::MakeAxisKey(InputSourceType::SDL, 0, 1);
    // Read only after the setup, which does allocate. The counter covers the whole process, so
    // nothing else may allocate during the loop.
    const u64 before = g_allocations.load();
    for (int i = 0; i < 100; ++i) {
        InputManager::ProcessInputEvent(button(1), 1.0f);
        InputManager::ProcessInputEvent(button(2), 1.0f);
        // The negative half is bound, so -0.5 reaches the pad's handler as 0.5.
        InputManager::ProcessInputEvent(axis, -0.5f);
        InputManager::ProcessInputEvent(button(2), 0.0f);
        InputManager::ProcessInputEvent(button(1), 0.0f);
        // A key without a binding takes the path of a failed lookup, which must not allocate
        // either.
        InputManager::ProcessInputEvent(button(7), 1.0f);
    }
    EXPECT_EQ(g_allocations.load(), before);
}

TEST_F(InputRouting, CopyingPadSettingsCopiesWhatTheFlagsNameAndDeletesWhatTheSourceLacks) {
    MemorySettingsInterface src;
    src.SetBoolValue("Pad", "MultitapPort1", true);
    src.SetStringValue("Pad1", "Type", "DualShock2");
    src.SetStringList("Pad1", "Cross", {"SDL-0/Button1", "SDL-0/Button2"});
    src.SetUIntValue("Pad1", "Macro2Frequency", 7);
    src.SetFloatValue("Pad1", "AxisScale", 1.5f);
    src.SetStringList("Hotkeys", "Screenshot", {"SDL-0/Button9"});
    struct Case {
        bool config, bindings, hotkeys;
    };
    // Each pass sets one flag, so it also shows that the other two groups stay as they were.
    for (const Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.config << c.bindings << c.hotkeys);
        // A new destination for each pass, filled with one value of each group that the source
        // lacks.
        MemorySettingsInterface dest;
        dest.SetStringValue("Pad1", "Circle", "SDL-0/Button5");
        dest.SetFloatValue("Pad1", "LargeMotorScale", 0.5f);
        dest.SetStringValue("Hotkeys", "ToggleVideoCapture", "SDL-0/Button3");
        Pad::CopyPadSettings(dest, src, c.config, c.bindings, c.hotkeys);
        EXPECT_EQ(dest.ContainsValue("Pad", "MultitapPort1"), c.config);
        EXPECT_EQ(dest.ContainsValue("Pad1", "AxisScale"), c.config);
        // A copied group becomes equal to the source, so a value found only in the destination is
        // removed; without the flag it stays.
        EXPECT_EQ(dest.ContainsValue("Pad1", "LargeMotorScale"), !c.config) << "absent in the source";
        EXPECT_EQ(dest.GetStringList("Pad1", "Cross").size(), c.bindings ? 2u : 0u);
        // The frequency of a macro belongs to the bindings and not to the configuration, unlike
        // AxisScale.
        EXPECT_EQ(dest.ContainsValue("Pad1", "Macro2Frequency"), c.bindings);
        EXPECT_EQ(dest.ContainsValue("Pad1", "Circle"), !c.bindings);
        EXPECT_EQ(dest.ContainsValue("Hotkeys", "Screenshot"), c.hotkeys);
        EXPECT_EQ(dest.ContainsValue("Hotkeys", "ToggleVideoCapture"), !c.hotkeys);
    }
}

} // namespace
