/*
 * Gives the EE scheduler its view of the runtime by passing requests on to the runtime, its
 * memory, the function table, the IOP bridge and the GS link. The state stays with those owners;
 * what is added here is small conversion work, such as finding a GS register's slot or turning an
 * exception into an error text. An installed GS host changes two paths: publishVsync reports to
 * its callback instead of the runtime's own hook, and gsFastClear leaves the frame alone.
 */
#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/core/runtime_kernel_host.h"

#include "runtime/kernel/ee_scheduler.h"
#include "runtime/module/function_table.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/gs_link/gs_link.h"
#include "runtime/gscpu/gs_frontend.h"

#include <exception>

// The runtime stores this pointer after the scheduler is fully built, so calling this from the
// scheduler's constructor would dereference null.
EeScheduler& RuntimeKernelHost::scheduler() {
    return *runtime_.eeScheduler();
}
// Returns a view, not a copy: writes land directly in the start block. The cast relies on both
// structs having the same layout over the shared bytes, so a field moved in one must move in the
// other.
EeCycleBlock& RuntimeKernelHost::cycleBlock() {
    // The scheduler's cycle block is the first 74 bytes of the runtime's start block.
    return *reinterpret_cast<EeCycleBlock*>(&runtime_.startBlock());
}
GuestFunction const* RuntimeKernelHost::functionTable() {
    return dense_function_table();
}
bool RuntimeKernelHost::isFunctionReplaced(uint32_t address) {
    return is_function_replaced(address);
}
bool RuntimeKernelHost::replaceFunction(uint32_t address, GuestFunction function) {
    // The leading colons are needed: without them the name would find this member, not the global
    // function.
    return ::replaceFunction(address, function);
}
bool RuntimeKernelHost::dispatchHistoryEnabled() {
    return dispatch_history_enabled();
}
void RuntimeKernelHost::recordDispatch(uint32_t address) {
    record_dispatch(address);
}
void RuntimeKernelHost::reportMissingTarget(uint8_t* rdram, R5900Context& ctx, uint32_t target,
                                            const char* op) {
    // The current pc is reported as the source of the branch, so call this before moving pc to the
    // target.
    report_missing_branch_target(&runtime_, rdram, &ctx, target, ctx.pc, 2, op);
}
// Taking the text empties it, so a second call gives an empty string until another fault is noted.
std::string RuntimeKernelHost::takeGuestFault() {
    return runtime_.takeGuestFault();
}
R5900Context& RuntimeKernelHost::mainContext() {
    return runtime_.context();
}
void RuntimeKernelHost::setLastGuestRegisters(uint32_t pc, uint32_t ra, uint32_t sp, uint32_t gp) {
    runtime_.setLastGuestRegisters(pc, ra, sp, gp);
}
uint8_t* RuntimeKernelHost::rdram() {
    return runtime_.memory().rdram();
}
uint8_t* RuntimeKernelHost::scratchpad() {
    return runtime_.memory().scratchpad();
}
uint32_t RuntimeKernelHost::advanceTimers() {
    return runtime_.memory().advanceTimers();
}
uint64_t RuntimeKernelHost::cyclesUntilTimerEvent() {
    return runtime_.memory().cyclesUntilTimerEvent();
}
void RuntimeKernelHost::resetTimers() {
    runtime_.memory().resetTimers();
}
void RuntimeKernelHost::setVblankCounter(uint64_t count) {
    runtime_.memory().setVblankCounter(count);
}
void RuntimeKernelHost::setCsrField(bool odd) {
    PS2Memory& m = runtime_.memory();
    // Bit 13 of CSR is the field flag. The constant is 64 bits wide so that its complement keeps
    // the upper half of the register; a 32-bit mask would clear it. Clearing turns 0x2008 into
    // 0x0008.
    constexpr uint64_t kField = 1u << 13;
    if (odd)
        m.orGsCsr(kField);
    else
        m.setGsPrivileged(kGsCsr, m.gsPrivileged(kGsCsr) & ~kField);
}
uint32_t RuntimeKernelHost::guestMalloc(uint32_t size, uint32_t alignment) {
    return runtime_.guestMalloc(size, alignment);
}
void RuntimeKernelHost::guestFree(uint32_t address) {
    runtime_.guestFree(address);
}
uint32_t RuntimeKernelHost::allocInvocationStack(uint32_t size, uint32_t alignment) {
    return runtime_.allocInvocationStack(size, alignment);
}
void RuntimeKernelHost::setHeapRange(uint32_t start, uint32_t end) {
    runtime_.setHeapRange(start, end);
}
uint32_t RuntimeKernelHost::heapEnd() {
    return runtime_.heapEnd();
}
void RuntimeKernelHost::addThreadExitHandler(int32_t id, uint32_t function, uint32_t argument) {
    runtime_.addThreadExitHandler(id, function, argument);
}
std::vector<std::pair<uint32_t, uint32_t>> RuntimeKernelHost::takeThreadExitHandlers(int32_t id) {
    return runtime_.takeThreadExitHandlers(id);
}
void RuntimeKernelHost::clearThreadExitHandlers(int32_t id) {
    runtime_.clearThreadExitHandlers(id);
}
bool RuntimeKernelHost::findGuestSyscallHandler(uint32_t number, uint32_t& address) {
    return runtime_.findGuestSyscallHandler(number, address);
}
void RuntimeKernelHost::setGuestSyscallHandler(uint8_t* rdram, uint32_t number, uint32_t address) {
    runtime_.setGuestSyscallHandler(rdram, number, address);
}
void RuntimeKernelHost::runIop(uint64_t eeCycles) { runtime_.iop().runIop(eeCycles); }
void RuntimeKernelHost::publishVsync() {
    // Null when no usable host is installed; the packet flush below happens in either case.
    const qor_runtime::GsHostCallbacks* gs = runtime_.hostGsCallbacks();
    PS2Memory& m = runtime_.memory();
    // Everything sent before this blank reaches the picture it ends.
    if (GsPacketPort* port = m.gsPacketPort()) port->flush();
    if (!gs) {
        runtime_.runNoHostBlankHook();
        return;
    }
    // A host without a vsync callback gets no report, and the runtime's own hook is not run in its
    // place.
    if (!gs->vsync) return;
    // Holds the privileged registers in slot order with the vblank counter left out, so slots
    // after the counter move down by one. With the counter skipped there may be at most 20 slots,
    // or the loop would write past the end.
    uint64_t record[19];
    int n = 0;
    for (uint32_t slot = 0; slot < kGsPrivilegedSlots; ++slot)
        if (slot != kGsVblankCounter) record[n++] = m.gsPrivileged(static_cast<GsPrivilegedSlot>(slot));
    // The field goes along as 0 or 1, taken from the same CSR bit that setCsrField changes.
    gs->vsync(gs->context, record, static_cast<int>((m.gsPrivileged(kGsCsr) >> 13) & 1));
}
bool RuntimeKernelHost::iopLoadModuleBuffer(uint32_t address, const std::vector<uint8_t>& args, int32_t& moduleId) {
    const kiro::iop::IrxLoadResult r =
        runtime_.iop().iopLoadModuleBuffer(address, args.data(), static_cast<uint32_t>(args.size()));
    // Written on failure too, so the caller can see the loader's code; only an id above zero
    // counts as loaded.
    moduleId = r.id;
    return r.id > 0;
}
bool RuntimeKernelHost::iopLoadModule(const std::string& path, const std::vector<uint8_t>& args,
                                      int32_t& moduleId) {
    // An empty argument list is passed as null with length 0, since data() of an empty vector need
    // not be null.
    const kiro::iop::IrxLoadResult r =
        runtime_.iop().iopLoadModule(path, args.empty() ? nullptr : args.data(), static_cast<uint32_t>(args.size()));
    moduleId = r.id;
    return r.id > 0;
}
bool RuntimeKernelHost::iopStopModule(int32_t id, int32_t& result) {
    return runtime_.iop().iopStopModule(id, &result);
}
uint64_t RuntimeKernelHost::gsRegister(uint32_t address) {
    // The registers are 64 bits wide, so clearing the low three bits makes an address inside one
    // find its start: an offset of 4 gives the same slot as 0. The full value is returned either
    // way, and an address without a slot reads as 0.
    const int slot = gs_privileged_slot(address & ~7u);
    return slot < 0 ? 0 : runtime_.memory().gsPrivileged(static_cast<GsPrivilegedSlot>(slot));
}
void RuntimeKernelHost::setGsRegister(uint32_t address, uint64_t value) {
    const int slot = gs_privileged_slot(address & ~7u);
    // Replaces the whole 64-bit value, even for an address in the upper half; a write to an
    // address without a slot is dropped.
    if (slot >= 0) runtime_.memory().setGsPrivileged(static_cast<GsPrivilegedSlot>(slot), value);
}
bool RuntimeKernelHost::hasHostGsBackend() {
    return runtime_.hostGsCallbacks() != nullptr;
}
void RuntimeKernelHost::gsWriteRegisterAd(uint8_t reg, uint64_t value) {
    qor_runtime::gs_write_register_ad(runtime_.gsLink().frontend(), reg, value);
}
uint32_t RuntimeKernelHost::gsReadFifo(void* destination, uint32_t bytes) {
    return runtime_.gsLink().frontend().read_transfer_data(destination, bytes);
}
uint32_t RuntimeKernelHost::gsFastClear(int context, uint32_t colour) {
    // The graphics library clears through the packets that follow.
    if (runtime_.hostGsCallbacks()) return 0;
    return runtime_.gsLink().frontend().clear_frame(context, colour);
}
bool RuntimeKernelHost::syncCoreSubsystems() {
    return runtime_.syncCoreSubsystems();
}
// Overwrites every entry with zeros and a false flag. The result is the size of the table, not the
// number of entries that were in use.
uint32_t RuntimeKernelHost::clearTlb() {
    for (uint32_t i = 0; i < kTlbEntries; ++i)
        runtime_.memory().setTlbEntry(i, 0, 0, 0, false);
    return kTlbEntries;
}
// Turns the exception that memory throws for a bad address into false and a text. On failure
// physical keeps its old value, and on success error does.
bool RuntimeKernelHost::translateAddress(uint32_t address, uint32_t& physical, std::string& error) {
    try {
        physical = runtime_.memory().translateAddress(address);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}
bool RuntimeKernelHost::hasSessionEpoch() {
    return runtime_.hasSessionEpoch();
}

// Gives 0 when no epoch was set; hasSessionEpoch tells that apart from a real 0.
uint64_t RuntimeKernelHost::guestClockSeconds() {
    return runtime_.guestClockSeconds();
}
