// The register window: what each register reads back after reset and after a write.
#include "tests/spu2/spu2_test_library.h"

#include <optional>

namespace spu2_test {
namespace {

// One row of the table: an optional write, then one read that must give the expected value. Each
// row runs as its own test between the fixture's open and close, so no row builds on another's
// write and their order carries no meaning.
struct Case {
    const char* what;
    // Empty for the rows that check start values. Those read what `open` leaves behind, as the
    // test makes no call to `reset`.
    std::optional<std::pair<uint32_t, uint16_t>> write; // offset and value
    // May differ from the written offset, since some writes show up elsewhere: 0x1000 written to a
    // voice's volume at 0x0 reads as level 0x2000 at 0xC.
    uint32_t read;
    uint16_t expect;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `Case`. A failing row then prints its text instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Low address halves lose their bottom three bits, so 0x1237 reads back as 0x1230. A fixed volume
// doubles into its level, so 0x4000 becomes 0x8000, which is -32768 as a signed 16-bit value. The
// ENDX writes appear in pairs because the value written does not matter, only the half it goes to:
// one row checks that this half clears, the other that its neighbour stays.
const Case kCases[] = {
    // After reset.
    {"IRQA high", {}, 0x19C, 0x0000},
    {"IRQA low", {}, 0x19E, 0x0800},
    {"STATX ready", {}, 0x344, 0x0080},
    {"ENDX low", {}, 0x340, 0xFFFF},
    {"ENDX high", {}, 0x342, 0x00FF},
    {"MMIX core 0", {}, 0x198, 0x0FF0},
    {"MMIX core 1", {}, 0x598, 0x0FFC},
    {"VMIXL low", {}, 0x188, 0xFFFF},
    {"VMIXER high core 1", {}, 0x596, 0x00FF},
    {"effects start high core 0", {}, 0x2E0, 0x000E},
    {"effects start low core 0", {}, 0x2E2, 0xFFF8},
    {"effects end high core 1", {}, 0x73C, 0x000F},
    {"effects end low", {}, 0x33E, 0xFFFF},
    {"voice pitch", {}, voiceReg(0, 0, 0x4), 0x3FFF},
    {"voice start low", {}, voiceAddrReg(0, 5, 0x2), 0x2800},
    {"voice loop low", {}, voiceAddrReg(1, 23, 0x6), 0x2800},
    {"voice next low", {}, voiceAddrReg(0, 0, 0xA), 0x2801},
    {"AVOL left", {}, volumeReg(0, 0x8), 0x7FFF},
    {"BVOL right core 1", {}, volumeReg(1, 0xE), 0x7FFF},
    {"EVOL left", {}, volumeReg(0, 0x4), 0x0000},
    {"ADMAS", {}, 0x1B0, 0x0000},
    {"plain storage", {}, 0x346, 0x0000},
    // Writes and what they read back.
    {"SSAL keeps 8-word alignment", {{voiceAddrReg(0, 0, 0x2), 0x1237}}, voiceAddrReg(0, 0, 0x2), 0x1230},
    {"SSAH keeps 4 bits", {{voiceAddrReg(0, 0, 0x0), 0x0012}}, voiceAddrReg(0, 0, 0x0), 0x0002},
    {"LSAXL keeps alignment", {{voiceAddrReg(0, 7, 0x6), 0x1237}}, voiceAddrReg(0, 7, 0x6), 0x1230},
    {"NAXL points past the header", {{voiceAddrReg(0, 0, 0xA), 0x1230}}, voiceAddrReg(0, 0, 0xA), 0x1231},
    {"NAXH sets the top bits", {{voiceAddrReg(0, 0, 0x8), 0x0013}}, voiceAddrReg(0, 0, 0x8), 0x0003},
    {"core 1 voice 23 start", {{voiceAddrReg(1, 23, 0x2), 0x567F}}, voiceAddrReg(1, 23, 0x2), 0x5678},
    {"core 1 voice 23 pitch", {{voiceReg(1, 23, 0x4), 0x1234}}, voiceReg(1, 23, 0x4), 0x1234},
    {"fixed volume reads its register", {{voiceReg(0, 2, 0x0), 0x1000}}, voiceReg(0, 2, 0x0), 0x1000},
    {"fixed volume level is twice the value", {{voiceReg(0, 2, 0x0), 0x1000}}, voiceReg(0, 2, 0xC), 0x2000},
    {"fixed volume 0x4000 is -32768", {{voiceReg(0, 2, 0x2), 0x4000}}, voiceReg(0, 2, 0xE), 0x8000},
    {"sweep keeps the level", {{voiceReg(0, 2, 0x0), 0x8000}}, voiceReg(0, 2, 0xC), 0x0000},
    {"VOLXL ignores writes", {{voiceReg(0, 2, 0xC), 0x1234}}, voiceReg(0, 2, 0xC), 0x0000},
    {"VOLXR ignores writes", {{voiceReg(0, 2, 0xE), 0x1234}}, voiceReg(0, 2, 0xE), 0x0000},
    {"ENVX above the envelope range", {{voiceReg(0, 4, 0xA), 0x8000}}, voiceReg(0, 4, 0xA), 0x8000},
    {"ADSR1 store", {{voiceReg(0, 4, 0x6), 0xBEEF}}, voiceReg(0, 4, 0x6), 0xBEEF},
    {"ADSR2 store", {{voiceReg(1, 4, 0x8), 0x1234}}, voiceReg(1, 4, 0x8), 0x1234},
    {"MVOLL level", {{volumeReg(0, 0x0), 0x1000}}, volumeReg(0, 0x10), 0x2000},
    {"MVOLXL ignores writes", {{volumeReg(0, 0x10), 0x1234}}, volumeReg(0, 0x10), 0x0000},
    {"MVOLXR ignores writes", {{volumeReg(1, 0x12), 0x1234}}, volumeReg(1, 0x12), 0x0000},
    {"effects end low ignores writes", {{0x33E, 0x0000}}, 0x33E, 0xFFFF},
    {"EVOL sign-extended", {{volumeReg(0, 0x4), 0x8000}}, volumeReg(0, 0x4), 0x8000},
    {"IIR_VOL", {{volumeReg(0, 0x14), 0x8001}}, volumeReg(0, 0x14), 0x8001},
    {"IN_VOL_R core 1", {{volumeReg(1, 0x26), 0x7123}}, volumeReg(1, 0x26), 0x7123},
    {"APF1_SIZE high unmasked", {{0x2E4, 0x1234}}, 0x2E4, 0x1234},
    {"APF2_DST_R low core 1", {{0x400 + 0x33A, 0xABCD}}, 0x400 + 0x33A, 0xABCD},
    {"IRQA high unmasked", {{0x19C, 0xFFFF}}, 0x19C, 0xFFFF},
    {"TSA high unmasked", {{0x1A8, 0xFFFF}}, 0x1A8, 0xFFFF},
    {"PMON0 bit 0 stored", {{0x180, 0xFFFF}}, 0x180, 0xFFFF},
    {"NON1 store", {{0x186, 0x00FF}}, 0x186, 0x00FF},
    {"MMIX core 0 keeps the whole value", {{0x198, 0x0FFF}}, 0x198, 0x0FFF},
    {"ENDX0 clears the low half", {{0x340, 0x1234}}, 0x340, 0x0000},
    {"ENDX0 keeps bits 16-23", {{0x340, 0x1234}}, 0x342, 0x00FF},
    {"ENDX1 clears the high half", {{0x342, 0x1234}}, 0x342, 0x0000},
    {"ENDX1 keeps the low half", {{0x342, 0x1234}}, 0x340, 0xFFFF},
    {"STATX store", {{0x344, 0x1234}}, 0x344, 0x1234},
    {"KON pending until the tick", {{0x1A0, 0x0001}}, 0x1A0, 0x0001},
    {"KOFF1 pending", {{0x1A6, 0x00F0}}, 0x1A6, 0x00F0},
    {"ADMAS store", {{0x1B0, 0x0002}}, 0x1B0, 0x0002},
    {"DATA reads 0", {{0x1AC, 0x1234}}, 0x1AC, 0x0000},
    {"SPDIF_OUT", {{0x7C0, 0x0104}}, 0x7C0, 0x0104},
    {"SPDIF_7C4", {{0x7C4, 0xABCD}}, 0x7C4, 0xABCD},
    {"SPDIF_PROTECT", {{0x7CC, 0x5555}}, 0x7CC, 0x5555},
    {"plain after core 0", {{0x3FE, 0xBEEF}}, 0x3FE, 0xBEEF},
    {"plain after core 1", {{0x746, 0xBEEF}}, 0x746, 0xBEEF},
    {"plain before the digital output", {{0x7B0, 0x1111}}, 0x7B0, 0x1111},
    {"plain after the digital output", {{0x7CE, 0x2222}}, 0x7CE, 0x2222},
    {"plain at the window's end", {{0x7FE, 0x3333}}, 0x7FE, 0x3333},
    {"plain between DATA and ADMAS", {{0x1AE, 0x4444}}, 0x1AE, 0x4444},
    {"plain after ADMAS", {{0x5B2, 0x5555}}, 0x5B2, 0x5555},
    {"bit 0 of the address is ignored", {{0x7FF, 0x6666}}, 0x7FE, 0x6666},
};

// The fixture already derives from `testing::Test`, so the parameter comes in through
// `WithParamInterface`; `TestWithParam` would add a second `Test` base.
class RegisterMap : public Spu2Fixture, public testing::WithParamInterface<Case> {};

TEST_P(RegisterMap, ReadsBack) {
    const Case& c = GetParam();
    if (c.write) write(c.write->first, c.write->second);
    // No time is advanced between the write and this read. The KON and KOFF rows rely on that, as
    // they expect the value while it is still pending.
    EXPECT_EQ(read(c.read), c.expect);
}

// Without a name generator the tests are numbered by position, so a row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, RegisterMap, testing::ValuesIn(kCases));

// Checks that need a reset or several steps and so do not fit a single table row.
class RegisterWrites : public Spu2Fixture {};

TEST_F(RegisterWrites, PlainStorageIsZeroAgainAfterReset) {
    // The register starts at 0, so it needs another value first; otherwise the check would pass
    // even if `reset` did nothing.
    write(0x346, 0xBEEF);
    lib.reset();
    EXPECT_EQ(read(0x346), 0);
}

TEST_F(RegisterWrites, AttrIrqEnableOffClearsTheFlagOnDoesNot) {
    write(kAttr, 0x40);
    // 0x800 is what the interrupt address holds after reset (high half 0x0000, low half 0x0800 in
    // the table), so the test need not write IRQA itself.
    setTsa(0, 0x800);
    write(kData, 0); // DATA at IRQA
    EXPECT_EQ(read(kSpdifIrqInfo), 0x4);
    // Bit 0x40 is already set here. The flag has to survive this write, which shows that the
    // clearing below comes from turning the bit off and not from just any write to the register.
    write(kAttr, 0x40);
    EXPECT_EQ(read(kSpdifIrqInfo), 0x4) << "turning it on again clears nothing";
    write(kAttr, 0x00);
    EXPECT_EQ(read(kSpdifIrqInfo), 0x0);
}

TEST_F(RegisterWrites, AttrDmaModeSetsAndClearsReady) {
    // STATX already reads 0x80 after reset. Without this clear the first check would pass even if
    // the mode write had no effect.
    write(0x344, 0);
    write(kAttr, 0x10);
    EXPECT_EQ(read(0x344), 0x80);
    // Takes the mode bits back to zero with no transfer started in between, so the ready bit
    // follows the mode alone.
    write(kAttr, 0x00);
    EXPECT_EQ(read(0x344), 0x00);
}

} // namespace
} // namespace spu2_test
