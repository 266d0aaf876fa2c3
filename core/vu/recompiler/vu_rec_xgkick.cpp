/*
 * Compiles XGKICK and sends its packets from VU1 data memory to the GIF, in one of two ways.
 * Without the timed option, XGKICK saves the VI value in viKick, and a later emitted call has
 * kickGifImmediate send the whole packet. With it, XGKICK fills the xgkick fields of the unit's
 * state, and emitted steps add up cycles and call kickGifTimed until the last tag's data is out
 * and xgkick_enable is cleared. That state lives across calls, so an older transfer has to be
 * finished before a new XGKICK overwrites it.
 */
#include "core/vu/recompiler/vu_rec_xgkick.h"

#include <algorithm>

#include "common/emitter/Emitter.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_analysis.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_settings.h"
#include "core/vu/vu_gif_packets.h"

namespace qor::vu::rec {

using namespace x86;

// Registers are flushed before RCX and EDX are loaded, since both are caller-saved and the call
// may destroy them. viKick must still hold the earlier XGKICK's value here.
void emitDelayedKick(VuRecState& s) {
    VuRegAllocator& regs = *s.regAlloc;
    regs.flushCallerSaved(false);
    EmitLoadAddress(RCX, &s);
    EmitMovLoad(EDX, MakeAbsoluteOperand(&s.viKick, 4));
    emitHostCall(regs, reinterpret_cast<const void*>(&kickGifImmediate));
}

// All but one of the cycles are added before the threshold test and the last one after it. With a
// count of 0 and kickCycles 3, the count reaches 2, the transfer runs, and 1 more is left for the
// next step.
void emitTimedKickStep(VuRecState& s, u32 kickCycles, bool flush) {
    VuRegAllocator& regs = *s.regAlloc;
    VuState& vu = *s.unit;
    regs.flushCallerSaved(false);
    const IndirectOperand count = MakeAbsoluteOperand(&vu.xgkick_cycle_count, 4);
    EmitTestMemImm(MakeAbsoluteOperand(&vu.xgkick_enable, 4), 1);
    u8* inactive = EmitForwardJump(4, CondE);
    // The guard also keeps a kickCycles of 0 from wrapping in the subtraction.
    if (kickCycles > 1) EmitAluMemImm(ADD, count, s64(kickCycles - 1));
    EmitAluMemImm(CMP, count, 2);
    u8* too_few = EmitForwardJump(4, CondB);
    EmitLoadAddress(RCX, &s);
    EmitMovRegImm(EDX, flush ? 1 : 0);
    emitHostCall(regs, reinterpret_cast<const void*>(&kickGifTimed));
    SetForwardJumpTarget(too_few, 4);
    EmitAluMemImm(ADD, count, 1);
    SetForwardJumpTarget(inactive, 4);
}

void vuRec_XGKICK(VuRecState& s, int pass) {
    InstructionInfo& info = currentInfo(s);
    const u32 is = (s.currentWord >> 11) & 15;
    if (pass == kPassAnalyse) {
        if (s.vuIndex == 0) {
            info.lower.isNop = true;
            return;
        }
        PipelineState& st = s.prog.ctx.block.pState;
        info.lower.isKick = true;
        st.xgkickCycles = 0;
        info.lower.kickCycles = 0;
        analyseReadVi(s, is, info.lower.viRead[0]);
        if (!xgKickHackOn()) {
            // A delayed transfer still pending goes first.
            info.stall = std::max(info.stall, st.xgkick);
            s.prog.ctx.scratch.xgkick = 1;
        }
        return;
    }
    if (pass != kPassEmit || info.lower.isNop) return;
    VuState& vu = *s.unit;
    VuRegAllocator& regs = *s.regAlloc;
    if (xgKickHackOn()) {
        // The transfer before this one runs to its end first.
        info.lower.kickCycles = 99;
        // 99 adds 98 to the count before the test for two cycles, so the flush isn't skipped for
        // want of cycles.
        emitTimedKickStep(s, 99, true);
        info.lower.kickCycles = 0;
    }
    // Has to come before the store to viKick below, which would replace the value this pending
    // transfer still needs.
    if (info.doKick) {
        emitDelayedKick(s);
        info.doKick = false;
    }
    const EmitterRegister r = regs.allocGpr(s32(is));
    if (!xgKickHackOn()) {
        EmitMovStore(MakeAbsoluteOperand(&s.viKick, 4), r);
    } else {
        EmitMovMemImm(MakeAbsoluteOperand(&vu.xgkick_enable, 4), 1);
        for (u32* cell : {&vu.xgkick_end_packet, &vu.xgkick_size_remaining, &vu.xgkick_cycle_count})
            EmitMovMemImm(MakeAbsoluteOperand(cell, 4), 0);
        // The unit's cycle at this pair: the run's cycles so far on top of the count it started from.
        EmitMovLoad(ECX, MakeAbsoluteOperand(&s.totalCycles, 4));
        // With 300 total cycles, 120 left and the unit's cycle at 1000, the start is recorded as
        // 1180.
        EmitAluRegMem(SUB, ECX, MakeAbsoluteOperand(&s.cyclesLeft, 4));
        EmitAluRegMem(ADD, ECX, MakeAbsoluteOperand(&vu.cycle, 4));
        EmitMovStore(MakeAbsoluteOperand(&vu.xgkick_last_cycle, 8), RCX);
        EmitMovRegReg(EAX, r);
        EmitAluRegImm(AND, EAX, 0x3FF);
        EmitShiftRegImm(SHL, EAX, 4);
        EmitMovStore(MakeAbsoluteOperand(&vu.xgkick_addr, 4), EAX);
    }
    regs.clearNeeded(r, true);
}

void kickGifImmediate(VuRecState* s, u32 vi) {
    VuState& vu = *s->unit;
    if (!vu.glue) return;
    const u32 address = (vi & 0x3FF) * 16;
    // The packet's tags, walked with wrap at the end of data memory.
    u32 total = 0;
    for (;;) {
        const u32 size = vu.glue->gif_packet_size(vu.Mem, (address + total) & (kVu1MemSize - 1));
        const u32 bytes = size & ~kGifEndOfPacket;
        // Keeping the total below the memory size ends a chain that never stops and means the data
        // wraps at most once, so two sends are enough. Nothing has been sent yet when a packet is
        // dropped.
        if (bytes == 0 || total + bytes >= kVu1MemSize) {
            vu.glue->gif_packet_dropped();
            return;
        }
        total += bytes;
        if (size & kGifEndOfPacket) break;
    }
    const u32 room = kVu1MemSize - address;
    // For vi 0x3FF the address is 0x3FF0, so a 48-byte packet goes out as 16 bytes from there and
    // 32 from address 0.
    const u32 first = std::min(total, room);
    vu.glue->gif_send(vu.Mem + address, first);
    if (total > first) vu.glue->gif_send(vu.Mem, total - first);
}

void kickGifTimed(VuRecState* s, u32 flush) {
    VuState& vu = *s->unit;
    auto stop = [&vu] { vu.xgkick_enable = 0; };
    while (vu.xgkick_enable && (flush || vu.xgkick_cycle_count >= 2)) {
        if (vu.xgkick_size_remaining == 0) {
            const u32 size = vu.glue ? vu.glue->gif_packet_size(vu.Mem, vu.xgkick_addr) : 0;
            const u32 bytes = size & 0xFFFF;
            // A tag chain that runs round the whole memory never ends: give it up like an oversized packet.
            if (bytes == 0 || vu.xgkick_sent + bytes >= kVu1MemSize) {
                if (vu.glue && bytes) vu.glue->gif_packet_dropped();
                vu.xgkick_sent = 0;
                return stop();
            }
            vu.xgkick_size_remaining = bytes;
            vu.xgkick_end_packet = size >> 31;
            vu.xgkick_diff = kVu1MemSize - vu.xgkick_addr;
        }
        // One send stops at the end of the tag's data, at the end of memory or at the cycle
        // budget. With 64 bytes left, 16 before the end and 6 cycles (48 bytes), it sends 16, then
        // 32 from address 0 in the next round.
        u32 n = std::min(vu.xgkick_size_remaining, vu.xgkick_diff);
        if (!flush) n = std::min(n, vu.xgkick_cycle_count * 8);
        vu.glue->gif_send(vu.Mem + vu.xgkick_addr, n);
        if (flush) vu.cycle += n / 8;
        // A flush can send more than the counted cycles cover, so the subtraction is capped to
        // keep the unsigned count from wrapping.
        vu.xgkick_cycle_count -= std::min(vu.xgkick_cycle_count, n / 8);
        vu.xgkick_addr = (vu.xgkick_addr + n) & (kVu1MemSize - 1);
        vu.xgkick_size_remaining -= n;
        vu.xgkick_diff = kVu1MemSize - vu.xgkick_addr;
        vu.xgkick_sent = vu.xgkick_end_packet && vu.xgkick_size_remaining == 0 ? 0 : vu.xgkick_sent + n;
        if (vu.xgkick_end_packet && vu.xgkick_size_remaining == 0) return stop();
    }
}

}  // namespace qor::vu::rec
