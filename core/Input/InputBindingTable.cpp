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

struct Tables {
    // Equal keys keep their registration order: one list per masked key.
    std::unordered_map<u64, BindingList> bindings;
    std::vector<std::shared_ptr<InputBinding>> owned;
    std::vector<AxisHandler> keyboard_callbacks;
    std::unordered_map<u64, GenericInputBinding> generic_buttons;
    std::unordered_map<u64, std::pair<GenericInputBinding, GenericInputBinding>> generic_axes;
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
        const auto it = t().bindings.find(chord.keys[i].MaskDirection());
        if (it == t().bindings.end()) continue;
        for (size_t j = 0; j < it->second.size(); ++j) {
            InputBinding* const other = it->second[j];
            if (other == &chord || !other->is_button || other->num_keys >= chord.num_keys) continue;
            const bool was_complete = other->current_mask == other->full_mask;
            other->current_mask = 0;
            if (was_complete && other->button) {
                other->button(-1);
                if (t().generation != generation) return false;
            }
        }
    }
    return true;
}

InputLayout layout_of(InputBindingKey key) {
    InputSource* source = GetInputSource(key.source_type);
    return source ? source->GetControllerLayout(key.source_index) : InputLayout::Unknown;
}

u32 device_of(InputBindingKey key) {
    return static_cast<u32>(key.source_type) * 256 + key.source_index;
}

} // namespace

bool DispatchBindings(InputBindingKey key, float value, bool skip) {
    Tables& tables = t();
    const u64 generation = tables.generation;
    const u64 masked = key.MaskDirection();
    const auto it = tables.bindings.find(masked);
    if (it == tables.bindings.end()) return false;
    const DispatchScope scope(tables);
    const BindingList& list = it->second;
    u32 min_keys = 0;
    for (size_t n = 0; n < list.size(); ++n) {
        InputBinding* const b = list[n];
        u32 slot = 0;
        while (slot + 1 < b->num_keys && b->keys[slot].MaskDirection() != masked)
            ++slot;
        const InputBindingKey k = b->keys[slot];
        const bool pressed = k.modifier == InputModifier::Negate ? value < 0.0f : value > 0.0f;
        const float v = binding_value(k, value);
        if (b->is_button) {
            if (min_keys > b->num_keys) continue;
            const u8 prev = b->current_mask;
            const u8 now = pressed ? static_cast<u8>(prev | (1u << slot)) : static_cast<u8>(prev & ~(1u << slot));
            b->current_mask = now;
            const bool was_full = prev == b->full_mask;
            const bool is_full = now == b->full_mask;
            if (b->num_keys >= 2 && is_full && !was_full) {
                min_keys = std::max<u32>(min_keys, b->num_keys);
                if (!cancel_shorter(*b, generation)) return true;
            }
            if (was_full != is_full && b->num_keys >= min_keys && b->button) {
                b->button(skip ? -1 : (v > 0.0f ? 1 : 0));
                if (tables.generation != generation) return true;
            }
        } else if (v >= 0.0f && (!skip || v == 0.0f) && b->axis) {
            b->axis(key, v);
            if (tables.generation != generation) return true;
        }
    }
    return true;
}

bool ProcessInputEvent(InputBindingKey key, float value, GenericInputBinding generic_button,
                       GenericInputBinding generic_negative, GenericInputBinding generic_positive) {
    Tables& tables = t();
    if (tables.has_hook.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> lock(tables.hook_mutex);
        if (tables.hook) {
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
        if (ImGuiManager::ProcessHostKeyEvent(key, value)) return DispatchBindings(key, value, true);
        for (const AxisHandler& callback : tables.keyboard_callbacks)
            if (callback) callback(key, value);
        return DispatchBindings(key, value, false);
    }
    if (key.source_type == InputSourceType::Pointer && key.source_subtype == InputSubtype::Button)
        return DispatchBindings(key, value, ImGuiManager::ProcessPointerButtonEvent(key, value));
    if (key.source_subtype == InputSubtype::Axis) {
        if ((generic_negative == GenericInputBinding::Unknown || generic_positive == GenericInputBinding::Unknown) &&
            !tables.generic_axes.empty()) {
            const auto found = tables.generic_axes.find(key.MaskDirection());
            if (found != tables.generic_axes.end()) {
                if (generic_negative == GenericInputBinding::Unknown) generic_negative = found->second.first;
                if (generic_positive == GenericInputBinding::Unknown) generic_positive = found->second.second;
            }
        }
        if (generic_negative != GenericInputBinding::Unknown || generic_positive != GenericInputBinding::Unknown)
            ImGuiManager::ProcessGenericAxisEvent(generic_negative, generic_positive, layout_of(key), value,
                                                  device_of(key));
        return DispatchBindings(key, value, false);
    }
    if (key.source_subtype == InputSubtype::Button) {
        if (generic_button == GenericInputBinding::Unknown && !tables.generic_buttons.empty()) {
            const auto found = tables.generic_buttons.find(key.MaskDirection());
            if (found != tables.generic_buttons.end()) generic_button = found->second;
        }
        if (generic_button == GenericInputBinding::Unknown) return DispatchBindings(key, value, false);
        const bool consumed =
            ImGuiManager::ProcessGenericInputEvent(generic_button, layout_of(key), value, device_of(key));
        return DispatchBindings(key, value, value != 0.0f && consumed);
    }
    return DispatchBindings(key, value, false);
}

void SetInterceptHook(InputInterceptHook::Callback callback) {
    std::unique_lock<std::mutex> lock(t().hook_mutex);
    t().hook = std::move(callback);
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

std::mutex& BindingWriteMutex() {
    return t().write_mutex;
}

void ClearBindingTables() {
    Tables& tables = t();
    if (tables.dispatch_depth > 0)
        tables.retired.push_back(std::move(tables.owned));
    tables.owned.clear();
    tables.bindings.clear();
    tables.keyboard_callbacks.clear();
    tables.generic_buttons.clear();
    tables.generic_axes.clear();
    tables.binding_count = 0;
    ++tables.generation;
}

void AddBinding(std::shared_ptr<InputBinding> binding) {
    Tables& tables = t();
    binding->current_mask = 0;
    for (u32 i = 0; i < binding->num_keys; ++i) {
        tables.bindings[binding->keys[i].MaskDirection()].push_back(binding.get());
    }
    tables.owned.push_back(std::move(binding));
    ++tables.binding_count;
}

void AddKeyboardCallback(AxisHandler handler) {
    t().keyboard_callbacks.push_back(std::move(handler));
}

void AddGenericButtonMapping(InputBindingKey key, GenericInputBinding generic) {
    t().generic_buttons.emplace(key.MaskDirection(), generic);
}

void SetGenericAxisMapping(InputBindingKey key, bool negative_half, GenericInputBinding generic) {
    auto& entry = t().generic_axes[key.MaskDirection()];
    (negative_half ? entry.first : entry.second) = generic;
}

bool HasPointerAxisBinding() {
    for (const auto& [masked, list] : t().bindings) {
        InputBindingKey key;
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
