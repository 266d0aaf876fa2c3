// runtime_demo <module folder or library> [guest ELF]: the road as far as it goes without the host program:
// the processor check, the module gate, the runtime and its binding, then either one guest call into the
// hand-written module, or the translated guest program run on the game thread until it ends.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/kernel/ee_scheduler.h"
#include "runtime/core/elf_loader.h"
#include "runtime/module/game_module_loader.h"
#include "runtime/module/host_function_table.h"
#include "runtime/core/ps2_runtime.h"

namespace {

constexpr uint32_t kEntry = 0x00100000; // the hand-written module's first function
constexpr uint32_t kData = 0x00200000;

int call_fixture(PS2Runtime& runtime) {
    bind_host_function_table(&runtime);
    uint8_t* rdram = runtime.memory().rdram();
    const uint32_t seed = 41;
    std::memcpy(rdram + kData, &seed, 4);
    R5900Context& ctx = runtime.context();
    ctx.r[kRegA0].ud[0] = kData;
    ctx.r[kRegA1].ud[0] = 1;
    ctx.pc = 0x1000;
    PS2Runtime::guestBranch(&runtime, rdram, &ctx, kEntry, 0x1000, 0x1008, kBranchDirectCall, "jal");
    uint32_t result;
    std::memcpy(&result, rdram + kData + 4, 4);
    std::printf("[qor] guest call at 0x%x: v0=0x%llx, guest word 0x%x=0x%x, pc=0x%x\n", kEntry,
                static_cast<unsigned long long>(ctx.r[kRegV0].ud[0]), kData + 4, result, ctx.pc);
    return result == seed + 1 ? 0 : 4;
}

int run_program(PS2Runtime& runtime, const std::string& elf) {
    if (!loadELF(&runtime, elf)) return 4; // binds the module through the native overrides
    if (!is_runtime_bound()) {
        std::fprintf(stderr,
                     "[qor] the game module is not bound to the runtime: its bind did not run in loadELF\n");
        return 4;
    }
    if (!runtime.startExecution()) return 4;
    // The guest kernel keeps running after the program's last thread exits, as the console does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (runtime.isGameThreadRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    runtime.stop();
    const EeScheduler::Statistics stats = runtime.eeScheduler()->statistics();
    std::printf("[qor] game thread %s after %llu guest function dispatches and %llu vblanks\n",
                runtime.gameThreadFailed() ? "failed" : "stopped",
                static_cast<unsigned long long>(stats.dispatches),
                static_cast<unsigned long long>(runtime.eeScheduler()->vblankCount()));
    return runtime.gameThreadFailed() ? 4 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: runtime_demo <module folder or library> [guest ELF]\n");
        return 2;
    }
    if (const int code = require_avx2()) return code;
    std::string error;
    if (!load_game_module(argv[1], error)) {
        std::fprintf(stderr, "[qor] %s\n", error.c_str());
        return 2;
    }
    PS2Runtime runtime;
    runtime.setHostOwnsWindow(true);
    if (!runtime.initialize()) return 4;
    if (!write_crash_marker()) return 4;
    const int code = argc == 3 ? run_program(runtime, argv[2]) : call_fixture(runtime);
    remove_crash_marker();
    return code;
}
