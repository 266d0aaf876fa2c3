// Runs a guest program made into a game module: load the module, build the runtime, load the ELF, bind
// the named SDK functions to their host handlers, run the game thread until thread 1 has ended.
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/elf/elf_file.h"
#include "runtime/core/elf_loader.h"
#include "runtime/module/game_module_loader.h"
#include "runtime/module/host_function_table.h"
#include "runtime/module/game_overrides.h"
#include "runtime/sdk/native_overrides.h"
#include "runtime/core/ps2_runtime.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Function symbols of the ELF by name.
std::map<std::string, uint32_t> elf_symbols(const std::string& path) {
    std::map<std::string, uint32_t> out;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields no bytes, and the size check below then returns an empty
    // map.
    std::vector<char> f((std::istreambuf_iterator<char>(in)), {});
    if (f.size() < sizeof(Elf32Header)) return out;
    Elf32Header h;
    std::memcpy(&h, f.data(), sizeof h);
    for (uint32_t i = 0; i < h.shnum; ++i) {
        Elf32SectionHeader sh, strs;
        // Widened to size_t so that index times entry size is not cut to 32 bits.
        const size_t at = h.shoff + size_t{i} * h.shentsize;
        if (at + sizeof sh > f.size()) break;
        std::memcpy(&sh, f.data() + at, sizeof sh);
        if (sh.type != 2) continue; // SHT_SYMTAB
        // The link field of a symbol table section is the index of the string table that holds its
        // names.
        std::memcpy(&strs, f.data() + h.shoff + size_t{sh.link} * h.shentsize, sizeof strs);
        // An Elf32 symbol takes 16 bytes: name offset at 0, value at 4, and the type in the low
        // four bits of byte 12. A partial entry at the end is left out; a size of 40 gives two
        // symbols.
        for (uint32_t o = 0; o + 16 <= sh.size; o += 16) {
            uint32_t name, value;
            std::memcpy(&name, f.data() + sh.offset + o, 4);
            std::memcpy(&value, f.data() + sh.offset + o + 4, 4);
            // Where functions share a name, the last one read wins.
            if ((f[sh.offset + o + 12] & 0xF) == 2) out[f.data() + strs.offset + name] = value; // STT_FUNC
        }
    }
    return out;
}

// Global because bind_named receives nothing but the runtime; main fills it before registering the
// override.
std::vector<std::pair<uint32_t, std::string>> g_bindings;

void bind_named(PS2Runtime* runtime) {
    for (const auto& [address, name] : g_bindings)
        bind_handler_by_name(runtime, address, name);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: guest_runner MODULE ELF [SDK-NAME...]\n");
        return 2;
    }
    std::string error;
    if (!load_game_module(argv[1], error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const auto symbols = elf_symbols(argv[2]);
    // A name that is no function symbol of the ELF is skipped without a message.
    for (int i = 3; i < argc; ++i)
        if (auto it = symbols.find(argv[i]); it != symbols.end()) g_bindings.push_back({it->second, argv[i]});
    add_game_override({"guest runner", nullptr, 0, 0, bind_named});

    PS2Runtime runtime;
    runtime.setHostOwnsWindow(true);
    if (!runtime.initialize()) return 4;
    bind_host_function_table(&runtime);
    if (!loadELF(&runtime, argv[2])) return 4;
    runtime.startExecution();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 2 ms for up to 20 seconds. Thread 1 can end while the game thread still runs, so
    // its state is looked up separately.
    while (runtime.isGameThreadRunning() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const EeKernelSnapshot snap = runtime.eeScheduler()->copySnapshot();
        // A snapshot may hold no threads, so emptiness is tested before the first entry is read.
        if (!snap.threads.empty() && snap.threads[0].id == 1 &&
            snap.threads[0].state == static_cast<uint8_t>(EeThreadState::Dormant))
            break;
    }
    runtime.stop();
    return runtime.gameThreadFailed() ? 4 : 0;
}
