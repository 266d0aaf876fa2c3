// The 1,024 halfword registers of the 2 KiB window: what each index names.
#pragma once

#include <array>
#include <cstdint>

namespace qor_spu2 {

enum class Reg : uint8_t {
    Plain, // a halfword of plain storage
    // Voice registers.
    VolL, VolR, Pitch, Adsr1, Adsr2, Envx, VolxL, VolxR,
    // Voice address registers.
    SsaH, SsaL, LsaxH, LsaxL, NaxH, NaxL,
    // Core registers.
    Pmon0, Pmon1, Non0, Non1, VmixL0, VmixL1, VmixEL0, VmixEL1, VmixR0, VmixR1, VmixER0, VmixER1, Mmix, Attr,
    IrqaH, IrqaL, Kon0, Kon1, Koff0, Koff1, TsaH, TsaL, Data, Admas,
    EsaH, EsaL, ReverbAddrH, ReverbAddrL, EeaH, EeaL, Endx0, Endx1, Statx,
    // Volumes and reverb coefficients.
    MvolL, MvolR, EvolL, EvolR, AvolL, AvolR, BvolL, BvolR, MvolxL, MvolxR, ReverbCoef,
    // Digital-output registers, shared.
    Spdif,
};

struct RegEntry {
    Reg kind = Reg::Plain;
    uint8_t core = 0;
    uint8_t item = 0; // the voice, reverb register or digital-output register
};

// Register index = (address >> 1) & 0x3FF.
const std::array<RegEntry, 1024>& spu2RegisterMap();

} // namespace qor_spu2
