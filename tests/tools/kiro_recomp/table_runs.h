#pragma once
// A nest's runs over a table and a second region (objects, a second table), called as f(params, table,
// second, out): the reference through RDRAM's mirror, plainly and with the host writing the largest value over
// the table at its timers, against each way's run (expect_loop_runs).
#include "tests/tools/kiro_recomp/loop_words.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kiro_test {

struct TableRun {
    std::string what; // the failure text
    uint32_t entry = 0, fcr31 = 0;
    uint32_t table = 0, table_words = 0, second = 0, second_words = 0, out = 0;
    bool outputs_placed = true; // false: the outputs lie over the table, which places their words
    // Where set, the second region is read through the mirror (the host entries), and the read of `trigger`
    // makes the host write through put.
    uint32_t trigger = 0;
    std::function<void(const std::function<void(uint32_t, uint32_t)>& put)> at_trigger = nullptr;
};

// start: the params, the table's words then the second region's, the outputs.
inline void expect_table_runs(ModuleHarness& h, const TableRun& r, const LoopWords& start) {
    constexpr uint32_t kRamEnd = ModuleHarness::kRamSize;
    const uint32_t params = static_cast<uint32_t>(start.params.size()),
                   outputs = static_cast<uint32_t>(start.outputs.size());
    auto put = [&](uint32_t a, uint32_t v) {
        if (a < kRamEnd) h.write32(a, v);
    };
    auto get = [&](uint32_t a) { return a < kRamEnd ? h.read32(a) : 0u; };
    auto run = [&](uint32_t base, uint64_t deadline, bool timers, bool quiet, bool down) {
        for (uint32_t i = 0; i < params; ++i) put(kLoopParams + 4 * i, start.params[i]);
        for (uint32_t i = 0; i < r.table_words; ++i) put(r.table + 4 * i, start.inputs[i]);
        for (uint32_t i = 0; i < r.second_words; ++i) put(r.second + 4 * i, start.inputs[r.table_words + i]);
        if (r.outputs_placed)
            for (uint32_t i = 0; i < outputs; ++i) put(r.out + 4 * i, start.outputs[i]);
        start_loop_run(h, r.fcr31, deadline, timers ? 100 : ~uint64_t(0));
        if (timers && !quiet)
            h.on_timer_update = [&] {
                for (uint32_t i = 0; i < r.table_words; ++i) put(r.table + 4 * i, 0x7F7FFFFFu);
            };
        if (r.at_trigger)
            h.on_slow_read = [&](uint32_t a) {
                if ((a & 0x1FFFFFFFu) == r.trigger) r.at_trigger(put);
            };
        const uint32_t second_base = r.at_trigger ? kLoopMirror : base;
        call_rounding(h, r.entry, {base + kLoopParams, base + r.table, second_base + r.second, base + r.out}, down);
        end_loop_run(h, timers);
        h.on_slow_read = nullptr;
        LoopWords w = read_loop_words(h, get, kLoopParams, params, r.table, r.table_words, r.out, outputs);
        for (uint32_t i = 0; i < r.second_words; ++i) w.inputs.push_back(get(r.second + 4 * i));
        return w;
    };
    const LoopWords want = run(kLoopMirror, ~uint64_t(0), false, false, false),
                    want_timers = run(kLoopMirror, ~uint64_t(0), true, false, false),
                    want_resumed = run(kLoopMirror, 0, false, false, false);
    expect_loop_runs(r.what, want, want_timers, [&](const LoopRunWay& way) {
        return run(0, way.deadline, way.timers, way.quiet, way.down);
    }, &want_resumed);
}

} // namespace kiro_test
