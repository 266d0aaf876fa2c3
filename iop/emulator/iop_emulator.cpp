// The IOP run loop: batches of cycles, thread slices, the fast interpreter path, interrupts and callbacks.
#include "iop/emulator/iop_emulator_impl.h"

#include "iop/kernel/iop_timers.h"
#include "iop/cpu/iop_interpreter_inline.h"
#include "iop/cpu/iop_spu2_device.h"

#include <algorithm>
#include <cstdio>

namespace kiro::iop {

using Impl = detail::IopEmulator::Impl;

namespace {

std::string hex(uint64_t value) {
    // Sixteen hex digits are the most a 64-bit value needs, so 24 bytes also hold the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// Restores a value when a scope ends, also when an exception passes.
template <typename T>
struct Restore {
    T& slot;
    T saved;
    explicit Restore(T& s) : slot(s), saved(s) {}
    ~Restore() { slot = saved; }
};

} // namespace

Impl::Impl(IopHost& h)
    : host(h), sysmem{h, memory}, threads(memory), cdvd(h, memory, threads), stdio{h, memory}, sysclib{memory}, heaplib{memory},
      intrman(memory), ioman(memory), registry(memory), loadcore{memory, registry},
      sif(h, memory, threads) {}

void Impl::reset() {
    const IopSpu2Device* device = get_iop_spu2_device();
    if (device && device->reset) device->reset(device->context);
    soundClockCycle = 0;
    // With a device present its clock starts at cycle 0. Without one, tickSoundDevice sets the
    // starting point when a device first appears, so the device is not charged for cycles that
    // passed before it.
    soundClockStarted = device != nullptr;
    memory.reset();
    threads.reset();
    cdvd.reset();
    modules.clear();
    registry.reset();
    intrman.reset();
    timers.reset();
    ioman.reset();
    sif.reset();
    sysclib.strtokNext = 0;
    pendingIrq.clear();
    nextIrqDue = kNever;
    irqRepeats.clear();
    callbacks.clear();
    nextModuleId = 1;
    arenaCursor = 0x10000;
    current = nullptr;
    // The sound clock must go back to zero together with cycles; otherwise the device would stand
    // still until cycles passed the old mark.
    cycles = steps = eeRemainder = 0;
    inIrqDispatch = inCallbackDelivery = false;
    callDepth = 0;
    setupNative();
}

// Keeps nextIrqDue equal to the smallest due cycle, so the hot loops compare one number instead of
// searching the map. It has to follow every change of pendingIrq. Lines due at 500 and 300 give
// 300, and an empty map gives kNever.
void Impl::recomputeNextIrq() {
    nextIrqDue = kNever;
    for (const auto& [line, due] : pendingIrq)
        nextIrqDue = std::min(nextIrqDue, due);
}

// A line has one pending entry at most; further raises are counted and replayed one by one by
// deliverInterrupts. Three raises before a delivery leave one entry and a repeat count of 2, which
// makes three dispatches.
void Impl::raiseInterrupt(int line) {
    if (pendingIrq.count(line)) {
        ++irqRepeats[line];
        return;
    }
    pendingIrq[line] = cycles;
    recomputeNextIrq();
}

// The vblank start and end interrupts come once per field each, while a handler waits for them.
void Impl::scheduleVblank() {
    const struct {
        int line;
        uint64_t offset;
    } edges[] = {{kVblankLine, 0}, {kVblankEndLine, kVblankEnd}};
    bool changed = false;
    for (const auto& edge : edges) {
        // An edge that is already pending keeps its due cycle, and a line without an armed handler
        // is not scheduled.
        if (pendingIrq.count(edge.line) || !iop_interrupt_armed(intrman, edge.line)) continue;
        // Picks the first edge strictly after now. At cycle 0 the start edge gets field 1 and is
        // due at kVblankPeriod, while the end edge gets field 0 and is due at kVblankEnd in the
        // current field.
        const uint64_t field = cycles >= edge.offset ? (cycles - edge.offset) / kVblankPeriod + 1 : 0;
        pendingIrq[edge.line] = field * kVblankPeriod + edge.offset;
        changed = true;
    }
    if (changed) recomputeNextIrq();
}

void Impl::scheduleDmaCompletion() {
    const IopPendingDma dma = memory.takePendingDma();
    if (!dma.pending) return;
    // The delay counts from the present value of cycles, so a caller that batches its cycle count
    // must write it back first.
    pendingIrq[int(dma.line)] = cycles + dma.delay;
    recomputeNextIrq();
}

void Impl::deliverInterrupts() {
    // Held-back interrupts stay in pendingIrq and are looked at again on the next call. The
    // inIrqDispatch test keeps a handler's own run through execute from starting a nested
    // dispatch.
    if (cycles < nextIrqDue || memory.iCtrl() == 0 || inIrqDispatch) return;
    std::vector<int> due;
    for (auto it = pendingIrq.begin(); it != pendingIrq.end();) {
        if (it->second <= cycles) {
            due.push_back(it->first);
            it = pendingIrq.erase(it);
        } else {
            ++it;
        }
    }
    // The handlers run guest code whose loops compare cycles with nextIrqDue; a stale value in the
    // past would keep them off the fast path.
    recomputeNextIrq();
    inIrqDispatch = true;
    threads.enterInterrupt();
    const uint32_t savedCtrl = memory.iCtrl();
    // Undoes the dispatch state on an exception too. runIopCycles swallows exceptions and goes on
    // later, and a flag left set would block every later delivery.
    struct Guard {
        Impl& self;
        uint32_t ctrl;
        ~Guard() {
            self.memory.setICtrl(ctrl);
            self.threads.leaveInterrupt();
            self.inIrqDispatch = false;
        }
    } guard{*this, savedCtrl};
    memory.setICtrl(0);
    for (int line : due) {
        iop_dispatch_interrupt(intrman, line, *this);
        auto repeat = irqRepeats.find(line);
        if (repeat != irqRepeats.end() && repeat->second > 0) {
            // One repeat is made pending again as due now. The due list is already fixed, so it is
            // dispatched by a later call and not in this loop.
            if (--repeat->second == 0) irqRepeats.erase(repeat);
            pendingIrq[line] = cycles;
            recomputeNextIrq();
        }
    }
    // Delivered vblank edges have left pendingIrq, so their next occurrence is scheduled here.
    scheduleVblank();
}

// Timer and alarm handlers run as interrupt handlers do, outside any thread.
void Impl::fireDueTimers() {
    threads.enterInterrupt();
    struct Guard {
        IopThreadManager& threads;
        ~Guard() { threads.leaveInterrupt(); }
    } guard{threads};
    iop_timers_fire_due(timers, cycles, *this);
    threads.alarms().fireDue(cycles, *this);
}

void Impl::deliverCallbacks() {
    if (inCallbackDelivery || callbacks.empty()) return;
    std::vector<IopGuestCallback> due;
    // The multimap is sorted by cycle, so the loop can stop at the first entry in the future. Due
    // entries are moved out first because a running callback may schedule new ones.
    while (!callbacks.empty() && callbacks.begin()->first <= cycles) {
        due.push_back(callbacks.begin()->second);
        callbacks.erase(callbacks.begin());
    }
    // execute also delivers callbacks, so without this flag a callback could be interrupted by the
    // next one.
    inCallbackDelivery = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{inCallbackDelivery};
    // Entries with a zero function are dropped. A callback that uses up its budget is not resumed,
    // since its context lives only inside the call.
    for (const IopGuestCallback& cb : due)
        if (cb.function) callGuestWithBudget(cb.function, cb.argument, 0, 0, 0, cb.gp, kCallbackBudget);
}

void Impl::tickSoundDevice() {
    const IopSpu2Device* device = get_iop_spu2_device();
    if (!device) {
        soundClockStarted = false;
        return;
    }
    // The first sight of a device only records the current cycle; from the next tick on it
    // receives the difference since the last one.
    if (!soundClockStarted) {
        soundClockStarted = true;
        soundClockCycle = cycles;
    } else if (cycles > soundClockCycle) {
        device->advance(device->context, cycles - soundClockCycle);
        soundClockCycle = cycles;
    }
    int32_t kind = 0;
    uint64_t value = 0;
    // Events are drained after the advance, so those that the elapsed cycles produced become
    // interrupts in the same tick.
    while (device->pollEvent(device->context, &kind, &value)) {
        if (kind == kSpu2EventInterrupt) {
            raiseInterrupt(9);
        } else if (kind == kSpu2EventDmaCore0 || kind == kSpu2EventDmaCore1) {
            const bool channel7 = kind == kSpu2EventDmaCore1;
            if (memory.completeSoundDma(channel7)) raiseInterrupt(channel7 ? 40 : 36);
        }
    }
}

// One round delivers what is due, then either runs one thread slice or, with no thread to run,
// moves the clock to the next event. Both ways advance cycles by at least one, which lets the loop
// in runIopCycles end.
void Impl::scheduleRound(uint64_t target) {
    tickSoundDevice();
    deliverInterrupts();
    deliverCallbacks();
    fireDueTimers();
    if (IopThreadRecord* thread = threads.pickThread(cycles, ~0u)) {
        const uint64_t before = cycles;
        // execute does not fire timers or alarms itself, so the short slice limits how late they
        // can be while a thread is busy.
        execute(thread->context, uint32_t(std::min<uint64_t>(target - cycles, kSliceCycles)));
        threads.releaseThread(thread, kThreadExitSentinel);
        // A thread that stops before its first instruction uses no cycles; without this step the
        // same round could repeat forever.
        if (cycles == before) ++cycles;
        return;
    }
    uint64_t next = threads.nextWakeCycle(target);
    next = std::min(next, nextIrqDue);
    if (!callbacks.empty()) next = std::min(next, callbacks.begin()->first);
    next = iop_timers_next_event(timers, next);
    next = threads.alarms().nextEvent(next);
    // Device events are found only by polling, so an idle jump may not go further than the
    // device's interval.
    if (const IopSpu2Device* device = get_iop_spu2_device())
        next = std::min(next, cycles + (device->interval ? device->interval : kDefaultSoundInterval));
    next = std::min(next, target);
    // From cycle 1000 with target 5000 and an interrupt due at 1800, the clock jumps to 1800. An
    // interrupt that is overdue but held back lies in the past, and then the clock moves by a
    // single cycle.
    cycles = std::max(cycles + 1, next);
}

bool Impl::hasPendingWork() const {
    return threads.hasRunnableThreads() || !pendingIrq.empty() || !callbacks.empty() ||
           iop_timers_next_event(timers, kNever) != kNever || !threads.alarms().empty();
}

void Impl::runIopCycles(uint64_t k) {
    const uint64_t target = cycles + k;
    try {
        while (cycles < target)
            scheduleRound(target);
    } catch (...) {
        return; // the batch ends quietly; the next one continues from here
    }
    // Rounds tick the device at their start, so the last stretch of the batch is still owed here.
    // Interrupts raised by this tick wait for the next batch.
    tickSoundDevice();
}

void Impl::takeInterrupt(IopContext& ctx) {
    // Bit 10 of the MIPS cause register is the pending bit of the external interrupt input.
    ctx.cop0[cop0::cause] |= 0x400;
    // The last argument tells whether pc is in a branch delay slot, where MIPS has to resume at
    // the branch and not at the slot.
    iop_raise_exception(ctx, exc::interrupt, ctx.pc, ctx.branch_pending != 0);
}

bool Impl::step(IopContext& ctx) {
    if (ctx.stopped) return false;
    const uint32_t pc = ctx.pc;
    // Forcing bit 2 on makes two addresses four bytes apart both count as the return from a guest
    // call.
    if ((pc | 4) == kGuestCallSentinel) {
        ctx.stopped = 1;
        return false;
    }
    // Ignores the top three segment bits and demands an address below 2 MB: 0x80012340 passes,
    // 0x00200000 does not.
    if (pc & 0x1FE00000) {
        host.log(log_level::error, "[IOP] execution outside RAM pc=0x" + hex(pc));
        ctx.stopped = 1;
        return false;
    }
    // Taking the interrupt only redirects the context, so it counts neither a step nor a cycle.
    if (interruptDeliverable(ctx)) {
        takeInterrupt(ctx);
        return true;
    }
    const IopDecodedInstruction* d = memory.decodeAt(pc);
    const uint32_t word = d ? d->word : memory.read32(pc);
    // Only a `jr ra` word can begin an import stub, so the stub decoder is not asked for other
    // instructions.
    if (word == kJrRa) {
        const IopImportRef import = decodeImportStub(memory, pc);
        if (import.found) {
            const int result = dispatchImport(import, ctx);
            ++cycles;
            ++steps;
            // The import has set the new pc itself, so returning through ra would lose that jump.
            if (result == kImportJumped) return !ctx.stopped;
            // Other results return straight to the caller; the stub's own instructions are never
            // interpreted.
            ctx.pc = ctx.gpr[reg::ra];
            ctx.branch_pending = 0;
            return !ctx.stopped;
        }
    }
    const bool ok = d ? detail::execute_decoded(memory, ctx, *d) : iop_execute_word(memory, ctx, word);
    if (memory.dmaPending()) scheduleDmaCompletion();
    ++cycles;
    ++steps;
    return ok;
}

// Straight-line interpretation while nothing is due; false when the interpreter says the context cannot go
// on. Without a translated module the loop has no offer to make, so the common case pays nothing for it.
template <bool kOfferNative>
inline bool Impl::fastPathLoop(IopContext& ctx, uint64_t remaining) {
    // Any scheduled callback, even one far in the future, keeps execution out of this loop.
    // execute then goes one step at a time and checks for delivery after each.
    while (remaining && callbacks.empty() && !ctx.stopped && !ctx.yield_requested && cycles < nextIrqDue) {
        // Run up to the next due interrupt in one stretch; counters are written back once.
        const uint64_t stretch = std::min(remaining, nextIrqDue - cycles);
        uint64_t done = 0;
        bool ok = true;
        bool leave = false;
        bool nativeHere = false;
        while (done < stretch) {
            const uint32_t pc = ctx.pc;
            // Leaving is no failure: the loop returns true and execute goes back to step for this
            // pc.
            if ((pc & ~4u) == kThreadExitSentinel) {
                leave = true;
                break;
            }
            // A whole decoded block when it fits the stretch; nothing inside it can make an interrupt
            // deliverable (it leaves after a store outside RAM), so one check before it stands for all. The
            // translated module's code stays on the path below, which offers its entry points.
            const IopBlock* block =
                blockCache && !ctx.branch_pending ? memory.blocks().find(pc, memory) : nullptr;
            uint32_t fenceBegin = 0, fenceSize = 0;
            if (kOfferNative && block && native.active) {
                fenceBegin = native.descriptor->codeBase;
                fenceSize = native.descriptor->codeSize;
                if (iop_block_overlaps(*block, fenceBegin, fenceSize)) block = nullptr;
            }
            // A block longer than the rest of the stretch would run past the due cycle, so with 4
            // steps left a block of 10 goes to the single-instruction path.
            if (block && block->length <= stretch - done) {
                if (interruptDeliverable(ctx)) {
                    takeInterrupt(ctx);
                    continue;
                }
                done += iop_run_blocks(memory, ctx, block, stretch - done, fenceBegin, fenceSize);
                ok = !ctx.stopped;
                if (!ok || memory.dmaPending() || ctx.yield_requested) break;
                continue;
            }
            const IopDecodedInstruction* d = memory.decodeAt(pc);
            // Undecoded words and possible import stubs need the full handling in step.
            if (!d || d->word == kJrRa) {
                leave = true;
                break;
            }
            if ((ctx.cop0[cop0::status] & 3) == 1 && memory.interruptPending()) {
                takeInterrupt(ctx);
                continue;
            }
            if (kOfferNative && native.active && nativeEntry(pc)) {
                nativeHere = true;
                break;
            }
            ok = detail::execute_decoded(memory, ctx, *d);
            ++done;
            if (!ok || memory.dmaPending() || ctx.yield_requested) break;
        }
        // The local count is written back before anything below reads cycles or steps, namely the
        // DMA due cycle and the translated code.
        cycles += done;
        steps += done;
        remaining -= done;
        if (memory.dmaPending()) scheduleDmaCompletion();
        if (!ok) return false;
        if (leave) return true;
        if (kOfferNative && nativeHere) {
            const uint64_t before = steps;
            // The interrupt test was just made for this pc, so the call passes true to leave it
            // out.
            if (runNative(ctx, remaining, true) == kNativeRan) {
                // Translated code may overrun its budget. If 55 steps ran with 40 remaining, 40 is
                // subtracted and the unsigned count stops at zero.
                remaining -= std::min(remaining, steps - before);
                continue;
            }
            // Not taken: this one instruction is interpreted.
            const IopDecodedInstruction* d = memory.decodeAt(ctx.pc);
            // Progress by one instruction is required here, as the next pass would otherwise offer
            // the same entry again without end. The scan stopped short of the stretch, so at least
            // one step remains to subtract.
            ok = detail::execute_decoded(memory, ctx, *d);
            ++cycles;
            ++steps;
            --remaining;
            if (memory.dmaPending()) scheduleDmaCompletion();
            if (!ok) return false;
        }
    }
    return true;
}

bool Impl::fastPath(IopContext& ctx, uint64_t remaining) {
    return native.active ? fastPathLoop<true>(ctx, remaining) : fastPathLoop<false>(ctx, remaining);
}

uint32_t Impl::execute(IopContext& ctx, uint32_t budget) {
    // Guest calls nest, and guestCallContext reads current to place a deep call's stack, so the
    // outer context must come back on every exit.
    Restore<IopContext*> restore(current);
    current = &ctx;
    if (ctx.stopped || ctx.yield_requested) return 0;
    // steps is shared with nested guest calls, so the work of handlers and callbacks delivered
    // below counts against this budget too.
    const uint64_t start = steps;
    for (;;) {
        if (ctx.stopped || ctx.yield_requested || steps - start >= budget) break;
        int offer = kNativeNotRun;
        if (native.active && cycles < nextIrqDue && callbacks.empty()) {
            offer = runNative(ctx, budget - (steps - start), false);
            if (offer == kNativeInterrupt) continue;
        }
        bool cont = true;
        if (offer != kNativeRan) {
            // step handles sentinels, import stubs and undecoded words, then the fast path runs
            // until it meets one of them again.
            if (!step(ctx)) break;
            if (!ctx.stopped && !ctx.yield_requested) {
                const uint64_t used = steps - start;
                // An import may run guest code and push steps beyond the budget, so the
                // subtraction is guarded against wrapping.
                cont = fastPath(ctx, used >= budget ? 0 : budget - used);
            }
        }
        if (cycles >= nextIrqDue && !inIrqDispatch) deliverInterrupts();
        if (!inCallbackDelivery && !callbacks.empty()) deliverCallbacks();
        if (!cont) break;
    }
    return uint32_t(steps - start);
}

IopContext Impl::guestCallContext(uint32_t function, uint32_t gp) const {
    IopContext ctx{};
    ctx.pc = function;
    ctx.gpr[reg::gp] = gp;
    ctx.gpr[reg::ra] = kGuestCallSentinel;
    if (callDepth <= 6) {
        // Each of the first seven depths gets its own 8 KB stack: depth 0 starts at 0x1FFEE0,
        // depth 1 at 0x1FDEE0 and depth 6 at 0x1F3EE0.
        ctx.gpr[reg::sp] = 0x1FFEE0 - callDepth * 0x2000;
    } else {
        const uint32_t sp = current ? current->gpr[reg::sp] : 0;
        // Deeper calls go below the running context's stack, aligned to 16: sp 0x1F3E58 gives
        // 0x1F3E10. The bound keeps the result at 0x1F0000 or above; otherwise the fixed address
        // is used.
        ctx.gpr[reg::sp] = (current && sp >= 0x1F0041) ? (sp & ~15u) - 64 : 0x1EFFE0;
    }
    return ctx;
}

uint32_t Impl::callGuestWithBudget(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                                   uint32_t gp, uint32_t budget) {
    // Built before callDepth rises, so the outermost call uses the stack of depth 0. The context
    // is local, which leaves the interrupted thread's registers alone.
    IopContext ctx = guestCallContext(function, gp);
    ctx.gpr[reg::a0] = a0;
    ctx.gpr[reg::a1] = a1;
    ctx.gpr[reg::a2] = a2;
    ctx.gpr[reg::a3] = a3;
    ++callDepth;
    struct Depth {
        uint32_t& depth;
        ~Depth() { --depth; }
    } depth{callDepth};
    execute(ctx, budget);
    // Set after execute, so nested calls cannot leave their own result here. It is false when the
    // budget ran out first, and v0 is then only whatever the register held.
    lastCallReturned_ = (ctx.pc | 4) == kGuestCallSentinel;
    return ctx.gpr[reg::v0];
}

uint32_t Impl::callGuest(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t gp) {
    return callGuestWithBudget(function, a0, a1, a2, a3, gp, kGuestCallBudget);
}

void Impl::runThreads(uint32_t maxPriority, uint64_t count) {
    // Does nothing while guest code is executing, so threads are not scheduled from inside a
    // running context.
    if (current || callDepth) return;
    const uint64_t end = cycles + count;
    while (cycles < end) {
        tickSoundDevice();
        deliverInterrupts();
        deliverCallbacks();
        IopThreadRecord* thread = threads.pickThread(cycles, maxPriority);
        // Unlike scheduleRound this does not skip idle time; it ends as soon as no thread within
        // the priority limit can run.
        if (!thread) break;
        const uint64_t before = cycles;
        execute(thread->context, uint32_t(std::min<uint64_t>(end - cycles, kSliceCycles)));
        threads.releaseThread(thread, kThreadExitSentinel);
        if (cycles == before) ++cycles;
    }
}

// The handle.

namespace detail {

IopEmulator::IopEmulator(IopHost& host) : impl_(std::make_unique<Impl>(host)) {}
IopEmulator::~IopEmulator() = default;

std::unique_ptr<IopEmulator> IopEmulator::create(IopHost& host) {
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<IopEmulator> emulator(new IopEmulator(host));
    emulator->reset();
    return emulator;
}

void IopEmulator::reset() {
    impl_->reset();
}

void IopEmulator::advanceEeCycles(uint64_t eeCycles) {
    const uint64_t sum = impl_->eeRemainder + eeCycles;
    // One IOP cycle is eight EE cycles and the rest is carried over: a remainder of 5 plus 12
    // gives 17, which runs 2 cycles and keeps 1.
    impl_->eeRemainder = sum & 7;
    if (sum >= 8) impl_->runIopCycles(sum >> 3);
}

uint32_t IopEmulator::allocate(uint32_t size, uint32_t alignment) {
    return impl_->memory.allocate(size, alignment);
}
bool IopEmulator::free(uint32_t address) {
    return impl_->memory.free(address);
}

bool IopEmulator::querySif(uint32_t sid) const { return impl_->sif.hasGuestServer(sid); }

IopRpcResult IopEmulator::deliverSifCommand(const IopRpcCall& call) {
    return impl_->sif.callGuestServer(call, *impl_);
}

uint32_t IopEmulator::sifCount() const { return uint32_t(impl_->sif.serverCount()); }

bool IopEmulator::isRangeValid(uint32_t address, uint64_t length) const {
    return iop_ram_range_valid(address, length);
}

bool IopEmulator::readMemory(uint32_t address, void* destination, uint64_t length) {
    // The range is checked first, so an invalid one returns false without touching memory or the
    // destination.
    return isRangeValid(address, length) && impl_->memory.readBlock(address, destination, length);
}
bool IopEmulator::writeMemory(uint32_t address, const void* source, uint64_t length) {
    return isRangeValid(address, length) && impl_->memory.writeBlock(address, source, length);
}
void IopEmulator::completeEeRpc(uint32_t client, uint32_t receive, const std::vector<uint8_t>& reply) {
    impl_->sif.completeEeRpc(client, receive, reply);
}
bool IopEmulator::clearMemory(uint32_t address, uint64_t length) {
    return isRangeValid(address, length) && impl_->memory.clearBlock(address, length);
}

uint64_t IopEmulator::cycles() const {
    return impl_->cycles;
}

void IopEmulator::limitEntryWait(uint64_t lastCycle) { impl_->entryWaitLimit = lastCycle; }
uint64_t IopEmulator::steps() const {
    return impl_->steps;
}
int32_t IopEmulator::moduleCount() const {
    return int32_t(impl_->modules.size());
}
int32_t IopEmulator::threadCount() const {
    return impl_->threads.threadCount();
}
IopMemory& IopEmulator::memory() {
    return impl_->memory;
}
void IopEmulator::setBlockCache(bool enabled) {
    impl_->blockCache = enabled;
}

bool IopEmulator::hasPendingWork() const {
    return impl_->hasPendingWork();
}

const IrxModuleRecord* IopEmulator::module(int32_t id) const {
    auto it = impl_->modules.find(id);
    // std::map keeps its elements in place, so the pointer holds until this module is erased or a
    // reset clears the map.
    return it == impl_->modules.end() ? nullptr : &it->second;
}

} // namespace detail
} // namespace kiro::iop
