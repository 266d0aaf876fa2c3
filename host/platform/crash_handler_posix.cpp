// Processor exceptions arrive as signals here; they are named by the codes of the exception table.
#include "host/diag/crash_handler.h"

#include "host/diag/log_file.h"
#include "host/app/user_folder.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace qor_host {
namespace {

// The Windows exception codes, used here as the common names for signals, so that reports carry
// the same codes on both platforms.
constexpr uint32_t kDatatypeMisalignment = 0x80000002;
constexpr uint32_t kBreakpoint = 0x80000003;
constexpr uint32_t kAccessViolation = 0xC0000005;
constexpr uint32_t kInPageError = 0xC0000006;
constexpr uint32_t kIllegalInstruction = 0xC000001D;
constexpr uint32_t kArrayBoundsExceeded = 0xC000008C;
constexpr uint32_t kFltDivideByZero = 0xC000008E;
constexpr uint32_t kFltInexactResult = 0xC000008F;
constexpr uint32_t kFltInvalidOperation = 0xC0000090;
constexpr uint32_t kFltOverflow = 0xC0000091;
constexpr uint32_t kFltUnderflow = 0xC0000093;
constexpr uint32_t kIntDivideByZero = 0xC0000094;
constexpr uint32_t kIntOverflow = 0xC0000095;
constexpr uint32_t kPrivInstruction = 0xC0000096;
constexpr uint32_t kStackOverflow = 0xC00000FD;

struct CodeName {
    uint32_t code;
    const char* name;
};
// kBreakpoint has no entry, so exception_code_name() prints it by number as EXCEPTION_0x80000003.
constexpr CodeName kCodeNames[] = {
    {kDatatypeMisalignment, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {kAccessViolation, "EXCEPTION_ACCESS_VIOLATION"},
    {kInPageError, "EXCEPTION_IN_PAGE_ERROR"},
    {kIllegalInstruction, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {kArrayBoundsExceeded, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {kFltDivideByZero, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {kFltInexactResult, "EXCEPTION_FLT_INEXACT_RESULT"},
    {kFltInvalidOperation, "EXCEPTION_FLT_INVALID_OPERATION"},
    {kFltOverflow, "EXCEPTION_FLT_OVERFLOW"},
    {kFltUnderflow, "EXCEPTION_FLT_UNDERFLOW"},
    {kIntDivideByZero, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {kIntOverflow, "EXCEPTION_INT_OVERFLOW"},
    {kPrivInstruction, "EXCEPTION_PRIV_INSTRUCTION"},
    {kStackOverflow, "EXCEPTION_STACK_OVERFLOW"},
};

// SIGABRT is not in the list, so the abort() that ends crash_terminate_handler() does not come
// back through the signal handler.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
constexpr std::size_t kSignalStackBytes = 64 * 1024;

// What the early crash line needs, gathered before any crash so that the handler has no file to
// open. A descriptor of -1 means that there is no such target. The phase text belongs to the
// caller and must stay valid until the process ends.
struct EarlyState {
    const std::atomic<const char*>* phase = nullptr;
    int stderr_dup = -1;
    int log_fd = -1;
    std::atomic<bool> once{false};
};
EarlyState g_early;

// State of the full report. The two counters are separate, so a signal and a std::terminate can
// each write one report, but neither can write two.
struct CrashState {
    bool installed = false;
    std::terminate_handler previous_terminate = nullptr;
    std::atomic<int> exception_once{0};
    std::atomic<int> terminate_once{0};
};
CrashState g_crash;

// A fault just below the thread's stack is its guard page: a stack overflow.
bool is_stack_overflow(const void* fault) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
    void* lo = nullptr;
    size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &lo, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!ok) return false;
    const auto a = reinterpret_cast<uintptr_t>(fault);
    const auto base = reinterpret_cast<uintptr_t>(lo);
    // Accepts from 64 KiB below the lowest stack address up to 4 KiB above it. With the base at
    // 0x100000, faults from 0xF0000 to 0x100FFF count as overflow, and 0x101000 is an ordinary
    // access violation.
    return a < base + 4096 && a + 65536 >= base;
}

// Picks the code from the signal and, where one signal covers several causes, from si_code: SIGFPE
// with FPE_INTDIV gives 0xC0000094. A SIGFPE cause without its own case becomes an invalid
// operation, and SIGTRAP reaches the outer default as a breakpoint.
uint32_t code_of_signal(int sig, const siginfo_t* info) {
    const int c = info ? info->si_code : 0;
    switch (sig) {
    case SIGSEGV:
        return info && is_stack_overflow(info->si_addr) ? kStackOverflow : kAccessViolation;
    case SIGBUS:
        return c == BUS_ADRALN ? kDatatypeMisalignment : kInPageError;
    case SIGILL:
        return c == ILL_PRVOPC || c == ILL_PRVREG ? kPrivInstruction : kIllegalInstruction;
    case SIGFPE:
        switch (c) {
        case FPE_INTDIV:
            return kIntDivideByZero;
        case FPE_INTOVF:
            return kIntOverflow;
        case FPE_FLTDIV:
            return kFltDivideByZero;
        case FPE_FLTOVF:
            return kFltOverflow;
        case FPE_FLTUND:
            return kFltUnderflow;
        case FPE_FLTRES:
            return kFltInexactResult;
        case FPE_FLTSUB:
            return kArrayBoundsExceeded;
        default:
            return kFltInvalidOperation;
        }
    default:
        return kBreakpoint;
    }
}

// write() may take only part of the text, so the rest is sent in further rounds. An error or a
// zero result ends the loop without a report, as there is nowhere left to report it.
void write_fd(int fd, const char* text, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, text, n);
        if (w <= 0) return;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

unsigned long thread_number() {
    return static_cast<unsigned long>(::syscall(SYS_gettid));
}

// On x86-64 this is the instruction pointer, which can be resolved to a module and offset.
// Elsewhere it falls back to si_addr, which for SIGSEGV is the memory address that was touched and
// not the code that touched it.
const void* fault_address(int sig, const siginfo_t* info, const void* context) {
    // The instruction that faulted, from the interrupted registers.
#if defined(__x86_64__)
    if (context)
        return reinterpret_cast<const void*>(
            static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#endif
    return info ? info->si_addr : nullptr;
}

void early_line(uint32_t code) {
    // The exchange lets only the first caller through, so a crash inside the crash handling adds
    // no second line.
    if (g_early.once.exchange(true)) return;
    // Just large enough: the longest names in the table, such as EXCEPTION_DATATYPE_MISALIGNMENT,
    // have 31 characters plus the terminator.
    char name[32];
    exception_code_name(code, name, sizeof name);
    const char* phase = g_early.phase ? g_early.phase->load() : "";
    char line[512];
    int n = std::snprintf(line, sizeof line, "[qor] fatal: %s during %s\n", name, phase ? phase : "");
    if (n < 0) return;
    // snprintf returns the length that the full text would have had, so it is capped at the 511
    // characters that fit in the buffer.
    const std::size_t len = std::min<std::size_t>(std::size_t(n), 511);
    if (g_early.stderr_dup >= 0) write_fd(g_early.stderr_dup, line, len);
    if (g_early.log_fd >= 0) write_fd(g_early.log_fd, line, len);
}

// After the report the signal takes its default course: the process ends with it.
void end_with_signal(int sig) {
    std::signal(sig, SIG_DFL);
    // The signal is blocked while its own handler runs, so the raised one stays pending and takes
    // effect when the handler returns. The default action must therefore already be set.
    std::raise(sig);
}

void crash_signal_handler(int sig, siginfo_t* info, void* context) {
    const uint32_t code = code_of_signal(sig, info);
    // With only the early log installed, the full report is skipped and the short line is all
    // there is. The short line comes second, so it is written after the details.
    if (g_crash.installed) report_crash_exception(code, fault_address(sig, info, context));
    early_line(code);
    end_with_signal(sig);
}

void install_signal_handlers() {
    struct sigaction sa {};
    sa.sa_sigaction = crash_signal_handler;
    // SA_ONSTACK moves the handler to the thread's alternate stack. Without it a stack overflow
    // could not be reported, as the handler would have no stack to run on.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kCrashSignals)
        ::sigaction(sig, &sa, nullptr);
}

[[noreturn]] void crash_terminate_handler() {
    if (g_crash.terminate_once.exchange(1) == 0) {
        char line[96];
        const int n = std::snprintf(line, sizeof line, "[qor] crash: std::terminate called, thread %lu\n",
                                    thread_number());
        if (n > 0) write_crash_line(line, std::min<std::size_t>(std::size_t(n), sizeof line - 1));
        write_crash_backtrace();
    }
    // The earlier handler still gets its turn, after the report. abort() follows in case there was
    // none or it returned, because a terminate handler must not return.
    if (g_crash.previous_terminate) g_crash.previous_terminate();
    std::abort();
}

} // namespace

void exception_code_name(uint32_t code, char* out, std::size_t size) {
    for (const auto& c : kCodeNames) {
        if (c.code == code) {
            std::snprintf(out, size, "%s", c.name);
            return;
        }
    }
    std::snprintf(out, size, "EXCEPTION_0x%08lX", static_cast<unsigned long>(code));
}

namespace {

// One signal stack per thread, given back when the thread ends.
struct SignalStack {
    // Null means that no stack is installed, and the destructor then leaves the thread's setting
    // alone.
    char* memory = nullptr;
    ~SignalStack() {
        if (!memory) return;
        stack_t off{};
        // The stack is disabled before its memory is freed, or a later signal on this thread would
        // run on freed memory.
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        std::free(memory);
    }
};

} // namespace

// Alternate stacks belong to a thread, so each thread that is to survive a stack overflow long
// enough to report it must call this itself. Repeated calls on one thread do nothing. A failure is
// silent and leaves the memory null, so a later call tries again.
void install_crash_signal_stack() {
    static thread_local SignalStack stack;
    if (stack.memory) return;
    stack.memory = static_cast<char*>(std::malloc(kSignalStackBytes));
    if (!stack.memory) return;
    stack_t ss{};
    ss.ss_sp = stack.memory;
    ss.ss_size = kSignalStackBytes;
    if (::sigaltstack(&ss, nullptr) != 0) {
        std::free(stack.memory);
        stack.memory = nullptr;
    }
}

void install_early_crash_log(const std::atomic<const char*>* phase) {
    g_early.phase = phase;
    // The copy keeps the present stderr reachable even if descriptor 2 is redirected later. It is
    // numbered 3 or higher, clear of the standard streams, and is not made when descriptor 2 is
    // closed.
    if (::fcntl(2, F_GETFD) != -1) g_early.stderr_dup = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    std::error_code ec;
    const auto user = user_data_dir();
    std::filesystem::create_directories(user, ec);
    // Without waiting on a pipe there, and only into a regular file.
    g_early.log_fd =
        ::open((user / "qor.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    struct stat st {};
    if (g_early.log_fd >= 0 && (::fstat(g_early.log_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(g_early.log_fd);
        g_early.log_fd = -1;
    }
    // The stack comes before the handlers, so this thread has one by the time a signal can reach
    // them.
    install_crash_signal_stack();
    install_signal_handlers();
}

void install_crash_handlers() {
    // The first back trace may load the unwinder; do that now, not inside a signal handler.
    void* warm[2];
    ::backtrace(warm, 2);
    install_crash_signal_stack();
    // Set before the handlers go in, because those of install_early_crash_log() may already be
    // active; from here on they write the full report too.
    g_crash.installed = true;
    install_signal_handlers();
    g_crash.previous_terminate = std::set_terminate(crash_terminate_handler);
}

void report_crash_exception(uint32_t code, const void* address) {
    int expected = 0;
    // Only the first report is written. A fault in the code below, or a crash in a second thread,
    // returns here.
    if (!g_crash.exception_once.compare_exchange_strong(expected, 1)) return;
    char where[512];
    describe_code_address(address, where, sizeof where);
    char line[576];
    const int n = std::snprintf(line, sizeof line, "[qor] crash: exception 0x%08lX at %s thread %lu\n",
                                static_cast<unsigned long>(code), where, thread_number());
    if (n > 0) write_crash_line(line, std::min<std::size_t>(std::size_t(n), sizeof line - 1));
    write_crash_backtrace();
}

void describe_code_address(const void* address, char* out, std::size_t size) {
    Dl_info info{};
    // An address inside a loaded module is shown relative to its load base, which stays comparable
    // between runs when the base moves. With a base of 0x7F0000000000, the address 0x7F0000001234
    // in /opt/lib/a.so becomes a.so+0x1234. Anything else is printed as a plain address.
    if (address && ::dladdr(address, &info) != 0 && info.dli_fname && info.dli_fbase) {
        const std::size_t len = std::strlen(info.dli_fname);
        if (len >= 1 && len <= 259) {
            const char* name = info.dli_fname;
            for (const char* p = info.dli_fname; *p; ++p)
                if (*p == '/' || *p == '\\') name = p + 1;
            // A path that ends in a separator leaves an empty name, which is shown as a question
            // mark.
            std::snprintf(out, size, "%s+0x%llx", *name ? name : "?",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address) -
                                                          reinterpret_cast<uintptr_t>(info.dli_fbase)));
            return;
        }
    }
    std::snprintf(out, size, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
}

void write_crash_backtrace() {
    // At most 32 frames are written, starting with the innermost, so a deep recursion shows its
    // end and not its beginning. The array is local, and backtrace() fills it without allocating.
    void* frames[32];
    const int count = ::backtrace(frames, 32);
    for (int i = 0; i < count; ++i) {
        char where[512];
        describe_code_address(frames[i], where, sizeof where);
        char line[576];
        const int n = std::snprintf(line, sizeof line, "[qor] crash: #%u %s\n", unsigned(i), where);
        if (n > 0) write_crash_line(line, std::min<std::size_t>(std::size_t(n), sizeof line - 1));
    }
}

void write_crash_line(const char* line, std::size_t length) {
    const int log_fd = log_file_descriptor();
    // With a log file open the line goes there and, if stderr was saved, to the saved descriptor
    // as well. Descriptor 2 is used only when there is no log.
    if (log_fd >= 0) {
        write_fd(log_fd, line, length);
        const int saved = saved_stderr_descriptor();
        if (saved >= 0) write_fd(saved, line, length);
    } else {
        write_fd(2, line, length);
    }
}

} // namespace qor_host
