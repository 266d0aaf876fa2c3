// Syscall numbers to handlers, the game's own overrides, and the reports of what is not implemented.
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/base/guest_memory_map.h"
#include "runtime/syscalls/ps2_syscalls.h"
#include "runtime/syscalls/syscall_dispatch.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

using namespace ee_ctx;

namespace ps2_syscalls {

// Clears all 128 bits of $v0, where OneResult writes only a 64-bit value.
void ZeroResult(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_gpr_u128(*ctx, kV0, 0, 0);
}
void OneResult(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_gpr_u64(*ctx, kV0, 1);
}
void NoEffect(uint8_t*, R5900Context*, PS2Runtime*) {}
void GetMemorySize(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_gpr_u64(*ctx, kV0, kRdramSize);
}

// Argument 0 is the syscall number and argument 1 the guest address of the handler.
// dispatchSyscallOverride looks the pair up before the built-in table, so even this call can be
// replaced by the game.
void SetSyscall(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    kernel_host(runtime).setGuestSyscallHandler(rdram, arg_u32(*ctx, 0), arg_u32(*ctx, 1));
    set_result(*ctx, 0);
}

namespace {

// A dense array indexed by number - kLow: number -255 is slot 0, number 0 is slot 255 and number
// 254 is slot 509. Slots that nothing fills stay null, which callers read as "not implemented".
struct SyscallTable {
    static constexpr int kLow = -255, kHigh = 254;
    std::array<GuestFunction, kHigh - kLow + 1> slots{};

    // The index is not checked, so a number outside kLow..kHigh would write outside the array. A
    // number listed twice keeps the later handler.
    void set(std::initializer_list<int> numbers, GuestFunction f) {
        for (int n : numbers)
            slots[static_cast<size_t>(n - kLow)] = f;
    }

    // The sign is part of the number: 90 is Copy while -90 is ReferEventFlagStatus. A negative
    // form is not always the plain negation either, as 37 pairs with -38. Where both forms share a
    // handler they behave alike; the calls with a separate i-handler differ, mostly in passing
    // fromInterrupt as true.
    SyscallTable() {
        set({1, 97, 98, 100, -104, 120, -120, 133}, ZeroResult);
        set({2}, GsSetCrt);
        set({4}, Exit);
        set({35}, ExitThread);
        set({16}, AddIntcHandler);
        set({17}, RemoveIntcHandler);
        set({18}, AddDmacHandler);
        set({19}, RemoveDmacHandler);
        set({20, -26}, EnableIntc);
        set({21, -27}, DisableIntc);
        set({22, -28}, EnableDmac);
        set({23, -29}, DisableDmac);
        set({24, 252, -30, -253}, SetAlarm);
        set({25, 254, -31, -255}, ReleaseAlarm);
        set({32}, CreateThread);
        set({33}, DeleteThread);
        set({34}, StartThread);
        set({36}, ExitDeleteThread);
        set({37, -38}, TerminateThread);
        set({41}, ChangeThreadPriority);
        set({-42}, iChangeThreadPriority);
        set({43}, RotateThreadReadyQueue);
        set({-44}, iRotateThreadReadyQueue);
        set({45}, ReleaseWaitThread);
        set({-46}, iReleaseWaitThread);
        set({47, -47}, GetThreadId);
        set({48, -49}, ReferThreadStatus);
        set({50}, SleepThread);
        set({51}, WakeupThread);
        set({-52}, iWakeupThread);
        set({53}, CancelWakeupThread);
        set({-54}, iCancelWakeupThread);
        set({55, -56}, SuspendThread);
        set({57, -58}, ResumeThread);
        set({60}, SetupThread);
        set({61}, heapAreaSetup);
        set({62}, EndOfHeap);
        set({64}, CreateSema);
        set({65}, DeleteSema);
        set({-73}, iDeleteSema);
        set({66}, SignalSema);
        set({-67}, iSignalSema);
        set({68}, WaitSema);
        set({69, -70}, PollSema);
        set({71, -72}, ReferSemaStatus);
        set({74}, SetOsdConfigParam);
        set({75}, GetOsdConfigParam);
        set({80}, CreateEventFlag);
        set({81}, DeleteEventFlag);
        set({82}, SetEventFlag);
        set({-83}, iSetEventFlag);
        set({84, -85}, ClearEventFlag);
        set({86}, WaitEventFlag);
        set({87, -88}, PollEventFlag);
        set({89, -90}, ReferEventFlagStatus);
        set({90}, Copy);
        set({91}, GetEntryAddress);
        set({92, -92}, EnableIntcHandler);
        set({93, -93}, DisableIntcHandler);
        set({94, -94}, EnableDmacHandler);
        set({95, -95}, DisableDmacHandler);
        set({110}, SetOsdConfigParam2);
        set({111}, GetOsdConfigParam2);
        set({112, -112}, GsGetIMR);
        set({113, -113}, GsPutIMR);
        set({115}, SetVSyncFlag);
        set({116}, SetSyscall);
        set({118, -118}, sceSifDmaStat);
        set({119, -119}, sceSifSetDma);
        set({121, -121}, sceSifSetReg);
        set({122, -122}, sceSifGetReg);
        set({124, -124}, NoEffect);
        set({127}, GetMemorySize);
        set({130}, InitTLB);
        set({131}, wordSearch);
    }
};

const SyscallTable& table() {
    // Built once, on the first lookup, and only read afterwards.
    static const SyscallTable t;
    return t;
}

} // namespace

GuestFunction syscallHandler(int32_t number) {
    // The range check has to come before the subtraction, since the result is used as an unsigned
    // index. Both 300, which is out of range, and 3, which has an empty slot, give null.
    if (number < SyscallTable::kLow || number > SyscallTable::kHigh) return nullptr;
    return table().slots[static_cast<size_t>(number - SyscallTable::kLow)];
}

// Runs the game's own handler for a syscall as a continuation of the calling thread. False means
// the kernel's table should serve the number.
bool dispatchSyscallOverride(uint32_t number, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    if (!ctx || !runtime) return false;
    EeKernelHost& host = kernel_host(runtime);
    uint32_t address = 0;
    // A stored address of 0 counts as no override, so the number goes to the built-in handler.
    if (!host.findGuestSyscallHandler(number, address) || address == 0) return false;
    EeScheduler& k = host.scheduler();
    k.ensureCurrentThread(ctx, rdram);
    // While the override for this number is still running, the same syscall goes to the built-in
    // handler. That lets a game handler call the syscall it replaced without starting itself
    // again.
    if (k.hasContinuation(ee_continuation_kind::kSyscallOverride, number)) return false;
    // An override that points at no known function answers -1 and counts as handled, so neither
    // the built-in handler nor the unknown-syscall report runs.
    if (!host.functionExists(address)) {
        set_result(*ctx, -1);
        return true;
    }
    EeContinuation c;
    c.kind = ee_continuation_kind::kSyscallOverride;
    c.tag = number;
    // The handler starts with a copy of the caller's registers and so sees the same syscall
    // arguments. Only pc, sp and ra are replaced.
    c.context = *ctx;
    set_pc(c.context, address);
    set_gpr_u64(c.context, kSp, 0); // the scheduler gives it a fresh invocation stack
    set_gpr_u64(c.context, kRa, 0);
    // Once the handler has finished, only its $v0 is copied into the caller; the caller's other
    // registers keep their values. The scheduler is captured by reference and must outlive the
    // continuation.
    c.callable = [&k](R5900Context& caller) {
        if (const R5900Context* done = k.finishedContext()) copy_gpr(caller, *done, kV0);
    };
    // Control must not come back from this call, as there is no return value after it.
    k.suspendWithContinuation(std::move(c));
}

bool dispatchSyscall(int32_t number, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // The cast keeps the bit pattern, so -5 is looked up as 0xFFFFFFFB, the form in which
    // SetSyscall receives a negative number in a register.
    if (dispatchSyscallOverride(static_cast<uint32_t>(number), rdram, ctx, runtime)) return true;
    GuestFunction handler = syscallHandler(number);
    if (!handler) return false;
    handler(rdram, ctx, runtime);
    return true;
}

void reportUnknownSyscall(uint8_t*, R5900Context* ctx, PS2Runtime*, int32_t encoded) {
    const uint32_t v1 = gpr_u32(*ctx, kV1);
    // Follows the rule of syscall_trap: a nonzero encoded value wins, otherwise $v1 holds the
    // number. Hits are counted under this value.
    const uint32_t chosen = encoded != 0 ? static_cast<uint32_t>(encoded) : v1;
    const unsigned a0 = arg_u32(*ctx, 0), a1 = arg_u32(*ctx, 1), a2 = arg_u32(*ctx, 2), a3 = arg_u32(*ctx, 3);
    const unsigned v0 = gpr_u32(*ctx, kV0), pcv = pc(*ctx), ra = gpr_u32(*ctx, kRa);
    const unsigned enc = static_cast<uint32_t>(encoded);
    std::fprintf(stderr,
                 "[Syscall TODO] encoded=0x%x v1=0x%x v0=0x%x a0=0x%x a1=0x%x a2=0x%x a3=0x%x pc=0x%x\n", enc,
                 v1, v0, a0, a1, a2, a3, pcv);
    std::fprintf(
        stderr,
        "Warning: Unimplemented PS2 syscall called. PC=0x%x, RA=0x%x, Encoded=0x%x, v0=0x%x, v1=0x%x, "
        "Chosen=0x%x\n",
        pcv, ra, enc, v0, v1, chosen);
    std::fprintf(stderr, "  Args: $a0=0x%x, $a1=0x%x, $a2=0x%x, $a3=0x%x\n", a0, a1, a2, a3);
    static std::mutex mutex;
    static std::unordered_map<uint32_t, uint64_t> hits;
    uint64_t count;
    {
        // The lock covers only the counter; printing happens after it is released.
        std::lock_guard lk(mutex);
        count = ++hits[chosen];
    }
    // Prints on hits 1, 5000, 10000 and so on. The lines above are printed on each call.
    if (count == 1 || count % 5000 == 0)
        std::fprintf(stderr, "  -> Unknown syscallId=0x%x hits=%llu\n", chosen,
                     static_cast<unsigned long long>(count));
    // The guest carries on with a zero result. This comes last because the old $v0 is part of the
    // report.
    set_gpr_u128(*ctx, kV0, 0, 0);
}

} // namespace ps2_syscalls
