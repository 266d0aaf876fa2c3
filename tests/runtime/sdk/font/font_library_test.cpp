// The font library on a runtime's guest memory: state after start-up, the uploads it queues on the GIF
// channel, and the sprite packets it builds for strings.
#include "tests/runtime/sdk/support/sdk_handler_fixture.h"

#include <cstring>
#include <string>

using namespace ee_ctx;

namespace {

// The tests place a font file or a string in guest memory, run a font handler by name and check
// what it leaves there. sceeFontInit stores the library state at fixed distances below this gp
// value and uploads the colour table; sceeFontLoadFont fills a record in the slot table and
// uploads the glyph image; the string calls then combine both into a sprite packet. Drawing tests
// therefore initialise and load first, which init_and_load does for slot 0.
constexpr uint32_t kGpValue = 0x190000;
constexpr uint32_t kFile = 0x200000;
constexpr uint32_t kPacket = 0x300000;
constexpr uint32_t kText = 0x310000;
// Slot records are 36 bytes apart: slot 1 starts at +36 and slot 2 at +72.
constexpr uint32_t kSlotTable = 0x176148;
constexpr uint32_t kGifMadr = 0x1000A010, kGifQwc = 0x1000A020;

class FontTest : public SdkHandlerTest {
protected:
    // The handlers find their state relative to gp, so a call made without it would read and write
    // elsewhere. The first list fills the argument registers, the second t0 to t3.
    R5900Context at_gp(std::initializer_list<uint32_t> args, std::initializer_list<uint32_t> temps = {}) {
        R5900Context ctx = frame(args, temps);
        set_gpr_u64(ctx, ee_ctx::kGp, kGpValue);
        return ctx;
    }
    uint32_t state(uint32_t below_gp) const { return word(kGpValue - below_gp); }
    uint64_t dword(uint32_t at) const {
        uint64_t v;
        std::memcpy(&v, rdram + at, 8);
        return v;
    }
    void set_half(uint32_t at, int16_t v) { std::memcpy(rdram + at, &v, 2); }

    // A 256 x 128 font with glyphs for 'A' and 'B' and a kerning of -16 for the pair "AB".
    void write_font(uint32_t image_size, bool kerning) {
        set_word(kFile, 256);
        set_word(kFile + 4, 128);
        // Bit 30 set means that the file has no kerning table.
        set_word(kFile + 8, 2u | (kerning ? 0 : 1u << 30));
        set_word(kFile + 12, image_size);
        for (uint32_t i = 0; i < image_size; ++i)
            rdram[kFile + 16 + i] = static_cast<uint8_t>(i * 7);
        // The glyph records follow the 16-byte header and the image.
        const uint32_t glyphs = kFile + 16 + image_size;
        // Records are 32 bytes, indexed by character code. The halfword at byte 24 is the advance
        // in sixteenths of a pixel: 144 is 9 pixels.
        const int16_t a[] = {16, 32, 160, 288, 8, 16, 136, 176, 0, 0, 0, 0, 144};
        const int16_t b[] = {176, 32, 320, 288, 0, 0, 128, 160, 0, 0, 0, 0, 160};
        std::memcpy(rdram + glyphs + 32 * 'A', a, sizeof a);
        std::memcpy(rdram + glyphs + 32 * 'B', b, sizeof b);
        // The table starts 16 bytes after the 256 records (8192 + 16 = 8208). Each first character
        // from 32 up has a row of 224 signed bytes, so "AB" is at 33 * 224 + 34 = 7426.
        if (kerning) rdram[glyphs + 8208 + ('A' - 32) * 224 + ('B' - 32)] = static_cast<uint8_t>(-16);
    }
    void init_and_load(bool kerning, uint32_t mode = 0) {
        run("sceeFontInit", at_gp({0x3000, 640, 448, mode}));
        write_font(0x100, kerning);
        run("sceeFontLoadFont", at_gp({kFile, 0, 96, 0x2000}));
    }
    // Builds the call with its box at x 100, y 50, 100 wide and 300 high. The text address and the
    // emit flag travel on the stack and the scales in f12 and f13. The result is the packet length
    // in quadwords, or 0 when emit is 0.
    int64_t generate(const std::string& text, uint32_t emit, float sx = 1, float sy = 1, char align = 'L',
                     uint32_t packet = kPacket) {
        std::memcpy(rdram + kText, text.c_str(), text.size() + 1);
        set_word(kStack, kText);
        set_word(kStack + 24, emit);
        R5900Context ctx = at_gp({packet, 100, 50, 100}, {300, 0x80402010, static_cast<uint32_t>(align), 0});
        ctx.f[12] = sx;
        ctx.f[13] = sy;
        set_gpr_u64(ctx, kRa, 0x1234);
        const int64_t v0 = run("sceeFontGenerateString", ctx);
        return v0;
    }
    // The 16-bit x and y of an XYZ2 value of glyph record `glyph` (corner 0 or 1).
    std::pair<int, int> corner(uint32_t glyph, uint32_t c) const {
        // Glyphs start at quadword 11 and take two quadwords each, one per corner, with UV in the
        // low half and XYZ2 in the high half. Glyph 1, corner 0 is quadword 13.
        const uint64_t v = dword(kPacket + (11 + 2 * glyph + c) * 16 + 8);
        return {static_cast<int>(v & 0xFFFF), static_cast<int>((v >> 16) & 0xFFFF)};
    }
};

TEST_F(FontTest, InitStoresStateAndUploadsClutOnlyWhenItFitsGsMemory) {
    struct Case {
        // GS memory has 0x4000 blocks, so 0x3FFF is the last one that exists. The result is the
        // address plus 4 even when nothing is uploaded.
        uint32_t clut;
        bool uploads;
    } cases[] = {{0x3FFF, true}, {0x4000, false}, {0, false}};
    for (const Case& c : cases) {
        // Starts each case afresh; otherwise the MADR left by the first upload would be seen in
        // the cases that expect none.
        SetUp();
        EXPECT_EQ(run("sceeFontInit", at_gp({c.clut, 640, 448, 3})), int64_t{c.clut + 4}) << c.clut;
        EXPECT_EQ(state(0x7B64), c.clut);
        EXPECT_EQ(state(0x7B60), 640u);
        EXPECT_EQ(state(0x7B5C), 448u);
        EXPECT_EQ(state(0x7C98), 3u);
        EXPECT_EQ(state(0x7B4C), 0x7F7F7F7Fu);
        // The bits of 1.0f, the starting scale in both directions.
        EXPECT_EQ(state(0x7B50), 0x3F800000u);
        EXPECT_EQ(state(0x7B54), 0x3F800000u);
        EXPECT_EQ(state(0x7B58), 0u);
        // A finished transfer leaves MADR past its last quadword.
        const uint32_t end = runtime->memory().storedRegister(kGifMadr);
        EXPECT_EQ(end != 0, c.uploads) << c.clut;
        if (!c.uploads) continue;
        EXPECT_EQ(runtime->memory().storedRegister(kGifQwc), 0u);
        // Six quadwords of tags and registers, then four with the 16 colours of 4 bytes.
        const uint32_t packet = end - 10 * 16;
        EXPECT_EQ(dword(packet), 0x1000000000008004u);                 // NLOOP 4, EOP, PACKED, NREG 1
        EXPECT_EQ(dword(packet + 8), 0xEu);                            // A+D
        EXPECT_EQ(dword(packet + 16), 0x0001'3FFF'0000'0000u);         // BITBLTBUF DBP, DBW 1
        EXPECT_EQ(dword(packet + 24), 0x50u);
        EXPECT_EQ(dword(packet + 48), 0x0000'0001'0000'0010u);         // TRXREG 16 x 1
        EXPECT_EQ(dword(packet + 80), 0x0800000000008004u);            // IMAGE, 4 quadwords
        // Alpha climbs from 0 to 0x80 in 15 steps, rounded down: entry 2 is 2 * 128 / 15 = 17, or
        // 0x11. Entry 0 has no colour at all.
        const uint32_t clut[] = {0, 0x08808080, 0x11808080, 0x19808080};
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(word(packet + 96 + 4 * i), clut[i]) << i;
        EXPECT_EQ(word(packet + 96 + 60), 0x80808080u);
    }
}

TEST_F(FontTest, LoadFontFillsSlotRecordAndQueuesTextureUpload) {
    struct Case {
        bool kerning;
        uint32_t image_size;
    } cases[] = {{true, 0x100}, {false, 0x8000}, {true, 0x8000}};
    for (const auto [kerning, image_size] : cases) {
        SetUp();
        write_font(image_size, kerning);
        // The answer is the block address advanced by image_size / 128: 0x8000 bytes give 0x2100.
        EXPECT_EQ(run("sceeFontLoadFont", at_gp({kFile, 1, 96, 0x2000})), 0x2000 + image_size / 128) << kerning;
        const uint32_t rec = kSlotTable + 36;
        const uint32_t glyphs = word(rec);
        ASSERT_NE(glyphs, 0u);
        EXPECT_EQ(word(glyphs + 32 * 'A' + 24) & 0xFFFF, 144u);
        EXPECT_EQ(word(rec + 8), 0x2000u);
        // Width in units of 64 pixels, 256 / 64; the next two words are the base-2 logarithms of
        // 256 and 128.
        EXPECT_EQ(word(rec + 12), 4u);
        EXPECT_EQ(word(rec + 16), 8u);
        EXPECT_EQ(word(rec + 20), 7u);
        EXPECT_EQ(word(rec + 24), 2u);
        EXPECT_EQ(word(rec + 28), 96u);
        EXPECT_EQ(word(rec + 32), kerning ? 0u : 1u);
        // The word right after the 256 glyph records points to the kerning table, or is 0 without
        // one.
        const uint32_t table = word(glyphs + 8192);
        EXPECT_EQ(table != 0, kerning);
        if (kerning) {
            EXPECT_EQ(static_cast<int8_t>(rdram[table + ('A' - 32) * 224 + ('B' - 32)]), -16);
        }

        // An upload may still be waiting, and MADR gives its end only once it has run.
        runtime->memory().flushPendingTransfers();
        const uint32_t quadwords = image_size / 16 + 6;
        const uint32_t packet = runtime->memory().storedRegister(kGifMadr) - quadwords * 16;
        EXPECT_EQ(dword(packet + 16), 0x1404'2000'1401'0000u); // PSMT4 from buffer width 1 to block 0x2000, DBW 4
        EXPECT_EQ(dword(packet + 48), 0x0000'0080'0000'0100u); // TRXREG 256 x 128
        EXPECT_EQ(dword(packet + 80), 0x0800000000008000u | (image_size / 16)); // IMAGE
        EXPECT_EQ(std::memcmp(rdram + packet + 96, rdram + kFile + 16, image_size), 0);
    }
}

TEST_F(FontTest, StringPacketHoldsHeaderAndOneSpritePerGlyph) {
    init_and_load(true);
    // The pattern shows that a call with emit 0 leaves the packet alone.
    std::memset(rdram + kPacket, 0xAA, 0x200);
    EXPECT_EQ(generate("AB", 0), 0);
    EXPECT_EQ(rdram[kPacket], 0xAA);

    // 11 quadwords before the glyphs, 2 for each glyph and 2 to close: 11 + 4 + 2 = 17. The empty
    // string below needs 13.
    EXPECT_EQ(generate("AB", 1), 17);
    EXPECT_EQ(dword(kPacket), 0x1000000000000005u);
    // SCISSOR: x 100..200, y 50..350
    EXPECT_EQ(dword(kPacket + 16), 0x015E'0032'00C8'0064u);
    EXPECT_EQ(dword(kPacket + 24), 0x40u);
    EXPECT_EQ(dword(kPacket + 80), 0x156u);
    // TEX0: block 0x2000, width 4, PSMT4, 2^8 x 2^7, TCC, CLUT 0x3000, CLD
    EXPECT_EQ(dword(kPacket + 112), 0x2006'0000'0000'0000u | (0x7ull << 30) | (8ull << 26) | (0x14ull << 20) |
                                        (4ull << 14) | 0x2000u | (1ull << 34));
    EXPECT_EQ(dword(kPacket + 144), 0x80402010u);
    EXPECT_EQ(dword(kPacket + 160), 0x4400000000000002u); // REGLIST, 2 sprites, NREG 4
    // Registers per sprite, lowest nibble first: UV (3) and XYZ2 (5), twice.
    EXPECT_EQ(dword(kPacket + 168), 0x5353u);
    EXPECT_EQ(dword(kPacket + 176), 0x0020'0010u);         // UV of 'A'
    EXPECT_EQ(dword(kPacket + 184) >> 32, 1u);             // z
    EXPECT_EQ(dword(kPacket + 240), 0x1000000000008001u); // closing A+D, EOP
    // The closing SCISSOR opens the area again to x 0..639 and y 0..511.
    EXPECT_EQ(dword(kPacket + 256), 0x01FF0000027F0000u);

    EXPECT_EQ(generate("", 1), 13);
    EXPECT_EQ(dword(kPacket + 160), 0x4400000000000000u);
}

TEST_F(FontTest, ScaleModeKerningAndAlignmentPlaceTheSprites) {
    struct Case {
        const char* name;
        uint32_t mode;
        float sx;
        bool kerning;
        char align;
        // Positions are in sixteenths of a pixel. "AB" is 144 - 16 + 160 = 288 wide in a box of
        // 1600, which leaves 1312: centring moves A by 656 (29256 to 29912), right alignment by
        // 1312, and justifying puts all of it between A and B (29376 to 30688). Mode 1 halves the
        // sprite height from 160 to 80.
        int a_x1, a_y1, a_y2, b_x1;
    } cases[] = {
        {"left", 0, 1, true, 'L', 29256, 29616, 29776, 29376},
        {"no kerning", 0, 1, false, 'L', 29256, 29616, 29776, 29392},
        {"half height", 1, 1, true, 'L', 29256, 29544, 29624, 29376},
        {"double width", 0, 2, true, 'L', 29264, 29616, 29776, 29504},
        {"centred", 0, 1, true, 'C', 29912, 29616, 29776, 30032},
        {"right", 0, 1, true, 'R', 30568, 29616, 29776, 30688},
        {"justified", 0, 1, true, 'J', 29256, 29616, 29776, 30688},
    };
    for (const Case& c : cases) {
        SetUp();
        init_and_load(c.kerning, c.mode);
        ASSERT_EQ(generate("AB", 1, c.sx, 1, c.align), 17) << c.name;
        EXPECT_EQ(corner(0, 0), std::make_pair(c.a_x1, c.a_y1)) << c.name;
        EXPECT_EQ(corner(0, 1).second, c.a_y2) << c.name;
        EXPECT_EQ(corner(1, 0).first, c.b_x1) << c.name;
    }
}

TEST_F(FontTest, CentringMovesGlyphsByHalfTheSpareWidth) {
    // Without kerning the string width is just the sum of the two advances.
    init_and_load(false);
    // A string 40 pixels wide in a 100-pixel box: 30 pixels each side.
    set_half(word(kSlotTable) + 32 * 'A' + 24, 320);
    set_half(word(kSlotTable) + 32 * 'B' + 24, 320);
    generate("AB", 1, 1, 1, 'L');
    const int left = corner(0, 0).first;
    generate("AB", 1, 1, 1, 'C');
    // 1600 - 640 leaves 960, and half of that is 480 sixteenths, or 30 pixels.
    EXPECT_EQ(corner(0, 0).first - left, 480);
}

TEST_F(FontTest, PacketAtEndOfRdramWrapsToItsStart) {
    init_and_load(true);
    std::memset(rdram, 0, 0x200);
    // Only the first quadword fits before the end of the 32 MiB, so quadword n lands at (n - 1) *
    // 16.
    EXPECT_EQ(generate("AB", 1, 1, 1, 'L', 0x1FFFFF0), 17);
    EXPECT_EQ(dword(0x1FFFFF0), 0x1000000000000005u);
    EXPECT_EQ(dword(0), 0x015E'0032'00C8'0064u); // quadword 1 at offset 0
    EXPECT_EQ(dword(16 * 15 + 8), 0x40u);         // final SCISSOR register at quadword 16
}

TEST_F(FontTest, CloseFreesALoadedSlotOnce) {
    run("sceeFontInit", at_gp({0x3000, 640, 448, 0}));
    EXPECT_EQ(run("sceeFontClose", at_gp({5})), -1);
    write_font(0x100, true);
    run("sceeFontLoadFont", at_gp({kFile, 2, 96, 0x2000}));
    EXPECT_EQ(run("sceeFontClose", at_gp({2})), 0);
    // Closing clears the glyph pointer of the record, and the second close then fails.
    EXPECT_EQ(word(kSlotTable + 72), 0u);
    EXPECT_EQ(run("sceeFontClose", at_gp({2})), -1);
}

TEST_F(FontTest, SettersStoreStateAndSetModeAnswersZero) {
    run("sceeFontSetColour", at_gp({0x11223344}));
    run("sceeFontSetFont", at_gp({3}));
    R5900Context scale = at_gp({});
    scale.f[12] = 2.0f;
    scale.f[13] = 0.5f;
    run("sceeFontSetScale", scale);
    EXPECT_EQ(state(0x7B4C), 0x11223344u);
    EXPECT_EQ(state(0x7B58), 3u);
    EXPECT_EQ(state(0x7B54), 0x40000000u);
    EXPECT_EQ(state(0x7B50), 0x3F000000u);

    // The handler must also answer when there is no guest memory; the mode checked at the end
    // comes from the first pass.
    for (uint8_t* memory : {rdram, static_cast<uint8_t*>(nullptr)}) {
        R5900Context ctx = at_gp({2});
        // All 128 bits are set beforehand, so a zero can only come from the handler, upper half
        // included.
        set_gpr_u128(ctx, kV0, ~0ull, ~0ull);
        resolve_hle_handler("sceeFontSetMode").handler(memory, &ctx, runtime.get());
        EXPECT_EQ(gpr_u64(ctx, kV0), 0u);
        EXPECT_EQ(gpr_hi(ctx, kV0), 0u);
    }
    EXPECT_EQ(state(0x7C98), 2u);
}

TEST_F(FontTest, PrintfAtFormatsThenDrawsOnTheWholeScreen) {
    init_and_load(true);
    // The variable arguments: four in t0-t3, then the caller's 8-byte stack slots.
    std::memcpy(rdram + kText, "A%c%c%c%c%c", 12);
    // The fifth variable argument, after the four in registers.
    set_word(kStack, 'A');
    set_word(kStack + 16, 'Z'); // an o32 caller's first stack word, never read
    R5900Context ctx = at_gp({kPacket, 100, 50, kText}, {'B', 'B', 'A', 'B'});
    set_gpr_u64(ctx, kRa, 0x4321);
    resolve_hle_handler("sceeFontPrintfAt").handler(rdram, &ctx, runtime.get());
    // 11 + 6 * 2 + 2 quadwords.
    EXPECT_EQ(gpr_u64(ctx, kV0), 25u) << "six glyphs: ABBABA";
    EXPECT_EQ(ctx.pc, 0x4321u);
    EXPECT_EQ(gpr_u32(ctx, kSp), kStack);
    // The same place as in the left-aligned case, so the pair "AB" was kerned here too.
    EXPECT_EQ(corner(1, 0).first, 29376);
    EXPECT_EQ(dword(kPacket + 16), 0x01BF'0032'027F'0064u); // box clipped to the 640 x 448 screen
}

TEST_F(FontTest, PrintfAt2TakesBoxAlignmentAndFirstArgumentFromRegisters) {
    init_and_load(true);
    std::memcpy(rdram + kText, "A%c", 4);
    R5900Context ctx = at_gp({kPacket, 100, 50, 100}, {300, 'R', kText, 'B'});
    EXPECT_EQ(run("sceeFontPrintfAt2", ctx), 17);
    // Equals the right-aligned case above, which shows that 'R' was taken as the alignment and 'B'
    // as the %c argument.
    EXPECT_EQ(corner(0, 0).first, 30568);
}

} // namespace
