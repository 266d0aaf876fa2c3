// The Windows host memory layer and the page-protection fault handler, run under Wine: views of one
// shared memory placed in a reserved area show the same bytes, protection and discards reach every view,
// a write into a protected page is let through once the page is reopened, a recorded access resumes where
// the fault path says, and any other access violation goes on to the handlers after ours.
#include "common/HostSys.h"
#include "core/ee/memory/Fastmem.h"
#include "core/ee/memory/PageProtect.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

int failures = 0;
void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) failures++;
}

// What the fault handler asks of page protection and fastmem, for one page and one code site of this
// program.
u8* protected_page = nullptr;
volatile int reopened = 0; // changed inside the fault handler
const u8* recorded_site = nullptr;
const u8* resume_at = nullptr;

volatile int other_faults = 0;
LONG CALLBACK later_handler(EXCEPTION_POINTERS* e) {
    if (e->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
    other_faults = other_faults + 1;
    e->ContextRecord->Rip += 2; // past the two-byte load of the probe
    e->ContextRecord->Rax = 7;
    return EXCEPTION_CONTINUE_EXECUTION;
}

using Probe = int (*)(const void*);

} // namespace

bool PageProtectHandleWriteFault(const void* address) {
    const u8* a = static_cast<const u8*>(address);
    if (!protected_page || a < protected_page || a >= protected_page + 4096) return false;
    reopened = reopened + 1;
    return HostSys::MemProtect(protected_page, 4096, PageProtection{1, 1, 0});
}
u8* FastmemProtectedHostAddress(const void*) {
    return nullptr;
}
const u8* FastmemHandleAccessFault(const void*, const u8* code) {
    return code == recorded_site ? resume_at : nullptr;
}

namespace {

// Views of the area: two of one offset, a fresh-memory one, and the placeholders split and merged again.
void check_area(SharedMemoryHandle shm, size_t view) {
    constexpr size_t kArea = 0x100000;
    auto area = SharedMemoryMappingArea::Create(kArea);
    if (!area) {
        // Wine 8.0 answers MEM_RESERVE_PLACEHOLDER with ERROR_INVALID_PARAMETER.
        std::printf("skipped: this Windows has no placeholder reservations (the mapping area needs them)\n");
        return;
    }
    u8* base = area->BasePointer();
    u8* a = area->Map(shm, view, base + 2 * view, view, PageProtection{1, 1, 0});
    u8* b = area->Map(shm, view, base + 7 * view, view, PageProtection{1, 1, 0});
    check(a == base + 2 * view && b == base + 7 * view, "two views of one offset map at their places");
    if (!a || !b) return;
    std::memcpy(a + 100, "views", 6);
    check(std::memcmp(b + 100, "views", 6) == 0, "a write through one view reads back through the other");
    check(area->FindPlaceholder(0).has_value() && area->FindPlaceholder(3 * view).has_value() &&
              !area->FindPlaceholder(2 * view).has_value(),
          "the views split the placeholder around them");
    u8* fresh = area->Map(kNoSharedMemory, 0, base + 12 * view, view, PageProtection{1, 1, 0});
    check(fresh != nullptr && fresh[5] == 0, "fresh memory maps zeroed");
    check(fresh && area->Unmap(fresh, view, false), "fresh memory unmaps back into a placeholder");
    check(area->Unmap(a, view, true) && area->Unmap(b, view, true), "the views unmap");
    check(area->GetNumMappings() == 0 && area->FindPlaceholder(0) == std::make_pair(size_t{0}, kArea),
          "the placeholders merge back into one");
}

u8* map_view(SharedMemoryHandle shm, size_t offset, size_t size) {
    return static_cast<u8*>(MapViewOfFile(shm, FILE_MAP_WRITE, 0, static_cast<DWORD>(offset), size));
}

} // namespace

int main() {
    constexpr size_t kView = 0x10000;
    const SharedMemoryHandle shm = HostSys::CreateSharedMemory("qor-test", 4 * kView);
    check(shm != kNoSharedMemory, "shared memory is created");
    if (shm == kNoSharedMemory) return 1;
    u8* a = map_view(shm, kView, kView);
    u8* b = map_view(shm, kView, kView);
    check(a && b && a != b, "two views of the shared memory");
    if (!a || !b) return 1;
    std::memcpy(a + 100, "shared", 7);
    check(std::memcmp(b + 100, "shared", 7) == 0, "a write through one view reads back through the other");
    a[63] = 1;
    a[128] = 2;
    check(HostSys::DiscardSharedMemory(shm, kView + 64, 64) && b[100] == 0 && b[63] == 1 && b[128] == 2,
          "a discard reads as zeros in every view, and only over its range");
    check_area(shm, kView);

    check(PageProtectInstallFaultHandler(), "the fault handler installs");
    AddVectoredExceptionHandler(0, later_handler);

    // Page protection: a write into the read-only page reopens it and goes through.
    protected_page = a;
    check(HostSys::MemProtect(a, 4096, PageProtection{1, 0, 0}), "a view's page is made read-only");
    volatile u8* p = a + 8;
    *p = 0x5A;
    check(reopened == 1 && static_cast<volatile u8*>(b)[8] == 0x5A, "a write into the protected page reopens it once and lands");

    // Code: a load through the first argument register, and a resume place that answers 42.
    u8* code = static_cast<u8*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    const u8 load[] = {0x8B, 0x01, 0xC3};                    // mov eax, [rcx]; ret
    const u8 answer[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3}; // mov eax, 42; ret
    std::memcpy(code, load, sizeof load);
    std::memcpy(code + 64, answer, sizeof answer);
    FlushInstructionCache(GetCurrentProcess(), code, 4096);
    const Probe probe = reinterpret_cast<Probe>(code);
    check(HostSys::MemProtect(b, 4096, PageProtection{0, 0, 0}), "a view's page is made inaccessible");
    recorded_site = code;
    resume_at = code + 64;
    check(probe(b) == 42 && other_faults == 0, "a recorded access that faults resumes where the fault path says");
    recorded_site = nullptr;
    check(probe(b) == 7 && other_faults == 1, "an access that is not recorded goes on to the next handler");
    check(HostSys::MemProtect(b, 4096, PageProtection{1, 1, 0}) && probe(b + 8) == 0x5A, "the page is readable again");

    UnmapViewOfFile(a);
    UnmapViewOfFile(b);
    HostSys::DestroySharedMemory(shm);
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
