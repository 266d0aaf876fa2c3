// Running the translated IOP module natively, guarded by its code hash and the code watch, and checking it
// against the interpreter in verification mode.
#include "iop/emulator/iop_native.h"

#include "iop/cpu/iop_interpreter_inline.h"
#include "iop/emulator/iop_emulator_impl.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kiro::iop {

using Impl = detail::IopEmulator::Impl;

namespace {

// Only the pointer is kept, so the descriptor must outlive its use. setupNative copies it into the
// emulator's state, and a descriptor bound later has no effect until the next setupNative.
std::atomic<const IopNativeDescriptor*> g_descriptor{nullptr};

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

bool env_equals(const char* name, const char* value) {
    const char* text = std::getenv(name);
    return text && std::strcmp(text, value) == 0;
}

} // namespace

void set_iop_native_descriptor(const IopNativeDescriptor* descriptor) {
    g_descriptor.store(descriptor);
}

const IopNativeDescriptor* iop_native_descriptor_bound() {
    return g_descriptor.load();
}

// The xor comes before the multiplication, and a length of 0 returns the start value. A
// descriptor's codeHash must be computed in the same way over the codeSize bytes at codeBase, or
// runNative will refuse the module.
uint64_t iop_native_code_hash(const uint8_t* bytes, uint64_t length) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint64_t i = 0; i < length; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

// Resets state and watch before any check, so each early return leaves native execution off. The
// code is not hashed here: runNative does that when it first reaches an entry point.
void Impl::setupNative() {
    native = IopNativeState{};
    memory.setWatch(0, 0);
    memory.clearCodeWritten();
    const IopNativeDescriptor* d = iop_native_descriptor_bound();
    if (!d || !d->run || !d->entries || d->codeSize == 0 || d->codeBase % 4 != 0) return;
    if (env_equals("QOR_IOP_NATIVE", "0")) return;
    native.verify = env_equals("QOR_IOP_NATIVE_VERIFY", "1");
    native.descriptor = d;
    // One flag per instruction word makes the entry test in runNative a single lookup. With
    // codeBase 0x10000, an entry at 0x10008 sets index 2. Entries outside the code or not on a
    // word boundary are left out.
    native.entryMap.assign(d->codeSize / 4, 0);
    for (uint32_t i = 0; i < d->entryCount; ++i) {
        const uint32_t pc = d->entries[i];
        if (pc >= d->codeBase && pc - d->codeBase < d->codeSize && (pc - d->codeBase) % 4 == 0)
            native.entryMap[(pc - d->codeBase) / 4] = 1;
    }
    if (d->reset) d->reset();
    native.active = true;
}

// Clears hashChecked and lifts the watch, so the interpreter goes on alone. The descriptor stays
// set, and active comes back only through setupNative.
void Impl::disableNative(const char* reason) {
    if (native.descriptor)
        host.log(log_level::warning,
                 std::string("[qor-iop] native module ") + native.descriptor->name + " disabled: " + reason);
    native.active = false;
    native.hashChecked = false;
    memory.setWatch(0, 0);
}

// Offers the current pc to the native code. kNativeNotRun means that no guest instruction ran and
// the interpreter must go on from the same context; kNativeInterrupt means that the context now
// stands at a taken interrupt.
int Impl::runNative(IopContext& ctx, uint64_t budget, bool interruptCheckDisabled) {
    const IopNativeDescriptor& d = *native.descriptor;
    // The subtraction is unsigned, so a pc below codeBase wraps to a huge offset and fails the
    // range test: base 0x10000 and pc 0xFFFC give 0xFFFFFFFC. A pending branch or load also rules
    // out native entry, which starts only between complete instructions.
    const uint32_t off = ctx.pc - d.codeBase;
    if (off >= d.codeSize || off % 4 != 0 || !native.entryMap[off / 4] || ctx.branch_pending || ctx.load_pending)
        return kNativeNotRun;
    // The hash is compared once, before the first native run; after that the watch stands in for
    // it. The written flag is cleared when the watch is set, so that earlier writes, such as
    // loading the module, do not count against it.
    if (!native.hashChecked) {
        if (!iop_ram_range_valid(d.codeBase, d.codeSize) ||
            iop_native_code_hash(memory.ram() + d.codeBase, d.codeSize) != d.codeHash) {
            disableNative("code hash differs from the translated one");
            return kNativeNotRun;
        }
        native.hashChecked = true;
        memory.setWatch(d.codeBase, d.codeBase + d.codeSize);
        memory.clearCodeWritten();
        host.log(log_level::info, std::string("[qor-iop] native module ") + d.name + " active (" +
                                      std::to_string(d.entryCount) + " entry points" +
                                      (native.verify ? ", verify" : "") + ")");
    }
    if (memory.codeWritten()) {
        disableNative("its code was written");
        return kNativeNotRun;
    }
    if (!interruptCheckDisabled && interruptDeliverable(ctx)) {
        takeInterrupt(ctx);
        return kNativeInterrupt;
    }
    // Cuts the run so that it does not pass the next due event: with nextIrqDue 1500 and cycles
    // 1200 at most 300 instructions run. An event already due leaves a budget of 0, and nothing
    // runs.
    if (nextIrqDue != kNever) budget = std::min(budget, nextIrqDue > cycles ? nextIrqDue - cycles : 0);
    const uint32_t limit = uint32_t(std::min<uint64_t>(budget, 0xFFFFFFFFu));
    if (limit == 0) return kNativeNotRun;
    const uint32_t n = native.verify ? verifyNative(ctx, limit) : d.run(ctx, memory, limit);
    // A write to the code turns native execution off for later calls, but the instructions already
    // run still count below.
    if ((d.codeWasWritten && d.codeWasWritten()) || memory.codeWritten()) disableNative("its code was written");
    if (n == 0) return kNativeNotRun;
    // In verification mode interpretStretch has already advanced both counters, and adding n here
    // would count the stretch twice.
    if (!native.verify) {
        cycles += n;
        steps += n;
    }
    ++native.calls;
    native.instructions += n;
    return kNativeRan;
}

// Interprets the stretch the native run claims, one instruction at a time; the reason it could not, or null.
const char* Impl::interpretStretch(IopContext& ctx, uint32_t n, uint32_t& count) {
    count = 0;
    while (count < n) {
        if (cycles >= nextIrqDue || !callbacks.empty())
            return "a DMA completion or guest callback was due inside the stretch";
        const uint32_t pc = ctx.pc;
        // Clearing bit 2 lets one test match the sentinel and the address 4 above it.
        if ((pc & ~4u) == kThreadExitSentinel) return "the stretch ran into a return sentinel";
        const IopDecodedInstruction* insn = memory.decodeAt(pc);
        if (!insn) return "the stretch left RAM";
        // The cheap word comparison comes first, so the stub decoder is asked only at a jr ra. A
        // stub has to go through import dispatch, which this loop does not do.
        if (insn->word == kJrRa && decodeImportStub(memory, pc).found) return "the stretch ran through an import stub";
        if (interruptDeliverable(ctx)) return "an interrupt was deliverable inside the stretch";
        const bool ok = detail::execute_decoded(memory, ctx, *insn);
        // Scheduled straight after the instruction that asked for it, so that a changed nextIrqDue
        // stops the next pass if due and shows up in verifyNative's event check.
        if (memory.dmaPending()) scheduleDmaCompletion();
        ++cycles;
        ++steps;
        ++count;
        if (!ok) return "the interpreter stopped";
    }
    return nullptr;
}

// Runs the stretch natively, saves the outcome, rewinds context and RAM, and interprets the same
// number of instructions. The interpreter's state is the one that stays, so a native error is
// reported but not carried on. Both passes need the full RAM copies, which makes each call costly.
uint32_t Impl::verifyNative(IopContext& ctx, uint32_t budget) {
    const IopNativeDescriptor& d = *native.descriptor;
    const IopContext before = ctx;
    const uint64_t cyclesBefore = cycles, stepsBefore = steps, irqBefore = nextIrqDue;
    native.ramBefore.assign(memory.ram(), memory.ram() + kIopRamSize);
    const uint32_t n = d.run(ctx, memory, budget);
    const IopContext nativeCtx = ctx;
    native.ramNative.assign(memory.ram(), memory.ram() + kIopRamSize);
    ctx = before;
    std::memcpy(memory.ram(), native.ramBefore.data(), kIopRamSize);
    // The memcpy goes around the memory's write methods, so instructions decoded from the native
    // run's RAM must be dropped before interpreting.
    memory.invalidateDecodes();

    uint32_t count = 0;
    const char* reason = n > 0 ? interpretStretch(ctx, n, count) : nullptr;
    const bool eventsSame = nextIrqDue == irqBefore && !memory.dmaPending() && callbacks.empty();
    const bool ramSame = std::memcmp(memory.ram(), native.ramNative.data(), kIopRamSize) == 0;
    // Branch target and delayed load values count only while they are pending; otherwise they are
    // leftovers. Steps and cycles must also have advanced by exactly n, with no event newly due or
    // queued.
    const bool same =
        std::memcmp(nativeCtx.gpr, ctx.gpr, sizeof ctx.gpr) == 0 && nativeCtx.hi == ctx.hi && nativeCtx.lo == ctx.lo &&
        nativeCtx.pc == ctx.pc && std::memcmp(nativeCtx.cop0, ctx.cop0, sizeof ctx.cop0) == 0 &&
        nativeCtx.branch_pending == ctx.branch_pending &&
        (!ctx.branch_pending || nativeCtx.branch_target == ctx.branch_target) &&
        nativeCtx.load_pending == ctx.load_pending &&
        (!ctx.load_pending || (nativeCtx.load_reg == ctx.load_reg && nativeCtx.load_value == ctx.load_value)) &&
        nativeCtx.stopped == ctx.stopped && nativeCtx.yield_requested == ctx.yield_requested &&
        nativeCtx.exception_taken == ctx.exception_taken && ramSame && count == n && steps - stepsBefore == n &&
        cycles - cyclesBefore == n && eventsSame;
    if (!same) reportNativeDifference(before.pc, nativeCtx, ctx, n, count, steps - stepsBefore,
                                      cycles - cyclesBefore, eventsSame, reason);
    // runNative raises calls only after this returns, so a low half of 0xFFFF means that this is
    // the 65536th call. The message therefore adds 1 and this stretch's count.
    if ((native.calls & 0xFFFF) == 0xFFFF)
        host.log(log_level::info, std::string("[qor-iop] native verify ") + d.name + ": " +
                                      std::to_string(native.calls + 1) + " calls, " +
                                      std::to_string(native.instructions + count) + " instructions, " +
                                      std::to_string(native.differences) + " differences");
    // The interpreter's count, not the native one, since its state is kept. If it could not take a
    // step, runNative sees 0 and reports that nothing ran.
    return count;
}

void Impl::reportNativeDifference(uint32_t entryPc, const IopContext& nat, const IopContext& interp, uint32_t n,
                                  uint32_t count, uint64_t stepsAdvanced, uint64_t cyclesAdvanced,
                                  bool eventsSame, const char* reason) {
    // Every difference is counted, but only the first kNativeReportLimit are written out, which
    // keeps a module that always differs from flooding the log.
    if (++native.differences > kNativeReportLimit) return;
    std::string line = std::string("[qor-iop] native verify ") + native.descriptor->name + ": DIFFERENCE call " +
                       std::to_string(native.calls) + " entry pc=0x" + hex(entryPc) +
                       " instructions=" + std::to_string(n) + " pc native=0x" + hex(nat.pc) + " interpreter=0x" +
                       hex(interp.pc) + " native instructions=" + std::to_string(n) +
                       " interpreter instructions=" + std::to_string(count) + "/" + std::to_string(stepsAdvanced) +
                       " cycles=" + std::to_string(cyclesAdvanced);
    if (!eventsSame) line += " event state changed";
    if (reason) line += std::string(" (") + reason + ")";
    for (unsigned i = 0; i < 32; ++i)
        if (nat.gpr[i] != interp.gpr[i])
            line += " r" + std::to_string(i) + " native=0x" + hex(nat.gpr[i]) + " interpreter=0x" + hex(interp.gpr[i]);
    if (nat.hi != interp.hi || nat.lo != interp.lo)
        line += " hi/lo native=0x" + hex(nat.hi) + "/0x" + hex(nat.lo) + " interpreter=0x" + hex(interp.hi) + "/0x" +
                hex(interp.lo);
    // Prints the targets even when neither side has a branch pending, so a line may show a
    // leftover value that the comparison itself ignored.
    if (nat.branch_pending != interp.branch_pending || nat.branch_target != interp.branch_target)
        line += " branch native=" + std::to_string(nat.branch_pending ? 1 : 0) + "/0x" + hex(nat.branch_target) +
                " interpreter=" + std::to_string(interp.branch_pending ? 1 : 0) + "/0x" + hex(interp.branch_target);
    if (nat.load_pending != interp.load_pending || nat.load_reg != interp.load_reg ||
        nat.load_value != interp.load_value)
        line += " load native=" + std::to_string(nat.load_pending ? 1 : 0) + "/r" + hex(nat.load_reg) + "=0x" +
                hex(nat.load_value) + " interpreter=" + std::to_string(interp.load_pending ? 1 : 0) + "/r" +
                hex(interp.load_reg) + "=0x" + hex(interp.load_value);
    // RAM still holds the interpreter's result and ramNative the native one, so this must run
    // before the next verification. At most four differing words are listed, from the lowest
    // address up.
    int listed = 0;
    for (uint32_t offset = 0; offset < kIopRamSize && listed < 4; offset += 4) {
        uint32_t a, b;
        std::memcpy(&a, native.ramNative.data() + offset, 4);
        std::memcpy(&b, memory.ram() + offset, 4);
        if (a == b) continue;
        line += " ram[0x" + hex(offset) + "] native=0x" + hex(a) + " interpreter=0x" + hex(b);
        ++listed;
    }
    host.log(log_level::warning, line);
}

} // namespace kiro::iop
