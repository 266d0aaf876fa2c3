/*
 * Checks the recompiler by running a block twice from the same state, first on the interpreter and
 * then as compiled code, and comparing what each leaves behind. Registers are copied beforehand,
 * and each line of guest RAM is saved just before the interpreter stores into it, so its run can
 * be undone once its results are set aside. Blocks whose effects cannot be undone run on the
 * recompiler alone and are counted as unchecked. The recompiler's state is the one kept, and the
 * loop goes on from there until a difference or a nonzero exit.
 */
#include "core/x86/recompiler/Differential.h"

#include "core/ee/interpreter/Cop2.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/interpreter/R5900OpcodeTables.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/Recompiler.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A 16-byte line of guest RAM as it was before the interpreter stored into it.
struct SavedLine {
    // Guest address rounded down to 16 bytes; host points straight into guest memory and is not
    // owned.
    u32 guest;
    u8* host;
    u8 bytes[16];
};

// The register a control transfer links, 0 for none.
u32 link_register(u32 w) {
    // Called only for control words: the REGIMM test alone would also match MTSAB and MTSAH, whose
    // rt codes are 24 and 25.
    const u32 op = w >> 26;
    if (op == 3) return 31;
    if (op == 0 && (w & 0x3F) == 9) return (w >> 11) & 0x1F;
    if (op == 1 && ((w >> 16) & 0x1F) >= 16) return 31;
    return 0;
}
bool has_outside_effects(u32 w) {
    // A checked block runs twice, so whatever these cause beyond the saved state would happen
    // twice.
    return (w >> 26) == 0 && ((w & 0x3F) == 12 || (w & 0x3F) == 13); // SYSCALL, BREAK
}

class Recorder {
public:
    // Saves the line a store word writes; false when it writes outside RAM-like memory.
    bool note_store(u32 w, u32 link, u32 link_value) {
        const R5900OpcodeInfo& info = R5900GetOpcodeInfo(w);
        if (!(info.flags & R5900Flags::Store)) return true;
        const u32 base_reg = (w >> 21) & 0x1F;
        // In a delay slot the jump has already written its link register, but cpuRegs still holds
        // the old value. For JAL followed by a store through $31, the base is therefore the return
        // address passed as link_value.
        const u32 base = base_reg != 0 && base_reg == link ? link_value : cpuRegs.gpr[base_reg].UL[0];
        // The offset is signed: base 0x00100008 with 0xFFFC gives 0x00100004, and the line saved
        // starts at 0x00100000.
        const u32 a = (base + static_cast<u32>(static_cast<s16>(w & 0xFFFF))) & ~15u;
        u8* host = VtlbVirtualToHost(a);
        if (!host) return false;
        SavedLine line{a, host, {}};
        std::memcpy(line.bytes, host, 16);
        lines.push_back(line);
        return true;
    }
    void undo() {
        // Newest first, because a line stored into twice is saved twice; the oldest copy must be
        // written last to bring back the original bytes.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) std::memcpy(it->host, it->bytes, 16);
    }
    std::vector<SavedLine> lines;
};

bool is_cop2(u32 w) {
    const u32 op = w >> 26;
    return op == 18 || op == 54 || op == 62; // COP2, LQC2, SQC2
}

// VU0 (and VU1, which VU0 reaches) as a block of COP2 words may leave them, with VU0's data memory.
struct VuSnapshot {
    qor::vu::VuState vu0, vu1;
    u8 mem0[qor::vu::kVu0MemSize];
    void save() {
        vu0 = *eeVu0;
        vu1 = *eeVu0->other;
        std::memcpy(mem0, eeVu0->Mem, sizeof mem0);
    }
    void restore() const {
        *eeVu0 = vu0;
        *eeVu0->other = vu1;
        std::memcpy(eeVu0->Mem, mem0, sizeof mem0);
    }
};

std::string compare_vu0(const qor::vu::VuState& rec, const qor::vu::VuState& in) {
    char text[128];
    for (u32 r = 0; r < 32; r++) {
        if (std::memcmp(&rec.VF[r], &in.VF[r], sizeof rec.VF[r]) != 0) {
            const u32* a = rec.VF[r].u;
            const u32* b = in.VF[r].u;
            std::snprintf(text, sizeof text, "VU0 vf%u recompiler %08x %08x %08x %08x, interpreter %08x %08x %08x %08x", r,
                          a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
            return text;
        }
        // Under "vuFlagHack" a status write that nothing in the block reads is not computed: its sticky
        // bits may be missing from the block's last status, which must still hold the last write's other
        // bits and add no sticky bit the interpreter lacks.
        const u32 a = rec.VI[r].u[0], b = in.VI[r].u[0];
        const bool hack = eeRecOptions.vu_flag_hack && r == qor::vu::REG_STATUS_FLAG;
        // Bits 6-11 are the sticky ones. With the hack on, recompiler 0x001 against interpreter
        // 0x041 passes, since only a sticky bit is missing; the reverse fails, because a & ~b
        // leaves 0x040.
        if (hack ? ((a ^ b) & ~0xFC0u) || (a & ~b & 0xFC0u) : a != b) {
            std::snprintf(text, sizeof text, "VU0 vi%u recompiler %08x, interpreter %08x", r, rec.VI[r].u[0], in.VI[r].u[0]);
            return text;
        }
    }
    if (std::memcmp(&rec.ACC, &in.ACC, sizeof rec.ACC) != 0) {
        const u32* a = rec.ACC.u;
        const u32* b = in.ACC.u;
        std::snprintf(text, sizeof text, "VU0 acc recompiler %08x %08x %08x %08x, interpreter %08x %08x %08x %08x", a[0],
                      a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
        return text;
    }
    if (std::memcmp(rec.Mem, in.Mem, qor::vu::kVu0MemSize) != 0) return "VU0 data memory differs";
    return {};
}

std::string hex128(const GPR_reg& r) {
    char text[40];
    std::snprintf(text, sizeof text, "%016" PRIx64 "%016" PRIx64, r.UD[1], r.UD[0]);
    return text;
}

// Returns the first difference found as text, or an empty string when all compared state matches.
// COP0 Count is left out because it follows elapsed time, not the block's results.
std::string compare(const R5900Regs& rec, const R5900Regs& in, const R5900FpuRegs& frec, const R5900FpuRegs& fin) {
    for (u32 r = 0; r < 32; r++)
        if (std::memcmp(&rec.gpr[r], &in.gpr[r], 16) != 0)
            return std::string(R5900GprNames[r]) + " recompiler " + hex128(rec.gpr[r]) + ", interpreter " + hex128(in.gpr[r]);
    if (std::memcmp(&rec.hi, &in.hi, 16) != 0) return "hi recompiler " + hex128(rec.hi) + ", interpreter " + hex128(in.hi);
    if (std::memcmp(&rec.lo, &in.lo, 16) != 0) return "lo recompiler " + hex128(rec.lo) + ", interpreter " + hex128(in.lo);
    char text[96];
    auto word = [&](const char* name, u32 a, u32 b) {
        std::snprintf(text, sizeof text, "%s recompiler %08x, interpreter %08x", name, a, b);
        return std::string(text);
    };
    if (rec.sa != in.sa) return word("sa", rec.sa, in.sa);
    if (rec.pc != in.pc) return word("pc", rec.pc, in.pc);
    if (rec.inDelaySlot != in.inDelaySlot) return word("delay-slot flag", rec.inDelaySlot, in.inDelaySlot);
    for (u32 r = 0; r < 32; r++)
        if (r != COP0_Count && rec.cp0[r] != in.cp0[r]) return word(R5900Cop0Names[r], rec.cp0[r], in.cp0[r]);
    for (u32 r = 0; r < 32; r++) {
        if (frec.fpr[r] != fin.fpr[r]) {
            std::snprintf(text, sizeof text, "f%u", r);
            // The name is copied into a temporary string first, because word formats into the same
            // text buffer it would otherwise be reading from.
            return word(std::string(text).c_str(), frec.fpr[r], fin.fpr[r]);
        }
        if (frec.fcr[r] != fin.fcr[r]) {
            std::snprintf(text, sizeof text, "fcr%u", r);
            return word(std::string(text).c_str(), frec.fcr[r], fin.fcr[r]);
        }
    }
    if (frec.acc != fin.acc) return word("acc", frec.acc, fin.acc);
    if (frec.accOverflow != fin.accOverflow) return word("acc overflow", frec.accOverflow, fin.accOverflow);
    return {};
}

} // namespace

EeDifferentialResult EeRunDifferential() {
    EeDifferentialResult result;
    for (;;) {
        const u32 start = cpuRegs.pc;
        const u32 end = recBlockEnd(start);
        bool checkable = true, vu = false;
        for (u32 a = start; a < end && checkable; a += 4) {
            bool valid = false;
            const u32 w = VtlbRamRead32(a, &valid);
            // Stopping early can leave vu unset, which does no harm: the interpreter does not run
            // such a block, so there is no VU state to put back.
            if (has_outside_effects(w) || !valid) checkable = false;
            vu |= is_cop2(w) && eeVu0;
        }
        static VuSnapshot vu_before, vu_interp;
        if (vu) vu_before.save();
        const R5900Regs regs0 = cpuRegs;
        const R5900FpuRegs fpu0 = fpuRegs;
        const u32 acc0 = interpCycleAccumulator;
        Recorder recorder;
        int interp_exit = 0;
        if (checkable) {
            Cpu = &intCpu;
            u32 expected = start;
            // Stops as soon as pc is not the next word in sequence or leaves the block, so a jump
            // back to start is not run as a second pass.
            while (cpuRegs.pc == expected && cpuRegs.pc >= start && cpuRegs.pc < end) {
                bool valid = false;
                const u32 w = VtlbRamRead32(cpuRegs.pc, &valid);
                bool ok = recorder.note_store(w, 0, 0);
                if (ok && eerec::is_control_word(w)) {
                    // The interpreter may run a branch and its delay slot in one step, so the
                    // slot's store has to be saved before that step too.
                    const u32 ds = VtlbRamRead32(cpuRegs.pc + 4, &valid);
                    ok = recorder.note_store(ds, link_register(w), cpuRegs.pc + 8);
                }
                if (!ok) {
                    checkable = false;
                    break;
                }
                expected = cpuRegs.pc + 4;
                interp_exit = intRunStep();
                // An abandoned instruction ends the block here, as it ends the recompiled block.
                if (interp_exit == kIntStepAbandoned) {
                    interp_exit = 0;
                    break;
                }
                // A branch not taken leaves its delay slot to the next step, inside the block.
                if (interp_exit != 0) break;
            }
        }
        const R5900Regs regs_int = cpuRegs;
        const R5900FpuRegs fpu_int = fpuRegs;
        std::vector<SavedLine> after = recorder.lines;
        // Replaces the saved bytes with what the interpreter left in memory; this must happen
        // before undo puts the old contents back.
        for (SavedLine& l : after) std::memcpy(l.bytes, l.host, 16);
        recorder.undo();
        if (vu) {
            vu_interp.save();
            vu_before.restore();
        }
        cpuRegs = regs0;
        fpuRegs = fpu0;
        interpCycleAccumulator = acc0;

        Cpu = &recCpu;
        const int rec_exit = recExecuteBlock();
        if (!checkable) {
            result.blocks_unchecked++;
        } else {
            result.blocks_checked++;
            std::string d = compare(cpuRegs, regs_int, fpuRegs, fpu_int);
            if (d.empty() && vu) {
                // The interpreter's VU0 memory image is compared through a record pointing at it.
                qor::vu::VuState in = vu_interp.vu0;
                in.Mem = vu_interp.mem0;
                d = compare_vu0(*eeVu0, in);
            }
            for (size_t i = 0; i < after.size() && d.empty(); i++)
                if (std::memcmp(after[i].host, after[i].bytes, 16) != 0) {
                    char text[96];
                    std::snprintf(text, sizeof text, "memory at 0x%08x differs", after[i].guest);
                    d = text;
                }
            if (!d.empty()) {
                char head[64];
                std::snprintf(head, sizeof head, "block 0x%08x-0x%08x: ", start, end);
                result.differs = true;
                result.difference = head + d;
                return result;
            }
        }
        if (rec_exit != 0 || interp_exit != 0) return result;
    }
}
