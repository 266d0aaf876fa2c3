#pragma once
// Private to the IPU's own files: its state record, the bit reader over the input FIFO and the endings and
// output writes the commands share. Everything runs on the EE thread.

#include "core/ee/ipu/Ipu.h"

#include <cstddef>
#include <cstring>

namespace ipu_detail {

enum Command : u32 { BCLR = 0, IDEC, BDEC, VDEC, FDEC, SETIQ, SETVQ, CSC, PACK, SETTH };
inline constexpr u32 kIdle = 0xFFFFFFFF;

struct Ring {
    u8 q[kIpuFifoQuadwords][16];
    u32 read = 0, write = 0, count = 0;

    void clear() { *this = Ring{}; }
    void push(const u8* src) {
        std::memcpy(q[write], src, 16);
        write = (write + 1) % kIpuFifoQuadwords;
        count++;
    }
    void pop(u8* dst) {
        std::memcpy(dst, q[read], 16);
        read = (read + 1) % kIpuFifoQuadwords;
        count--;
    }
};

// The next 256 bits of the input, bytes in FIFO order, and the position in them.
struct BitReader {
    u8 window[32];
    // Read past by the 5-byte peek when the pointer passed slot 0 with nothing left; never saved.
    u8 tail[8];
    u32 bit_pointer = 0;
    u32 loaded = 0;
};

struct CommandState {
    u32 macroblocks_done = 0;
    u32 stage = 0;
    u32 sub_stage = 0;
    u32 block = 0;
    u32 redo_dc = 0;
    u32 coef_index = 0; // the next scan position of the block being decoded
    u32 coef_phase = 0;
    u32 current = kIdle;
};
static_assert(sizeof(CommandState) == 32);

// The four areas a macroblock passes through, side by side so that the output is addressed by one quadword
// index: 8-bit at 0, 16-bit at 24, RGB32 at 72, RGB16 at 136.
struct MacroblockAreas {
    IpuMacroblock8 mb8;
    IpuMacroblock16 mb16;
    IpuRgb32 rgb32;
    IpuRgb16 rgb16;
};
inline constexpr u32 kArea16 = 24, kAreaRgb32 = 72, kAreaRgb16 = 136, kAreaQuadwords = 168;
static_assert(offsetof(MacroblockAreas, mb16) == 16 * kArea16 && offsetof(MacroblockAreas, rgb32) == 16 * kAreaRgb32 &&
              offsetof(MacroblockAreas, rgb16) == 16 * kAreaRgb16 && sizeof(MacroblockAreas) == 16 * kAreaQuadwords);

// The decoder's parameters, those copied from IPU_CTRL at a command start and those its codes set.
struct DecoderParams {
    u8 mpeg1 = 0, q_scale_type = 0, intra_vlc_format = 0, alternate_scan = 0, intra_dc_precision = 0;
    u8 no_dct_type_bit = 0, signed_rgb = 0, dither_rgb16 = 0, rgb16_output = 0, dc_reset = 0;
    // The output step has yielded once for this macroblock (IDEC, BDEC).
    u8 idec_yielded = 0, bdec_yielded = 0;
    u32 quantiser_scale = 0;
    u32 picture_coding_type = 0;
    u32 macroblock_modes = 0;
    u32 coded_block_pattern = 0;
    u32 picture_structure = 3;
    u32 output_count = 0, output_index = 0;
    // IDEC: address increments minus one since the last macroblock, 33 for each escape.
    u32 skip_count = 0;
    s16 dc_predictor[3] = {};
};

// Macroblock mode flags.
inline constexpr u32 kMbIntra = 0x01, kMbPattern = 0x02, kMbQuant = 0x10, kMbFieldDct = 0x20;

struct Ipu {
    u64 cmd = 0;
    u32 ctrl = 0;
    u64 top = 0;
    Ring in, out;
    BitReader reader;
    IpuStallFlags stalls{};
    CommandState state;
    u16 th0 = 0, th1 = 0;
    u32 reported_cbp = 0;
    u16 palette[16] = {};
    s16 dct[64] = {};
    u8 intra_matrix[64] = {}, non_intra_matrix[64] = {};
    MacroblockAreas areas{};
    IpuIndx4 indx4{};
    DecoderParams dec;
    IpuHooks hooks;
};

Ipu& ipu();

inline u32 code_of(u32 word) { return word >> 28; }

bool in_fifo_read(u8* dst);
bool drop_passed_slots();
// The reader holds at least n bits past the pointer, or the worker stalls for input (n at most 128).
bool wait_bits(u32 n);
void skip_bits(u32 n);
// The next bits at full width, the first as the most significant; bytes past the window read as 0.
u64 peek_bits(u32 bits);

// The next 32 bits, the first as bit 31; only the bits a wait made sure of are meaningful.
inline u32 peek32() {
    const BitReader& r = ipu().reader;
    const u8* p = r.window + r.bit_pointer / 8;
    const u64 v = (u64{p[0]} << 32) | (u64{p[1]} << 24) | (u64{p[2]} << 16) | (u64{p[3]} << 8) | p[4];
    return static_cast<u32>(v >> (8 - r.bit_pointer % 8));
}

inline u32 take_bits(u32 n) {
    const u32 v = peek32() >> (32 - n);
    skip_bits(n);
    return v;
}

void finish();
void finish_with_top();
u32 out_fifo_write(const void* src, u32 quadwords);

// The decoder parameters a command start sets (IDEC, BDEC, VDEC).
void decoder_command_start(u32 word);
void run_idec();
void run_bdec();
void run_vdec();

} // namespace ipu_detail
