/*
 * Surrounds an EeScheduler with just enough of a console for tests to write guest code as C++
 * steps. fn files a step under its address and points the table there at trampoline, which finds
 * the current host through t_host and runs the step for the current pc. start resets the scheduler
 * with the main context and runs it. Inside a step, sys and call load the argument registers, make
 * the request and hand back v0.
 */
#include "tests/runtime/kernel/kernel_test_host.h"

#include <cstring>

namespace {
// Table entries are plain function pointers and carry no state, so the host is found here. start
// sets it again, which lets several hosts exist in one thread and be started in turn.
thread_local TestKernelHost* t_host = nullptr;

void trampoline(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const uint32_t pc = ee_ctx::pc(*ctx);
    t_host->steps.at(pc)(*ctx);
}
} // namespace

EeKernelHost& kernel_host(PS2Runtime* runtime) {
    return *reinterpret_cast<TestKernelHost*>(runtime);
}

TestKernelHost::TestKernelHost() {
    ram = static_cast<uint8_t*>(std::calloc(0x2000000, 1));
    table = static_cast<GuestFunction*>(std::calloc(kFunctionTableSlots, sizeof(GuestFunction)));
    block.timerCountdown = ~0ull;
    ee_ctx::reset_power_on(main);
    sched = std::make_unique<EeScheduler>(*this, clock);
    t_host = this;
}

TestKernelHost::~TestKernelHost() {
    // The scheduler refers to this host, so it goes before the memory it works on.
    sched.reset();
    std::free(table);
    std::free(ram);
    if (t_host == this) t_host = nullptr;
}

void TestKernelHost::fn(uint32_t address, Step step) {
    steps[address] = std::move(step);
    table[address >> 2] = &trampoline;
}

void TestKernelHost::start(uint32_t entry) {
    t_host = this;
    ee_ctx::set_pc(main, entry);
    sched->reset(ram, main);
    sched->run();
}

uint32_t TestKernelHost::guestMalloc(uint32_t size, uint32_t alignment) {
    if (heapFails || size == 0) return 0;
    // The mask needs a power of two. From 0xF10000, a request for 20 bytes moves heapNext to
    // 0xF10020; an alignment of 64 then yields 0xF10040.
    const uint32_t align = alignment > 16 ? alignment : 16;
    const uint32_t at = (heapNext + align - 1) & ~(align - 1);
    heapNext = at + ((size + 15) & ~15u);
    return at;
}

uint32_t TestKernelHost::allocInvocationStack(uint32_t size, uint32_t) {
    // Stacks are cut downward from 0xC0000 to 0x80000 and not taken back: at 0x4000 bytes each,
    // the first call returns 0xBFFF0 and the seventeenth 0.
    if (stackTop < 0x80000 + size) return 0;
    const uint32_t top = stackTop;
    stackTop -= size;
    return top - 16;
}

std::vector<std::pair<uint32_t, uint32_t>> TestKernelHost::takeThreadExitHandlers(int32_t id) {
    auto it = exitHandlers.find(id);
    if (it == exitHandlers.end()) return {};
    auto list = std::move(it->second);
    exitHandlers.erase(it);
    return list;
}

bool TestKernelHost::findGuestSyscallHandler(uint32_t number, uint32_t& address) {
    auto it = syscallVectors.find(number);
    if (it == syscallVectors.end()) return false;
    address = it->second;
    return true;
}

void TestKernelHost::setGuestSyscallHandler(uint8_t*, uint32_t number, uint32_t address) {
    if (address)
        syscallVectors[number] = address;
    else
        syscallVectors.erase(number);
}

uint32_t TestKernelHost::read32(uint32_t address) const {
    uint32_t v;
    // The mask folds segment addresses into the 32 MiB: 0x80100000 reads offset 0x100000.
    std::memcpy(&v, ram + (address & 0x1FFFFFF), 4);
    return v;
}

void TestKernelHost::write32(uint32_t address, uint32_t value) {
    std::memcpy(ram + (address & 0x1FFFFFF), &value, 4);
}

namespace {
void set_args(R5900Context& c, std::initializer_list<uint32_t> args) {
    unsigned i = 0;
    // Arguments go in sign-extended, the form the EE keeps 32-bit values in: 0x80000000 becomes
    // 0xFFFFFFFF80000000.
    for (uint32_t a : args)
        ee_ctx::set_gpr_s32(c, ee_ctx::kA0 + i++, static_cast<int32_t>(a));
}
} // namespace

int32_t TestKernelHost::sys(R5900Context& c, int32_t n, std::initializer_list<uint32_t> args) {
    set_args(c, args);
    if (!ps2_syscalls::dispatchSyscall(n, ram, &c, runtime()))
        ps2_syscalls::reportUnknownSyscall(ram, &c, runtime(), n);
    return static_cast<int32_t>(ee_ctx::gpr_u32(c, ee_ctx::kV0));
}

int32_t TestKernelHost::call(GuestFunction f, R5900Context& c, std::initializer_list<uint32_t> args) {
    set_args(c, args);
    f(ram, &c, runtime());
    return static_cast<int32_t>(ee_ctx::gpr_u32(c, ee_ctx::kV0));
}
