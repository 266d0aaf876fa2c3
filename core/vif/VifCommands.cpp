/*
 * Runs the command codes in a VIF's word stream. VifTransfer hands a packet to a loop that looks
 * each code up in a table and calls its handler with the current pass; the handler answers how
 * many words it used and whether it has ended or which pass comes next. Pass 0 sees the code word
 * itself, later passes its data. Command, pass and remaining data size live in the VIF's state
 * between packets, so a code may be cut anywhere and go on with the next one. Microprograms are
 * queued there too, and started by whichever later code first finds the VU free.
 */
#include "core/vif/VifCommands.h"

#include "common/Config.h"
#include "common/Console.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/vif/VifDma.h"
#include "core/vif/VifGif.h"
#include "core/vif/VifUnpack.h"
#include "core/vif/VifVu1Thread.h"
#include "core/vu_glue/VuExec.h"

#include <algorithm>
#include <cstring>

namespace qor::vif {
namespace {

constexpr u32 kGamefixVif1Stall = 10, kGifStatM3P = 2;

u32& reg(u32 idx, u32 offset) {
    return VifReg(idx, offset);
}
u32 imm(VifCode code) {
    return code.word & 0xFFFF;
}
constexpr VifStep ended(u32 used) {
    return {used, kVifCodeEnded};
}
constexpr VifStep going_on(u32 used, u32 pass) {
    return {used, pass};
}
void timing_break(u32 idx) {
    // Takes the answer of VifChannelStr rather than a plain true, so the walk stops here only when
    // that is nonzero.
    Vif(idx).stalled = VifChannelStr(idx);
    Vif(idx).stallReason = 1;
}
void stall_channel(u32 idx) {
    EeSetEventMaskBit(VifChannelSlot(idx), true);
}
bool vu_running(u32 idx) {
    return qor::vu::VuVpuStat() & (idx ? 0x100u : 0x1u);
}
void exec_micro(u32 idx, s32 pc) {
    if (idx) qor::vu::vu1ExecMicro(pc);
    else qor::vu::vu0ExecMicro(pc);
}

// Starts the queued program when the VU and the GIF let it; true when it did. Inline: MSCAL looks twice.
[[gnu::always_inline]] inline bool program_start_check(u32 idx) {
    VifState& v = Vif(idx);
    if (!v.queuedProgram || vu_running(idx) || (v.queuedGifWait && !VifGifIdle())) return false;
    // Cleared before the start, so that one queued program is started once.
    v.queuedProgram = false;
    exec_micro(idx, v.queuedPc);
    return true;
}
// True when its last look started the queued program, which the VU may still be running. Inline: its
// looks are each a load and a test while the VU is idle.
[[gnu::always_inline]] inline bool vu_check(u32 idx) {
    // Callers read waitForVu straight after this call to decide whether their code must be offered
    // again.
    program_start_check(idx);
    VifMarkVUStall(idx);
    return program_start_check(idx);
}

template <u32 Idx> VifStep code_nop(u32 pass, const u32* w, VifCode code) {
    constexpr u32 idx = Idx;
    if (pass) return going_on(1, pass);
    // A program left queued by an earlier MSCAL gets its chance here, even though the code itself
    // does nothing.
    program_start_check(idx);
    // A MSKPATH3 that follows lets the GIF look at path 3 first.
    if (code.size >= 2 && (w[1] & 0x7F000001) == 0x06000001) timing_break(idx);
    return ended(1);
}

template <u32 Idx, u32 Reg, u32 Mask> VifStep code_load(u32, const u32*, VifCode code) {
    constexpr u32 idx = Idx;
    // Bits beyond the register's field are dropped: with the mask 3 used for MODE, an immediate of
    // 6 stores 2.
    reg(idx, Reg) = imm(code) & Mask;
    return ended(1);
}
template <u32 Idx> VifStep code_offset(u32, const u32*, VifCode code) {
    constexpr u32 idx = Idx;
    reg(idx, kOfst) = imm(code) & 0x3FF;
    // Restarts double buffering at the first buffer: with DBF clear and TOPS at BASE, the next
    // program call takes BASE as its TOP and then points TOPS at BASE + OFST.
    reg(idx, kStat) &= ~Stat::DBF;
    reg(idx, kTops) = reg(idx, kBase);
    return ended(1);
}
template <u32 Idx> VifStep code_mark(u32, const u32*, VifCode code) {
    constexpr u32 idx = Idx;
    reg(idx, kMark) = imm(code);
    reg(idx, kStat) |= Stat::MRK;
    return ended(1);
}
template <u32 Idx> VifStep code_mskpath3(u32, const u32*, VifCode code) {
    constexpr u32 idx = Idx;
    const u32 m = (imm(code) >> 15) & 1;
    reg(idx, kMskPath3) = m;
    const VifGifHooks& gif = VifGif();
    if (gif.stat && gif.set_stat) gif.set_stat((gif.stat() & ~kGifStatM3P) | (m ? kGifStatM3P : 0));
    DmacHw32(0x10003020) = (DmacHw32(0x10003020) & ~kGifStatM3P) | (m ? kGifStatM3P : 0);
    // Comes after the mask bit is cleared in both status words, so that path 3 does not resume
    // against a mask that still reads as set.
    if (!m && gif.resume_path3) gif.resume_path3();
    return ended(1);
}

template <u32 Idx> VifStep code_flushe(u32 pass, const u32*, VifCode) {
    constexpr u32 idx = Idx;
    if (pass) return going_on(0, pass);
    vu_check(idx);
    if (Vif(idx).waitForVu) {
        stall_channel(idx);
        // Using no words keeps the code word unread. The walk stops, saves the command, and the
        // next transfer calls this handler again with the word taken from CODE.
        return going_on(0, pass);
    }
    return ended(1);
}

template <u32 Idx, bool All> VifStep code_flush(u32 pass, const u32*, VifCode) {
    constexpr u32 idx = Idx;
    VifState& v = Vif(idx);
    u32& stat = reg(idx, kStat);
    // Each attempt decides anew whether the GIF is in the way; a bit left from the last attempt
    // would keep the code waiting for ever.
    stat &= ~Stat::VGW;
    vu_check(idx);
    const u32 apath = VifGif().stat ? (VifGif().stat() >> 10) & 3 : 0;
    // The plain flush lets path 3 carry on, while the All form wants every path quiet. With path 3
    // active (apath 3) and the other two done, the first ends and the second waits.
    const bool free = All ? VifGifPath1Done() && !VifGifPath2Busy() && !VifGifPath3Busy() && apath == 0
                          : VifGifPath1Done() && (apath == 0 || apath == 3) && !VifGifPath2Busy();
    if (!free) {
        stat |= Stat::VGW;
        timing_break(idx);
    }
    if (v.waitForVu || (stat & Stat::VGW)) {
        stall_channel(idx);
        return going_on(0, pass);
    }
    return ended(1);
}

enum class Start { Call, CallFlush, Continue };
template <u32 Idx, Start K> VifStep code_mscal(u32 pass, const u32* w, VifCode code) {
    constexpr u32 idx = Idx;
    if (pass && K != Start::CallFlush) return going_on(0, pass);
    VifState& v = Vif(idx);
    u32& stat = reg(idx, kStat);
    if (K == Start::CallFlush) stat &= ~Stat::VGW;
    // The previous program has to be out of the way before TOP, ITOP and the buffer flag below
    // change, since these belong to the next one. Until then each exit uses no words and touches
    // none of them.
    const bool started = vu_check(idx);
    if (K == Start::CallFlush && !VifGifIdle()) {
        stat |= Stat::VGW;
        timing_break(idx);
    }
    if (v.waitForVu || (K == Start::CallFlush && (stat & Stat::VGW))) {
        stall_channel(idx);
        return going_on(0, pass);
    }
    // A second look finds something new only when the first started the queued program.
    if (started) VifMarkVUStall(idx);
    if (v.waitForVu) {
        stall_channel(idx);
        return going_on(0, pass);
    }
    // The highest quadword address of each VU's data memory: 1024 quadwords for VU1, 256 for VU0.
    const u32 limit = idx ? 0x3FF : 0xFF;
    if (reg(idx, kItops) > limit) {
        LogInfo("VIF%u ITOP overrun! %x", idx, reg(idx, kItops));
        reg(idx, kItops) &= limit;
    }
    reg(idx, kItop) = reg(idx, kItops);
    if (idx) {
        // The program gets the buffer just filled while TOPS moves to the other one for the coming
        // unpacks. With BASE 0x10, OFST 0x100 and DBF clear, TOPS 0x10 becomes TOP and TOPS turns
        // to 0x110; the next call takes 0x110 and turns TOPS back to 0x10.
        reg(1, kTop) = reg(1, kTops) & 0x3FF;
        if (stat & Stat::DBF) {
            reg(1, kTops) = reg(1, kBase);
            stat &= ~Stat::DBF;
        } else {
            reg(1, kTops) = reg(1, kBase) + reg(1, kOfst);
            stat |= Stat::DBF;
        }
    }
    v.queuedProgram = true;
    // A pc of -1 stands for continuing where the last program stopped. Otherwise the mask keeps
    // the start inside micro memory, 2048 instructions for VU1 and 512 for VU0.
    v.queuedPc = K == Start::Continue ? -1 : static_cast<s32>(imm(code) & (idx ? 0x7FF : 0x1FF));
    v.unpackCalls = 0;
    v.queuedGifWait = K == Start::CallFlush;
    // With vu1Instant a VU1 program stays queued past this point, for a later code's look to
    // start, unless one of the two cases below starts it now.
    const bool deferred = idx && EmuConfig.Speedhacks.vu1Instant;
    if (!deferred && !vu_running(idx) && (!v.queuedGifWait || VifGifIdle())) {
        v.queuedProgram = false;
        exec_micro(idx, v.queuedPc);
    }
    // Both bits are set in the commands 0x60 to 0x7F, the unpack range: 0x6C gives 3. The next
    // word can be looked at only when this packet still holds it.
    const bool next_unpack = code.size >= 2 && ((w[1] >> 29) & 3) == 3;
    if (v.queuedProgram && (K == Start::CallFlush || next_unpack) && !vu_running(idx) &&
        (!v.queuedGifWait || VifGifIdle())) {
        v.queuedProgram = false;
        exec_micro(idx, v.queuedPc);
    }
    return ended(1);
}

template <u32 Idx> VifStep code_stmask(u32 pass, const u32* w, VifCode) {
    constexpr u32 idx = Idx;
    VifState& v = Vif(idx);
    if (pass == 0) {
        // The mask itself is one data word, which may come only with the next packet; pass 1 is
        // then where the walk resumes.
        v.tagSize = 1;
        return going_on(1, 1);
    }
    reg(idx, kMask) = w[0];
    v.tagSize = 0;
    return ended(1);
}

template <u32 Idx, bool Row> VifStep code_strow(u32 pass, const u32* w, VifCode code) {
    constexpr u32 idx = Idx;
    VifState& v = Vif(idx);
    if (pass == 0) {
        v.tagAddr = 0;
        v.tagSize = 4;
        return going_on(1, 1);
    }
    if (v.tagAddr >= 4) v.tagAddr = 0;
    u32* dst = Row ? v.maskRow : v.maskCol;
    // Four words are due in all, and tagAddr remembers how many have come. If a packet ends after
    // three, they are stored at once and the next pass takes only the one still lacking.
    const u32 n = std::min(code.size, 4 - v.tagAddr);
    std::memcpy(dst + v.tagAddr, w, 4 * n);
    v.tagAddr += n;
    v.tagSize -= std::min(v.tagSize, n);
    if (v.tagAddr != 4) return going_on(n, pass);
    // Passed on only when all four words are in, so the thread is never handed a half-written row
    // or column.
    if (const VifVu1ThreadLink* thread = idx == 1 ? VifVu1Thread() : nullptr)
        (Row ? thread->write_row : thread->write_col)(v);
    return ended(n);
}

template <u32 Idx> VifStep code_mpg(u32 pass, const u32* w, VifCode code) {
    constexpr u32 idx = Idx;
    VifState& v = Vif(idx);
    const u32 size = VuMemBytes(idx);
    if (pass == 0) {
        const u32 num = (code.word >> 16) & 0xFF;
        // The immediate counts instructions of 8 bytes. The mask wraps it into micro memory and
        // keeps it on an instruction boundary.
        v.tagAddr = (imm(code) * 8) & (size - 8);
        // Counted in words, two to an instruction; a count of zero means 256 instructions, hence
        // 512.
        v.tagSize = num ? num * 2 : 512;
        vu_check(idx);
        // Waits before taking the code word, so that no instruction is written while the VU may
        // still be running the old ones.
        if (v.waitForVu) {
            stall_channel(idx);
            return going_on(0, pass);
        }
        return going_on(1, 1);
    }
    const u32 n = std::min(code.size, v.tagSize);
    program_start_check(idx);
    u8* micro = VuMemory() + (idx ? kVu1MicroOffset : kVu0MicroOffset);
    qor::vu::BaseVUmicroCPU& cpu = idx ? *qor::vu::CpuVU1 : *qor::vu::CpuVU0;
    const u8* src = reinterpret_cast<const u8*>(w);
    const bool thread = idx == 1 && qor::vu::Vu1ThreadActive();
    // The load wraps at the end of micro memory.
    for (u32 left = 4 * n; left;) {
        // Cuts each copy at the end of micro memory. With a size of 4096, 16 bytes for address
        // 4088 go as 8 bytes there and 8 at address 0.
        const u32 at = v.tagAddr & (size - 1), piece = std::min(left, size - at);
        if (thread) {
            qor::vu::Vu1Thread().write_micro(at, src, piece);
        } else {
            // The processor is told of the range piece by piece, after the wrap is resolved, so
            // the range it gets does not run past the end of micro memory.
            cpu.Clear(at, piece);
            std::memcpy(micro + at, src, piece);
        }
        src += piece;
        left -= piece;
        v.tagAddr = (at + piece) & (size - 1);
    }
    v.tagSize -= n;
    return v.tagSize == 0 ? ended(n) : going_on(n, pass);
}

template <u32 Idx, bool HL> VifStep code_direct(u32 pass, const u32* w, VifCode code) {
    constexpr u32 idx = Idx;
    VifState& v = Vif(idx);
    if (pass == 0) {
        const u32 q = imm(code);
        // The immediate counts quadwords of four words, and zero means 65536 of them, which is
        // 0x40000 words.
        v.tagSize = q ? q * 4 : 0x40000;
        return going_on(1, 1);
    }
    const char* name = HL ? "DirectHL" : "Direct";
    // Offers the GIF no more than this packet holds. For 2 quadwords with 5 words at hand, 20
    // bytes go now and tagSize keeps 3 words for the next pass.
    const u32 b = std::min(v.tagSize, code.size) * 4;
    // Without a path 2 hook the data counts as taken, so the stream moves on.
    u32 r = b;
    if (b && VifGif().transfer_path2) r = VifGif().transfer_path2(HL, reinterpret_cast<const u8*>(w), b);
    v.tagSize -= std::min(v.tagSize, r / 4);
    reg(idx, kStat) &= ~Stat::VGW;
    if (r & 3) LogDev("Vif %s: Ret wasn't a multiple of 4!", name);
    if (b == 0) LogDev("Vif %s: No Data Transfer?", name);
    if (r == b) {
        if (v.tagSize != 0) return going_on(r / 4, pass);
        timing_break(idx);
        return ended(r / 4);
    }
    timing_break(idx);
    reg(idx, kStat) |= Stat::VGW;
    return going_on(0, pass);
}

template <u32 Idx> VifStep code_unknown(u32 pass, const u32*, VifCode code) {
    constexpr u32 idx = Idx;
    VifState& v = Vif(idx);
    const u32 cmd = code.word >> 24;
    if (pass) {
        LogError("Vif%u bad vifcode! [CMD = %x]", idx, cmd);
        return ended(1);
    }
    // With ME1 set the bad code passes as if it did nothing; otherwise it marks the error and
    // stalls the channel for reason 2.
    if (!(reg(idx, kErr) & Err::ME1)) {
        LogInfo("Vif%u: Unknown VifCmd! [%x]", idx, cmd);
        reg(idx, kStat) |= Stat::ER1;
        v.stalled = VifChannelStr(idx);
        v.stallReason = 2;
    }
    // Drops the interrupt that the walk noted for this code, so a bad code does not also stop the
    // stream at the next one.
    if (cmd & 0x80) v.irq = 0;
    return ended(1);
}

template <u32 Idx> VifCodeHandler handler_of(u32 cmd) {
    constexpr bool vif1 = Idx != 0;
    switch (cmd) {
    case 0x00: return code_nop<Idx>;
    case 0x01: return code_load<Idx, kCycle, 0xFFFF>;
    case 0x02: return vif1 ? code_offset<Idx> : code_unknown<Idx>;
    case 0x03: return vif1 ? code_load<Idx, kBase, 0x3FF> : code_unknown<Idx>;
    case 0x04: return code_load<Idx, kItops, 0x3FF>;
    case 0x05: return code_load<Idx, kMode, 3>;
    case 0x06: return vif1 ? code_mskpath3<Idx> : code_unknown<Idx>;
    case 0x07: return code_mark<Idx>;
    case 0x10: return code_flushe<Idx>;
    case 0x11: return vif1 ? code_flush<Idx, false> : code_unknown<Idx>;
    case 0x13: return vif1 ? code_flush<Idx, true> : code_unknown<Idx>;
    case 0x14: return code_mscal<Idx, Start::Call>;
    case 0x15: return code_mscal<Idx, Start::CallFlush>;
    case 0x17: return code_mscal<Idx, Start::Continue>;
    case 0x20: return code_stmask<Idx>;
    case 0x30: return code_strow<Idx, true>;
    case 0x31: return code_strow<Idx, false>;
    case 0x4A: return code_mpg<Idx>;
    case 0x50: return vif1 ? code_direct<Idx, false> : code_unknown<Idx>;
    case 0x51: return vif1 ? code_direct<Idx, true> : code_unknown<Idx>;
    default: break;
    }
    if (cmd >= 0x60 && cmd <= 0x7F && cmd != 0x67 && cmd != 0x77 && cmd != 0x7B) return VifUnpackCode<Idx>;
    return code_unknown<Idx>;
}

// Indexed by VIF and by the command without its top bit, which is the interrupt flag; hence 128
// entries. A constructor fills it at start-up, so no transfer may run earlier.
struct Tables {
    VifCodeHandler h[2][128];
    Tables() {
        for (u32 i = 0; i < 2; i++)
            for (u32 c = 0; c < 128; c++) h[i][c] = i ? handler_of<1>(c) : handler_of<0>(c);
    }
};
const Tables kTables;

// Walks the codes in `size` words and answers the words left. The code in progress (its word, command
// byte and pass) and the words left are the walk's own until it stops: only then can anything else see
// them, so only then do CODE and the state take them.
template <u32 Idx> u32 command_loop(const u32*& words, u32 size) {
    constexpr u32 idx = Idx;
    VifState& v = Vif(idx);
    u32& stat = reg(idx, kStat);
    stat = (stat & ~0x2003u) | 3;
    // Answering the full size tells the caller that no word was used.
    if (size == 0 || v.stalled) return size;
    const bool stall_hack = EmuConfig.Gamefixes.Get(kGamefixVif1Stall);
    // Only the EE writes ERR, and it does not run inside the walk.
    const bool interrupts = !(reg(idx, kErr) & Err::MII);
    // A code cut by the end of the last packet goes on where it was.
    u32 cmd = v.cmd, pass = v.pass, word = cmd ? reg(idx, kCode) : 0;
    bool fresh = false;
    for (;;) {
        if (cmd == 0) {
            const u32 w = words[0];
            if (interrupts) {
                // Tested only where a new code would be read, so the code that carried the
                // interrupt bit finishes first, data included. The next code stays unread, and
                // transfer turns the interrupt into a stall.
                if (v.irq && !stall_hack) break;
                if (w >> 31) v.irq |= 1;
            }
            word = w;
            cmd = w >> 24;
            fresh = true;
        }
        // The size passed counts from the current word, so on pass 0 it includes the code word; a
        // handler needs at least 2 before it looks at w[1].
        const VifStep step = kTables.h[idx][cmd & 0x7F](pass, words, VifCode{word, size});
        words += step.used;
        size -= std::min(size, step.used);
        if (step.pass == kVifCodeEnded) cmd = pass = 0;
        else pass = step.pass;
        // Checked after the step is booked, so words the handler used are not offered again once
        // the stall is lifted.
        if (v.stalled) {
            if (!VifChannelStr(idx)) LogDev("Warning! VIF%u stalled during FIFO transfer!", idx);
            break;
        }
        // A code that waits offers itself again later: the loop must not spin on it.
        if (size == 0 || (step.used == 0 && cmd != 0)) break;
    }
    // A walk that only continued an old code leaves CODE as it is.
    if (fresh) reg(idx, kCode) = word;
    v.cmd = cmd;
    v.pass = pass;
    return size;
}

s32& cycles(u32 idx) {
    return idx ? vif1Cycles : vif0Cycles;
}
} // namespace

VifCodeHandler VifCodeHandlerFor(u32 idx, u32 cmd) {
    return kTables.h[idx & 1][cmd & 0x7F];
}

namespace {
// One walk per VIF: its state, registers and handlers are known where it is built.
template <u32 Idx> bool transfer(const u32* words, u32 count, bool isTag) {
    constexpr u32 idx = Idx;
    VifState& v = Vif(idx);
    const u32 o = v.offsetEnabled ? v.offsetWords : 0;
    v.packetSize = command_loop<Idx>(words, count);
    // Counts from the start of the quadword in which the last transfer stopped, not from the first
    // word given. After a stop 5 words in, one quadword is booked and offsetWords is 1; the 3
    // words left of the next then make 3 + 1 = 4, one more whole quadword.
    const u32 used = count + o - v.packetSize;
    // Two words cost one cycle, and even a transfer that used nothing costs one.
    cycles(idx) += static_cast<s32>(std::max(1u, used / 2));
    v.offsetWords = used % 4;
    // An interrupt stalls only between codes; one raised by a code still waiting for data is left
    // until that code ends.
    if (v.irq && v.cmd == 0) {
        v.stalled = VifChannelStr(idx);
        v.stallReason = 2;
    }
    if (isTag) {
        // Tag words do not count towards qwc or madr, so only the position inside the quadword is
        // kept.
        v.offsetEnabled = used % 4 != 0;
    } else {
        DMACh& ch = DmacChannel(idx);
        // The bound keeps qwc from wrapping below zero.
        const u32 q = std::min(used / 4, ch.qwc);
        ch.madr += 16 * q;
        ch.qwc -= q;
        DmaChannelSyncTadr(ch);
        v.offsetEnabled = false;
        // Bit 0 stays set while quadwords remain. A stop inside a quadword then also turns the
        // offset on, so the next transfer skips the words already used.
        if (ch.qwc == 0) v.inProgress &= ~1u;
        else if (v.offsetWords) v.offsetEnabled = true;
    }
    VifExecQueue(idx);
    return !v.stalled;
}
} // namespace

// The choice of VIF is made once here; below it the index is a compile-time constant in the walk
// and its handlers.
bool VifTransfer(u32 idx, const u32* words, u32 count, bool isTag) {
    return idx ? transfer<1>(words, count, isTag) : transfer<0>(words, count, isTag);
}

} // namespace qor::vif
