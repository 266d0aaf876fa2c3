// The host fault handler of page protection and fastmem on Windows: a vectored handler that takes the
// access violations of a protected RAM page (its host page or a fastmem view of it) and of recorded fast
// accesses, and leaves every other exception to the handlers after it (the crash handler).
#include "core/ee/memory/Fastmem.h"
#include "core/ee/memory/PageProtect.h"

#include <windows.h>

namespace {
void* g_handler = nullptr;

LONG CALLBACK on_exception(EXCEPTION_POINTERS* e) {
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    void* address = reinterpret_cast<void*>(r->ExceptionInformation[1]);
    if (u8* ram = FastmemProtectedHostAddress(address); ram && PageProtectHandleWriteFault(ram))
        return EXCEPTION_CONTINUE_EXECUTION;
    if (PageProtectHandleWriteFault(address)) return EXCEPTION_CONTINUE_EXECUTION;
    const u8* code = reinterpret_cast<const u8*>(e->ContextRecord->Rip);
    if (const u8* resume = FastmemHandleAccessFault(address, code)) {
        e->ContextRecord->Rip = reinterpret_cast<DWORD64>(resume);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}
} // namespace

bool PageProtectInstallFaultHandler() {
    if (!g_handler) g_handler = AddVectoredExceptionHandler(1, on_exception);
    return g_handler != nullptr;
}
