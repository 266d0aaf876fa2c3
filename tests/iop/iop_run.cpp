// iop-run MODULE.irx: loads one IOP module into the emulator, runs it until it and its threads are done,
// and prints what it printed.
#include "tests/iop/console_iop_host.h"
#include "iop/emulator/iop_emulator.h"
#include "iop/emulator/iop_native.h"
#include "iop/emulator/iop_native_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr uint64_t kBatchEeCycles = 8 * 0x10000;
constexpr uint64_t kDefaultLimitCycles = 36'864'000ull * 30; // thirty seconds of IOP time

constexpr int kExitFinished = 0;
constexpr int kExitNotLoaded = 1;
constexpr int kExitUsage = 2;
constexpr int kExitWorkLeft = 3;

constexpr const char* kUsage =
    "usage: iop-run [--max-cycles N] [--native LIB] MODULE.irx [ARG...]\n"
    "Runs one IOP module in the IOP emulator until it and its threads are done; ARGs go to its entry.\n"
    "  --max-cycles N   stop after N IOP cycles (default 1105920000: thirty seconds of IOP time)\n"
    "  --native LIB     run the translated IOP code of a library built from the sdk's module entry source\n"
    "                   (QOR_IOP_NATIVE and QOR_IOP_NATIVE_VERIFY apply)\n"
    "Exit code: 0 finished, 1 not loaded, 2 bad command line, 3 stopped with work left.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// A positive decimal number of cycles, nothing else (no sign, no blanks, no suffix).
bool parse_cycles(const char* text, uint64_t& cycles) {
    const char* end = text + std::strlen(text);
    const auto [stop, ec] = std::from_chars(text, end, cycles);
    return text != end && ec == std::errc() && stop == end && cycles > 0;
}

uint32_t le(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Empty when the file is a little-endian MIPS ELF of the IRX types; otherwise why it is not one. Only
// regular files are opened: a named pipe would wait for a writer.
std::string why_not_an_irx(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return "cannot open the file";
    if (std::filesystem::is_directory(status)) return "it is a folder";
    if (!std::filesystem::is_regular_file(status)) return "it is not a regular file";
    std::ifstream file(path, std::ios::binary);
    unsigned char head[52] = {};
    if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return "it is too short for an ELF header";
    if (std::memcmp(head,
                    "\x7f"
                    "ELF",
                    4) != 0)
        return "it is not an ELF file";
    if (head[4] != 1 || head[5] != 1 || le(head + 18, 2) != 8)
        return "it is not a 32-bit little-endian MIPS ELF";
    const uint32_t type = le(head + 16, 2);
    if ((type & ~1u) == 0xFF80) return {};
    if ((le(head + 36, 4) & 0x00FF0000u) == 0x00920000u)
        return "it is an EE program, not an IOP module (.irx)";
    return "it is an ELF of type " + std::to_string(type) + ", not an IOP module (.irx)";
}

// The library's translated code, run through the emulator's runner.
const ::IopNativeDescriptor* g_module = nullptr;
kiro::iop::IopNativeDescriptor g_native;

uint32_t run_library_code(kiro::iop::IopContext& ctx, kiro::iop::IopMemory& memory, uint32_t budget) {
    return kiro::iop::run_module_iop_code(*g_module, ctx, memory, budget);
}

// Empty when the library's code is bound; else why not.
std::string bind_native_library(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) return dlerror();
    using Find = const ::IopNativeDescriptor* (*)();
    const auto find = reinterpret_cast<Find>(dlsym(library, "kiro_iop_native_module"));
    if (!find) return "it has no kiro_iop_native_module";
    g_module = find();
    if (!g_module) return {}; // nothing was translated: the interpreter runs everything
    g_native = {g_module->name,      g_module->code_lo,    g_module->code_size, g_module->code_hash,
                g_module->entry_pcs, g_module->num_entry_pcs, &run_library_code, g_module->stale,
                g_module->reset_stale};
    kiro::iop::set_iop_native_descriptor(&g_native);
    return {};
}

} // namespace

int main(int argc, char** argv) {
    uint64_t limit = kDefaultLimitCycles;
    int i = 1;
    if (i < argc && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return kExitFinished;
    }
    if (i < argc && std::strcmp(argv[i], "--max-cycles") == 0) {
        if (i + 1 >= argc) return usage();
        if (!parse_cycles(argv[i + 1], limit)) {
            std::fprintf(stderr, "iop-run: --max-cycles takes a number of IOP cycles above 0, not '%s'\n",
                         argv[i + 1]);
            return kExitUsage;
        }
        i += 2;
    }
    if (i + 1 < argc && std::strcmp(argv[i], "--native") == 0) {
        const std::string failure = bind_native_library(argv[i + 1]);
        if (!failure.empty()) {
            std::fprintf(stderr, "iop-run: cannot use %s: %s\n", argv[i + 1], failure.c_str());
            return kExitUsage;
        }
        i += 2;
    }
    if (i >= argc || argv[i][0] == '-') return usage();
    const std::string path = argv[i++];
    const std::string refusal = why_not_an_irx(path);
    if (!refusal.empty()) {
        std::fprintf(stderr, "iop-run: %s: %s\n", path.c_str(), refusal.c_str());
        return kExitNotLoaded;
    }
    // Further words are handed to the module's entry as NUL-terminated strings (none by default).
    std::string args;
    for (; i < argc; ++i)
        args.append(argv[i]).push_back('\0');

    kiro::iop::testing::ConsoleIopHost host(true);
    auto emulator = kiro::iop::detail::IopEmulator::create(host);
    emulator->limitEntryWait(limit);
    const kiro::iop::IrxLoadResult result =
        emulator->loadModuleFile(path, reinterpret_cast<const uint8_t*>(args.data()), uint32_t(args.size()));
    if (result.id < 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "iop-run: %s could not be loaded\n", path.c_str());
        return kExitNotLoaded;
    }
    // The last batch ends at the limit.
    while (emulator->hasPendingWork() && emulator->cycles() < limit)
        emulator->advanceEeCycles(std::min(kBatchEeCycles / 8, limit - emulator->cycles()) * 8);
    std::fflush(stdout);
    if (emulator->hasPendingWork()) {
        std::fprintf(stderr, "iop-run: stopped after %llu IOP cycles with work left\n",
                     static_cast<unsigned long long>(emulator->cycles()));
        return kExitWorkLeft;
    }
    return kExitFinished;
}
