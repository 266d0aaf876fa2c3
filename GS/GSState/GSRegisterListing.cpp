/*
 * Writes the GS drawing state as readable text, one block per register. Each block comes from a
 * table of field names, bit positions and formats that print() walks; values needing sign
 * extension or fractions are printed by hand in between. GSDumpPrintRegisterB truncates its file
 * and GSDumpPrintRegisterA appends, so for a shared path B has to run first. Both return without
 * writing if the file cannot be opened.
 */
#include "GS/GSState/GSRegisterListing.h"

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/FileSystem.h"

#include <cstdio>

namespace {

// Selects how a field is printed. The Psm and Named kinds add a readable name after the number.
enum class Kind { Dec, Hex, Psm, HexPsm, Named, Page };

// mode is called without a null check for Kind::Named, so each such entry must supply a function.
struct Field {
    const char* name;
    u32 shift, bits;
    Kind kind = Kind::Dec;
    const char* (*mode)(u32) = nullptr;
};

// The mask is built in 64 bits, so a full 32-bit field such as FBMSK works; a width of 64 would be
// an invalid shift.
u32 bits_of(u64 v, u32 shift, u32 bits) { return static_cast<u32>((v >> shift) & ((1ull << bits) - 1)); }

// Fields appear in the order of the table, not by bit position. Pass blank_line as false when the
// caller adds a derived line to the same block.
void print(std::FILE* f, const char* reg, u64 v, std::initializer_list<Field> fields, bool blank_line = true) {
    std::fprintf(f, "%s:\n", reg);
    for (const Field& d : fields) {
        const u32 x = bits_of(v, d.shift, d.bits);
        switch (d.kind) {
        case Kind::Dec: std::fprintf(f, "    %s: %u\n", d.name, x); break;
        case Kind::Hex: std::fprintf(f, "    %s: 0x%x\n", d.name, x); break;
        case Kind::Psm: std::fprintf(f, "    %s: %u # %s\n", d.name, x, GSPsmName(x)); break;
        case Kind::HexPsm: std::fprintf(f, "    %s: 0x%x # %s\n", d.name, x, GSPsmName(x)); break;
        case Kind::Named: std::fprintf(f, "    %s: %u # %s\n", d.name, x, d.mode(x)); break;
        // The register counts in pages of 32 blocks, so a raw 70 is shown as 0x8c0.
        case Kind::Page: std::fprintf(f, "    %s: 0x%x # (*32)\n", d.name, x * 32); break;
        }
    }
    if (blank_line) std::fputc('\n', f);
}


} // namespace

void GSDumpPrintRegisterB(const std::string& path, const GSDrawEnv& e) {
    const FileSystem::ManagedCFilePtr f = FileSystem::OpenManagedCFile(path.c_str(), "wt");
    if (!f) return;
    std::FILE* o = f.get();
    print(o, "PRIM", e.PRIM,
          {{"PRIM", 0, 3, Kind::Named, GSPrimTypeName}, {"IIP", 3, 1}, {"TME", 4, 1}, {"FGE", 5, 1}, {"ABE", 6, 1},
           {"AA1", 7, 1}, {"FST", 8, 1}, {"CTXT", 9, 1}, {"FIX", 10, 1}});
    print(o, "PRMODECONT", e.PRMODECONT, {{"AC", 0, 1, Kind::Named, GSPrimAttributeControlName}});
    print(o, "TEXCLUT", e.TEXCLUT, {{"CBW", 0, 6}, {"COU", 6, 6}, {"COV", 12, 10}});
    print(o, "SCANMSK", e.SCANMSK, {{"MSK", 0, 2, Kind::Named, GSScanMaskName}});
    print(o, "TEXA", e.TEXA, {{"AEM", 15, 1}, {"TA0", 0, 8}, {"TA1", 32, 8}});
    print(o, "FOGCOL", e.FOGCOL, {{"FCG", 8, 8}, {"FCB", 16, 8}, {"FCR", 0, 8}});
    // The matrix entries are signed, which no Kind covers, so this block is printed without
    // print().
    std::fprintf(o, "DIMX:\n");
    // Row and column of each entry in the order the listing gives them.
    static constexpr u8 kDimx[16][2] = {{2, 2}, {2, 3}, {3, 1}, {0, 2}, {2, 1}, {1, 2}, {0, 3}, {0, 1},
                                        {3, 3}, {3, 0}, {1, 1}, {1, 0}, {2, 0}, {3, 2}, {0, 0}, {1, 3}};
    for (const auto& rc : kDimx) {
        // Each entry occupies a 4-bit slot of which 3 bits are used; row 3, column 1 starts at bit
        // 4 * 13 = 52.
        const u32 raw = bits_of(e.DIMX, 4 * (4 * rc[0] + rc[1]), 3);
        // Moves the 3-bit sign to the top and shifts back, so 3 stays 3, 4 becomes -4 and 7
        // becomes -1.
        const int value = static_cast<int>(raw << 29) >> 29;
        std::fprintf(o, "    DM%u%u: %d\n", rc[0], rc[1], value);
    }
    std::fputc('\n', o);
    print(o, "DTHE", e.DTHE, {{"DTHE", 0, 1}});
    print(o, "COLCLAMP", e.COLCLAMP, {{"CLAMP", 0, 1}});
    print(o, "PABE", e.PABE, {{"PABE", 0, 1}});
    print(o, "BITBLTBUF", e.BITBLTBUF,
          {{"SBW", 16, 6}, {"SBP", 0, 14, Kind::Hex}, {"SPSM", 24, 6, Kind::Psm}, {"DBW", 48, 6},
           {"DPSM", 56, 6, Kind::Psm}, {"DBP", 32, 14, Kind::Hex}});
    print(o, "TRXDIR", e.TRXDIR, {{"XDIR", 0, 2}});
    print(o, "TRXPOS", e.TRXPOS,
          {{"DIRY", 59, 1}, {"SSAY", 16, 11}, {"SSAX", 0, 11}, {"DIRX", 60, 1}, {"DSAX", 32, 11}, {"DSAY", 48, 11}});
    print(o, "TRXREG", e.TRXREG, {{"RRH", 32, 12}, {"RRW", 0, 12}});
}

void GSDumpPrintRegisterA(const std::string& path, const GSDrawContext& c) {
    const FileSystem::ManagedCFilePtr f = FileSystem::OpenManagedCFile(path.c_str(), "at");
    if (!f) return;
    std::FILE* o = f.get();
    // The offsets have 4 fraction bits, so a raw 28672 prints as 1792.0000. OFY sits in the upper
    // half of the register.
    std::fprintf(o, "XYOFFSET:\n    OFX: %.4f\n    OFY: %.4f\n\n", static_cast<u32>(c.XYOFFSET) * 0.0625,
                 static_cast<u32>(c.XYOFFSET >> 32) * 0.0625);
    print(o, "MIPTBP1", c.MIPTBP1,
          {{"TBP1", 0, 14, Kind::Hex}, {"TBW1", 14, 6}, {"TBP2", 20, 14, Kind::Hex}, {"TBW2", 34, 6},
           {"TBP3", 40, 14, Kind::Hex}, {"TBW3", 54, 6}});
    print(o, "MIPTBP2", c.MIPTBP2,
          {{"TBP4", 0, 14, Kind::Hex}, {"TBW4", 14, 6}, {"TBP5", 20, 14, Kind::Hex}, {"TBW5", 34, 6},
           {"TBP6", 40, 14, Kind::Hex}, {"TBW6", 54, 6}});
    print(o, "TEX0", c.TEX0,
          {{"TBP0", 0, 14, Kind::Hex}, {"TBW", 14, 6}, {"PSM", 20, 6, Kind::HexPsm}, {"TW", 26, 4}, {"TH", 30, 4},
           {"TCC", 34, 1, Kind::Named, GSTexColorComponentName}, {"TFX", 35, 2, Kind::Named, GSTextureFunctionName},
           {"CBP", 37, 14, Kind::Hex}, {"CPSM", 51, 4, Kind::HexPsm}, {"CSM", 55, 1}, {"CSA", 56, 5}, {"CLD", 61, 3}});
    print(o, "TEX1", c.TEX1,
          {{"LCM", 0, 1, Kind::Named, GSLodModeName}, {"MXL", 2, 3}, {"MMAG", 5, 1, Kind::Named, GSMagFilterName},
           {"MMIN", 6, 3, Kind::Named, GSMinFilterName}, {"MTBA", 9, 1}, {"L", 19, 2}},
          false);
    // K is a signed 12-bit value with 4 fraction bits: 0xFF0 extends to -16 and prints as -1.0000.
    // It closes the TEX1 block left open above.
    const int k = static_cast<int>(bits_of(c.TEX1, 32, 12) << 20) >> 20;
    std::fprintf(o, "    K: %.4f\n\n", k / 16.0);
    print(o, "CLAMP", c.CLAMP,
          {{"WMS", 0, 2, Kind::Named, GSClampModeName}, {"WMT", 2, 2, Kind::Named, GSClampModeName}, {"MINU", 4, 10},
           {"MAXU", 14, 10}, {"MINV", 24, 10}, {"MAXV", 34, 10}});
    print(o, "SCISSOR", c.SCISSOR, {{"SCAX0", 0, 11}, {"SCAX1", 16, 11}, {"SCAY0", 32, 11}, {"SCAY1", 48, 11}});
    print(o, "ALPHA", c.ALPHA, {{"A", 0, 2}, {"B", 2, 2}, {"C", 4, 2}, {"D", 6, 2}, {"FIX", 32, 8}}, false);
    static const char* const kColour[] = {"Cs", "Cd", "0", ""};
    static const char* const kAlpha[] = {"As", "Ad", "Af", ""};
    // Spells out the blend formula from the four 2-bit selectors. An ALPHA of 0x44 holds 0, 1, 0,
    // 1 and prints (Cs - Cd) * As + Cd.
    std::fprintf(o, "    # => (%s - %s) * %s + %s\n\n", kColour[bits_of(c.ALPHA, 0, 2)], kColour[bits_of(c.ALPHA, 2, 2)],
                 kAlpha[bits_of(c.ALPHA, 4, 2)], kColour[bits_of(c.ALPHA, 6, 2)]);
    print(o, "TEST", c.TEST,
          {{"ATE", 0, 1}, {"ATST", 1, 3, Kind::Named, GSAlphaTestName}, {"AREF", 4, 8},
           {"AFAIL", 12, 2, Kind::Named, GSAlphaFailName}, {"DATE", 14, 1}, {"DATM", 15, 1, Kind::Named, GSDestAlphaTestName},
           {"ZTE", 16, 1}, {"ZTST", 17, 2, Kind::Named, GSDepthTestName}});
    print(o, "FBA", c.FBA, {{"FBA", 0, 1}});
    print(o, "FRAME", c.FRAME,
          {{"FBP", 0, 9, Kind::Page}, {"FBW", 16, 6}, {"PSM", 24, 6, Kind::HexPsm}, {"FBMSK", 32, 32, Kind::Hex}});
    print(o, "ZBUF", c.ZBUF, {{"ZBP", 0, 9, Kind::Page}, {"PSM", 24, 6, Kind::HexPsm}, {"ZMSK", 32, 1}});
}
