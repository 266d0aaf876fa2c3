// runtime_demo <module folder or library>: the road as far as it goes without the recompiler: the processor
// check, the module gate, the runtime and its binding, then one guest call into the module's code.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/game_module_loader.h"
#include "runtime/host_function_table.h"
#include "runtime/ps2_runtime.h"

namespace {

constexpr uint32_t kEntry = 0x00100000; // the hand-written module's first function
constexpr uint32_t kData = 0x00200000;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: runtime_demo <module folder or library>\n");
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
    bind_host_function_table(&runtime);
    if (!is_runtime_bound() || !write_crash_marker()) {
        std::fprintf(stderr, "[qor] the game setup failed\n");
        return 4;
    }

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
    remove_crash_marker();
    return result == seed + 1 ? 0 : 4;
}
