/*
 * Serves the debugger's view of the EE: memory, seven categories of registers, threads and call
 * stacks. Typed memory accesses pass two gates, the address ranges of IsValidAddress and then the
 * memory map's own debug access, which can still fail. Register calls are checked against one
 * table of categories and then work directly on the live CPU, FPU and VU0 state, except that GS
 * registers live in the privileged block and are written through the memory map. Stack walks start
 * from the live registers for the running thread and from the saved context for the others.
 */
#include "core/debug/cpus/R5900DebugInterface.h"

#include "core/debug/cpus/BiosThreads.h"
#include "core/debug/cpus/StackWalk.h"
#include "core/debug/cpus/SymbolImporter.h"
#include "core/debug/disassembler/R5900Disassembler.h"
#include "core/debug/disassembler/R5900Names.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/R5900.h"
#include "core/iop/state/IopState.h"
#include "core/vu_glue/VuExec.h"

#include <cstdio>
#include <cstring>

R5900DebugInterface r5900DebugInterface;

SymbolGuardian& R5900DebugInterface::GetSymbolGuardian() {
    return R5900SymbolGuardian();
}

SymbolImporter* R5900DebugInterface::GetSymbolImporter() {
    return &EeSymbolImporter();
}

namespace {

struct GsRegisterSlot {
    const char* name;
    u32 offset; // in the privileged block at 0x12000000
};
// A register's position here is its index in the Gs category, so the length has to agree with the
// GS count in kCategories.
constexpr GsRegisterSlot kGsRegisters[19] = {
    {"PMODE", 0x0000},   {"SMODE1", 0x0010},   {"SMODE2", 0x0020},  {"SRFSH", 0x0030},    {"SYNCH1", 0x0040},
    {"SYNCH2", 0x0050},  {"SYNCV", 0x0060},    {"DISPFB1", 0x0070}, {"DISPLAY1", 0x0080}, {"DISPFB2", 0x0090},
    {"DISPLAY2", 0x00A0}, {"EXTBUF", 0x00B0},  {"EXTDATA", 0x00C0}, {"EXTWRITE", 0x00D0}, {"BGCOLOR", 0x00E0},
    {"CSR", 0x1000},     {"IMR", 0x1010},      {"BUSDIR", 0x1040},  {"SIGLBLID", 0x1080},
};
// Used for writes only; reads take the block's host memory and add the same offsets to it.
constexpr u32 kGsPrivilegedBase = 0x12000000;

struct CategoryFacts {
    const char* name;
    int bits, count;
};
// Rows are indexed by category number and must keep the order of the interface's category
// constants. Some counts exceed 32: GPR has 35 for pc, hi and lo, and VU0f has 33 because index 32
// is the accumulator.
constexpr CategoryFacts kCategories[R5900DebugInterface::CategoryCount] = {
    {"GPR", 128, 35}, {"CP0", 32, 32}, {"FPR", 32, 32}, {"FCR", 32, 32},
    {"VU0f", 128, 33}, {"VU0i", 32, 32}, {"GS", 64, 19},
};

// A count of 0 refuses every index, which is how an unknown category is turned away by the
// register calls.
bool in_range(int index, int count) {
    return index >= 0 && index < count;
}

u128 from_gpr(const GPR_reg& r) {
    return {r.UD[0], r.UD[1]};
}
u128 from_u32(u32 v) {
    return {v, 0};
}
// Copies the four 32-bit lanes in pairs: lanes 0 and 1 fill lo, lanes 2 and 3 fill hi. Copying
// bytes keeps the exact bits, with no float conversion on the way.
u128 from_vector(const qor::vu::VuVector& v) {
    u128 out;
    std::memcpy(&out.lo, &v.u[0], 8);
    std::memcpy(&out.hi, &v.u[2], 8);
    return out;
}
void to_gpr(GPR_reg& r, u128 v) {
    r.UD[0] = v.lo;
    r.UD[1] = v.hi;
}
void to_vector(qor::vu::VuVector& r, u128 v) {
    std::memcpy(&r.u[0], &v.lo, 8);
    std::memcpy(&r.u[2], &v.hi, 8);
}

template <typename T> T read_checked(R5900DebugInterface& cpu, u32 address, bool* valid) {
    T value;
    // The order matters: the memory map is not asked about an address outside the accepted ranges,
    // and value is used only after both tests have succeeded.
    if (!cpu.IsValidAddress(address) || !VtlbDebugReadBytes(address, &value, sizeof(T)))
        return DebugReadFailed<T>(valid);
    if (valid) *valid = true;
    return value;
}

template <typename T> bool write_checked(R5900DebugInterface& cpu, u32 address, T value) {
    // The result tells whether the write took place; a refused address leaves guest memory
    // untouched.
    return cpu.IsValidAddress(address) && VtlbDebugWriteBytes(address, &value, sizeof(T));
}

} // namespace

u8 R5900DebugInterface::Read8(u32 address, bool* valid) {
    return read_checked<u8>(*this, address, valid);
}
u16 R5900DebugInterface::Read16(u32 address, bool* valid) {
    return read_checked<u16>(*this, address, valid);
}
u32 R5900DebugInterface::Read32(u32 address, bool* valid) {
    return read_checked<u32>(*this, address, valid);
}
u64 R5900DebugInterface::Read64(u32 address, bool* valid) {
    return read_checked<u64>(*this, address, valid);
}
u128 R5900DebugInterface::Read128(u32 address, bool* valid) {
    // Goes through a byte buffer so that lo gets the eight bytes at the lower address and hi the
    // next eight. Write128 splits the value the same way.
    u8 bytes[16];
    if (!IsValidAddress(address) || !VtlbDebugReadBytes(address, bytes, 16)) return DebugReadFailed128(valid);
    u128 value;
    std::memcpy(&value.lo, bytes, 8);
    std::memcpy(&value.hi, bytes + 8, 8);
    if (valid) *valid = true;
    return value;
}
bool R5900DebugInterface::ReadBytes(u32 address, void* dest, u32 size) {
    // Does not ask IsValidAddress: an address below 0x80000, which the typed reads refuse, is
    // still tried here. WriteBytes and CompareBytes do likewise.
    return VtlbDebugReadBytes(address, dest, size);
}
bool R5900DebugInterface::Write8(u32 address, u8 value) {
    return write_checked(*this, address, value);
}
bool R5900DebugInterface::Write16(u32 address, u16 value) {
    return write_checked(*this, address, value);
}
bool R5900DebugInterface::Write32(u32 address, u32 value) {
    return write_checked(*this, address, value);
}
bool R5900DebugInterface::Write64(u32 address, u64 value) {
    return write_checked(*this, address, value);
}
bool R5900DebugInterface::Write128(u32 address, u128 value) {
    u8 bytes[16];
    std::memcpy(bytes, &value.lo, 8);
    std::memcpy(bytes + 8, &value.hi, 8);
    return IsValidAddress(address) && VtlbDebugWriteBytes(address, bytes, 16);
}
bool R5900DebugInterface::WriteBytes(u32 address, const void* src, u32 size) {
    return VtlbDebugWriteBytes(address, src, size);
}
bool R5900DebugInterface::CompareBytes(u32 address, const void* src, u32 size) {
    return VtlbDebugCompareBytes(address, src, size) == 0;
}

const char* R5900DebugInterface::GetRegisterCategoryName(int category) const {
    return in_range(category, CategoryCount) ? kCategories[category].name : "Invalid";
}
int R5900DebugInterface::GetRegisterSize(int category) const {
    return in_range(category, CategoryCount) ? kCategories[category].bits : 0;
}
int R5900DebugInterface::GetRegisterCount(int category) const {
    // Gives 0 for an unknown category, which the callers below rely on.
    return in_range(category, CategoryCount) ? kCategories[category].count : 0;
}

const char* R5900DebugInterface::GetRegisterName(int category, int index) const {
    // This one test covers both arguments, since a bad category has a count of 0. The table
    // lookups below have no bounds check of their own.
    if (!in_range(index, GetRegisterCount(category))) return "Invalid";
    using namespace R5900Names;
    switch (category) {
    case Gpr:
        if (index == kPc) return "pc";
        if (index == kHi) return "hi";
        if (index == kLo) return "lo";
        return kGpr[index];
    case Cp0: return kCop0[index];
    case Fpr: return kFpr[index];
    case Fcr: return kFcr[index];
    // The accumulator sits behind the 32 vector registers, at index 32, and needs its own case
    // because it is not a numbered register.
    case Vu0f: return index == 32 ? "ACC" : kVf[index];
    case Vu0i: return kVi[index];
    case Gs: return kGsRegisters[index].name;
    default: return "Invalid";
    }
}

u128 R5900DebugInterface::GetRegister(int category, int index) {
    // Anything out of range reads as 0, unlike the IOP's version, which gives 0xFFFFFFFF.
    if (!in_range(index, GetRegisterCount(category))) return {0, 0};
    auto& vu0 = qor::vu::vu0Regs;
    switch (category) {
    case Gpr:
        if (index == kPc) return from_u32(cpuRegs.pc);
        if (index == kHi) return from_gpr(cpuRegs.hi);
        if (index == kLo) return from_gpr(cpuRegs.lo);
        return from_gpr(cpuRegs.gpr[index]);
    case Cp0: return from_u32(cpuRegs.cp0[index]);
    case Fpr: return from_u32(fpuRegs.fpr[index]);
    case Fcr: return from_u32(fpuRegs.fcr[index]);
    case Vu0f: return from_vector(index == 32 ? vu0.ACC : vu0.VF[index]);
    case Vu0i: return from_u32(vu0.VI[index].u[0]);
    case Gs: {
        u128 value;
        // Reads the backing memory directly, so looking at a register goes past the memory map.
        // Entries lie at least 16 bytes apart, so both halves stay within one register's slot.
        const u8* slot = MemoryGsPrivileged() + kGsRegisters[index].offset;
        std::memcpy(&value.lo, slot, 8);
        std::memcpy(&value.hi, slot + 8, 8);
        return value;
    }
    default: return {0, 0};
    }
}

std::string R5900DebugInterface::GetRegisterString(int category, int index) {
    const u128 value = GetRegister(category, index);
    char text[64];
    switch (category) {
    case Fpr: {
        float f;
        const u32 bits = static_cast<u32>(value.lo);
        // Copies the raw bits into a float instead of converting the number: 0x3F800000 prints as
        // 1.000000. Even the largest float takes under 50 characters, so the buffer is big enough.
        std::memcpy(&f, &bits, 4);
        std::snprintf(text, sizeof(text), "%f", f);
        return text;
    }
    case Gpr:
    case Cp0:
    case Fcr:
    case Vu0f:
        // The lowest word comes first, so a 32-bit register shows its value in the first group and
        // zeros in the other three.
        std::snprintf(text, sizeof(text), "0x%08X.%08X.%08X.%08X", static_cast<u32>(value.lo),
                      static_cast<u32>(value.lo >> 32), static_cast<u32>(value.hi), static_cast<u32>(value.hi >> 32));
        return text;
    default:
        // VU0i and GS registers get an empty string, as do unknown categories; a caller has to
        // format those from GetRegister.
        return {};
    }
}

u128 R5900DebugInterface::GetHI() {
    return from_gpr(cpuRegs.hi);
}
u128 R5900DebugInterface::GetLO() {
    return from_gpr(cpuRegs.lo);
}
u32 R5900DebugInterface::GetPC() {
    return cpuRegs.pc;
}
void R5900DebugInterface::SetPC(u32 pc) {
    cpuRegs.pc = pc;
}

bool R5900DebugInterface::AllDmaChannelsDone() {
    // One bit for each of the ten channels, 0 to 9, in both registers. With enabled 0x005 and done
    // 0x004, channel 0 is still outstanding and the answer is false. With no channel enabled the
    // answer is true.
    const u32 enabled = DmacHw32(DmacReg::D_PCR) & 0x3FF, done = DmacHw32(DmacReg::D_STAT) & 0x3FF;
    return (enabled & done) == enabled;
}

void R5900DebugInterface::SetRegister(int category, int index, u128 value) {
    if (!in_range(index, GetRegisterCount(category))) return;
    auto& vu0 = qor::vu::vu0Regs;
    // The 32-bit categories and pc take just this low word; the general registers, hi, lo and the
    // VU0 vectors take all 128 bits.
    const u32 low = static_cast<u32>(value.lo);
    switch (category) {
    case Gpr:
        if (index == kPc) cpuRegs.pc = low;
        else if (index == kHi) to_gpr(cpuRegs.hi, value);
        else if (index == kLo) to_gpr(cpuRegs.lo, value);
        else to_gpr(cpuRegs.gpr[index], value);
        break;
    case Cp0: cpuRegs.cp0[index] = low; break;
    case Fpr: fpuRegs.fpr[index] = low; break;
    case Fcr: fpuRegs.fcr[index] = low; break;
    case Vu0f: to_vector(index == 32 ? vu0.ACC : vu0.VF[index], value); break;
    case Vu0i: vu0.VI[index].u[0] = low; break;
    // Through the memory map, so that the register's write behaviour runs.
    case Gs: VtlbWrite64(kGsPrivilegedBase + kGsRegisters[index].offset, value.lo); break;
    default: break;
    }
}

std::string R5900DebugInterface::Disassemble(u32 address, bool simplify) {
    std::string out;
    R5900Disassemble(out, Read32(address), address, simplify);
    return out;
}

bool R5900DebugInterface::IsValidAddress(u32 address) {
    // The top four bits select the segment and the low 28 bits are the offset tested inside it. A
    // segment without a case, such as 0x3, is refused.
    const u32 low = address & 0x0FFFFFFF;
    switch (address >> 28) {
    case 0x0:
    case 0x2:
        // The first 512 KiB are refused in these two segments. 0x00100000 and 0x20100000 pass the
        // range tests, but must also be backed by host memory in the current mapping.
        return low >= 0x80000 && low < eeRamSize && VtlbVirtualToHost(address) != nullptr;
    case 0x1:
        // Three windows of the hardware segment: 0x10000000 to 0x1000CFFF, 64 KiB from 0x11000000,
        // and the GS privileged registers up to 0x120010FF, which takes in the last table entry at
        // offset 0x1080.
        return low < 0xD000 || (address >= 0x11000000 && address < 0x11010000) ||
               (address >= 0x12000000 && address < 0x12001100);
    // The 16 KiB scratchpad.
    case 0x7: return low < 0x4000;
    case 0x8:
    case 0xA: return low < 0x100000;
    case 0x9:
    // Accepts the last 4 MiB of each segment, from 0x9FC00000 and 0xBFC00000, where the boot ROM
    // is seen.
    case 0xB: return low >= 0xFC00000;
    case 0xF: return low >= 0xFFF8000;
    default: return false;
    }
}

u32 R5900DebugInterface::GetCycles() {
    return static_cast<u32>(cpuRegs.cycle);
}

std::vector<std::unique_ptr<BiosThread>> R5900DebugInterface::GetThreadList() {
    // The EE's table address is kept in the same record as the IOP's list heads. While it is 0 or
    // 0xFFFFFFFF the list is empty.
    return EeBiosThreads(iopDebugRecord.eeThreadList);
}

std::vector<CallStackFrame> R5900DebugInterface::GetStackFrames(const BiosThread& thread) {
    // Status 1 is the running thread: its saved context is out of date, so pc, r31 and r29 come
    // from the CPU itself.
    if (thread.Status() == 1)
        return WalkStack(*this, GetPC(), cpuRegs.gpr[31].UL[0], cpuRegs.gpr[29].UL[0], thread.EntryPoint());
    // The saved context: the general registers in 16-byte slots.
    const u8* context = VtlbGetHostPtr(thread.ContextAddress() & 0x1FFFFFFF);
    if (!context) return {};
    u32 sp, ra;
    // The stack pointer, r29, is at byte 464 and the return address, r31, at 496. The low word of
    // each slot is enough, as addresses are 32 bits wide.
    std::memcpy(&sp, context + 16 * 29, 4);
    std::memcpy(&ra, context + 16 * 31, 4);
    // The pc comes from the thread's own record, as the copy in thread holds it, and not from the
    // saved registers.
    return WalkStack(*this, thread.PC(), ra, sp, thread.EntryPoint());
}
