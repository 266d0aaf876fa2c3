/*
 * Serves the debugger's view of the IOP: memory, registers, threads, modules and call stacks.
 * Typed memory accesses must pass IsValidAddress before they reach the IopMem functions, while
 * block accesses go to those directly. Registers are read and changed in place in iopRegs; they
 * form the single category 0, where pc, hi and lo share the index range with the general
 * registers. Thread and module lists are read afresh at each call, from the list heads kept in
 * iopDebugRecord.
 */
#include "core/debug/cpus/R5900DebugInterface.h"

#include "core/debug/cpus/BiosThreads.h"
#include "core/debug/cpus/StackWalk.h"
#include "core/debug/disassembler/R5900Disassembler.h"
#include "core/debug/disassembler/R5900Names.h"
#include "core/debug/symbols/SymbolGuardian.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include <cstdio>

R3000DebugInterface r3000DebugInterface;

SymbolGuardian& R3000DebugInterface::GetSymbolGuardian() {
    return R3000SymbolGuardian();
}

namespace {
// The read function is called only once the address has passed, so a refused address causes no
// guest access at all. The valid flag is optional and may be null.
template <typename T> T checked(R3000DebugInterface& cpu, u32 address, bool* valid, T (*read)(u32)) {
    if (!cpu.IsValidAddress(address)) return DebugReadFailed<T>(valid);
    if (valid) *valid = true;
    return read(address);
}
} // namespace

u8 R3000DebugInterface::Read8(u32 address, bool* valid) {
    return checked<u8>(*this, address, valid, IopMemRead8);
}
u16 R3000DebugInterface::Read16(u32 address, bool* valid) {
    return checked<u16>(*this, address, valid, IopMemRead16);
}
u32 R3000DebugInterface::Read32(u32 address, bool* valid) {
    return checked<u32>(*this, address, valid, IopMemRead32);
}
// Fails for every address, as does Read128; a wider value has to be gathered with Read32 or
// ReadBytes. Writes of these widths do work, word by word.
u64 R3000DebugInterface::Read64(u32, bool* valid) {
    return DebugReadFailed<u64>(valid);
}
u128 R3000DebugInterface::Read128(u32, bool* valid) {
    return DebugReadFailed128(valid);
}
bool R3000DebugInterface::ReadBytes(u32 address, void* dest, u32 size) {
    return IopMemReadBytes(address, dest, size);
}

bool R3000DebugInterface::Write8(u32 address, u8 value) {
    if (!IsValidAddress(address)) return false;
    IopMemWrite8(address, value);
    return true;
}
bool R3000DebugInterface::Write16(u32 address, u16 value) {
    if (!IsValidAddress(address)) return false;
    IopMemWrite16(address, value);
    return true;
}
bool R3000DebugInterface::Write32(u32 address, u32 value) {
    if (!IsValidAddress(address)) return false;
    IopMemWrite32(address, value);
    return true;
}
bool R3000DebugInterface::Write64(u32 address, u64 value) {
    if (!IsValidAddress(address)) return false;
    // The low word goes to the lower address, as the guest is little-endian: 0x1111111122222222
    // puts 0x22222222 at address and 0x11111111 at address + 4.
    IopMemWrite32(address, static_cast<u32>(value));
    IopMemWrite32(address + 4, static_cast<u32>(value >> 32));
    return true;
}
bool R3000DebugInterface::Write128(u32 address, u128 value) {
    if (!IsValidAddress(address)) return false;
    IopMemWrite32(address, static_cast<u32>(value.lo));
    IopMemWrite32(address + 4, static_cast<u32>(value.lo >> 32));
    IopMemWrite32(address + 8, static_cast<u32>(value.hi));
    IopMemWrite32(address + 12, static_cast<u32>(value.hi >> 32));
    return true;
}
bool R3000DebugInterface::WriteBytes(u32 address, const void* src, u32 size) {
    return IopMemWriteBytes(address, src, size);
}
bool R3000DebugInterface::CompareBytes(u32 address, const void* src, u32 size) {
    // The comparison gives 0 for equal bytes, hence the test that turns it into true.
    return IopMemCompareBytes(address, src, size) == 0;
}

const char* R3000DebugInterface::GetRegisterCategoryName(int category) const {
    return category == 0 ? "GPR" : "Invalid";
}

const char* R3000DebugInterface::GetRegisterName(int category, int index) const {
    // kLo serves as the highest valid index, here and in GetRegister and SetRegister. An index
    // added behind it would be refused by all three.
    if (category != 0 || index < 0 || index > kLo) return "Invalid";
    if (index == kPc) return "pc";
    if (index == kHi) return "hi";
    if (index == kLo) return "lo";
    return R5900Names::kGpr[index];
}

u128 R3000DebugInterface::GetRegister(int category, int index) {
    // A bad category or index reads as 0xFFFFFFFF in the low word, which a register can also hold,
    // so callers cannot tell a failure by the value.
    if (category != 0 || index < 0 || index > kLo) return {0xFFFFFFFF, 0};
    if (index == kPc) return {iopRegs.pc, 0};
    if (index == kHi) return {iopRegs.hi, 0};
    if (index == kLo) return {iopRegs.lo, 0};
    return {iopRegs.gpr[index], 0};
}

std::string R3000DebugInterface::GetRegisterString(int category, int index) {
    if (category != 0) return "Invalid";
    const u128 value = GetRegister(category, index);
    char text[64];
    // The lowest word is printed first: a register holding 0x1000 gives
    // 0x00001000.00000000.00000000.00000000.
    std::snprintf(text, sizeof(text), "0x%08X.%08X.%08X.%08X", static_cast<u32>(value.lo),
                  static_cast<u32>(value.lo >> 32), static_cast<u32>(value.hi), static_cast<u32>(value.hi >> 32));
    return text;
}

u128 R3000DebugInterface::GetHI() {
    return {iopRegs.hi, 0};
}
u128 R3000DebugInterface::GetLO() {
    return {iopRegs.lo, 0};
}
u32 R3000DebugInterface::GetPC() {
    return iopRegs.pc;
}
void R3000DebugInterface::SetPC(u32 pc) {
    iopRegs.pc = pc;
}

void R3000DebugInterface::SetRegister(int category, int index, u128 value) {
    if (category != 0 || index < 0 || index > kLo) return;
    // IOP registers are 32 bits wide, so the upper 96 bits of the value are dropped.
    const u32 low = static_cast<u32>(value.lo);
    if (index == kPc) iopRegs.pc = low;
    else if (index == kHi) iopRegs.hi = low;
    else if (index == kLo) iopRegs.lo = low;
    else iopRegs.gpr[index] = low;
}

// The IOP's own view of the table, so that no GTE word reads as a VU0 operation.
std::string R3000DebugInterface::Disassemble(u32 address, bool simplify) {
    std::string out;
    R3000Disassemble(out, Read32(address), address, simplify);
    return out;
}

bool R3000DebugInterface::IsValidAddress(u32 address) {
    // Dropping the top three bits folds the segments together: 0x00001000, 0x80001000 and
    // 0xA0001000 are all the same RAM byte, and 0xBFC00000 becomes 0x1FC00000, which the first
    // test accepts.
    const u32 phys = address & 0x1FFFFFFF;
    return phys >= 0x1FC00000 || (address & 0x1F000000) == 0x1D000000 || (phys >= 0x1F400000 && phys < 0x1FA00000) ||
           phys < iopRamSize;
}

u32 R3000DebugInterface::GetCycles() {
    // Only the low 32 bits of the counter are given, so the result wraps; compare two readings by
    // their difference.
    return static_cast<u32>(iopRegs.cycle);
}

std::vector<std::unique_ptr<BiosThread>> R3000DebugInterface::GetThreadList() {
    return IopBiosThreads(iopDebugRecord.iopThreadList);
}

std::vector<IopModuleInfo> R3000DebugInterface::GetModuleList() {
    return IopBiosModules(iopDebugRecord.iopModuleList);
}

std::vector<CallStackFrame> R3000DebugInterface::GetStackFrames(const BiosThread& thread) {
    // Status 1 is the running thread, whose registers are live in the CPU. Any other thread's are
    // in its saved context.
    if (thread.Status() == 1) return WalkStack(*this, GetPC(), iopRegs.gpr[31], iopRegs.gpr[29], thread.EntryPoint());
    const u32 context = thread.ContextAddress();
    // The context keeps register n at byte 4 * n: r31, the return address, at 124 and r29, the
    // stack pointer, at 116. The pc is at 140, where IOPThread reads it too.
    return WalkStack(*this, Read32(context + 140), Read32(context + 124), Read32(context + 116), thread.EntryPoint());
}
