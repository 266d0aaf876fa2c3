/*
 * Workers draw function indices from a shared counter and write each result into the slot of that
 * index, so the order in which threads finish never reaches the output. Once the workers are
 * joined, the slots are gathered in index order and each emitter's facts go to main. With one
 * thread no pool starts, and the caller both emits and reports.
 */
#include "tools/kiro_recomp/parallel_emit.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace kiro {

namespace {

struct Slot {
    bool translated = false;
    EmittedFunction function;
    std::vector<Diagnostic> diagnostics;
};

} // namespace

EmittedProgram emit_functions(const ProgramAnalysis& analysis, CodeEmitter& main,
                              const std::vector<std::string>& host_names,
                              const std::vector<std::string>& handler_names, unsigned threads,
                              const std::function<void(size_t)>& done) {
    const size_t total = analysis.functions.size();
    std::vector<Slot> slots(total);
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable progressed;
    size_t finished = 0; // under lock

    // Zero threads become 1, 8 threads for 3 functions become 3, and an empty program still gets
    // 1.
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<size_t>(total, 1))));
    std::vector<std::unique_ptr<CodeEmitter>> emitters;
    for (unsigned t = 0; t < threads; ++t)
        emitters.push_back(std::make_unique<CodeEmitter>(analysis, host_names, handler_names));
    auto work = [&](CodeEmitter& emitter) {
        for (size_t i = next++; i < total; i = next++) {
            Slot& slot = slots[i];
            const GuestFunction& f = analysis.functions[i];
            if (f.kind != FunctionKind::Skipped) {
                // The emitter's list runs on across functions, so only what lies past the earlier
                // size is this one's: 5 before and 7 after gives the last two.
                const size_t before = emitter.diagnostics().size();
                slot.function = emitter.emit(f);
                slot.translated = true;
                slot.diagnostics.assign(emitter.diagnostics().begin() + static_cast<std::ptrdiff_t>(before),
                                        emitter.diagnostics().end());
            }
            // Skipped functions count too, or the reporting loop would never reach total.
            std::lock_guard<std::mutex> g(lock);
            ++finished;
            if (threads == 1)
                done(finished);
            else
                progressed.notify_one();
        }
    };
    std::vector<std::thread> pool;
    // With threads at 4, three workers start on emitters 1 to 3; the caller is the fourth thread.
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work, std::ref(*emitters[t]));
    if (threads == 1) {
        work(*emitters[0]);
    } else {
        // The calling thread reports progress; the workers emit.
        for (size_t reported = 0; reported < total;) {
            std::unique_lock<std::mutex> g(lock);
            progressed.wait(g, [&] { return finished > reported; });
            const size_t now = finished;
            g.unlock();
            // One wake may cover several functions: from 2 to 5, done gets 3, 4 and 5. It runs
            // unlocked, so workers can go on counting meanwhile.
            while (reported < now)
                done(++reported);
        }
    }
    // Destroying a thread that is still joinable would terminate the program.
    for (std::thread& t : pool)
        t.join();

    EmittedProgram program;
    program.functions.reserve(total);
    for (Slot& slot : slots) {
        if (!slot.translated) continue;
        program.functions.push_back(std::move(slot.function));
        program.diagnostics.insert(program.diagnostics.end(), slot.diagnostics.begin(), slot.diagnostics.end());
    }
    for (const auto& e : emitters)
        main.take_program_facts(*e);
    return program;
}

} // namespace kiro
