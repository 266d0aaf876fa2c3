// Strings as GIF packets of textured sprites, and the two printf forms that format before drawing.
#include "runtime/sdk/font/font_library.h"
#include "runtime/sdk/font/font_memory.h"
#include "runtime/sdk/font/gif_packet.h"

#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "common/GsFacts.h"
#include "runtime/sdk/libc/console_output.h"

#include <bit>
#include <cstring>
#include <string>

using namespace ee_ctx;

namespace {

constexpr unsigned kT0 = 8, kT1 = 9, kT2 = 10, kT3 = 11;
// Quadwords written by write_header. The glyph tag follows at index 10 and the first glyph record
// at index 11.
constexpr uint32_t kHeaderQuads = 10;
constexpr uint64_t kScissor = gs_reg(GsRegister::SCISSOR_1), kTest = gs_reg(GsRegister::TEST_1),
                   kAlpha = gs_reg(GsRegister::ALPHA_1), kTex1 = gs_reg(GsRegister::TEX1_1),
                   kPrim = gs_reg(GsRegister::PRIM), kTex0 = gs_reg(GsRegister::TEX0_1),
                   kRgbaq = gs_reg(GsRegister::RGBAQ);
// Laid out like the scissor in write_header: x from 0 to 639 and y from 0 to 511.
constexpr uint64_t kFullScreenScissor = 0x01FF0000027F0000;

// Rounds toward zero, so 0.5 times -3 gives -1, whereas the right shifts applied to some results
// round down.
int32_t trunc_scaled(float scale, int32_t v) {
    return static_cast<int32_t>(scale * static_cast<float>(v));
}

void put_quad(uint8_t* rdram, uint32_t packet, uint32_t index, uint64_t lo, uint64_t hi) {
    font::direct_write64(rdram, packet + index * 16, lo);
    font::direct_write64(rdram, packet + index * 16 + 8, hi);
}

// Adds `dx` to the 16-bit x fields of the two XYZ2 values of glyph record `index`.
void shift_glyph(uint8_t* rdram, uint32_t packet, uint32_t index, int32_t dx) {
    // A glyph record is two quadwords, each with a UV in its low half and an XYZ2 in its high
    // half, so the two positions lie at bytes 8 and 24.
    const uint32_t at = packet + (kHeaderQuads + 1 + 2 * index) * 16;
    for (uint32_t xyz : {at + 8, at + 24}) {
        const uint64_t v = font::direct_read64(rdram, xyz);
        // The sum is cut to 16 bits before it is put back, so a negative shift can't borrow from
        // the y field next to it.
        const uint64_t x = (v + static_cast<uint64_t>(static_cast<int64_t>(dx))) & 0xFFFF;
        font::direct_write64(rdram, xyz, (v & ~uint64_t{0xFFFF}) | x);
    }
}

// Packs x, y and a constant z of 1. The coordinates are in sixteenths of a pixel and wrap at 16
// bits.
uint64_t xyz2(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(x) & 0xFFFF) | uint64_t{static_cast<uint32_t>(y) & 0xFFFF} << 16 | uint64_t{1} << 32;
}

uint64_t uv(int16_t u, int16_t v) {
    // The casts to unsigned keep a negative u from spreading its sign bits over v.
    return static_cast<uint16_t>(u) | uint64_t{static_cast<uint16_t>(v)} << 16;
}

// The string's bytes: its length through the bounded accessor, the bytes themselves direct.
std::string string_bytes(uint8_t* rdram, uint32_t address) {
    // The search for the terminator stops at the end of the region, so an unterminated string is
    // cut there. An unreachable address gives an empty string.
    const uint32_t room = guest_room(rdram, address);
    const uint8_t* p = guest_span(rdram, address, room);
    const size_t length = p ? strnlen(reinterpret_cast<const char*>(p), room) : 0;
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(font::direct_read8(rdram, address + static_cast<uint32_t>(i)));
    return bytes;
}

// Writes the fixed state ahead of the glyphs: one tag with five register writes, then a tag each
// for the texture and the colour, ten quadwords in all. Reads the box from the argument registers,
// the screen size and CLUT from the library state, and the texture from the slot record.
void write_header(uint8_t* rdram, uint32_t packet, const R5900Context& ctx, uint32_t rec) {
    const int64_t x = static_cast<int64_t>(gpr_u64(ctx, kA0 + 1));
    const int64_t y = static_cast<int64_t>(gpr_u64(ctx, kA0 + 2));
    const int32_t w = static_cast<int32_t>(gpr_u32(ctx, kA0 + 3));
    const int32_t h = static_cast<int32_t>(gpr_u32(ctx, kT0));
    const int32_t screen_w = static_cast<int32_t>(font::direct_read32(rdram, font::state_address(ctx, font::kScreenWidth)));
    const int32_t screen_h = static_cast<int32_t>(font::direct_read32(rdram, font::state_address(ctx, font::kScreenHeight)));
    const uint64_t clut = font::direct_read32(rdram, font::state_address(ctx, font::kClutBlock));
    const auto field = [](int64_t v) { return static_cast<uint64_t>(v) & 0xFFFF; };
    // Clips to the part of the box that is on screen, with inclusive limits. With a screen width
    // of 640, x = 600 and w = 100 give 600 to 639, and x = -8 starts at 0.
    const uint64_t scissor = field(x > 0 ? x : 0) | field(x + w < screen_w ? x + w : screen_w - 1) << 16 |
                             field(y > 0 ? y : 0) << 32 | field(y + h < screen_h ? y + h : screen_h - 1) << 48;
    // Width and height go in as the exponents that sceeFontLoadFont stored, so a 256-pixel-wide
    // font has 4 as its buffer width and 8 as its width field.
    const uint64_t tex0 = uint64_t{font::direct_read32(rdram, rec + font::kRecTexBase)} |
                          uint64_t{font::direct_read32(rdram, rec + font::kRecBufWidth)} << 14 | uint64_t{0x14} << 20 |
                          uint64_t{font::direct_read32(rdram, rec + font::kRecWidthLog)} << 26 |
                          uint64_t{font::direct_read32(rdram, rec + font::kRecHeightLog)} << 30 | uint64_t{1} << 34 |
                          clut << 37 | uint64_t{1} << 61;
    const font::Quad header[kHeaderQuads] = {
        {font::gif_tag(5, false, font::kGifPacked, 1), font::kRegAd},
        {scissor, kScissor},
        {0x20000, kTest},
        {0x44, kAlpha},
        {0x160, kTex1},
        {0x156, kPrim},
        {font::gif_tag(1, false, font::kGifPacked, 1), font::kRegAd},
        {tex0, kTex0},
        {font::gif_tag(1, false, font::kGifPacked, 1), font::kRegAd},
        {gpr_u32(ctx, kT1), kRgbaq},
    };
    for (uint32_t i = 0; i < kHeaderQuads; ++i)
        put_quad(rdram, packet, i, header[i].lo, header[i].hi);
}

void align_glyphs(uint8_t* rdram, uint32_t packet, const std::string& text, uint32_t count, int32_t box, int32_t pen,
                  char alignment) {
    // The space left over, in sixteenths of a pixel: a box of 100 pixels and a pen of 1000 leave
    // 600, so 'C' shifts by 300 and 'R' by 600. Text wider than the box gives a negative shift, to
    // the left.
    const int32_t room = box * 16 - pen;
    if (alignment == 'C' || alignment == 'R') {
        const int32_t dx = static_cast<int16_t>(alignment == 'C' ? room >> 1 : room);
        for (uint32_t i = 0; i < count; ++i)
            shift_glyph(rdram, packet, i, dx);
    } else if (alignment == 'J' && text.size() >= 2) {
        // Shares the space over the gaps between characters; the length test above keeps the
        // divisor from being zero. For "A B" with 90 left the step is 45, so A stays and B moves
        // by 90. A space adds a step without using up a glyph record.
        const int32_t step = room / static_cast<int32_t>(text.size() - 1);
        int32_t offset = 0;
        uint32_t next = 0;
        for (char c : text) {
            if (static_cast<int8_t>(c) >= 0x21 && next < count) shift_glyph(rdram, packet, next++, offset);
            offset += step;
        }
    }
}

// sceeFontGenerateString's work, without touching pc.
int32_t generate_string(uint8_t* rdram, R5900Context& ctx) {
    // Lays out one string and, if the stack word at sp + 24 is set, writes its packet at a0. The
    // text pointer is the first stack word. Returns the packet's length in quadwords, or 0 if
    // there is no packet address or nothing is to be written.
    const uint32_t sp = gpr_u32(ctx, kSp);
    const uint32_t text_address = font::direct_read32(rdram, sp);
    const bool emit = font::direct_read32(rdram, sp + 24) != 0;
    const uint32_t packet = gpr_u32(ctx, kA0);
    if (packet == 0) return 0;
    const uint32_t rec = font::slot_record(gpr_u32(ctx, kT3));
    // Applies to vertical distances of the font only, not to the caller's y.
    const uint32_t shift = font::direct_read32(rdram, font::state_address(ctx, font::kMode)) & 31;
    if (emit) write_header(rdram, packet, ctx, rec);

    const float sx = ctx.f[12];
    const float sy = ctx.f[13];
    const int32_t x = static_cast<int32_t>(gpr_u64(ctx, kA0 + 1));
    const int32_t y = static_cast<int32_t>(gpr_u64(ctx, kA0 + 2));
    const int32_t voffset = static_cast<int32_t>(font::direct_read32(rdram, rec + font::kRecVOffset));
    // With sy = 1, a vertical offset of 10, a shift of 1 and y = 20, this is (256 >> 1) + 320 +
    // 0x7000 = 0x71C0. The x base is built the same way, without scale or shift.
    const int32_t base_y = ((trunc_scaled(sy, voffset * 16 + 96) >> shift) + y * 16 + 0x7000) & 0xFFFF;
    const int32_t base_x = (x * 16 + 0x6C00) & 0xFFFF;
    const uint32_t glyphs = font::direct_read32(rdram, rec + font::kRecGlyphs);
    const uint32_t kerning = font::direct_read32(rdram, glyphs + font::kKerningOffset);
    const bool kern = font::direct_read32(rdram, rec + font::kRecNoKerning) == 0;

    const std::string text = string_bytes(rdram, text_address);
    int32_t pen = 0;
    int32_t advance = 0;
    uint32_t count = 0;
    uint8_t prev = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        // Kerning applies only between two visible characters. prev starts at 0, so the first
        // character is never kerned.
        if (prev >= 0x21 && c >= 0x21 && kern) {
            // The table has a row of 224 signed bytes for each left-hand character, starting at
            // the space. For 'A' then 'V' the entry is 33 * 224 + 54 = 7446.
            const auto k = static_cast<int8_t>(font::direct_read8(rdram, kerning + (prev - 32u) * 224 + (c - 32u)));
            pen += trunc_scaled(sx, k);
        }
        if (c < 0x21) {
            // Spaces and control characters draw nothing and move the pen by the width given when
            // the font was loaded.
            advance = static_cast<int32_t>(font::direct_read32(rdram, rec + font::kRecSmallAdvance));
        } else {
            // Glyph entries are 32 bytes, indexed by character code, so 'A' is at 2080. Fields 0
            // to 6 are the two texture corners, 8 to 14 the two screen corners, and 24 the
            // advance.
            const uint32_t g = glyphs + static_cast<uint32_t>(32 * static_cast<int32_t>(static_cast<int8_t>(c)));
            const auto field = [&](uint32_t off) { return font::direct_read16(rdram, g + off); };
            if (emit) {
                const int32_t y1 = base_y + (trunc_scaled(sy, field(10)) >> shift);
                const int32_t y2 = base_y + (trunc_scaled(sy, field(14)) >> shift);
                const uint32_t at = kHeaderQuads + 1 + 2 * count;
                put_quad(rdram, packet, at, uv(field(0), field(2)), xyz2(base_x + pen + trunc_scaled(sx, field(8)), y1));
                put_quad(rdram, packet, at + 1, uv(field(4), field(6)),
                         xyz2(base_x + pen + trunc_scaled(sx, field(12)), y2));
                ++count;
            }
            advance = field(24);
        }
        // The advance is scaled and cut to a whole number for each character, so the pen holds the
        // sum of the rounded widths that alignment works from.
        pen += trunc_scaled(sx, advance);
        prev = c;
    }
    if (!emit) return 0;
    // Alignment has to wait until here because it needs the full width, so it patches the records
    // already written.
    align_glyphs(rdram, packet, text, count, static_cast<int32_t>(gpr_u32(ctx, kA0 + 3)), pen,
                 static_cast<char>(gpr_u32(ctx, kT2) & 0xFF));
    // The glyph tag is filled in last, as its loop count is known only now. Its register list is
    // read from the lowest digit, 3 for UV and 5 for XYZ2, twice per glyph, which matches the two
    // quadwords of a record.
    put_quad(rdram, packet, kHeaderQuads, font::gif_tag(count, false, font::kGifReglist, 4), 0x5353);
    // Ends the packet and opens the scissor again, so that later drawing isn't clipped to this
    // box.
    put_quad(rdram, packet, kHeaderQuads + 1 + 2 * count, font::gif_tag(1, true, font::kGifPacked, 1), font::kRegAd);
    put_quad(rdram, packet, kHeaderQuads + 2 + 2 * count, kFullScreenScissor, kScissor);
    // Ten header quadwords, the glyph tag, two per glyph and the two closing ones: two glyphs make
    // 17, and an empty string 13.
    return static_cast<int32_t>(13 + 2 * count);
}

// Formats into a buffer below the stack from the va_list at `args`, then draws it as sceeFontGenerateString
// would; `box` keeps the caller's box and alignment, else the whole screen left-aligned.
void printf_at(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t format, uint32_t args, bool box) {
    const uint32_t sp = gpr_u32(*ctx, kSp);
    const uint32_t ra = gpr_u32(*ctx, kRa);
    if (!rdram) {
        set_result(*ctx, 0);
        set_pc(*ctx, ra);
        return;
    }
    // Kept because the registers are reused for vsprintf, while the draw needs the caller's
    // packet, position and box.
    const R5900Context caller = *ctx;
    const uint32_t buffer = sp - 2272;
    set_gpr_u64(*ctx, kA0, buffer);
    set_gpr_u64(*ctx, kA0 + 1, format);
    set_gpr_u64(*ctx, kA0 + 2, args);
    ps2_stubs::vsprintf(rdram, ctx, runtime);

    const auto state = [&](uint32_t below_gp) { return font::direct_read32(rdram, font::state_address(*ctx, below_gp)); };
    ctx->f[12] = std::bit_cast<float>(state(font::kScaleX));
    ctx->f[13] = std::bit_cast<float>(state(font::kScaleY));
    // The made-up frame takes the 32 bytes just below the text buffer, so the two don't overlap.
    // generate_string finds the text at its first slot and the nonzero emit word at its fourth.
    const uint32_t frame = sp - 2304;
    const uint32_t words[4] = {buffer, sp - 224, sp - 220, 1};
    for (uint32_t i = 0; i < 4; ++i)
        font::direct_write32(rdram, frame + 8 * i, words[i]);
    // sp must point at the frame during the draw and is put back afterwards.
    set_gpr_u64(*ctx, kSp, frame);
    for (unsigned r = kA0; r <= kA0 + 2; ++r)
        copy_gpr(*ctx, caller, r);
    if (box) {
        copy_gpr(*ctx, caller, kA0 + 3);
        copy_gpr(*ctx, caller, kT0);
        // The caller has the alignment in t1, but generate_string expects the colour there and the
        // alignment in t2.
        set_gpr_u64(*ctx, kT2, gpr_u32(caller, kT1) & 0xFF);
    } else {
        set_gpr_u64(*ctx, kA0 + 3, state(font::kScreenWidth));
        set_gpr_u64(*ctx, kT0, state(font::kScreenHeight));
        set_gpr_u64(*ctx, kT2, 'L');
    }
    set_gpr_u64(*ctx, kT1, state(font::kColour));
    set_gpr_u64(*ctx, kT3, state(font::kSlot));
    set_result(*ctx, generate_string(rdram, *ctx));
    set_gpr_u64(*ctx, kSp, sp);
    set_pc(*ctx, ra);
}

} // namespace

namespace ps2_stubs {

// Without RDRAM the result is 0, but control still returns to the caller through ra.
void sceeFontGenerateString(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, rdram ? generate_string(rdram, *ctx) : 0);
    set_pc(*ctx, gpr_u32(*ctx, kRa));
}

void sceeFontPrintfAt(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // The EE's 64-bit EABI passes the first four variable arguments in t0-t3 and the rest in 8-byte slots
    // from sp: spilled below sp, they make one va_list with the caller's slots.
    const uint32_t sp = gpr_u32(*ctx, kSp);
    if (rdram)
        for (unsigned i = 0; i < 4; ++i)
            font::direct_write64(rdram, sp - 32 + 8 * i, gpr_u64(*ctx, 8 + i));
    printf_at(rdram, ctx, runtime, gpr_u32(*ctx, kA0 + 3), sp - 32, false);
}

void sceeFontPrintfAt2(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t sp = gpr_u32(*ctx, kSp);
    // Seven fixed arguments leave only t3 for a variable one. Stored just below sp, it joins up
    // with the caller's stack slots into one list.
    if (rdram) font::direct_write64(rdram, sp - 8, gpr_u64(*ctx, kT3));
    printf_at(rdram, ctx, runtime, gpr_u32(*ctx, kT2), sp - 8, true);
}

} // namespace ps2_stubs
