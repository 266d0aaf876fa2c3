#pragma once
// The binding table: host keys to pad inputs, macros, hotkeys and USB inputs, with chords of up to four
// keys, the entry every device source reports its changes to, and the UI's and the intercept hook's turn
// before the bindings.

#include "core/Input/InputBindingKey.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace InputInterceptHook {
enum class CallbackResult : u8 {
    StopProcessing = 0,
    ContinueProcessing = 1,
    RemoveHookAndStop = 2,
    RemoveHookAndContinue = 3,
};
using Callback = std::function<CallbackResult(InputBindingKey key, float value)>;
} // namespace InputInterceptHook

namespace InputManager {

constexpr u32 MAX_KEYS_PER_BINDING = 4;

// 1 pressed, 0 released, -1 cancelled (a longer chord took over, or the UI took the event).
using ButtonHandler = std::function<void(s32 value)>;
// The event's key as the source reported it, and a value 0..1.
using AxisHandler = std::function<void(InputBindingKey key, float value)>;

struct InputBinding {
    std::array<InputBindingKey, MAX_KEYS_PER_BINDING> keys{};
    ButtonHandler button;
    AxisHandler axis;
    bool is_button = false;
    u8 num_keys = 0;
    u8 full_mask = 0;
    u8 current_mask = 0;
};

// True when the hook consumed the event or the key has bindings.
bool ProcessInputEvent(InputBindingKey key, float value, GenericInputBinding generic_button = {},
                       GenericInputBinding generic_negative = {}, GenericInputBinding generic_positive = {});
// Runs the bindings of one key; skip says the UI took the event. True when the table holds the key.
bool DispatchBindings(InputBindingKey key, float value, bool skip);

void SetInterceptHook(InputInterceptHook::Callback callback);
void RemoveInterceptHook();
bool HasInterceptHook();

// What the rebuild fills, under the binding write mutex, with nothing dispatching.
std::mutex& BindingWriteMutex();
void ClearBindingTables();
// The keys and handler are set; the entries go in under each key's masked form, after earlier ones.
void AddBinding(std::shared_ptr<InputBinding> binding);
void AddKeyboardCallback(AxisHandler handler);
// The first mapping of a button key stays.
void AddGenericButtonMapping(InputBindingKey key, GenericInputBinding generic);
// A later mapping of the same half replaces the earlier.
void SetGenericAxisMapping(InputBindingKey key, bool negative_half, GenericInputBinding generic);
// The table holds a pointer X or Y axis (the pointer then moves relatively).
bool HasPointerAxisBinding();
size_t GetBindingCount();

} // namespace InputManager
