// qor-core-disasm against Debian's objdump over the console test programs' code, both as processes on the
// same files in one run: the ratio of their times is the figure (target: the core's tool ten times faster).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> programs() {
    std::vector<fs::path> files;
    const fs::path cpu = fs::path(QOR_PS2AUTOTESTS_DIR) / "tests/cpu";
    for (const char* group : {"ee", "ee_fpu", "ee_simd", "vu0_macro"}) {
        if (!fs::exists(cpu / group)) continue;
        for (const auto& entry : fs::directory_iterator(cpu / group))
            if (entry.path().extension() == ".elf") files.push_back(entry.path());
    }
    return files;
}

// Each file through the program directly (no shell), its listing thrown away; the children's processor
// time, which the machine's load disturbs less than the wall clock.
double seconds_for(std::vector<std::string> args, const std::vector<fs::path>& files) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    args.push_back("");
    double seconds = 0;
    for (const fs::path& file : files) {
        args.back() = file.string();
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) continue;
        rusage usage{};
        int status = 0;
        wait4(pid, &status, 0, &usage);
        seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

void BM_CoreDisasmAgainstObjdump(benchmark::State& state) {
    const std::vector<fs::path> files = programs();
    if (files.empty()) {
        state.SkipWithError("the console test programs are absent");
        return;
    }
    double core = 0, objdump = 0;
    for (auto _ : state) {
        core += seconds_for({QOR_CORE_DISASM}, files);
        objdump += seconds_for({"mipsel-linux-gnu-objdump", "-d", "-m", "mips:5900"}, files);
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["core_ms"] = 1000 * core / static_cast<double>(state.iterations());
    state.counters["objdump_ms"] = 1000 * objdump / static_cast<double>(state.iterations());
    state.counters["objdump_over_core"] = objdump / core;
}
BENCHMARK(BM_CoreDisasmAgainstObjdump)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
