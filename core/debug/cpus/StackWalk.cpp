#include "core/debug/cpus/StackWalk.h"

#include "core/debug/disassembler/MipsMemoryAccess.h"
#include "core/debug/interfaces/DebugInterface.h"
#include "core/debug/symbols/SymbolGuardian.h"

#include "common/r5900/r5900_decoder.h"

namespace {

constexpr u32 kSp = 29, kFp = 30, kRa = 31;
constexpr u32 kUnknown = CallStackFrame::kUnknown;

struct Word {
    kiro::Instruction in;
    explicit Word(u32 word) : in(kiro::decode_instruction(0, word)) {}
    s32 imm() const { return in.simm(); }
};

bool wide_store(const Word& w, bool iop) {
    const MipsMemoryAccess access = MipsInstructionMemoryAccess(w.in.word, iop);
    return access.store && access.size >= 4;
}

bool frame_allocation(const Word& w) {
    using kiro::Op;
    const Op op = w.in.op;
    return (op == Op::ADDI || op == Op::ADDIU || op == Op::DADDI || op == Op::DADDIU) && w.in.rs == kSp &&
           w.in.rt == kSp && w.imm() <= 0;
}

// A jump, register jump, exception return, system call or COP1 branch naming ra in rs: the jr ra that ends
// the function before.
bool return_jump(const Word& w) {
    using kiro::Op;
    if (w.in.rs != kRa) return false;
    const Op op = w.in.op;
    return (w.in.flow != kiro::Flow::None && w.in.flow != kiro::Flow::Branch) || op == Op::SYSCALL ||
           op == Op::BC1F || op == Op::BC1T || op == Op::BC1FL || op == Op::BC1TL;
}

bool frame_pointer_move(const Word& w) {
    using kiro::Op;
    const Op op = w.in.op;
    return (op == Op::ADD || op == Op::ADDU || op == Op::DADD || op == Op::DADDU) && w.in.rd == kFp &&
           ((w.in.rs == 0 && w.in.rt == kSp) || (w.in.rs == kSp && w.in.rt == 0));
}

} // namespace

bool ScanForEntry(DebugInterface& cpu, CallStackFrame& frame, u32 entry, u32& ra) {
    const bool iop = cpu.GetCpuType() == DebugCpu::Iop;
    const u32 start = frame.pc - 4;
    const u32 lowest = entry != kUnknown ? entry : (start > 0x100000 ? start - 0x100000 : 0);
    if (!cpu.IsValidAddress(start) || start < lowest) return false;
    bool ra_known = false;
    s32 ra_offset = 0;
    for (u32 a = start;;) {
        const Word w(cpu.Read32(a));
        if (wide_store(w, iop) && w.in.rs == kSp && w.in.rt == kRa) {
            ra_offset = w.imm();
            ra_known = true;
        }
        if (return_jump(w)) {
            frame.entry = a + 8;
            frame.stackSize = 0;
            return true;
        }
        if (frame_allocation(w)) {
            bool fp_move = false;
            if (a >= 0x80 && cpu.IsValidAddress(a)) {
                for (u32 b = a; b + 0x80 >= a && b <= a; b -= 4) {
                    if (!cpu.IsValidAddress(b)) break;
                    if (frame_pointer_move(Word(cpu.Read32(b)))) {
                        fp_move = true;
                        break;
                    }
                    if (b < 4) break;
                }
            }
            if (!fp_move) {
                frame.entry = a;
                frame.stackSize = -w.imm();
                const u32 slot = frame.sp + static_cast<u32>(ra_offset);
                if (ra_known && cpu.IsValidAddress(slot)) ra = cpu.Read32(slot);
                return true;
            }
        }
        if (a < 4) return false;
        a -= 4;
        if (!cpu.IsValidAddress(a) || a < lowest) return false;
    }
}

std::vector<CallStackFrame> WalkStack(DebugInterface& cpu, u32 pc, u32 ra, u32 sp, u32 threadEntry) {
    std::vector<CallStackFrame> frames;
    CallStackFrame frame;
    frame.pc = pc;
    frame.sp = sp;
    if (pc == threadEntry) return frames;
    u32 previous = kUnknown;
    while (true) {
        const u32 guess = cpu.GetSymbolGuardian().FunctionOverlappingAddress(frame.pc).address;
        if (!ScanForEntry(cpu, frame, guess, ra)) {
            if (guess != kUnknown && ra != kUnknown) {
                frame.entry = guess;
                frame.stackSize = 0;
            } else {
                const u32 lowest = frame.pc > threadEntry ? threadEntry : frame.pc - 0x20000;
                if (!ScanForEntry(cpu, frame, lowest, ra)) {
                    frame.entry = guess;
                    frame.stackSize = 0;
                    frames.push_back(frame);
                    return frames;
                }
            }
        }
        frames.push_back(frame);
        if (frame.entry == threadEntry || frame.entry == previous || frames.size() >= kMaxStackFrames) return frames;
        if (cpu.GetSymbolGuardian().FunctionOverlappingAddress(frame.entry).address == threadEntry) return frames;
        previous = frame.entry;
        frame.pc = ra;
        frame.sp += static_cast<u32>(frame.stackSize);
        ra = kUnknown;
        frame.entry = kUnknown;
        frame.stackSize = -1;
    }
}
