// Import of an ELF with 100,000 C++ function symbols on the Symbol Worker (with the functions' hashes, as
// by default) against Debian's mipsel-linux-gnu-nm -C listing the same file, in one run (target: the import
// takes at most nm's time). The program is assembled and linked here by Debian's MIPS binutils.
#include "core/debug/cpus/SymbolImporter.h"
#include "core/debug/symbols/SymbolGuardian.h"

#include "common/FileSystem.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kSymbols = 100000;

// User and system time added together, in seconds.
double cpu_seconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One mangled name per function: a namespace, a class template argument and parameters, so that every
// name takes the demangler's work.
bool make_object(const qor_test::TempDir& dir, fs::path& object) {
    const fs::path source = dir / "many.s";
    std::ofstream s(source);
    // With noreorder the assembler leaves the delay slot alone, so each function is exactly jr and
    // nop, the 8 bytes that .size declares.
    s << "\t.set noreorder\n\t.text\n";
    for (int i = 0; i < kSymbols; ++i) {
        // For i = 7 the name is _ZN4game6ModuleILi7EE6handleEPKcjf, which demangles to
        // game::Module<7>::handle(char const*, unsigned int, float). The number keeps the global
        // names distinct, as the linker requires.
        const std::string n = "_ZN4game6ModuleILi" + std::to_string(i) + "EE6handleEPKcjf";
        s << "\t.globl " << n << "\n\t.type " << n << ", @function\n" << n << ":\n\tjr $ra\n\tnop\n\t.size " << n
          << ", 8\n";
    }
    // The assembler runs as another process, so the text must be flushed to disk first.
    s.close();
    const fs::path unlinked = dir / "many.o";
    object = dir / "many.elf";
    // The link gives the functions final addresses, 800,000 bytes of code from 0x100000 on. A
    // failing tool makes the result false, and the benchmark is then skipped.
    return qor_test::run("mipsel-linux-gnu-as -march=r5900 -o " + qor_test::quoted(unlinked) + " " +
                         qor_test::quoted(source)) &&
           qor_test::run("mipsel-linux-gnu-ld -Ttext=0x100000 -e 0x100000 -o " + qor_test::quoted(object) + " " +
                         qor_test::quoted(unlinked));
}

// Starts nm without a shell and discards its listing, so wait4 returns the processor time of nm
// alone.
double nm_seconds(const fs::path& object) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string args[] = {"mipsel-linux-gnu-nm", "-C", object.string()};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
    pid_t pid;
    double seconds = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) == 0) {
        rusage usage{};
        int status = 0;
        wait4(pid, &status, 0, &usage);
        seconds = cpu_seconds(usage);
    }
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

void BM_SymbolImportAgainstNm(benchmark::State& state) {
    qor_test::TempDir dir("qor-symbol-bench");
    fs::path object;
    if (!make_object(dir, object)) {
        state.SkipWithError("Debian's MIPS binutils are not usable");
        return;
    }
    // The file is read once before the loop, so the import's figures do not include reading it.
    const std::vector<u8> bytes = *FileSystem::ReadBinaryFile(object.c_str());
    DebugAnalysisOptions options;
    options.FunctionScanMode = 2;
    SymbolImporter& importer = EeSymbolImporter();
    double import_cpu = 0, import_wall = 0, nm = 0;
    size_t functions = 0;
    for (auto _ : state) {
        // Each pass must import into an empty database; the reset stays outside the measured span.
        importer.Reset();
        rusage before{}, after{};
        // RUSAGE_SELF covers all threads of this process, so the worker's time is counted and the
        // nm child's is not. The join has to come before the second reading, or part of the work
        // would be missed.
        getrusage(RUSAGE_SELF, &before);
        const auto t0 = std::chrono::steady_clock::now();
        importer.StartWorker(bytes, "many.elf", "", options, false);
        importer.JoinWorker();
        import_wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        getrusage(RUSAGE_SELF, &after);
        import_cpu += cpu_seconds(after) - cpu_seconds(before);
        nm += nm_seconds(object);
        // The count is taken after the join and before the next reset, which would drop the
        // symbols.
        functions = R5900SymbolGuardian().Read([](const ccc::SymbolDatabase& db) { return db.Functions().size(); });
    }
    importer.Reset();
    const double n = static_cast<double>(state.iterations());
    state.counters["functions"] = static_cast<double>(functions);
    state.counters["import_cpu_ms"] = 1000 * import_cpu / n;
    state.counters["import_wall_ms"] = 1000 * import_wall / n;
    state.counters["nm_cpu_ms"] = 1000 * nm / n;
    // Processor time is set against processor time; a value below 1 means the import cost less
    // than nm. The wall time is reported only for information.
    state.counters["import_over_nm"] = import_cpu / nm;
}
BENCHMARK(BM_SymbolImportAgainstNm)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
