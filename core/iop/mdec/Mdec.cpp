/*
 * Decodes the PS1's compressed macroblocks between two DMA transfers. A command word is written
 * first, and MdecDmaIn then treats its data as quantiser tables or as a code stream, depending on
 * that command. MdecDmaOut does the decoding: it pulls halfwords from the stored stream, rebuilds
 * six blocks per macroblock, converts them to pixels and copies the words asked for to IOP memory.
 * All state sits in one static MdecState, so the stream position carries over from one output
 * transfer to the next.
 */
#include "core/iop/mdec/Mdec.h"

#include "core/iop/dma/IopDma.h"
#include "core/iop/memory/IopMemory.h"

#include "common/Console.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Maps a coefficient's place in the stream to its place in the 8x8 block, row * 8 + column: the
// third code position, kZigZag[2] = 8, is row 1, column 0.
constexpr std::array<u8, 64> kZigZag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The scale factors of the scaled AAN transform, 16384 = 1.0, by natural position.
constexpr std::array<s32, 64> kAanScale = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270,
    21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315,
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,
    8867,  12299, 11585, 10426, 8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};

constexpr u32 kEndOfBlock = 0xFE00;
constexpr u32 kChannelInStart = 0x01000201, kChannelOutStart = 0x01000200;

struct MdecState {
    u32 command = 0;
    // Halfword positions: the next code, and the end of what the last input transfer brought.
    u32 read_pos = 0;
    // At most 2 * kMdecBufferWords, which keeps read_pos >> 1 inside the input buffer.
    u32 received = 0;
    std::vector<u32> in = std::vector<u32>(kMdecBufferWords);
    std::vector<u32> out = std::vector<u32>(kMdecBufferWords);
    // Both tables are kept in stream order with the AAN scale already multiplied in, so
    // decode_block indexes them by k and not by natural position.
    std::array<s32, 64> luma{}, chroma{};
    std::array<u8, 768> level{};
    std::array<std::array<s32, 64>, 6> blocks{};
};

MdecState& mdec() {
    static MdecState s;
    return s;
}

void build_level_table() {
    auto& l = mdec().level;
    // Entries 0 to 256 are 0, 257 to 510 rise by one, and 511 to 767 are 255. Until this has run
    // the table is all zeros and every sample comes out as 0.
    for (int i = 0; i < 768; i++) l[i] = static_cast<u8>(std::clamp(i - 256, 0, 255));
}

// value + 128, saturated: the level table at value + 384, over the table's range only.
u8 level(s64 value) {
    // For example, value 0 reads entry 384, which holds 128; value 200 reads entry 584, which
    // holds 255; value -200 reads entry 184, which holds 0.
    return mdec().level[static_cast<size_t>(std::clamp<s64>(value + 384, 0, 767))];
}

s32 sign_extend10(u32 h) {
    // 0x1FF gives 511, 0x200 gives -512 and 0x3FF gives -1.
    return static_cast<s32>(h & 0x3FF) - ((h & 0x200) ? 0x400 : 0);
}

// The next halfword of the stream; zeros past what was received, so that a stream cut short ends its blocks
// instead of reading stale words.
u32 next_halfword() {
    MdecState& s = mdec();
    // A zero halfword counts as a run of 0 with level 0, so a block read past the end walks k up
    // to 64 and stops there.
    if (s.read_pos >= s.received) return 0;
    const u32 word = s.in[s.read_pos >> 1];
    const u32 h = (s.read_pos & 1) ? (word >> 16) : (word & 0xFFFF);
    s.read_pos++;
    return h;
}

// Multiplies by a constant held in 1/256 units: 362 stands for about 1.414, 473 for 1.848, 277 for
// 1.082 and 669 for 2.613.
s64 mul8(s64 v, s64 c) { return (v * c) >> 8; }

// One line of eight samples, spaced by step, through the AAN butterfly; shift is applied to every output.
void idct_line(s32* p, int step, int shift) {
    const auto at = [p, step](int i) -> s32& { return p[i * step]; };
    // With seven zero inputs the butterfly would give the same value eight times, so this shortcut
    // changes speed and not the result.
    bool ac = false;
    for (int i = 1; i < 8; i++) ac |= at(i) != 0;
    if (!ac) {
        const s32 dc = at(0) >> shift;
        for (int i = 0; i < 8; i++) at(i) = dc;
        return;
    }
    // The even inputs give tmp0 to tmp3 and the odd ones tmp4 to tmp7. All eight samples are read
    // before the first is stored, which lets the line be transformed in place.
    s64 tmp0 = at(0), tmp1 = at(2), tmp2 = at(4), tmp3 = at(6);
    const s64 tmp10 = tmp0 + tmp2, tmp11 = tmp0 - tmp2;
    const s64 tmp13 = tmp1 + tmp3, tmp12 = mul8(tmp1 - tmp3, 362) - tmp13;
    tmp0 = tmp10 + tmp13;
    tmp3 = tmp10 - tmp13;
    tmp1 = tmp11 + tmp12;
    tmp2 = tmp11 - tmp12;
    const s64 z13 = s64{at(5)} + at(3), z10 = s64{at(5)} - at(3), z11 = s64{at(1)} + at(7), z12 = s64{at(1)} - at(7);
    const s64 tmp7 = z11 + z13;
    const s64 t11 = mul8(z11 - z13, 362);
    const s64 z5 = mul8(z10 + z12, 473);
    const s64 t10 = mul8(z12, 277) - z5;
    const s64 t12 = mul8(z10, -669) + z5;
    const s64 tmp6 = t12 - tmp7, tmp5 = t11 - tmp6, tmp4 = t10 + tmp5;
    const auto out = [shift](s64 v) { return static_cast<s32>(v >> shift); };
    at(0) = out(tmp0 + tmp7);
    at(7) = out(tmp0 - tmp7);
    at(1) = out(tmp1 + tmp6);
    at(6) = out(tmp1 - tmp6);
    at(2) = out(tmp2 + tmp5);
    at(5) = out(tmp2 - tmp5);
    at(4) = out(tmp3 + tmp4);
    at(3) = out(tmp3 - tmp4);
}

void idct(std::array<s32, 64>& b) {
    // Columns keep full precision and rows drop five bits. With DC 100 and table byte 2, the
    // scaled entry is 8 and b[0] is 800; the column pass spreads 800 down column 0, and each row
    // then gives 800 >> 5 = 25, which is 100 * 2 / 8.
    for (int c = 0; c < 8; c++) idct_line(b.data() + c, 8, 0);
    for (int r = 0; r < 8; r++) idct_line(b.data() + 8 * r, 1, 5);
}

void decode_block(std::array<s32, 64>& b, const std::array<s32, 64>& table) {
    // The block's first halfword holds the DC level in its low ten bits and the quantiser scale q
    // in its high six. The DC term takes neither q nor the division by 8.
    const u32 h = next_halfword();
    b[0] = sign_extend10(h) * table[0];
    const s32 q = static_cast<s32>(h >> 10);
    for (u32 k = 0;;) {
        const u32 e = next_halfword();
        if (e == kEndOfBlock) break;
        // The high six bits count the zeros skipped. With k = 0, code 0x0805 skips two, lands on k
        // = 3 and puts its level of 5 at b[16]. For q = 4 and a table entry of 8 the stored value
        // is 5 * 4 * 8 / 8 = 20. Skipped positions are not written, so the caller must pass a
        // zeroed block.
        k += (e >> 10) + 1;
        if (k > 63) break;
        const s64 v = s64{sign_extend10(e)} * q * table[k] / 8;
        b[kZigZag[k]] = static_cast<s32>(v);
    }
    idct(b);
}

void convert_macroblock(u32 out_word, bool depth15) {
    MdecState& s = mdec();
    u8* out = reinterpret_cast<u8*>(s.out.data() + out_word);
    const auto& c0 = s.blocks[0];
    const auto& c1 = s.blocks[1];
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            // Blocks 2 to 5 are the four luma quadrants, and each chroma sample covers 2x2 pixels.
            // Pixel x = 9, y = 3 takes luma from block 3 at index 25 and chroma from index 12.
            const s64 luma = s.blocks[2 + (y >> 3) * 2 + (x >> 3)][(y & 7) * 8 + (x & 7)];
            const s64 a = c0[(y >> 1) * 8 + (x >> 1)], b = c1[(y >> 1) * 8 + (x >> 1)];
            const u8 first = level(luma + ((a * 1814) >> 10));
            const u8 second = level(luma + ((a * -351) >> 10) + ((b * -731) >> 10));
            const u8 third = level(luma + ((b * 1435) >> 10));
            const int pixel = y * 16 + x;
            if (depth15) {
                // Keeps the top five bits of each component and leaves bit 15 clear: 255, 128 and
                // 8 become 31, 16 and 1, packed as 0x061F.
                const u16 v = static_cast<u16>((first >> 3) | ((second >> 3) << 5) | ((third >> 3) << 10));
                std::memcpy(out + 2 * pixel, &v, 2);
            } else {
                out[3 * pixel] = first;
                out[3 * pixel + 1] = second;
                out[3 * pixel + 2] = third;
            }
        }
    }
}

// The words a block control asks for, or -1 when the product is negative.
s64 transfer_words(u32 bcr) {
    // The block count is in the high half and the block size in the low half: 0x00200010 asks for
    // 32 * 16 = 512 words. A product with bit 31 set, such as 0xFFFF * 0xFFFF, turns negative, and
    // the callers test for that sign.
    const s32 product = static_cast<s32>(static_cast<u32>(bcr >> 16) * static_cast<u32>(bcr & 0xFFFF));
    return product;
}

void complete(int channel) {
    // The busy bit is cleared before the interrupt is raised, so a handler that reads the channel
    // finds it finished.
    IopDmaSetReg(channel, kIopDmaChcr, IopDmaReg(channel, kIopDmaChcr) & ~kIopChcrBusy);
    IopDmaRaiseIrq(static_cast<u32>(channel));
}

} // namespace

void MdecReset() {
    MdecState& s = mdec();
    s.command = 0;
    s.read_pos = 0;
    // With nothing received, the old contents of the input buffer are out of reach. The quantiser
    // tables stay as last loaded.
    s.received = 0;
    build_level_table();
}

void MdecWriteCommand(u32 value) { mdec().command = value; }

void MdecResetOnStatusWrite(u32 value) {
    if (value & 0x80000000u) build_level_table();
}

u32 MdecReadStatus() { return mdec().command; }

void MdecDmaIn(u32 madr, u32 bcr, u32 chcr) {
    // A control word other than the exact start value, or a negative size, returns without
    // complete(), so busy stays set and no interrupt is raised.
    if (chcr != kChannelInStart) return;
    const s64 asked = transfer_words(bcr);
    if (asked < 0) {
        LogError("psxDma0 DMA transfer overflow !");
        return;
    }
    MdecState& s = mdec();
    // The input buffer bounds one transfer; what lies past it is not taken.
    const u32 words = static_cast<u32>(std::min<s64>(asked, kMdecBufferWords));
    if (words < asked) LogWarning("MDEC: an input transfer of %lld words passes the buffer; %u taken.", asked, words);
    for (u32 i = 0; i < words; i++) s.in[i] = IopMemRead32(madr + 4 * i);
    // 64 luma bytes are followed by 64 chroma bytes, both in stream order. Shifting by 12 leaves a
    // scale of 1.0 as 4: byte 16 at i = 1 becomes (16 * 22725) >> 12 = 88.
    if (s.command == 0x40000001) {
        const auto* bytes = reinterpret_cast<const u8*>(s.in.data());
        for (int i = 0; i < 64; i++) {
            const s32 scale = kAanScale[kZigZag[i]];
            s.luma[i] = (bytes[i] * scale) >> 12;
            s.chroma[i] = (bytes[64 + i] * scale) >> 12;
        }
    } else if ((s.command & 0xF5FF0000u) == 0x30000000u) {
        // The mask ignores bits 25 and 27 and the low half, so both pixel depths match. A new
        // stream replaces whatever was left unread of the last one.
        s.read_pos = 0;
        s.received = 2 * words;
    }
    complete(0);
}

void MdecDmaOut(u32 madr, u32 bcr, u32 chcr) {
    if (chcr != kChannelOutStart) return;
    const s64 asked = transfer_words(bcr);
    if (asked < 0) {
        LogError("psxDma1 DMA transfer overflow !");
        return;
    }
    MdecState& s = mdec();
    const u32 words = static_cast<u32>(std::min<s64>(asked, kMdecBufferWords));
    if (words > 0) {
        const bool depth15 = (s.command >> 27) & 1;
        // A macroblock has 256 pixels: 512 bytes or 128 words at 15 bits, 768 bytes or 192 words
        // at 24.
        const u32 mb_words = depth15 ? 128 : 192;
        // Macroblocks are decoded whole even when the request ends inside one: 200 words at 24
        // bits decode two, and only the first 200 words are copied. The second test keeps a
        // macroblock from running past the output buffer.
        for (u32 pos = 0; pos < words && pos + mb_words <= kMdecBufferWords; pos += mb_words) {
            for (auto& b : s.blocks) b.fill(0);
            // The stream carries the two chroma blocks ahead of the four luma blocks, and each
            // block starts reading where the one before it stopped.
            for (int i = 0; i < 6; i++) decode_block(s.blocks[i], i < 2 ? s.chroma : s.luma);
            convert_macroblock(pos, depth15);
        }
        for (u32 i = 0; i < words; i++) IopMemWrite32((madr & 0xFFFFFF) + 4 * i, s.out[i]);
    }
    complete(1);
}
