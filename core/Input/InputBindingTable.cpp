/*
 * Routes host input events to the handlers bound to their keys. An event passes the intercept
 * hook, then the interface where that applies, and last the table entry found under its masked
 * key, where bindings update their mask of held keys or receive an axis value. All of this works
 * on one shared set of tables, which is refilled by clearing it and adding bindings and mappings
 * again. A handler may do that in the middle of a dispatch: the generation counter tells the
 * running loop to stop, and the depth counter keeps the old records alive until the outermost
 * dispatch ends.
 */
#include "core/Input/InputBindingTable.h"

#include "core/Input/InputSource.h"
#include "core/Input/InputManager.h"
#include "core/Input/InputUIRouting.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <vector>

namespace InputManager {

namespace {

// The bindings of one key, pointing into the owned records. Most keys have one or two, kept in the table's
// node itself so that dispatch reaches the record with one load less.
class BindingList {
public:
    size_t size() const { return m_count; }
    // No bounds check: i must be below size(). Index 2 is the first one in m_more, at position 0.
    InputBinding* operator[](size_t i) const { return i < kInline ? m_inline[i] : m_more[i - kInline]; }
    void push_back(InputBinding* b) {
        if (m_count < kInline)
            m_inline[m_count] = b;
        else
            m_more.push_back(b);
        ++m_count;
    }

private:
    static constexpr size_t kInline = 2;
    std::array<InputBinding*, kInline> m_inline{};
    std::vector<InputBinding*> m_more;
    size_t m_count = 0;
};

// Everything an event of one masked key needs, so that an event looks its key up once.
struct KeyEntry {
    // Equal keys keep their registration order.
    BindingList bindings;
    // A button key uses this one; an axis uses the two halves below. An entry may hold only these
    // mappings and no bindings at all.
    GenericInputBinding button = GenericInputBinding::Unknown;
    GenericInputBinding negative = GenericInputBinding::Unknown;
    GenericInputBinding positive = GenericInputBinding::Unknown;
};

struct Tables {
    std::unordered_map<u64, KeyEntry> keys;
    // Sole owner of the records within the tables; the lists in keys hold raw pointers into them,
    // so both must be cleared together.
    std::vector<std::shared_ptr<InputBinding>> owned;
    std::vector<AxisHandler> keyboard_callbacks;
    size_t binding_count = 0;
    // Bumped by every clear: a handler that rebuilt the table ends the dispatch that called it.
    u64 generation = 0;
    // While a dispatch runs, a clear keeps the old bindings here, so no handler is destroyed while it runs.
    u32 dispatch_depth = 0;
    std::vector<std::vector<std::shared_ptr<InputBinding>>> retired;
    std::mutex write_mutex;
    std::mutex hook_mutex;
    // Read before the hook mutex is taken, so events without a hook never lock.
    std::atomic<bool> has_hook{false};
    InputInterceptHook::Callback hook;
};

// Counts a running dispatch; the last one to end lets the retired bindings go.
struct DispatchScope {
    // The depth is a plain counter: dispatches may nest on one thread but must not overlap on two.
    Tables& tables;
    explicit DispatchScope(Tables& t) : tables(t) { ++tables.dispatch_depth; }
    ~DispatchScope() {
        if (--tables.dispatch_depth == 0 && !tables.retired.empty()) tables.retired.clear();
    }
};

// At namespace scope, so the per-event paths pay no guard for a function's static.
Tables s_tables;

Tables& t() {
    return s_tables;
}

float binding_value(InputBindingKey k, float value) {
    float v;
    switch (k.modifier) {
    case InputModifier::FullAxis: v = value * 0.5f + 0.5f; break;
    case InputModifier::Negate: v = value < 0.0f ? -value : 0.0f; break;
    case InputModifier::None: v = value > 0.0f ? value : 0.0f; break;
    default: v = 0.0f; break;
    }
    return k.invert ? 1.0f - v : v;
}

// A completed chord cancels the shorter button bindings that share its keys and stood complete.
bool cancel_shorter(const InputBinding& chord, u64 generation) {
    for (u32 i = 0; i < chord.num_keys; ++i) {
        const auto it = t().keys.find(chord.keys[i].MaskDirection());
        if (it == t().keys.end()) continue;
        const BindingList& list = it->second.bindings;
        for (size_t j = 0; j < list.size(); ++j) {
            InputBinding* const other = list[j];
            if (other == &chord || !other->is_button || other->num_keys >= chord.num_keys) continue;
            const bool was_complete = other->current_mask == other->full_mask;
            // With the mask emptied, letting go of the shared key later changes nothing and sends
            // no second call. It also means that a shorter chord reached through two of the longer
            // chord's keys is cancelled once.
            other->current_mask = 0;
            if (was_complete && other->button) {
                other->button(-1);
                if (t().generation != generation) return false;
            }
        }
    }
    return true;
}

// Keyboard and pointer have no source object, so their layout is Unknown.
InputLayout layout_of(InputBindingKey key) {
    InputSource* source = GetInputSource(key.source_type);
    return source ? source->GetControllerLayout(key.source_index) : InputLayout::Unknown;
}

// The index stays below 256, so numbers of different source types cannot collide: SDL index 1
// gives 2 * 256 + 1 = 513.
u32 device_of(InputBindingKey key) {
    return static_cast<u32>(key.source_type) * 256 + key.source_index;
}

const KeyEntry* find_entry(u64 masked) {
    const auto it = t().keys.find(masked);
    return it == t().keys.end() ? nullptr : &it->second;
}

// The bindings of a key already looked up (null when the table has no entry for it).
// Inlined into both callers: the per-event path pays no extra call.
[[gnu::always_inline]] inline bool dispatch_entry(const KeyEntry* entry, InputBindingKey key, float value, bool skip) {
    // An entry that holds only generic mappings counts as unbound.
    if (!entry || entry->bindings.size() == 0) return false;
    Tables& tables = t();
    // Taken before any handler runs; a different value later means that entry and list are gone.
    const u64 generation = tables.generation;
    const u64 masked = key.MaskDirection();
    const DispatchScope scope(tables);
    const BindingList& list = entry->bindings;
    u32 min_keys = 0;
    for (size_t n = 0; n < list.size(); ++n) {
        InputBinding* const b = list[n];
        u32 slot = 0;
        // Finds which of the binding's keys this event is. The last slot needs no test, because a
        // binding is listed only under its own keys.
        while (slot + 1 < b->num_keys && b->keys[slot].MaskDirection() != masked)
            ++slot;
        const InputBindingKey k = b->keys[slot];
        const bool pressed = k.modifier == InputModifier::Negate ? value < 0.0f : value > 0.0f;
        const float v = binding_value(k, value);
        if (b->is_button) {
            // A longer chord has just completed on this key, so shorter button bindings later in
            // the list are passed over. One that came earlier has already been called and is taken
            // back by cancel_shorter: with B registered before A & B, pressing B second sends B a
            // 1 and then a -1.
            if (min_keys > b->num_keys) continue;
            const u8 prev = b->current_mask;
            // The mask follows the keys even when the interface took the event, so chords stay in
            // step with what is held. With slot 0 held the mask is 1, and pressing slot 1 makes it
            // 3.
            const u8 now = pressed ? static_cast<u8>(prev | (1u << slot)) : static_cast<u8>(prev & ~(1u << slot));
            b->current_mask = now;
            const bool was_full = prev == b->full_mask;
            const bool is_full = now == b->full_mask;
            if (b->num_keys >= 2 && is_full && !was_full) {
                min_keys = std::max<u32>(min_keys, b->num_keys);
                if (!cancel_shorter(*b, generation)) return true;
            }
            // Only a change of completeness calls the handler, so repeated events for a held key
            // are dropped.
            if (was_full != is_full && b->num_keys >= min_keys && b->button) {
                b->button(skip ? -1 : (v > 0.0f ? 1 : 0));
                if (tables.generation != generation) return true;
            }
        } else if (v >= 0.0f && (!skip || v == 0.0f) && b->axis) {
            // A skipped event gets here only with the value 0, so an axis can still return to rest
            // while the interface takes input.
            b->axis(key, v);
            if (tables.generation != generation) return true;
        }
    }
    return true;
}

} // namespace

// Does its own lookup, so a caller that let other code run first still gets the current entry.
bool DispatchBindings(InputBindingKey key, float value, bool skip) {
    return dispatch_entry(find_entry(key.MaskDirection()), key, value, skip);
}

bool ProcessInputEvent(InputBindingKey key, float value, GenericInputBinding generic_button,
                       GenericInputBinding generic_negative, GenericInputBinding generic_positive) {
    Tables& tables = t();
    // The flag is only a hint; the hook itself is tested again under the mutex, since it may have
    // been removed in between.
    if (tables.has_hook.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> lock(tables.hook_mutex);
        if (tables.hook) {
            // The callback runs with the hook mutex held, so it must not call the functions that
            // set, remove or query the hook. It asks for its own removal through the result.
            const InputInterceptHook::CallbackResult result = tables.hook(key, value);
            using R = InputInterceptHook::CallbackResult;
            if (result == R::RemoveHookAndStop || result == R::RemoveHookAndContinue) {
                tables.hook = nullptr;
                tables.has_hook.store(false, std::memory_order_release);
            }
            if (result == R::StopProcessing || result == R::RemoveHookAndStop) return true;
        }
    }
    if (key.source_type == InputSourceType::Keyboard) {
        // A key the interface took still goes through the table, so masks are kept up and handlers
        // see a cancel, but the keyboard callbacks do not hear of it.
        if (ImGuiManager::ProcessHostKeyEvent(key, value)) return DispatchBindings(key, value, true);
        for (const AxisHandler& callback : tables.keyboard_callbacks)
            if (callback) callback(key, value);
        return DispatchBindings(key, value, false);
    }
    // The interface runs while the argument is evaluated, before the lookup in DispatchBindings,
    // so a rebuild it causes is already visible there.
    if (key.source_type == InputSourceType::Pointer && key.source_subtype == InputSubtype::Button)
        return DispatchBindings(key, value, ImGuiManager::ProcessPointerButtonEvent(key, value));
    const u64 masked = key.MaskDirection();
    const KeyEntry* entry = find_entry(masked);
    const u64 generation = tables.generation;
    if (key.source_subtype == InputSubtype::Axis) {
        if (entry) {
            // What the source passed in wins; the table only fills a half left Unknown.
            if (generic_negative == GenericInputBinding::Unknown) generic_negative = entry->negative;
            if (generic_positive == GenericInputBinding::Unknown) generic_positive = entry->positive;
        }
        if (generic_negative != GenericInputBinding::Unknown || generic_positive != GenericInputBinding::Unknown) {
            ImGuiManager::ProcessGenericAxisEvent(generic_negative, generic_positive, layout_of(key), value,
                                                  device_of(key));
            // The interface may have rebuilt the table.
            if (tables.generation != generation) entry = find_entry(masked);
        }
        // Unlike a button, an axis reaches its bindings whatever the interface did with it.
        return dispatch_entry(entry, key, value, false);
    }
    if (key.source_subtype == InputSubtype::Button) {
        if (generic_button == GenericInputBinding::Unknown && entry) generic_button = entry->button;
        if (generic_button == GenericInputBinding::Unknown) return dispatch_entry(entry, key, value, false);
        const bool consumed =
            ImGuiManager::ProcessGenericInputEvent(generic_button, layout_of(key), value, device_of(key));
        if (tables.generation != generation) entry = find_entry(masked);
        // Only a press is withheld. The release goes out as a plain 0, so a handler may see -1
        // followed by 0.
        return dispatch_entry(entry, key, value, value != 0.0f && consumed);
    }
    return dispatch_entry(entry, key, value, false);
}

void SetInterceptHook(InputInterceptHook::Callback callback) {
    std::unique_lock<std::mutex> lock(t().hook_mutex);
    t().hook = std::move(callback);
    // An empty callback leaves the flag false, the same state as after a removal.
    t().has_hook.store(static_cast<bool>(t().hook), std::memory_order_release);
}

void RemoveInterceptHook() {
    std::unique_lock<std::mutex> lock(t().hook_mutex);
    t().hook = nullptr;
    t().has_hook.store(false, std::memory_order_release);
}

bool HasInterceptHook() {
    std::unique_lock<std::mutex> lock(t().hook_mutex);
    return static_cast<bool>(t().hook);
}

// The functions that fill the tables do not lock this themselves; the caller holds it across the
// whole rebuild.
std::mutex& BindingWriteMutex() {
    return t().write_mutex;
}

void ClearBindingTables() {
    Tables& tables = t();
    if (tables.dispatch_depth > 0)
        tables.retired.push_back(std::move(tables.owned));
    // Outside a dispatch this destroys the bindings at once; inside one they have already moved to
    // retired.
    tables.owned.clear();
    // Generic mappings live in the same entries and go too, so they must be added again along with
    // the bindings. The intercept hook stays.
    tables.keys.clear();
    tables.keyboard_callbacks.clear();
    tables.binding_count = 0;
    ++tables.generation;
}

void AddBinding(std::shared_ptr<InputBinding> binding) {
    Tables& tables = t();
    binding->current_mask = 0;
    for (u32 i = 0; i < binding->num_keys; ++i) {
        // A chord is listed under each of its keys, so an event for any of them finds it. The raw
        // pointer has to be taken before the move below empties the shared pointer.
        tables.keys[binding->keys[i].MaskDirection()].bindings.push_back(binding.get());
    }
    tables.owned.push_back(std::move(binding));
    // Counts bindings, not keys: a chord of three adds one.
    ++tables.binding_count;
}

void AddKeyboardCallback(AxisHandler handler) {
    t().keyboard_callbacks.push_back(std::move(handler));
}

void AddGenericButtonMapping(InputBindingKey key, GenericInputBinding generic) {
    // The first mapping of a key holds.
    GenericInputBinding& button = t().keys[key.MaskDirection()].button;
    if (button == GenericInputBinding::Unknown) button = generic;
}

void SetGenericAxisMapping(InputBindingKey key, bool negative_half, GenericInputBinding generic) {
    KeyEntry& entry = t().keys[key.MaskDirection()];
    (negative_half ? entry.negative : entry.positive) = generic;
}

bool HasPointerAxisBinding() {
    for (const auto& [masked, entry] : t().keys) {
        // Such an entry was created by a generic mapping alone.
        if (entry.bindings.size() == 0) continue;
        InputBindingKey key;
        // Masking keeps source type, subtype and data, so the fields tested next can be read back
        // from the map's key. Data 0 and 1 are X and Y; the wheel axes, 2 and 3, do not count.
        key.bits = masked;
        if (key.source_type == InputSourceType::Pointer && key.source_subtype == InputSubtype::Axis &&
            key.data <= 1)
            return true;
    }
    return false;
}

size_t GetBindingCount() {
    return t().binding_count;
}

} // namespace InputManager
