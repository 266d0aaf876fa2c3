/*
 * Translates host input into key, button and wheel events for the overlay. A handler reads the
 * capture state, gives up if there is no context, posts the translated event through the installed
 * poster and answers with the capture state it read on entry. Stick axes are first reduced to
 * direction presses, which then go through RouteGenericInputEvent as buttons do. The shared
 * Routing object is filled before the router is set and emptied after the router is cleared.
 */
#include "core/ImGui/ImGuiInputRouting.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/ImGui/SoftwareCursors.h"
#include "core/Input/InputUIRouting.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace ImGuiManager {
namespace {

// The last raw position of one stick and the directions now held. The held flags select the
// threshold in direction_active and let an event be sent only when a direction changes.
struct StickState {
    float last_x = 0.0f, last_y = 0.0f;
    bool neg_x = false, pos_x = false, neg_y = false, pos_y = false;
};

// Kept per device, so one pad's held directions do not block another's. Stick 0 is the left one
// and stick 1 the right.
struct GenericInputState {
    bool dpad_horizontal = false, dpad_vertical = false;
    StickState stick[2];
};

struct Routing {
    GSThreadPoster poster;
    std::unordered_map<u32, u16> host_keys;
    // Only the thread that dispatches host input touches this.
    std::unordered_map<u32, GenericInputState> generic;
    // Relaxed order is enough, since no other data is published through this flag. Installing and
    // removing the routing leave it as it was.
    std::atomic<bool> swap_north_west{false};
};

Routing& routing() {
    static Routing r;
    return r;
}

// Work is dropped while no poster is installed, as after RemoveInputRouting.
void post(std::function<void()> work) {
    if (routing().poster) routing().poster(std::move(work));
}

u32 binding_number(GenericInputBinding b) { return static_cast<u32>(b); }

bool router_host_key(InputBindingKey k, float v) { return RouteHostKeyEvent(k, v); }
bool router_button(InputBindingKey k, float v) { return RoutePointerButtonEvent(k, v); }
bool router_axis(InputBindingKey k, float v) { return RoutePointerAxisEvent(k, v); }
bool router_generic(GenericInputBinding k, InputLayout l, float v, u32 d) { return RouteGenericInputEvent(k, l, v, d); }
void router_generic_axis(GenericInputBinding n, GenericInputBinding p, InputLayout l, float v, u32 d) {
    RouteGenericAxisEvent(n, p, l, v, d);
}
bool router_cursor(u32 slot) { return SoftwareCursorHasImage(slot); }

// The input manager is handed this object's address, so it needs static storage.
const InputUIRouter kRouter{router_host_key, router_button, router_axis, router_generic, router_generic_axis,
                            router_cursor};

// Hysteresis: 0.5 to press a direction, below 0.2 again to release it.
bool direction_active(bool active, float v, bool negative) {
    // A stick at 0.4 does not press, 0.6 does, 0.3 keeps the direction held and 0.1 releases it.
    // The gap stops a stick resting near one threshold from flickering. The negative side mirrors
    // this: -0.6 presses.
    const float threshold = active ? 0.2f : 0.5f;
    return negative ? -threshold > v : v > threshold;
}

} // namespace

void InstallInputRouting(GSThreadPoster poster, const ImGuiKeys::KeyCodeConverter& convert) {
    Routing& r = routing();
    r.poster = std::move(poster);
    r.host_keys = ImGuiKeys::BuildHostKeyMap(convert);
    r.generic.clear();
    // Set last, so that the poster and the key map are ready before the first event can arrive
    // through the router.
    SetInputUIRouter(&kRouter);
}

void RemoveInputRouting() {
    // Cleared first, so that new events stop being offered before the state behind the handlers is
    // emptied.
    SetInputUIRouter(nullptr);
    Routing& r = routing();
    r.poster = nullptr;
    r.host_keys.clear();
    r.generic.clear();
}

bool RoutePointerButtonEvent(InputBindingKey key, float value) {
    const InputCapture c = GetInputCapture();
    if (!c.context) return false;
    const u32 button = key.data;
    // Dear ImGui has five mouse buttons, 0 to 4; higher ones are left to the caller.
    if (button > 4) return false;
    const bool down = value != 0.0f;
    post([button, down] { ImGuiKeys::AddMouseButtonEvent(static_cast<int>(button), down); });
    return c.mouse;
}

bool RoutePointerAxisEvent(InputBindingKey key, float value) {
    const InputCapture c = GetInputCapture();
    if (!c.context || value == 0.0f) return false;
    const u32 axis = key.data;
    // Motion is the pointer position, which the UI reads on its own.
    if (axis < 2) return false;
    // Axis 2 is the horizontal wheel; the remaining axes scroll vertically.
    if (axis == 2) post([value] { ImGuiKeys::AddMouseWheelEvent(value, 0.0f); });
    else post([value] { ImGuiKeys::AddMouseWheelEvent(0.0f, value); });
    return c.mouse;
}

bool RouteHostKeyEvent(InputBindingKey key, float value) {
    const InputCapture c = GetInputCapture();
    if (!c.context) return false;
    const auto it = routing().host_keys.find(key.data);
    if (it == routing().host_keys.end()) return false;
    const u16 k = it->second;
    const bool down = value != 0.0f;
    u16 mod = ImGuiKeys::None;
    using namespace ImGuiKeys;
    // A modifier key is sent twice, as itself and as the modifier state that Dear ImGui keeps
    // separately. Both go in one posted job, so no frame can begin between them.
    if (k == LeftCtrl || k == RightCtrl) mod = ModCtrl;
    else if (k == LeftShift || k == RightShift) mod = ModShift;
    else if (k == LeftAlt || k == RightAlt) mod = ModAlt;
    else if (k == LeftSuper || k == RightSuper) mod = ModSuper;
    post([k, mod, down] {
        ImGuiKeys::AddKeyEvent(k, down);
        if (mod != ImGuiKeys::None) ImGuiKeys::AddKeyEvent(mod, down);
    });
    return c.keyboard;
}

u16 GenericBindingKey(GenericInputBinding binding) {
    using namespace ImGuiKeys;
    // Indexed by binding number. The D-pad (1 to 4), the left stick (5 to 8) and the right stick
    // (10 to 13) share the four D-pad keys, so each of them can navigate. The order within the
    // groups differs: 3 is left on the D-pad, while 7 is down on the left stick.
    static constexpr u16 kKeys[26] = {
        None,           GamepadDpadUp,   GamepadDpadRight, GamepadDpadLeft,  GamepadDpadDown, GamepadDpadUp,
        GamepadDpadRight, GamepadDpadDown, GamepadDpadLeft, GamepadL3,       GamepadDpadUp,   GamepadDpadRight,
        GamepadDpadDown, GamepadDpadLeft, GamepadR3,       GamepadFaceUp,    GamepadFaceRight, GamepadFaceDown,
        GamepadFaceLeft, GamepadBack,     GamepadStart,     None,             GamepadL1,       GamepadL2,
        GamepadR1,
        // R2 has its own key, apart from L2.
        GamepadR2,
    };
    const u32 n = binding_number(binding);
    return n < 26 ? kKeys[n] : None;
}

bool RouteGenericInputEvent(GenericInputBinding key, InputLayout layout, float value, u32 device) {
    const InputCapture c = GetInputCapture();
    if (!c.context) return false;
    const u32 b = binding_number(key);
    // Numbers 0 and 21 map to None, and numbers past 25 have no table entry.
    if (b > 25 || b == 0 || b == 21) return false;
    GenericInputState& st = routing().generic[device];
    const bool pressed = value > 0.0f;
    // One D-pad axis at a time: with up held, pressing right is recorded but not sent. Releases do
    // go through, so a direction cannot stay stuck down. Stick directions have other numbers and
    // skip this test, as RouteGenericAxisEvent has already picked their dominant axis.
    if (b == 2 || b == 3) {
        st.dpad_horizontal = pressed;
        if (pressed && st.dpad_vertical) return false;
    } else if (b == 1 || b == 4) {
        st.dpad_vertical = pressed;
        if (pressed && st.dpad_horizontal) return false;
    }
    u16 k = GenericBindingKey(key);
    // The swap works on the translated key, so GenericBindingKey stays independent of the setting.
    if (routing().swap_north_west.load(std::memory_order_relaxed)) {
        if (k == ImGuiKeys::GamepadFaceUp) k = ImGuiKeys::GamepadFaceLeft;
        else if (k == ImGuiKeys::GamepadFaceLeft) k = ImGuiKeys::GamepadFaceUp;
    }
    // The glyph style travels with the event and changes on the thread that draws, so the prompts
    // follow the pad used last.
    post([k, layout, pressed, value] {
        ImGuiFullscreen::SetControllerGlyphStyle(layout);
        ImGuiKeys::AddKeyAnalogEvent(k, pressed, value);
    });
    return c.keyboard;
}

void RouteGenericAxisEvent(GenericInputBinding negative, GenericInputBinding positive, InputLayout layout,
                           float value, u32 device) {
    const u32 n = binding_number(negative), p = binding_number(positive);
    // The negative binding identifies the stick axis: 5 and 10 are up on the left and right stick,
    // 8 and 13 are left.
    if (n == 5 || n == 8 || n == 10 || n == 13) {
        StickState& s = routing().generic[device].stick[(n == 10 || n == 13) ? 1 : 0];
        const bool y_axis = n == 5 || n == 10;
        float& last = y_axis ? s.last_y : s.last_x;
        const float other = y_axis ? s.last_x : s.last_y;
        // The raw value is stored even when the other axis dominates, because the other axis
        // compares itself with it. With y at 0.8, an x of 0.6 counts as 0 and gives no direction.
        last = value;
        // Only the dominant axis gives a direction.
        const float v = std::fabs(value) < std::fabs(other) ? 0.0f : value;
        bool& neg = y_axis ? s.neg_y : s.neg_x;
        bool& pos = y_axis ? s.pos_y : s.pos_x;
        const bool new_neg = direction_active(neg, v, true);
        const bool new_pos = direction_active(pos, v, false);
        if (new_neg != neg) {
            // The flag changes before the event is sent, and an axis report that leaves the
            // direction unchanged sends nothing.
            neg = new_neg;
            RouteGenericInputEvent(negative, layout, new_neg ? 1.0f : 0.0f, device);
        }
        if (p != 0 && new_pos != pos) {
            pos = new_pos;
            RouteGenericInputEvent(positive, layout, new_pos ? 1.0f : 0.0f, device);
        }
        return;
    }
    // Other axes, such as triggers, use a fixed threshold of 0.5 and keep no state here, so each
    // report sends its result again; repeats add no new press, because set_value looks for
    // changes. A value of 0.7 sends 0 to the negative binding and 1 to the positive. Binding 0
    // means that side is unbound.
    if (n != 0) RouteGenericInputEvent(negative, layout, value < -0.5f ? 1.0f : 0.0f, device);
    if (p != 0) RouteGenericInputEvent(positive, layout, value > 0.5f ? 1.0f : 0.0f, device);
}

void SetSwapNorthWestButtons(bool swap) { routing().swap_north_west.store(swap, std::memory_order_relaxed); }
bool GetSwapNorthWestButtons() { return routing().swap_north_west.load(std::memory_order_relaxed); }


} // namespace ImGuiManager
