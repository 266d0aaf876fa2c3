/*
 * Holds the IPU's whole state in one instance and moves data through it: quadwords pushed into the
 * input FIFO are pulled into a two-slot, 256-bit window, read there by the current command, and
 * its results are pushed into the output FIFO. A write to the command register starts the command
 * state afresh, then ends the command on the spot, schedules the worker or runs it directly. A
 * step short of input or output room sets a stall flag and returns; the position reached stays in
 * the command state, so the next IpuWorker call continues there. Commands run by the worker end
 * through finish, which clears busy and raises the interrupt.
 */
#include "core/ee/ipu/Ipu.h"

#include "core/ee/ipu/IpuState.h"

#include "common/Console.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ipu_detail {

Ipu& ipu() {
    static Ipu s;
    return s;
}

// Asks for more input while one quadword is still left, not only when the FIFO is empty. The hook
// may refill the FIFO before it returns, so the count is tested again after it: a read that began
// with an empty FIFO can still succeed.
bool in_fifo_read(u8* dst) {
    Ipu& s = ipu();
    if (s.in.count < 2) {
        s.stalls.input_dma_wanted = 1;
        if (s.hooks.input_wanted) s.hooks.input_wanted();
    }
    if (s.in.count == 0) return false;
    s.in.pop(dst);
    return true;
}

// Drops the slots the pointer has passed; a passed slot that was never loaded is taken from the FIFO and
// dropped (the FB skip of a command start can pass one). False when the FIFO had none.
bool drop_passed_slots() {
    BitReader& r = ipu().reader;
    while (r.bit_pointer >= 128) {
        // The pointer can run ahead of the loaded slots, so the skipped slot must still be taken
        // from the FIFO; otherwise the next quadword would be read as if it stood one slot later
        // in the stream.
        if (r.loaded == 0) {
            if (!in_fifo_read(r.window)) return false;
            r.loaded = 1;
        }
        std::memmove(r.window, r.window + 16, 16);
        r.loaded--;
        r.bit_pointer -= 128;
    }
    return true;
}

// Makes sure that n bits from the pointer on are in the window, and must succeed before peek_bits
// is relied on. With the pointer at 120 and n = 32, 152 bits are needed, so a second slot is
// loaded. A failure marks the input stall but consumes nothing: slots already loaded stay, and the
// same call can be repeated.
bool wait_bits(u32 n) {
    BitReader& r = ipu().reader;
    const auto stall = [] {
        ipu().stalls.input_wait = 1;
        return false;
    };
    if (r.bit_pointer >= 128 && !drop_passed_slots()) return stall();
    while (r.loaded * 128 < r.bit_pointer + n) {
        if (r.loaded >= 2 || !in_fifo_read(r.window + 16 * r.loaded)) return stall();
        r.loaded++;
    }
    return true;
}

// Moves on without checking that the bits were there. If the FIFO runs dry while passed slots are
// dropped, the pointer stays at 128 or more and the next wait_bits finishes the job, which is why
// the result is not needed here.
void skip_bits(u32 n) {
    BitReader& r = ipu().reader;
    r.bit_pointer += n;
    if (r.bit_pointer < 128) return;
    drop_passed_slots();
    if (r.loaded == 0 && r.bit_pointer < 128 && in_fifo_read(r.window)) r.loaded = 1;
}

// Returns the next bits, first bit highest, without consuming them. Only whole bytes are gathered,
// so bits must be a multiple of 8, at most 64. At a shift of 3, each result byte joins the low 5
// bits of one window byte to the top 3 of the next; bytes past the 32-byte window count as zero.
u64 peek_bits(u32 bits) {
    const BitReader& r = ipu().reader;
    u64 v = 0;
    const u32 byte = r.bit_pointer / 8, shift = r.bit_pointer % 8;
    for (u32 i = 0; i < bits / 8; i++) {
        const u32 a = byte + i;
        const u32 hi = a < 32 ? r.window[a] : 0, lo = a + 1 < 32 ? r.window[a + 1] : 0;
        v = (v << 8) | (((hi << shift) | (lo >> (8 - shift))) & 0xFF);
    }
    return v;
}

// Busy is cleared before the hook runs, so an interrupt handler that looks at IPU_CTRL sees the
// command ended.
void finish() {
    Ipu& s = ipu();
    s.ctrl &= ~kIpuCtrlBusy;
    if (s.hooks.raise_interrupt) s.hooks.raise_interrupt();
}

void finish_with_top() {
    Ipu& s = ipu();
    s.top &= ~kIpuBusy64;
    s.cmd &= ~kIpuBusy64;
    finish();
}

// Takes what fits and returns that number; the caller keeps the rest. With an empty FIFO and 64
// quadwords offered, 8 go in. Room that the hook makes by draining is not used until the next
// call.
u32 out_fifo_write(const void* src, u32 quadwords) {
    Ipu& s = ipu();
    const u32 n = std::min(kIpuFifoQuadwords - s.out.count, quadwords);
    for (u32 i = 0; i < n; i++) s.out.push(static_cast<const u8*>(src) + 16 * i);
    if (n && s.hooks.output_ready) s.hooks.output_ready();
    return n;
}

} // namespace ipu_detail

using namespace ipu_detail;

namespace {

// The next 64 bits as they lie in the input: eight bytes, the first one first.
void take_bytes(u8* out) {
    const u64 v = peek_bits(64);
    for (int i = 0; i < 8; i++) out[i] = static_cast<u8>(v >> (56 - 8 * i));
    skip_bits(64);
}

// Writes the rest of one macroblock's output; false when the output FIFO could not take it all.
bool write_macroblock(const void* area, u32 quadwords) {
    Ipu& s = ipu();
    // sub_stage counts the quadwords already out, so a resumed call starts 16 bytes further on for
    // each of them.
    const u8* src = static_cast<const u8*>(area) + 16 * s.state.sub_stage;
    s.state.sub_stage += out_fifo_write(src, quadwords - s.state.sub_stage);
    if (s.state.sub_stage < quadwords) {
        s.stalls.output_wait = 1;
        return false;
    }
    return true;
}

// Reads quadword pairs (64 bits each) of one macroblock into an area, resuming at the stage reached.
bool read_macroblock(u8* area, u32 reads) {
    Ipu& s = ipu();
    while (s.state.stage < reads) {
        if (!wait_bits(64)) return false;
        take_bytes(area + 8 * s.state.stage);
        s.state.stage++;
    }
    return true;
}

// What a conversion hands to the writer. The area must outlive the call, so it points into the
// IPU's state, not at locals.
struct Output {
    const void* area;
    u32 quadwords;
};

// CSC and PACK: each macroblock read whole into its area, converted once, and written out in as many pieces
// as the output FIFO takes; the count advances only when a macroblock is all out.
template <typename Convert>
void run_macroblocks(u8* in_area, u32 reads, Convert convert) {
    Ipu& s = ipu();
    // The low 11 bits give the macroblock count; with 0 the loop is passed over and the command
    // ends at once.
    const u32 mbc = s.state.current & 0x7FF;
    // One past the last read marks the input area as complete, so a run resumed during output
    // reads no further input: 49 for CSC, 129 for PACK.
    const u32 converted = reads + 1;
    Output out{};
    while (s.state.macroblocks_done < mbc) {
        if (s.state.stage != converted) {
            if (!read_macroblock(in_area, reads)) return;
            s.state.stage = converted;
        }
        // Repeated on every resume, because the result's address is not kept between runs. A
        // conversion must therefore leave its input area able to give the same output again.
        out = convert();
        if (!write_macroblock(out.area, out.quadwords)) return;
        s.state.stage = s.state.sub_stage = 0;
        s.state.macroblocks_done++;
    }
    finish();
}

void run_csc() {
    Ipu& s = ipu();
    const bool dither = (s.state.current >> 26) & 1, rgb16 = (s.state.current >> 27) & 1;
    // 48 reads of 8 bytes are the 384 bytes of one macroblock: 256 luminance and two times 64
    // chrominance. The output is 16 x 16 pixels, which makes 64 quadwords at 32 bits or 32 at 16
    // bits.
    run_macroblocks(reinterpret_cast<u8*>(&s.areas.mb8), 48, [&s, dither, rgb16] {
        // Converting again on a resumed write gives the same bytes.
        const IpuPixelKernels& k = IpuActiveKernels();
        k.yuv_to_rgb32(s.areas.mb8, s.areas.rgb32);
        IpuApplyThresholds(s.areas.rgb32, s.th0, s.th1);
        if (!rgb16) return Output{&s.areas.rgb32, 64};
        k.rgb32_to_rgb16(s.areas.rgb32, s.areas.rgb16, dither);
        return Output{&s.areas.rgb16, 32};
    });
}

void run_pack() {
    Ipu& s = ipu();
    const bool dither = (s.state.current >> 26) & 1, rgb16 = (s.state.current >> 27) & 1;
    run_macroblocks(reinterpret_cast<u8*>(&s.areas.rgb32), 128, [&s, dither, rgb16] {
        // The 16-bit pixels are needed in both cases, as the palette indices are made from them.
        // At 4 bits a pixel, 256 pixels fill 8 quadwords.
        IpuActiveKernels().rgb32_to_rgb16(s.areas.rgb32, s.areas.rgb16, dither);
        if (rgb16) return Output{&s.areas.rgb16, 32};
        IpuRgb16ToIndx4(s.areas.rgb16, s.palette, s.indx4);
        return Output{&s.indx4, 8};
    });
}

void run_setiq() {
    Ipu& s = ipu();
    u8* matrix = (s.state.current >> 27) & 1 ? s.non_intra_matrix : s.intra_matrix;
    // The 64 bytes go straight into the live matrix, so a stall leaves it partly replaced until
    // the command resumes.
    if (!read_macroblock(matrix, 8)) return;
    finish();
}

void run_setvq() {
    Ipu& s = ipu();
    u8 bytes[32];
    std::memcpy(bytes, s.palette, sizeof bytes);
    const bool done = read_macroblock(bytes, 4);
    // Copied back on a stall too: the stage already counts the 8-byte pieces taken, and they would
    // be lost with the local buffer.
    std::memcpy(s.palette, bytes, sizeof bytes);
    if (done) finish();
}

void run_fdec() {
    Ipu& s = ipu();
    if (!wait_bits(32)) return;
    // The 32 bits are only peeked at. The stream moves on by the FB field of a later command, so
    // an FDEC with FB = 0 shows the same bits again.
    const u64 bits = peek_bits(32);
    s.cmd = (s.cmd & ~0xFFFFFFFFull) | bits;
    s.top = (s.top & ~0xFFFFFFFFull) | bits;
    finish_with_top();
}

void in_fifo_clear() {
    Ipu& s = ipu();
    s.in.clear();
    s.stalls.input_dma_wanted = 1;
}

} // namespace

void IpuSetHooks(const IpuHooks& hooks) { ipu().hooks = hooks; }
const IpuHooks& IpuGetHooks() { return ipu().hooks; }
const IpuStallFlags& IpuStalls() { return ipu().stalls; }
void IpuClearInputWait() { ipu().stalls.input_wait = 0; }
void IpuClearOutputWait() { ipu().stalls.output_wait = 0; }
u32 IpuInFifoCount() { return ipu().in.count; }
bool IpuBusy() { return ipu().ctrl & kIpuCtrlBusy; }

void IpuReset() {
    Ipu& s = ipu();
    // The hooks belong to the machine rather than to the IPU's state, so they are carried over the
    // wholesale reset.
    const IpuHooks hooks = s.hooks;
    s = Ipu{};
    s.hooks = hooks;
    s.stalls.input_dma_wanted = 1;
}

void IpuWorker() {
    Ipu& s = ipu();
    // A scheduled run may arrive after its command has ended; it then does nothing.
    if (!(s.ctrl & kIpuCtrlBusy)) return;
    switch (code_of(s.state.current)) {
    case IDEC: run_idec(); break;
    case BDEC: run_bdec(); break;
    case VDEC: run_vdec(); break;
    case FDEC: run_fdec(); break;
    case SETIQ: run_setiq(); break;
    case SETVQ: run_setvq(); break;
    case CSC: run_csc(); break;
    case PACK: run_pack(); break;
    default:
        // Codes 10-15 have no command: they end at once, reported, instead of leaving the IPU busy.
        LogWarning("IPU: command code %u is not a command; it ends with ECD set.", code_of(s.state.current));
        s.ctrl |= kIpuCtrlEcd;
        finish();
        break;
    }
}

namespace {

void command_write(u32 word) {
    Ipu& s = ipu();
    s.ctrl &= ~(kIpuCtrlEcd | kIpuCtrlScd);
    // Drops the progress of any command still under way; the new one starts from stage 0.
    s.state = CommandState{};
    s.state.current = word;
    const u32 code = code_of(word);
    if (code == BCLR) {
        in_fifo_clear();
        s.reader = BitReader{};
        // The stream may start inside the first quadword: with 16 here and no slot loaded, the
        // first wait loads a slot and reading begins at its third byte.
        s.reader.bit_pointer = word & 0x7F;
        s.cmd &= ~kIpuBusy64;
        if (s.hooks.raise_interrupt) s.hooks.raise_interrupt();
        s.ctrl &= ~kIpuCtrlBusy;
        return;
    }
    if (code == SETTH) {
        s.th0 = word & 0x1FF;
        s.th1 = (word >> 16) & 0x1FF;
        if (s.hooks.raise_interrupt) s.hooks.raise_interrupt();
        s.ctrl &= ~kIpuCtrlBusy;
        return;
    }
    if (code >= IDEC && code <= SETIQ) {
        // The FB bits are skipped at once, as far as the input allows; the rest by the first wait.
        skip_bits(word & 0x3F);
        if (!drop_passed_slots()) s.stalls.input_wait = 1;
    }
    if (code >= IDEC && code <= FDEC) s.top |= kIpuBusy64;
    if (code == VDEC || code == FDEC) s.cmd |= kIpuBusy64;
    if (code >= IDEC && code <= VDEC) decoder_command_start(word);
    s.ctrl |= kIpuCtrlBusy;
    if (code == IDEC || code == BDEC) {
        // These two start from the scheduled worker, not inside the register write. Clearing the
        // waits also discards an input stall noted just above; the worker finds missing bits again
        // by itself.
        s.stalls.output_wait = s.stalls.input_wait = 0;
        if (s.hooks.schedule_worker) s.hooks.schedule_worker(64);
        return;
    }
    // The other commands run inside the register write and, given enough input, have already ended
    // and raised their interrupt when it returns.
    IpuWorker();
}

void ipu_reset_from_ctrl() {
    Ipu& s = ipu();
    const u32 ctrl = s.ctrl;
    const IpuHooks hooks = s.hooks;
    s.in.clear();
    s.out.clear();
    s.reader = BitReader{};
    s.reported_cbp = 0;
    s.th0 = s.th1 = 0;
    if (s.dec.intra_dc_precision == 0) s.dec.dc_predictor[0] = s.dec.dc_predictor[1] = s.dec.dc_predictor[2] = 128;
    // Keeps the coded block pattern and the stream settings; the FIFO counts, ECD, SCD, reset and
    // busy bits go. The palette, matrices and macroblock areas are left alone, unlike in IpuReset.
    s.ctrl = ctrl & 0x07F33F00u;
    s.top &= ~0xFFFFFFFFull;
    s.state = CommandState{};
    s.cmd = 0;
    s.stalls.input_dma_wanted = 1;
    s.hooks = hooks;
    if (s.hooks.raise_interrupt) s.hooks.raise_interrupt();
}

} // namespace

u32 IpuRead32(u32 offset) {
    Ipu& s = ipu();
    switch (offset) {
    case 0x00: {
        const u32 code = code_of(s.state.current);
        // The command word stays in place after finish, so the result of VDEC or FDEC remains
        // readable until the next command. Otherwise the low word shows the upcoming 32 bits, and
        // this read may move quadwords from the FIFO into the window.
        const bool decoding = s.state.current != kIdle && (code == VDEC || code == FDEC);
        if (!decoding && wait_bits(32)) s.cmd = (s.cmd & ~0xFFFFFFFFull) | peek_bits(32);
        return static_cast<u32>(s.cmd);
    }
    case 0x10:
         // The low 14 bits are rebuilt from live values at each read. With 8 quadwords in, 3 out
         // and a pattern of 63 they read 0x3F38.
         s.ctrl = (s.ctrl & ~0x3FFFu) | (s.in.count & 0xF) | ((s.out.count & 0xF) << 4) | ((s.reported_cbp & 0x3F) << 8);
        return s.ctrl;
    case 0x20:
        return (s.reader.bit_pointer & 0x7F) | ((s.in.count & 0xF) << 8) | ((s.reader.loaded & 3) << 16);
    case 0x30: return static_cast<u32>(s.top);
    default: return 0;
    }
}

u64 IpuRead64(u32 offset) {
    Ipu& s = ipu();
    if (offset == 0x00) {
        IpuRead32(0);
        return s.cmd;
    }
    if (offset == 0x30) return s.top;
    return IpuRead32(offset);
}

bool IpuWrite32(u32 offset, u32 value) {
    Ipu& s = ipu();
    if (offset == 0x10) {
        // Only the stream settings and the reset bit can be written; busy, ECD, SCD and the counts
        // keep their values.
        s.ctrl = (s.ctrl & ~0x47F30000u) | (value & 0x47F30000u);
        // Settled before the reset below, which carries this field over.
        if (((s.ctrl >> 16) & 3) == 3) {
            LogInfo("IPU Invalid Intra DC Precision, switching to 9 bits");
            s.ctrl = (s.ctrl & ~(3u << 16)) | (1u << 16);
        }
        if (s.ctrl & kIpuCtrlRst) {
            s.ctrl &= ~kIpuCtrlRst;
            ipu_reset_from_ctrl();
        }
        return false;
    }
    if (offset == 0x00) {
        command_write(value);
        return false;
    }
    return true;
}

bool IpuWrite64(u32 offset, u64 value) {
    if (offset == 0x00) {
        command_write(static_cast<u32>(value));
        return false;
    }
    return true;
}

void IpuInFifoWriteSingle(const u8* quadword) {
    Ipu& s = ipu();
    if (s.in.count < kIpuFifoQuadwords) {
        s.in.push(quadword);
        if (s.in.count == kIpuFifoQuadwords) s.stalls.input_dma_wanted = 0;
    }
    // The worker is woken even when the FIFO was full and the quadword was dropped.
    if (s.ctrl & kIpuCtrlBusy) {
        s.stalls.output_wait = s.stalls.input_wait = 0;
        if (s.hooks.schedule_worker) s.hooks.schedule_worker(4);
    }
}

bool IpuOutFifoReadSingle(u8* quadword) {
    Ipu& s = ipu();
    if (s.out.count == 0) return false;
    s.out.pop(quadword);
    return true;
}

u32 IpuInFifoWrite(const u8* source, u32 quadwords) {
    Ipu& s = ipu();
    // Takes only what fits and reports it, so the sender must offer the remainder again. Unlike
    // the single write, it does not schedule the worker.
    const u32 n = std::min(kIpuFifoQuadwords - s.in.count, quadwords);
    for (u32 i = 0; i < n; i++) s.in.push(source + 16 * i);
    if (s.in.count == kIpuFifoQuadwords) s.stalls.input_dma_wanted = 0;
    return n;
}

u32 IpuOutFifoCount() { return ipu().out.count; }

void IpuOutFifoRead(u8* destination, u32 quadwords) {
    Ipu& s = ipu();
    // The number read is not returned and the rest of the destination stays untouched, so ask
    // IpuOutFifoCount first.
    const u32 n = std::min(quadwords, s.out.count);
    for (u32 i = 0; i < n; i++) s.out.pop(destination + 16 * i);
}

namespace {

// Walks a freeze block in one direction: saving copies the fields out, loading copies them in.
struct BlockWalk {
    u8* block;
    bool saving;
    size_t at = 0;
    // One walk serves both directions, so saving and loading cannot disagree about the layout. The
    // order of the calls is the format: moving one changes where later fields lie.
    template <typename T> void field(T& v) { bytes(&v, sizeof v); }
    void bytes(void* v, size_t n) {
        if (saving)
            std::memcpy(block + at, v, n);
        else
            std::memcpy(v, block + at, n);
        at += n;
    }
    void spare(size_t n) { at += n; }
};

constexpr size_t kDecoderStateSize = 3028;

void walk_ring(BlockWalk& w, Ring& r) {
    w.bytes(r.q, sizeof r.q);
    w.field(r.read);
    w.field(r.write);
    w.field(r.count);
    w.spare(4);
}

// The hooks and the index output of PACK are not in the block; a resumed PACK makes its indices
// again from the saved areas.
void walk_ipu(BlockWalk& w, Ipu& s) {
    walk_ring(w, s.in);
    walk_ring(w, s.out);
    w.bytes(s.reader.window, sizeof s.reader.window);
    w.field(s.reader.bit_pointer);
    w.field(s.reader.loaded);
    w.spare(8);
    w.bytes(s.palette, sizeof s.palette);
    w.field(s.th0);
    w.field(s.th1);
    w.field(s.reported_cbp);
    // The decoder's area: coefficients, matrices, macroblock areas, parameters, then the registers.
    const size_t decoder = w.at;
    w.bytes(s.dct, sizeof s.dct);
    w.bytes(s.non_intra_matrix, sizeof s.non_intra_matrix);
    w.bytes(s.intra_matrix, sizeof s.intra_matrix);
    w.field(s.areas);
    DecoderParams& d = s.dec;
    for (u8* flag : {&d.mpeg1, &d.q_scale_type, &d.intra_vlc_format, &d.alternate_scan, &d.intra_dc_precision,
                     &d.no_dct_type_bit, &d.signed_rgb, &d.dither_rgb16, &d.rgb16_output, &d.dc_reset,
                     &d.idec_yielded, &d.bdec_yielded})
        w.field(*flag);
    for (u32* word : {&d.quantiser_scale, &d.picture_coding_type, &d.macroblock_modes, &d.coded_block_pattern,
                      &d.picture_structure, &d.output_count, &d.output_index, &d.skip_count})
        w.field(*word);
    w.bytes(d.dc_predictor, sizeof d.dc_predictor);
    w.field(s.cmd);
    w.field(s.ctrl);
    w.field(s.top);
    // Pads the decoder's part to its fixed size, so that the command state after it keeps its
    // offset.
    w.spare(kDecoderStateSize - (w.at - decoder));
    w.field(s.state.macroblocks_done);
    w.field(s.state.stage);
    w.field(s.state.sub_stage);
    w.field(s.state.block);
    w.field(s.state.redo_dc);
    w.field(s.state.coef_index);
    w.field(s.state.coef_phase);
    w.field(s.state.current);
    w.field(s.stalls.input_dma_wanted);
    w.field(s.stalls.output_wait);
    w.field(s.stalls.input_wait);
}
// Mirrors the fields walked above, the last 20 bytes being the three registers. Should they
// outgrow the area, the unsigned padding would wrap, so a field added there must be added here
// too.
static_assert(sizeof(s16) * 64 + 128 + sizeof(MacroblockAreas) + 12 + 8 * sizeof(u32) + 6 + 20 <= kDecoderStateSize);

// The decoder's shifts, table indices, products and output window stay in range.
bool decoder_sound(const DecoderParams& d) {
    return d.intra_dc_precision <= 2 && d.alternate_scan <= 1 && d.quantiser_scale <= 112 &&
           d.coded_block_pattern <= 63 && d.output_index <= kAreaQuadwords &&
           d.output_count <= kAreaQuadwords - d.output_index;
}

bool ring_sound(const Ring& r) {
    // Equal read and write positions mean empty or full, and only the count tells which. Read 6
    // with count 5 requires write 3.
    return r.read < kIpuFifoQuadwords && r.write < kIpuFifoQuadwords && r.count <= kIpuFifoQuadwords &&
           (r.read + r.count) % kIpuFifoQuadwords == r.write;
}

// The positions the worker indexes its buffers with stay inside them; the flags are flags.
bool state_sound(const Ipu& s) {
    const IpuStallFlags& f = s.stalls;
    return ring_sound(s.in) && ring_sound(s.out) && s.reader.loaded <= 2 && s.reader.bit_pointer < 256 &&
           s.th0 <= 0x1FF && s.th1 <= 0x1FF && s.state.stage <= 129 && s.state.sub_stage <= 64 &&
           s.state.block <= 6 && s.state.coef_index <= 64 && decoder_sound(s.dec) &&
           f.input_dma_wanted <= 1 && f.output_wait <= 1 && f.input_wait <= 1;
}

} // namespace

void IpuFreeze(u8* out) {
    // The spare bytes are stepped over when saving, so they are zeroed here to make equal states
    // give equal blocks.
    std::memset(out, 0, kIpuFreezeSize);
    BlockWalk w{out, true};
    walk_ipu(w, ipu());
}

bool IpuDefrost(const u8* in, size_t size) {
    if (size < kIpuFreezeSize) return false;
    // Loading into a copy of the live state keeps the hooks, which the block lacks, and leaves the
    // IPU as it was if the check fails.
    Ipu loaded = ipu();
    std::vector<u8> block(in, in + kIpuFreezeSize);
    BlockWalk w{block.data(), false};
    walk_ipu(w, loaded);
    if (!state_sound(loaded)) return false;
    ipu() = loaded;
    return true;
}
