// Host input offered to the overlay: what is posted to the GS thread and what the caller is told, the
// D-pad's no-diagonal rule, the sticks' dominant axis and hysteresis, and the pointer and key filters.
#include "core/ImGui/ImGuiInputRouting.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/Input/InputUIRouting.h"
#include "tests/core/ImGui/imgui_test_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

using G = GenericInputBinding;
using namespace ImGuiKeys;

// Feeds host events to ImGuiManager and checks two stages: the queue of work that the installed
// callback fills, and the key state and ImGuiIO once that work has run. In the fixture's tests an
// accepted event changes nothing until run_posted drains the queue and begins a frame of keys, so
// filtering is checked on the queue and effects after the drain. The routing, the key state and
// the north/west swap live outside the fixture, so SetUp and TearDown must reset them between
// tests. Two plain tests at the end need no overlay: one reads the host key table, the other calls
// the routing with no context open.
class Routing : public ::testing::Test {
protected:
    // The overlay member is constructed before SetUp runs, so the context is already open here. If
    // it failed to open, the fatal assertion makes gtest skip the test body, though TearDown still
    // runs.
    void SetUp() override {
        ASSERT_TRUE(overlay.ok());
        ImGuiKeys::ResetKeys();
        ImGuiManager::InstallInputRouting([this](std::function<void()> work) { posted.push_back(std::move(work)); },
                                          [](std::string_view name) -> std::optional<u32> {
                                              // The codes 27 and 1000 are made up for these tests.
                                              // A name without a code gives nullopt and gets no
                                              // entry in the map, which is why code 12345 is
                                              // refused later.
                                              if (name == "Escape") return 27;
                                              if (name == "Control") return 1000;
                                              return std::nullopt;
                                          });
    }
    // The callback holds a pointer to this fixture, so the routing has to go before the fixture
    // does. The swap is reset for every test, because a test that fails early could not do it
    // itself.
    void TearDown() override {
        ImGuiManager::RemoveInputRouting();
        ImGuiManager::SetSwapNorthWestButtons(false);
    }
    // Runs what was posted, as the GS thread would, then begins a frame of keys.
    void run_posted() {
        // Runs the work in the order it was posted; a press and its release depend on that. The
        // work must not post more, since push_back would invalidate the loop's iterators. With an
        // empty queue the call simply begins the next frame.
        for (auto& w : posted) w();
        posted.clear();
        ImGuiKeys::BeginFrame();
    }
    void generic(G b, float v, u32 device = 0) {
        ImGuiManager::ProcessGenericInputEvent(b, InputLayout::Playstation, v, device);
    }
    // A negative value belongs to the first binding and a positive one to the second: -0.9 on
    // RightStickUp/RightStickDown presses up.
    void axis(G n, G p, float v, u32 device = 0) {
        ImGuiManager::ProcessGenericAxisEvent(n, p, InputLayout::Playstation, v, device);
    }

    imgui_test::OverlayContext overlay;
    // Declared after the overlay and so destroyed before it: work left in the queue is released
    // while the context is still open.
    std::vector<std::function<void()>> posted;
};

TEST_F(Routing, EveryGenericBindingGivesItsKeyAndR2ItsOwn) {
    struct Case {
        G binding;
        u16 key;
    } cases[] = {
        {G::DPadUp, GamepadDpadUp},           {G::LeftStickRight, GamepadDpadRight}, {G::RightStickLeft, GamepadDpadLeft},
        {G::L3, GamepadL3},                   {G::R3, GamepadR3},                    {G::Triangle, GamepadFaceUp},
        {G::Circle, GamepadFaceRight},        {G::Cross, GamepadFaceDown},           {G::Square, GamepadFaceLeft},
        {G::Select, GamepadBack},             {G::Start, GamepadStart},              {G::L1, GamepadL1},
        {G::L2, GamepadL2},                   {G::R1, GamepadR1},                    {G::R2, GamepadR2},
    };
    // Each row is pressed and released in frames of its own, so no row starts with a key still
    // held by the row before it. That matters because the D-pad and both sticks share the same
    // four direction keys.
    for (const Case& c : cases) {
        SCOPED_TRACE(KeyName(c.key));
        generic(c.binding, 1.0f);
        run_posted();
        EXPECT_TRUE(IsKeyPressed(c.key));
        generic(c.binding, 0.0f);
        run_posted();
        EXPECT_TRUE(IsKeyReleased(c.key));
        EXPECT_FALSE(IsKeyDown(c.key));
    }
    // The table would pass even if the two key constants were equal, so the difference between R2
    // and L2 is checked directly.
    EXPECT_NE(ImGuiManager::GenericBindingKey(G::R2), ImGuiManager::GenericBindingKey(G::L2));
}

TEST_F(Routing, IgnoredBindingsPostNothing) {
    // Raw numbers are cast to the enumeration, so renumbering its values changes which bindings
    // this loop tests.
    for (u8 b : {0, 21, 26, 27}) {
        EXPECT_FALSE(ImGuiManager::ProcessGenericInputEvent(static_cast<G>(b), InputLayout::Xbox, 1.0f, 0));
    }
    EXPECT_TRUE(posted.empty());
}

TEST_F(Routing, NoDiagonalOnTheDPadAndNoLatePress) {
    generic(G::DPadRight, 1.0f);
    // Right is already held, so up is dropped. Letting go of right must not bring up back,
    // although up itself was never released.
    generic(G::DPadUp, 1.0f);
    run_posted();
    EXPECT_TRUE(IsKeyDown(GamepadDpadRight));
    EXPECT_FALSE(IsKeyDown(GamepadDpadUp));
    generic(G::DPadRight, 0.0f);
    run_posted();
    EXPECT_FALSE(IsKeyDown(GamepadDpadRight));
    EXPECT_FALSE(IsKeyDown(GamepadDpadUp));
    // A device of its own keeps its own flags.
    generic(G::DPadRight, 1.0f, 1);
    // Right held on device 1 does not block up on device 2: the rule applies within one device,
    // not across the shared key state.
    generic(G::DPadUp, 1.0f, 2);
    run_posted();
    EXPECT_TRUE(IsKeyDown(GamepadDpadUp));
}

TEST_F(Routing, StickDominantAxisAndHysteresis) {
    // (0.6, 0.3): right only.
    axis(G::LeftStickLeft, G::LeftStickRight, 0.6f);
    // The axes arrive in separate calls, and the larger magnitude wins: 0.3 on Y loses to 0.6 on
    // X, so down is not pressed.
    axis(G::LeftStickUp, G::LeftStickDown, 0.3f);
    run_posted();
    EXPECT_TRUE(IsKeyDown(GamepadDpadRight));
    EXPECT_FALSE(IsKeyDown(GamepadDpadDown));
    // To (0.3, 0.6): down pressed, right released.
    axis(G::LeftStickUp, G::LeftStickDown, 0.6f);
    // The stick passes through (0.6, 0.6) before this call brings it to (0.3, 0.6). The checks
    // look at the end state alone.
    axis(G::LeftStickLeft, G::LeftStickRight, 0.3f);
    run_posted();
    EXPECT_FALSE(IsKeyDown(GamepadDpadRight));
    EXPECT_TRUE(IsKeyDown(GamepadDpadDown));
    // Back to the centre of Y, then the hysteresis on X alone.
    axis(G::LeftStickUp, G::LeftStickDown, 0.0f);
    axis(G::LeftStickLeft, G::LeftStickRight, 0.0f);
    run_posted();
    // The steps build on each other, so their order matters. Left goes down somewhere between 0.45
    // and 0.55, is still held at 0.21 and lets go at 0.2. After that 0.4 does not press it again,
    // although 0.35 was enough to keep it held.
    struct Step {
        float v;
        bool left;
    } steps[] = {{-0.45f, false}, {-0.55f, true}, {-0.35f, true}, {-0.21f, true}, {-0.2f, false}, {-0.4f, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.v);
        axis(G::LeftStickLeft, G::LeftStickRight, s.v);
        run_posted();
        EXPECT_EQ(IsKeyDown(GamepadDpadLeft), s.left);
    }
}

TEST_F(Routing, StickPostsOnlyChanges) {
    axis(G::RightStickUp, G::RightStickDown, -0.9f);
    // One entry for the whole move, not one for each direction. The next value, -0.95, keeps the
    // same direction and adds nothing.
    const size_t first = posted.size();
    EXPECT_EQ(first, 1u);
    axis(G::RightStickUp, G::RightStickDown, -0.95f);
    EXPECT_EQ(posted.size(), first);
    run_posted();
    EXPECT_TRUE(IsKeyDown(GamepadDpadUp));
}

TEST_F(Routing, OtherAxesSendBothDirectionsEveryCall) {
    // A trigger: only a positive binding.
    axis(G::Unknown, G::R2, 0.7f);
    // Unlike a stick, this axis posts again although R2 is already pressed: two calls leave two
    // entries. The Unknown side adds none.
    axis(G::Unknown, G::R2, 0.8f);
    EXPECT_EQ(posted.size(), 2u);
    run_posted();
    EXPECT_TRUE(IsKeyDown(GamepadR2));
}

TEST_F(Routing, NorthWestSwap) {
    ImGuiManager::SetSwapNorthWestButtons(true);
    generic(G::Triangle, 1.0f);
    run_posted();
    EXPECT_TRUE(IsKeyDown(GamepadFaceLeft));
    EXPECT_FALSE(IsKeyDown(GamepadFaceUp));
}

TEST_F(Routing, PointerFilters) {
    ImGuiIO& io = ImGui::GetIO();
    // Three refusals: a button number out of range, a wheel axis that did not move, and an axis
    // that is not a wheel even though its value is not zero.
    EXPECT_FALSE(ImGuiManager::ProcessPointerButtonEvent(MakeInputBindingKey(InputSourceType::Pointer, 0, InputSubtype::Button, 5), 1.0f));
    EXPECT_FALSE(ImGuiManager::ProcessPointerAxisEvent(MakeInputBindingKey(InputSourceType::Pointer, 0, InputSubtype::Axis, 2), 0.0f));
    EXPECT_FALSE(ImGuiManager::ProcessPointerAxisEvent(MakeInputBindingKey(InputSourceType::Pointer, 0, InputSubtype::Axis, 0), 3.0f));
    EXPECT_TRUE(posted.empty());
    ImGuiManager::ProcessPointerButtonEvent(MakeInputBindingKey(InputSourceType::Pointer, 0, InputSubtype::Button, 1), 1.0f);
    ImGuiManager::ProcessPointerAxisEvent(MakeInputBindingKey(InputSourceType::Pointer, 0, InputSubtype::Axis, 2), 2.0f);
    ImGuiManager::ProcessPointerAxisEvent(MakeInputBindingKey(InputSourceType::Pointer, 0, InputSubtype::Axis, 3), -1.0f);
    // Cleared after posting and before running, so the values checked below come from the posted
    // work alone. Axis 2 ends in MouseWheelH and axis 3 in MouseWheel.
    io.MouseWheel = io.MouseWheelH = 0.0f;
    run_posted();
    EXPECT_TRUE(io.MouseDown[1]);
    EXPECT_EQ(io.MouseWheelH, 2.0f);
    EXPECT_EQ(io.MouseWheel, -1.0f);
}

TEST_F(Routing, HostKeysThroughTheMapWithModifiers) {
    const auto key = [](u32 code) { return MakeInputBindingKey(InputSourceType::Keyboard, 0, InputSubtype::Button, code); };
    EXPECT_FALSE(ImGuiManager::ProcessHostKeyEvent(key(12345), 1.0f));
    EXPECT_TRUE(posted.empty());
    ImGuiManager::ProcessHostKeyEvent(key(27), 1.0f);
    // Control arrives as an ordinary host key, yet it must also set the modifier flag that Dear
    // ImGui reads.
    ImGuiManager::ProcessHostKeyEvent(key(1000), 1.0f);
    run_posted();
    EXPECT_TRUE(IsKeyPressed(Escape));
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
    // KeysDown is indexed from the first named key, hence the subtraction.
    EXPECT_TRUE(ImGui::GetIO().KeysDown[Escape - kNamedKeyBegin]);
}

// A key pressed and released between two frames is down for one frame, for Dear ImGui's navigation too; a
// click the same.
TEST_F(Routing, ATapWithinOneFrameIsHeldForOneFrame) {
    const auto key = [](u32 code) { return MakeInputBindingKey(InputSourceType::Keyboard, 0, InputSubtype::Button, code); };
    ImGuiManager::ProcessHostKeyEvent(key(27), 1.0f);
    ImGuiManager::ProcessHostKeyEvent(key(27), 0.0f);
    generic(G::Cross, 1.0f);
    generic(G::Cross, 0.0f);
    // All four events run before the frame begins, so the key counts as pressed and released in
    // the same frame while Dear ImGui still sees it down.
    run_posted();
    EXPECT_TRUE(IsKeyPressed(Escape));
    EXPECT_TRUE(IsKeyReleased(Escape));
    EXPECT_TRUE(ImGui::GetIO().KeysDown[Escape - kNamedKeyBegin]);
    EXPECT_EQ(ImGui::GetIO().NavInputs[ImGuiNavInput_Activate], 1.0f);
    // Nothing is queued now; this begins the next frame, in which the held-back releases take
    // effect.
    run_posted();
    EXPECT_FALSE(IsKeyPressed(Escape));
    EXPECT_FALSE(ImGui::GetIO().KeysDown[Escape - kNamedKeyBegin]);
    EXPECT_EQ(ImGui::GetIO().NavInputs[ImGuiNavInput_Activate], 0.0f);
    // A key still held stays down.
    ImGuiManager::ProcessHostKeyEvent(key(27), 1.0f);
    run_posted();
    // A second frame without events: the key stays down because no release came. It is still down
    // when the test ends, and ResetKeys in the next SetUp clears it.
    run_posted();
    EXPECT_TRUE(ImGui::GetIO().KeysDown[Escape - kNamedKeyBegin]);
    // A click as quick: the left button is down for one frame, then up.
    const InputBindingKey left = MakeInputBindingKey(InputSourceType::Pointer, 0, InputSubtype::Button, 0);
    ImGuiManager::ProcessPointerButtonEvent(left, 1.0f);
    ImGuiManager::ProcessPointerButtonEvent(left, 0.0f);
    run_posted();
    EXPECT_TRUE(ImGui::GetIO().MouseDown[0]);
    run_posted();
    EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
}

TEST(HostKeyTable, HundredAndFourRowsWithTheirNames) {
    const auto rows = ImGuiKeys::HostKeyTable();
    // Must be fatal, because front() and back() on an empty table are undefined. Adding or
    // removing a row means changing this count.
    ASSERT_EQ(rows.size(), 104u);
    EXPECT_EQ(rows.front().key, LeftArrow);
    EXPECT_STREQ(rows.front().name, "Left");
    EXPECT_EQ(rows.back().key, KeypadEqual);
    // The range test relies on F13 to F24 having consecutive values.
    for (const auto& r : rows) EXPECT_FALSE(r.key >= F13 && r.key <= F24) << r.name;
    // A host that names no keys gives an empty map.
    EXPECT_TRUE(ImGuiKeys::BuildHostKeyMap([](std::string_view) { return std::optional<u32>(); }).empty());
    // The map goes from host code to key and holds the names the host resolved. A missing code
    // makes at() throw, which fails the test.
    const auto map = ImGuiKeys::BuildHostKeyMap([](std::string_view n) -> std::optional<u32> {
        if (n == "Super_L") return 7u;
        if (n == "PageUp") return 8u;
        return std::nullopt;
    });
    EXPECT_EQ(map.at(7), LeftSuper);
    EXPECT_EQ(map.at(8), PageUp);
}

// Needs a process without an open context, which holds after other tests because OverlayContext
// shuts the manager down in its destructor. Cross and button 0 are inputs that can be routed, so
// the refusals come from the missing context and not from a filter.
TEST(RoutingWithoutContext, AnswersFalseAndPostsNothing) {
    std::vector<std::function<void()>> posted;
    ImGuiManager::InstallInputRouting([&](std::function<void()> w) { posted.push_back(std::move(w)); },
                                      [](std::string_view) { return std::optional<u32>(); });
    EXPECT_FALSE(ImGuiManager::ProcessGenericInputEvent(G::Cross, InputLayout::Xbox, 1.0f, 0));
    EXPECT_FALSE(ImGuiManager::ProcessPointerButtonEvent(MakeInputBindingKey(InputSourceType::Pointer, 0, InputSubtype::Button, 0), 1.0f));
    EXPECT_FALSE(ImGuiManager::HasSoftwareCursor(7));
    EXPECT_TRUE(posted.empty());
    // The callback refers to the local vector, so it has to be removed before this scope ends.
    ImGuiManager::RemoveInputRouting();
}

} // namespace
