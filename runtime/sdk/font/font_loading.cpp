// Library start-up, font loading and closing, and the state setters.
#include "runtime/sdk/font/font_library.h"
#include "runtime/sdk/font/font_memory.h"
#include "runtime/sdk/font/gif_packet.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "common/GsFacts.h"

#include <algorithm>
#include <cstring>

using namespace ee_ctx;

namespace {

constexpr uint32_t kDefaultColour = 0x7F7F7F7F;
// The bits of 1.0f, as the scale is kept in guest memory as a raw word.
constexpr uint32_t kOneFloat = 0x3F800000;
constexpr uint64_t kBitbltbuf = gs_reg(GsRegister::BITBLTBUF), kTrxpos = gs_reg(GsRegister::TRXPOS),
                   kTrxreg = gs_reg(GsRegister::TRXREG), kTrxdir = gs_reg(GsRegister::TRXDIR);
constexpr uint64_t kPsmt4 = 0x14;

// How often the value halves while above 1.
uint32_t halvings(int32_t v) {
    // Gives the exponent the GS wants for a texture size: 256 gives 8. A size that is no power of
    // two rounds down (100 gives 6), and zero or a negative value gives 0.
    uint32_t n = 0;
    for (; v > 1; v /= 2)
        ++n;
    return n;
}

// The four A+D writes that set up a host-to-local image transfer.
void write_transfer_setup(uint8_t* at, uint64_t bitbltbuf, uint64_t width, uint64_t height) {
    // One tag and four register writes fill 80 bytes, which is why callers put the image tag at
    // offset 80 and the data at 96. TRXDIR comes last because writing it starts the transfer,
    // which needs the other three registers set.
    const font::Quad quads[5] = {
        {font::gif_tag(4, true, font::kGifPacked, 1), font::kRegAd},
        {bitbltbuf, kBitbltbuf},
        {0, kTrxpos},
        {(width & 0xFFF) | ((height & 0xFFF) << 32), kTrxreg},
        {0, kTrxdir},
    };
    std::memcpy(at, quads, sizeof quads);
}

// The quadword count is the tag's loop count, of which gif_tag keeps 15 bits.
void write_image_tag(uint8_t* at, uint32_t quadwords) {
    const font::Quad tag{font::gif_tag(quadwords & 0xFFFF, true, font::kGifImage, 0), 0};
    std::memcpy(at, &tag, sizeof tag);
}

// Builds a palette of 16 colours as a 16 by 1 image. The packet is 10 quadwords: five of setup,
// one image tag and four of colours, hence 160 bytes. If the guest allocation fails, nothing is
// sent.
void upload_clut(uint8_t* rdram, PS2Runtime* runtime, uint32_t block) {
    const uint32_t packet = runtime->guestMalloc(160, 16);
    uint8_t* p = guest_span(rdram, packet, 160);
    if (!packet || !p) return;
    write_transfer_setup(p, uint64_t{block & 0x3FFF} << 32 | uint64_t{1} << 48, 16, 1);
    write_image_tag(p + 80, 4);
    uint32_t clut[16];
    // Entry 0 is fully transparent. The others share one grey and differ in alpha, which rises
    // from 8 at entry 1 (128 / 15) to 128 at entry 15, so a 4-bit pixel acts as coverage.
    clut[0] = 0;
    for (uint32_t i = 1; i < 16; ++i)
        clut[i] = (i * 128 / 15) << 24 | 0x808080;
    std::memcpy(p + 96, clut, sizeof clut);
    font::start_gif_transfer(runtime, packet, 10, true);
}

// Copies the pixels that follow the 16-byte file header into a packet and starts its transfer. The
// packet has six quadwords ahead of the pixels, so 1024 quadwords of image need 1030 * 16 = 16480
// bytes.
void upload_texture(uint8_t* rdram, PS2Runtime* runtime, uint32_t file, int32_t width, int32_t height,
                    uint32_t block, uint32_t quadwords) {
    const uint32_t size = (quadwords + 6) * 16;
    const uint32_t packet = runtime->guestMalloc(size, 16);
    uint8_t* p = guest_span(rdram, packet, size);
    if (!packet || !p || !guest_byte_pointer(rdram, file + 16)) return;
    // The buffer width counts units of 64 pixels and is at least 1: a width of 256 gives 4, a
    // width of 32 gives 1.
    const uint64_t dbw = static_cast<uint64_t>(std::max(width / 64, 1)) & 0x3F;
    const uint64_t bitbltbuf = uint64_t{1} << 16 | kPsmt4 << 24 | uint64_t{block & 0x3FFF} << 32 | dbw << 48 |
                               kPsmt4 << 56;
    write_transfer_setup(p, bitbltbuf, static_cast<uint32_t>(width < 1 ? 64 : width),
                         static_cast<uint32_t>(height < 2 ? 1 : height));
    write_image_tag(p + 80, quadwords);
    font::span_copy(rdram, packet + 96, file + 16, quadwords * 16);
    // Delivered by the runtime's next flush of pending transfers.
    font::start_gif_transfer(runtime, packet, (quadwords + 6) & 0xFFFF, false);
}

} // namespace

namespace ps2_stubs {

// Stores the screen size, CLUT block and mode, and resets colour, scale and slot to defaults. The
// state is stored even when the CLUT is not uploaded, as for block 0. In the size test block
// 0x3FFF gives 0x3FFF40 and passes, while 0x4000 gives 0x400040 and fails.
void sceeFontInit(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t clut = arg_u32(*ctx, 0);
    if (rdram) {
        const std::pair<uint32_t, uint32_t> state[] = {
            {font::kScreenWidth, arg_u32(*ctx, 1)}, {font::kScreenHeight, arg_u32(*ctx, 2)},
            {font::kClutBlock, clut},               {font::kMode, arg_u32(*ctx, 3)},
            {font::kColour, kDefaultColour},        {font::kScaleY, kOneFloat},
            {font::kScaleX, kOneFloat},             {font::kSlot, 0},
        };
        for (const auto& [below_gp, value] : state)
            font::span_write32(rdram, font::state_address(*ctx, below_gp), value);
    }
    // The CLUT must fit in the 4 MiB of GS memory.
    if (runtime && clut != 0 && ((clut * 256u) | 0x40u) <= 0x400000u) upload_clut(rdram, runtime, clut);
    // The result is the CLUT block plus 4, whether or not an upload took place.
    set_result(*ctx, static_cast<int32_t>(clut + 4));
}

void sceeFontLoadFont(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t file = arg_u32(*ctx, 0);
    const uint32_t block = arg_u32(*ctx, 3);
    // With no readable header the block comes back unchanged and the slot record is left as it
    // was.
    if (!runtime || file == 0 || !rdram || !guest_span(rdram, file, 16)) {
        set_result(*ctx, static_cast<int32_t>(block));
        return;
    }
    const int32_t width = static_cast<int32_t>(font::span_read32(rdram, file));
    const int32_t height = static_cast<int32_t>(font::span_read32(rdram, file + 4));
    uint32_t header = font::span_read32(rdram, file + 8);
    const int32_t image_size = static_cast<int32_t>(font::span_read32(rdram, file + 12));
    const uint32_t rec = font::slot_record(arg_u32(*ctx, 1));
    // Bit 30 of the third header word says that the file has no kerning table. It is cleared
    // below, because the rest of the word is stored as the vertical offset.
    const uint32_t no_kerning = (header >> 30) & 1;
    font::span_write32(rdram, rec + font::kRecNoKerning, no_kerning);
    header &= ~(1u << 30);

    // The file holds the header, the image, the glyph block and then the optional kerning table,
    // so each start follows from the sizes before it.
    const uint32_t glyphs_from = file + 16 + static_cast<uint32_t>(image_size);
    const uint32_t glyphs = runtime->guestMalloc(font::kGlyphBlockSize, 64);
    font::span_write32(rdram, rec + font::kRecGlyphs, glyphs);
    if (glyphs) font::span_copy(rdram, glyphs, glyphs_from, font::kGlyphBlockSize);
    // The flag is read back from the record, with the header's value standing in if the record
    // can't be reached.
    if (font::span_read32(rdram, rec + font::kRecNoKerning, no_kerning) == 0) {
        // The kerning pointer goes into the glyph block itself, so it must be written after the
        // block was copied or the copy would overwrite it.
        const uint32_t kerning = runtime->guestMalloc(font::kKerningSize, 64);
        if (glyphs) font::span_write32(rdram, glyphs + font::kKerningOffset, kerning);
        if (kerning) font::span_copy(rdram, kerning, glyphs_from + font::kGlyphBlockSize, font::kKerningSize);
    }
    font::span_write32(rdram, rec + font::kRecVOffset, header);
    font::span_write32(rdram, rec + font::kRecTexBase, block);
    font::span_write32(rdram, rec + font::kRecBufWidth, static_cast<uint32_t>(width / 64));
    font::span_write32(rdram, rec + font::kRecWidthLog, halvings(width));
    font::span_write32(rdram, rec + font::kRecHeightLog, halvings(height));
    font::span_write32(rdram, rec + font::kRecZero, 0);
    font::span_write32(rdram, rec + font::kRecSmallAdvance, arg_u32(*ctx, 2));

    // An image of less than 16 bytes gives no quadwords and is not uploaded, though the slot is
    // still filled in.
    const int32_t quadwords = image_size / 16;
    if (quadwords > 0)
        upload_texture(rdram, runtime, file, width, height, block, static_cast<uint32_t>(quadwords));
    // Moves the block on by the image size over 128: 16384 bytes add 128.
    set_result(*ctx, static_cast<int32_t>(block + static_cast<uint32_t>(image_size / 128)));
}

// Frees what sceeFontLoadFont allocated for a slot. Returns -1 for a slot that holds no glyph
// block, which includes one already closed.
void sceeFontClose(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t rec = font::slot_record(arg_u32(*ctx, 0));
    const uint32_t glyphs = font::span_read32(rdram, rec + font::kRecGlyphs);
    if (!rdram || !guest_span(rdram, rec, font::kSlotRecordSize) || glyphs == 0) {
        set_result(*ctx, -1);
        return;
    }
    if (runtime) {
        // The kerning address lies inside the glyph block, so it is read before that block is
        // freed.
        const uint32_t kerning = font::span_read32(rdram, glyphs + font::kKerningOffset);
        if (kerning) runtime->guestFree(kerning);
        runtime->guestFree(glyphs);
    }
    // The zero marks the slot as empty for the next close.
    font::span_write32(rdram, rec + font::kRecGlyphs, 0);
    set_result(*ctx, 0);
}

// Only the printf forms read this colour; sceeFontGenerateString takes its own from a register.
void sceeFontSetColour(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    if (rdram) font::span_write32(rdram, font::state_address(*ctx, font::kColour), arg_u32(*ctx, 0));
}

// generate_string uses the low five bits of the mode as a right shift on vertical distances.
void sceeFontSetMode(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    if (rdram) font::span_write32(rdram, font::state_address(*ctx, font::kMode), arg_u32(*ctx, 0));
    set_gpr_u64(*ctx, kV0, 0);
}

void sceeFontSetFont(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    if (rdram) font::span_write32(rdram, font::state_address(*ctx, font::kSlot), arg_u32(*ctx, 0));
}

void sceeFontSetScale(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    if (!rdram) return;
    uint32_t sx, sy;
    // The floats are copied as bits, so the printf forms get back exactly the values that were
    // set.
    std::memcpy(&sx, &ctx->f[12], 4);
    std::memcpy(&sy, &ctx->f[13], 4);
    font::span_write32(rdram, font::state_address(*ctx, font::kScaleX), sx);
    font::span_write32(rdram, font::state_address(*ctx, font::kScaleY), sy);
}

} // namespace ps2_stubs
