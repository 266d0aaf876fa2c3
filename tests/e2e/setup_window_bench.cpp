// The setup window and the start screen under Xvfb: their processor use while they wait for the user, and the
// time from PLAY to the game's first frame (the GS demo program's disc dropped on the window, prepared, then played).
#include "tests/e2e/demo_install.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <functional>
#include <thread>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct DemoInstall {
    qor_test::TempDir dir{"qor-setup-bench"};
    std::string error = qor_test::make_demo_install(dir.path(), GS_DEMO_ELF, CMAKE_COMMAND, QOR_BUILD_DIR);
};

DemoInstall& demo_install() {
    static DemoInstall install;
    return install;
}

std::vector<std::string> window_env(const fs::path& run, std::vector<std::string> extra) {
    fs::create_directories(run / "home");
    for (const std::string& e : {"QOR_USER_DIR=" + (run / "user").string(), "HOME=" + (run / "home").string(),
                                 std::string("SDL_VIDEODRIVER=x11"), std::string("SDL_AUDIODRIVER=dummy"),
                                 std::string("QOR_TRACE_SETUP=1"), std::string("QOR_NO_WARMUP=1")})
        extra.push_back(e);
    return extra;
}

// The stat fields after the command's closing parenthesis: state is the first, utime the 12th.
uint64_t cpu_ticks(pid_t pid) {
    const std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) utime = std::stoull(field);
        if (i == 13) stime = std::stoull(field);
    }
    return utime + stime;
}

// Keeps reading the program's output for the time given.
void pump_for(Process& p, double seconds) {
    p.wait_for_text("\x01", seconds);
}

bool holds_a_file(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(folder, ec) && !fs::is_empty(folder, ec);
}

pid_t child_named(pid_t parent, const std::string& name) {
    DIR* proc = ::opendir("/proc");
    pid_t found = -1;
    while (dirent* e = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0) continue;
        const std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && stat.substr(open + 1, close - open - 1) == name) found = pid;
    }
    if (proc) ::closedir(proc);
    return found;
}

// A screen left alone for ten seconds once `shown` says it is up; extra holds the environment of the run.
void measure_idle(benchmark::State& state, const std::vector<std::string>& args,
                  const std::vector<std::string>& extra,
                  const std::function<bool(Process&, const fs::path&)>& shown) {
    if (!qor_test::have_x_server()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    for (auto _ : state) {
        qor_test::TempDir run("qor-setup-idle");
        std::vector<std::string> env = extra;
        env.push_back("QOR_START_SCREEN_SHOT=" + (run.path() / "start-shots").string());
        Process p(qor_test::under_x_server(args), window_env(run.path(), env));
        if (!shown(p, run.path())) {
            state.SkipWithError("the screen did not open");
            return;
        }
        // The disc discovery ends within its two seconds; then nothing runs until the user acts.
        pump_for(p, 4);
        // The server's script runs the program as its own child.
        const pid_t qor = child_named(p.pid(), "qor");
        const uint64_t before = cpu_ticks(qor);
        const auto start = Clock::now();
        pump_for(p, 10);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const uint64_t ticks = cpu_ticks(qor) - before;
        state.counters["idle_cpu_percent"] = 100.0 * double(ticks) / double(::sysconf(_SC_CLK_TCK)) / seconds;
        ::kill(qor, SIGTERM);
        p.wait(30);
    }
}
bool welcome_shown(Process& p, const fs::path&) {
    return p.wait_for_text("[qor] setup screen: welcome\n", 60);
}
void measure_open_window(benchmark::State& state, const std::vector<std::string>& extra) {
    measure_idle(state, {QOR_BUILD_DIR "/bin/qor"}, extra, welcome_shown);
}
void BM_SetupWindowIdleCpu(benchmark::State& state) {
    measure_open_window(state, {});
}
BENCHMARK(BM_SetupWindowIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

// For comparison: a script step that is never due keeps the loop drawing every frame.
void BM_SetupWindowDrawingEveryFrameCpu(benchmark::State& state) {
    measure_open_window(state, {"QOR_SETUP_SCRIPT=up", "QOR_SETUP_FRAMES=1000000"});
}
BENCHMARK(BM_SetupWindowDrawingEveryFrameCpu)->Iterations(1)->Unit(benchmark::kSecond);

// The start screen's menu left alone: its first page is written as a picture once drawn.
void BM_StartScreenIdleCpu(benchmark::State& state) {
    measure_idle(state, {QOR_BUILD_DIR "/bin/qor", "--game-module", GS_DEMO_MODULE, GS_DEMO_ELF}, {},
                 [](Process& p, const fs::path& run) {
                     for (int i = 0; i < 1200 && !holds_a_file(run / "start-shots"); ++i) pump_for(p, 0.05);
                     return holds_a_file(run / "start-shots");
                 });
}
BENCHMARK(BM_StartScreenIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PlayToFirstFrame(benchmark::State& state) {
    if (!qor_test::have_x_server()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const DemoInstall& install = demo_install();
    if (!install.error.empty()) {
        state.SkipWithError(install.error.c_str());
        return;
    }
    for (auto _ : state) {
        qor_test::TempDir run("qor-setup-play");
        const fs::path shots = run / "shots";
        const std::string script = "QOR_SETUP_SCRIPT=drop:" + (install.dir / "demo.iso").string() + ",confirm";
        // No reset of the server between the setup window's connection and the game's.
        Process p(qor_test::under_x_server({(install.dir / "install" / "bin" / "qor").string(), "--shots", shots.string(),
                                            "--shot-every", "1", "--seconds", "10"},
                                           "-screen 0 1280x1024x24 -noreset"),
                  window_env(run.path(), {script, "QOR_SETUP_FRAMES=3"}));
        if (!p.wait_for_text("[qor] setup screen: ready\n", 600)) {
            state.SkipWithError("the game was not prepared");
            return;
        }
        const auto ready = Clock::now();
        p.wait_for_text("[qor] using the prepared module ", 60);
        const auto play = Clock::now();
        while (!holds_a_file(shots) && Clock::now() - play < std::chrono::seconds(60)) pump_for(p, 0.005);
        const auto frame = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(frame - play).count();
        state.SetIterationTime(ms / 1000);
        state.counters["play_to_first_frame_ms"] = ms;
        state.counters["ready_to_first_frame_ms"] = std::chrono::duration<double, std::milli>(frame - ready).count();
        const Ended e = p.wait(60);
        if (e.code != 0) state.SkipWithError(e.out.c_str());
    }
}
BENCHMARK(BM_PlayToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
