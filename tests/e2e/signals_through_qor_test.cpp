// SIGINT and SIGTERM end qor from each screen it shows under a private X server (the setup window, the start
// screen, its lobby, the game's window) with the interrupted code, a second one at once, also while the first
// one's orderly end is held up; --seconds also ends a screen; a named pipe where qor or the game opens a file
// never holds a run.
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"
#include "tests/support/udp_port.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <sys/stat.h>

// Last: its macros (None, Status, Bool) would reach the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace {

enum class Shown { setup, start, lobby, game };

struct Row {
    const char* name;
    Shown screen;
    std::vector<int> signals; // none: --seconds 1 ends it
    int code;
    const char* line;
};

// The first shown page of the start screen is its menu, written as a picture once drawn.
bool wait_for_file(Process& p, const fs::path& file) {
    for (int i = 0; i < 1200; ++i) {
        if (fs::exists(file)) return true;
        p.wait_for_text("\x01", 0.05); // reads the output meanwhile
    }
    return false;
}

// Keys typed into qor's window as a person would: the window (the server's only one, with no window manager)
// is given the keyboard, the pointer goes over it, then each key is pressed and let go.
bool type_keys(const std::vector<KeySym>& keys) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window shown = 0;
    XWindowAttributes place{};
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && a.width > 1) {
                shown = children[i];
                place = a;
            }
        }
        if (children) XFree(children);
    }
    if (shown) {
        XSetInputFocus(display, shown, RevertToParent, CurrentTime);
        XTestFakeMotionEvent(display, -1, place.x + place.width / 2, place.y + place.height / 2, CurrentTime);
        XSync(display, False);
        for (const KeySym key : keys) {
            const KeyCode code = XKeysymToKeycode(display, key);
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
            XSync(display, False);
        }
    }
    XCloseDisplay(display);
    return shown != 0;
}

std::vector<std::string> args_for(const Row& r, const fs::path& dir) {
    std::vector<std::string> args = {QOR_BIN};
    if (r.screen != Shown::setup) {
        args.insert(args.end(), {"--game-module", GS_DEMO_MODULE});
        if (r.screen == Shown::game) {
            // A script keeps the start screen away and never ends the game.
            std::ofstream(dir / "play.txt") << "100000 quit\n";
            args.insert(args.end(), {"--input-script", (dir / "play.txt").string()});
        }
    }
    if (r.signals.empty()) args.insert(args.end(), {"--seconds", "1"});
    if (r.screen != Shown::setup) args.push_back(GS_DEMO_ELF);
    return args;
}

TEST(SignalsThroughQor, InnerEachScreenEndsAtASignal) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "runs inside SignalsThroughQor.UnderAPrivateXServer";
    const Row rows[] = {
        {"setup window, SIGTERM", Shown::setup, {SIGTERM}, 130, "[qor] signal 15: leaving\n"},
        {"setup window, SIGINT twice", Shown::setup, {SIGINT, SIGINT}, 130, ""},
        {"setup window, --seconds", Shown::setup, {}, 0, "[qor] setup: --seconds elapsed\n"},
        {"start screen, SIGINT", Shown::start, {SIGINT}, 130, "[qor] exit: stopped early, code 130\n"},
        {"start screen, --seconds", Shown::start, {}, 0, "[qor] --seconds elapsed on the start screen\n"},
        {"start screen's lobby, SIGTERM", Shown::lobby, {SIGTERM}, 130, "[qor] signal 15: leaving\n"},
        {"game window, SIGTERM", Shown::game, {SIGTERM}, 130, "[qor] exit: signal, code 130 ("},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path dir = fresh_test_dir("e2e-signals");
        const fs::path shots = dir / "start-shots";
        fs::create_directories(dir / "home");
        // The lobby hosts on a port of its own, whatever else runs.
        fs::create_directories(dir / "user");
        std::ofstream(dir / "user" / "net.ini") << "port = " << qor_test::free_udp_port() << "\n";
        Process qor(args_for(r, dir),
                    {"QOR_USER_DIR=" + (dir / "user").string(), "HOME=" + (dir / "home").string(),
                     "QOR_NO_WARMUP=1", "QOR_TRACE_SETUP=1", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                     "QOR_START_SCREEN_SIZE=800x600", "QOR_START_SCREEN_SHOT=" + shots.string()});
        if (!r.signals.empty()) {
            bool shown = false;
            if (r.screen == Shown::setup) shown = qor.wait_for_text("[qor] setup screen: welcome\n", 120);
            if (r.screen == Shown::start) shown = wait_for_file(qor, shots / "01-menu.bmp");
            if (r.screen == Shown::lobby)
                shown = wait_for_file(qor, shots / "01-menu.bmp") && type_keys({XK_Down, XK_Return}) &&
                        wait_for_file(qor, shots / "02-host-lobby.bmp");
            if (r.screen == Shown::game) shown = qor.wait_for_text("Starting execution at address", 120);
            ASSERT_TRUE(shown) << qor.wait(1).out;
            for (const int sig : r.signals)
                ::kill(qor.pid(), sig);
        }
        const Ended e = qor.wait(120);
        EXPECT_EQ(e.code, r.code) << "ended by signal " << e.signal << "\n" << e.out;
        EXPECT_NE(e.out.find(r.line), std::string::npos) << e.out;
    }
}

// Whether a thread of the process is in a write to its standard output or error, from /proc: each thread's
// system call number comes first (1 is write), then its arguments.
bool writing_to_terminal(pid_t pid) {
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::ifstream in(it->path() / "syscall");
        std::string call;
        std::getline(in, call);
        if (call.rfind("1 0x1 ", 0) == 0 || call.rfind("1 0x2 ", 0) == 0) return true;
    }
    return false;
}

// Whether a signal sent to the process waits to be taken by one of its threads: a second one sent meanwhile
// would be merged with it.
bool signal_waiting(pid_t pid, int sig) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ShdPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// The first signal's orderly end held up: no log file takes the lines, and the terminal, a pipe here, takes no
// more (a paused terminal does the same). The second signal ends qor at once with the interrupted code, the
// pipe still full.
TEST(SignalsThroughQor, ASecondSignalEndsQorWhileTheFirstOnesEndIsHeldUp) {
    if (::geteuid() != 0) GTEST_SKIP() << "reading another process's system call needs root";
    const fs::path dir = fresh_test_dir("e2e-signals-held");
    // A folder where the log would go: the run goes on without one, its lines straight on the pipe.
    fs::create_directories(dir / "user" / "qor.log");
    std::ofstream(dir / "play.txt") << "100000 quit\n";
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const int page = ::fcntl(out[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(page, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<std::string> args = {QOR_BIN, "--headless", "--game-module", GS_DEMO_MODULE, "--input-script",
                                     (dir / "play.txt").string(), GS_DEMO_ELF};
    std::vector<std::string> env = {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1",
                                    "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Read until the game runs, then fill the pipe and read no more.
    std::string seen;
    char buf[4096];
    while (seen.find("Starting execution at address") == std::string::npos) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        ASSERT_GT(n, 0) << seen;
        seen.append(buf, size_t(n));
    }
    // Through a writer of the test's own: qor's ends of the pipe stay blocking.
    const int filler = ::open(("/proc/self/fd/" + std::to_string(out[1])).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    while (::write(filler, buf, sizeof buf) > 0 || ::write(filler, buf, 1) > 0) {
    }
    ::close(filler);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // Held up: a thread of qor waits in a write to the terminal that the pipe does not take, and the others,
    // ending, wait for it.
    int status = 0;
    while (signal_waiting(pid, SIGTERM) || !writing_to_terminal(pid)) {
        ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "ended by itself, status " << status;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 130);
    int waiting = 0;
    ASSERT_EQ(::ioctl(out[0], FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, page) << "the pipe was read";
    ::close(out[0]);
    ::close(out[1]);
}

#if defined(FILE_STATE_ELF) && defined(FILE_STATE_MODULE)
// A named pipe where a file is opened, by qor at its start or by the game, is refused at once: it never holds
// the run, which the first signal then ends as it ends any other.
TEST(SignalsThroughQor, ANamedPipeWhereAFileIsOpenedHoldsNothing) {
    const struct {
        const char* name;
        const char* pipe;            // under the run's folder
        bool game;                   // the game runs, and one signal ends it
        int code;
        const char* line;
    } rows[] = {
        {"the record of the prepared game", "user/game/prepared.txt", false, 2, "[qor] the game is not prepared"},
        {"a file the game opens", "game/FILE.BIN", true, 130, "file state: no file\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path dir = fresh_test_dir("e2e-signals-pipe");
        fs::create_directories(dir / "user" / "game");
        fs::create_directories(dir / "game");
        fs::copy_file(FILE_STATE_ELF, dir / "game" / "prog.elf");
        ASSERT_EQ(::mkfifo((dir / r.pipe).c_str(), 0600), 0);
        std::vector<std::string> args = {QOR_BIN, "--headless"};
        if (r.game) args.insert(args.end(), {"--game-module", FILE_STATE_MODULE, (dir / "game" / "prog.elf").string()});
        Process qor(args, {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1"});
        if (r.game) {
            ASSERT_TRUE(qor.wait_for_text(r.line, 120)) << qor.wait(1).out;
            ::kill(qor.pid(), SIGTERM);
        }
        const Ended e = qor.wait(120);
        EXPECT_EQ(e.code, r.code) << "ended by signal " << e.signal << "\n" << e.out;
        EXPECT_NE(e.out.find(r.line), std::string::npos) << e.out;
    }
}
#endif

TEST(SignalsThroughQor, UnderAPrivateXServer) {
    if (std::getenv("DISPLAY")) GTEST_SKIP() << "the inner run";
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb (install xvfb)";
    int code = -1;
    const std::string out = qor_test::run_self_under_x_server(fs::read_symlink("/proc/self/exe").string(),
                                                              "SignalsThroughQor.Inner*", &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

} // namespace
