// iop-run MODULE.irx: loads one IOP module into the emulator, runs it until it and its threads are done,
// and prints what it printed.
#include "console_iop_host.h"
#include "iop/emulator/iop_emulator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint64_t kBatchEeCycles = 8 * 0x10000;
constexpr uint64_t kDefaultLimitCycles = 36'864'000ull * 30; // thirty seconds of IOP time

int usage() {
    std::fprintf(stderr, "usage: iop-run [--max-cycles N] MODULE.irx [ARG...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    uint64_t limit = kDefaultLimitCycles;
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--max-cycles") == 0) {
        limit = std::strtoull(argv[i + 1], nullptr, 0);
        i += 2;
    }
    if (i >= argc) return usage();
    const std::string path = argv[i++];
    // Further words are handed to the module's entry as NUL-terminated strings (none by default).
    std::string args;
    for (; i < argc; ++i)
        args.append(argv[i]).push_back('\0');

    kiro::iop::testing::ConsoleIopHost host(true);
    auto emulator = kiro::iop::detail::IopEmulator::create(host);
    const kiro::iop::IrxLoadResult result =
        emulator->loadModuleFile(path, reinterpret_cast<const uint8_t*>(args.data()), uint32_t(args.size()));
    if (result.id < 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "iop-run: %s could not be loaded\n", path.c_str());
        return 1;
    }
    while (emulator->hasPendingWork() && emulator->cycles() < limit)
        emulator->advanceEeCycles(kBatchEeCycles);
    std::fflush(stdout);
    if (emulator->hasPendingWork())
        std::fprintf(stderr, "iop-run: stopped after %llu IOP cycles with work left\n",
                     static_cast<unsigned long long>(emulator->cycles()));
    return 0;
}
