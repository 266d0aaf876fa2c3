// Events through the input manager's entry to a bound pad input, against a plain hash multimap lookup of the
// same keys reaching the same pad call: the routing's own cost on top of the lookup.
#include "core/Input/Bindings/InputBindingSetup.h"
#include "core/Input/InputManager.h"
#include "core/SIO/Pad/PadSlots.h"
#include "tests/core/Input/fake_input_source.h"

#include "common/MemorySettingsInterface.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <unordered_map>

namespace {

// Times two ways of delivering a button value to a pad: through the input manager's dispatch, and
// through a hash multimap whose callbacks call the pad directly. Both loops share one setup and
// walk the same sixteen keys in the same order. The count has to stay a power of two, because the
// loops wrap their index with kButtons - 1 as a mask.
constexpr s32 kButtons = 16;

InputBindingKey key_of(s32 i) {
    return InputSource::MakeButtonKey(InputSourceType::SDL, 0, i);
}

void set_up() {
    // Both benchmarks call this, and the library may run each several times, so the flag keeps the
    // source and bindings from being installed again.
    static bool done = false;
    if (done) return;
    done = true;
    InputManager::SetInputSource(InputSourceType::SDL, std::make_unique<input_test::FakeSource>());
    MemorySettingsInterface si;
    const char* names[] = {"Up", "Right", "Down", "Left", "Triangle", "Circle", "Cross", "Square",
                           "Select", "Start", "L1", "L2", "R1", "R2", "L3", "R3"};
    for (s32 i = 0; i < kButtons; ++i)
        si.SetStringList("Pad1", names[i], {"SDL-0/Button" + std::to_string(i)});
    Pad::ApplyConfiguration(si);
    InputManager::RebuildBindings(si, si, si, false, false);
}

void BM_ProcessInputEvent(benchmark::State& state) {
    set_up();
    s32 i = 0;
    for (auto _ : state) {
        // The low four bits pick the button and the next bit the value: events 0 to 15 send 0, 16
        // to 31 send 1.
        benchmark::DoNotOptimize(InputManager::ProcessInputEvent(key_of(i & (kButtons - 1)), (i >> 4) & 1));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProcessInputEvent);

void BM_PlainMultimapLookup(benchmark::State& state) {
    set_up();
    std::unordered_multimap<u64, std::function<void(float)>> table;
    for (s32 n = 0; n < kButtons; ++n)
        table.emplace(key_of(n).bits, [n](float v) { Pad::SetPadInput(0, static_cast<u32>(n), v); });
    s32 i = 0;
    for (auto _ : state) {
        const auto range = table.equal_range(key_of(i & (kButtons - 1)).bits);
        for (auto it = range.first; it != range.second; ++it)
            it->second(static_cast<float>((i >> 4) & 1));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainMultimapLookup);

} // namespace

BENCHMARK_MAIN();
