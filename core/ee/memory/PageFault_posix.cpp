// The host fault handler of page protection on POSIX: a write into a protected RAM page reopens the page
// and retries the write; any other fault goes to the handler installed before (the crash handler), or
// to the default action, so that it is never silently resumed.
#include "core/ee/memory/PageProtect.h"

#include <csignal>

namespace {
struct sigaction g_previous;
bool g_installed = false;

void on_fault(int signal, siginfo_t* info, void* context) {
    if (PageProtectHandleWriteFault(info->si_addr)) return;
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) return g_previous.sa_sigaction(signal, info, context);
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        return g_previous.sa_handler(signal);
    }
    // The default action: returning re-runs the faulting instruction, which now faults for good.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGSEGV, &dfl, nullptr);
}
} // namespace

bool PageProtectInstallFaultHandler() {
    if (g_installed) return true;
    struct sigaction sa = {};
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGSEGV, &sa, &g_previous) != 0) return false;
    g_installed = true;
    return true;
}
