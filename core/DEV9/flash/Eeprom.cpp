// The serial EEPROM behind the speed chip's PIO pins: data in on bit 5, data out on bit 4, most significant
// bit first; a read command streams words from its six-bit address on, never past the image's end.
#include "core/DEV9/flash/EepromMapping.h"
#include "core/DEV9/flash/Flash.h"

namespace {
struct EepromState {
    u16 builtIn[kEepromBuiltInWords] = {};
    EepromMapping file;
    u16* eeprom = builtIn;
    u32 words = kEepromBuiltInWords;
    u8 eepromState = 0, eepromCommand = 0, eepromAddress = 0, eepromBit = 0xFF;
};
EepromState& e() {
    static EepromState state;
    return state;
}

void fill_built_in(u16* w) {
    for (u32 i = 0; i < kEepromBuiltInWords; ++i) w[i] = 0;
    w[0] = 0x6D76;
    w[1] = 0x6361;
    w[2] = 0x3130;
    w[3] = 0x0207;
    w[9] = 0x0010;
    w[16] = 0x1000;
    w[24] = 0x0010;
}

bool both_clocks(u16 value) {
    return (value & 0xC0) == 0xC0;
}
u8 data_in(u16 value) {
    return (value >> 5) & 1;
}
} // namespace

void EepromOpen(const std::string& path) {
    EepromState& s = e();
    fill_built_in(s.builtIn);
    if (s.file.Open(path)) {
        s.eeprom = s.file.words();
        s.words = s.file.count();
    } else {
        s.eeprom = s.builtIn;
        s.words = kEepromBuiltInWords;
    }
    s.eepromState = s.eepromCommand = s.eepromAddress = 0;
    s.eepromBit = 0xFF;
}

void EepromClose() {
    EepromState& s = e();
    s.file.Close();
    s.eeprom = s.builtIn;
    s.words = kEepromBuiltInWords;
}

u16* EepromWords() {
    return e().eeprom;
}
u32 EepromWordCount() {
    return e().words;
}

void EepromPioDir(u16 value) {
    if (both_clocks(value) && (value & 0x30) == 0x20) e().eepromState = 0;
}

void EepromPioData(u16 value) {
    EepromState& s = e();
    if (!both_clocks(value)) return;
    switch (s.eepromState) {
    case 0:
        s.eepromState = 1;
        s.eepromCommand = 0;
        return;
    case 1:
        s.eepromCommand = static_cast<u8>(data_in(value) << 1);
        s.eepromBit = 0xFF;
        s.eepromState = 2;
        return;
    case 2:
        s.eepromCommand |= data_in(value);
        s.eepromState = 3;
        return;
    case 3: case 4: case 5: case 6: case 7: case 8: {
        const int bit = 5 - (s.eepromState - 3);
        s.eepromAddress = static_cast<u8>((s.eepromAddress & ~(1u << bit)) | (data_in(value) << bit));
        ++s.eepromState;
        return;
    }
    default: return;
    }
}

u16 EepromPioRead() {
    EepromState& s = e();
    if (s.eepromState != 9 || s.eepromCommand != 2) return 0;
    if (s.eepromBit == 0xFF) {
        s.eepromBit = 0;
        return 0;
    }
    // Words past the image read as zero bits.
    const u16 word = s.eepromAddress < s.words ? s.eeprom[s.eepromAddress] : 0;
    const u16 bit = static_cast<u16>(((word >> (15 - s.eepromBit)) & 1) << 4);
    if (++s.eepromBit == 16) {
        s.eepromBit = 0;
        s.eepromAddress = static_cast<u8>((s.eepromAddress + 1) & 0x3F);
    }
    return bit;
}
