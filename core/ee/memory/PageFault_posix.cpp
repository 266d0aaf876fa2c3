// The host fault handler of page protection and fastmem on POSIX: a write into a protected RAM page (its
// host page or a fastmem view of it) reopens the page and retries the write; a fast access that faults
// resumes on its page-map path; any other fault goes to the handler installed before (the crash handler,
// or a sanitizer's), or to the default action, so that it is never silently resumed.
#include "core/ee/memory/Fastmem.h"
#include "core/ee/memory/PageProtect.h"

#include <csignal>
#include <ucontext.h>

namespace {
struct sigaction g_previous;
bool g_installed = false;

bool handled(void* address, void* context) {
    if (u8* ram = FastmemProtectedHostAddress(address); ram && PageProtectHandleWriteFault(ram)) return true;
    if (PageProtectHandleWriteFault(address)) return true;
#if defined(__x86_64__)
    greg_t& rip = static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP];
    if (const u8* resume = FastmemHandleAccessFault(address, reinterpret_cast<const u8*>(rip))) {
        rip = reinterpret_cast<greg_t>(resume);
        return true;
    }
#endif
    return false;
}

void on_fault(int signal, siginfo_t* info, void* context) {
    if (handled(info->si_addr, context)) return;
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
