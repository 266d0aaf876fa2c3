/*
 * Turns each even byte offset of the window into the register it names, by range tests and short
 * lists kept in address order. The decoder picks out the digital-output and volume ranges first
 * and splits the rest by core, then by range within the core. The whole table is worked out at
 * compile time, so a lookup is one array read and nothing here changes at run time.
 */
#include "spu2/registers/register_map.h"

namespace qor_spu2 {
namespace {

constexpr Reg kVoiceRegs[8] = {Reg::VolL, Reg::VolR, Reg::Pitch, Reg::Adsr1,
                               Reg::Adsr2, Reg::Envx, Reg::VolxL, Reg::VolxR};
constexpr Reg kVoiceAddrRegs[6] = {Reg::SsaH, Reg::SsaL, Reg::LsaxH, Reg::LsaxL, Reg::NaxH, Reg::NaxL};
// From core offset 0x180 to 0x1B0.
constexpr Reg kCoreRegs[25] = {Reg::Pmon0,   Reg::Pmon1,   Reg::Non0,   Reg::Non1,  Reg::VmixL0, Reg::VmixL1,
                               Reg::VmixEL0, Reg::VmixEL1, Reg::VmixR0, Reg::VmixR1, Reg::VmixER0, Reg::VmixER1,
                               Reg::Mmix,    Reg::Attr,    Reg::IrqaH,  Reg::IrqaL, Reg::Kon0,   Reg::Kon1,
                               Reg::Koff0,   Reg::Koff1,   Reg::TsaH,   Reg::TsaL,  Reg::Data,   Reg::Plain,
                               Reg::Admas};
constexpr Reg kVolumeRegs[10] = {Reg::MvolL, Reg::MvolR, Reg::EvolL, Reg::EvolR, Reg::AvolL,
                                 Reg::AvolR, Reg::BvolL, Reg::BvolR, Reg::MvolxL, Reg::MvolxR};

constexpr RegEntry entry(Reg kind, uint32_t core, uint32_t item = 0) {
    return RegEntry{kind, static_cast<uint8_t>(core), static_cast<uint8_t>(item)};
}

constexpr RegEntry coreEntry(uint32_t core, uint32_t rel) {
    // Each voice takes 16 bytes: offset 0x416 is core 1, rel 0x16, so list index 3 of voice 1,
    // Adsr1.
    if (rel < 0x180) return entry(kVoiceRegs[(rel & 0xF) >> 1], core, rel >> 4);
    // The upper bound is inclusive, as 0x1B0 gives index 24, the last of the list.
    if (rel <= 0x1B0) return entry(kCoreRegs[(rel - 0x180) >> 1], core);
    if (rel < 0x1C0) return {};
    // Here a voice takes 12 bytes: rel 0x1D0 is 0x10 in, so voice 1 and index 2, LsaxH.
    if (rel < 0x2E0) return entry(kVoiceAddrRegs[((rel - 0x1C0) % 0xC) >> 1], core, (rel - 0x1C0) / 0xC);
    if (rel == 0x2E0) return entry(Reg::EsaH, core);
    if (rel == 0x2E2) return entry(Reg::EsaL, core);
    if (rel < 0x33C) return entry((rel & 2) ? Reg::ReverbAddrL : Reg::ReverbAddrH, core, (rel - 0x2E4) >> 2);
    switch (rel) {
    case 0x33C: return entry(Reg::EeaH, core);
    case 0x33E: return entry(Reg::EeaL, core);
    case 0x340: return entry(Reg::Endx0, core);
    case 0x342: return entry(Reg::Endx1, core);
    case 0x344: return entry(Reg::Statx, core);
    default: return {};
    }
}

constexpr RegEntry decode(uint32_t offset) {
    if (offset >= 0x7C0 && offset <= 0x7CC) return entry(Reg::Spdif, 0, (offset - 0x7C0) >> 1);
    if (offset >= 0x760 && offset < 0x7B0) {
        // Offset 0x78E lies 0x2E in, which gives core 1 and rel 6, EvolR.
        const uint32_t core = (offset - 0x760) / 0x28;
        const uint32_t rel = (offset - 0x760) % 0x28;
        if (rel < 0x14) return entry(kVolumeRegs[rel >> 1], core);
        return entry(Reg::ReverbCoef, core, (rel - 0x14) >> 1);
    }
    if (offset < 0x760) return coreEntry(offset >> 10, offset & 0x3FF);
    return {};
}

constexpr std::array<RegEntry, 1024> kRegisterMap = [] {
    std::array<RegEntry, 1024> map{};
    for (uint32_t i = 0; i < 1024; ++i) map[i] = decode(i << 1);
    return map;
}();

} // namespace

const std::array<RegEntry, 1024>& spu2RegisterMap() { return kRegisterMap; }

} // namespace qor_spu2
