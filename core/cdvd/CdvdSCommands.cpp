// The housekeeping processor's commands: answered inside the register write that issues them, up to 16
// result bytes read one by one from register 0x18.
#include "core/cdvd/CdvdDrive.h"

#include "core/cdvd/CdvdCommon.h"
#include "core/cdvd/CdvdNvram.h"
#include "core/cdvd/CdvdSource.h"

#include "common/Console.h"

#include <cstring>
#include <string>

namespace {
// Opens an answer of `count` bytes already placed in sResult: reading restarts at byte 0, and
// clearing bit 0x40 is what lets CdvdReadSResult deliver them. A handler must fill the bytes
// itself; those it leaves alone are 0, because CdvdIssueSCommand clears the buffer first.
void result(u32 count) {
    cdvd.sResultCount = static_cast<u8>(count);
    cdvd.sResultPos = 0;
    cdvd.sStatus &= static_cast<u8>(~0x40);
}

// The answer's length is the array's own size, so answer({5}) sends one byte and answer({0x00,
// 0x0F, 0x05}) sends three.
template <size_t N>
void answer(const u8 (&bytes)[N]) {
    std::memcpy(cdvd.sResult, bytes, N);
    result(N);
}

// A parameter counted back from the write position; one that was never written reads 0.
u8 param_before(int back) {
    const int at = cdvd.sParamPos - back;
    return at >= 0 ? cdvd.sParams[at] : 0;
}

// The first two parameters, high byte first, name a 16-bit word and not a byte. Callers must
// refuse anything above 511, since 512 words of two bytes fill the 1024-byte NVRAM.
u32 nvram_word_address() {
    return (static_cast<u32>(cdvd.sParams[0]) << 8) | cdvd.sParams[1];
}

// The fields are counted back from the last parameter written: with seven parameters,
// param_before(7) is sParams[0], the seconds. The fourth from the end is skipped, and the top bit
// of the month is masked off before the BCD conversion.
void write_clock() {
    CdvdClock& c = g_cdvdClock;
    c.second = CdvdFromBcd(param_before(7));
    c.minute = static_cast<u8>(CdvdFromBcd(param_before(6)) % 60);
    c.hour = static_cast<u8>(CdvdFromBcd(param_before(5)) % 24);
    c.pad = 0;
    c.day = CdvdFromBcd(param_before(3));
    c.month = CdvdFromBcd(static_cast<u8>(param_before(2) & 0x7F));
    c.year = CdvdFromBcd(param_before(1));
    result(1);
}

void read_clock() {
    const CdvdClock& c = g_cdvdClock;
    const u8 bytes[8] = {0, CdvdToBcd(c.second), CdvdToBcd(c.minute), CdvdToBcd(c.hour),
                         0, CdvdToBcd(c.day),    CdvdToBcd(c.month),  CdvdToBcd(c.year)};
    answer(bytes);
}

// Byte 0 is the status and bytes 1 to 10 the sub-channel record, hence 11. A source's -1 becomes
// 0x80; any other return value is passed on as its low byte.
void read_subq() {
    CdvdSubQ subq{};
    const s32 r = CdvdCurrentSource().readSubQ(cdvd.sector, &subq);
    std::memcpy(cdvd.sResult + 1, &subq, sizeof subq);
    cdvd.sResult[0] = r == -1 ? 0x80 : static_cast<u8>(r);
    result(11);
}

void mechacon_test() {
    switch (cdvd.sParams[0]) {
    case 0x00:
        // The version goes out low byte first: the default 0x00020603 is sent as 03 06 02 00.
        for (int i = 0; i < 4; i++)
            cdvd.sResult[i] = static_cast<u8>(mecVersion >> (8 * i));
        return result(4);
    case 0x30:
        cdvd.sResult[0] = cdvd.status;
        // Bit 0 of the status is moved to bit 3, so the second byte is either 0x08 or 0.
        cdvd.sResult[1] = static_cast<u8>((cdvd.status & 0x01) << 3);
        return result(2);
    case 0x44:
        NvramWrite(cdvd.sParams + 1, static_cast<s32>(CdvdNvmLayout().consoleId), 8);
        return result(1);
    case 0x45:
        NvramRead(cdvd.sResult + 1, static_cast<s32>(CdvdNvmLayout().consoleId), 8);
        return result(9);
    case 0xEF:
        return answer({0x00, 0x0F, 0x05});
    case 0xFD:
        return answer({0x00, 0x04, 0x12, 0x10, 0x01, 0x30});
    default:
        LogWarning("*Unknown Mecacon Command param Test2 subparams - param[0]=%02X", cdvd.sParams[0]);
        cdvd.sResult[0] = 0x81;
        return result(1);
    }
}

void region_params() {
    static constexpr const char* kRegions[8] = {"Japan", "USA",    "Europe", "Oceania",
                                                "Asia",  "Russia", "China",  "Mexico"};
    NvramRead(cdvd.sResult + 3, static_cast<s32>(CdvdNvmLayout().regparams), 8);
    // The ninth byte stays 0 and ends the string for the log, as the eight NVRAM bytes need not
    // contain a terminator.
    char text[9] = {};
    std::memcpy(text, cdvd.sResult + 3, 8);
    LogDev("REGION PARAMS = %s %s", kRegions[mecVersion & 7], text);
    // The low five bits of the version's lowest byte select one bit of the mask: the default
    // version ends in 03, which gives 1 << 3 = 0x08.
    cdvd.sResult[1] = static_cast<u8>(1u << ((mecVersion & 0xFF) & 0x1F));
    result(15);
}

// Characters 0 to 7 of the serial fill bytes 1 to 8 and characters 9 to 12 fill bytes 9 to 12;
// character 8 is left out. "ABCD_123.45" is thus sent as "ABCD_123", "45" and two zeros. Without
// the hook, or past the serial's end, the bytes are 0.
void ps1_boot_parameter() {
    const CdvdDriveHooks& hooks = CdvdDriveNeighbours();
    const std::string serial = hooks.disc_serial ? hooks.disc_serial() : std::string();
    auto at = [&](size_t i) { return i < serial.size() ? static_cast<u8>(serial[i]) : u8(0); };
    for (size_t i = 0; i < 8; i++)
        cdvd.sResult[1 + i] = at(i);
    for (size_t i = 0; i < 4; i++)
        cdvd.sResult[9 + i] = at(9 + i);
    result(13);
}

void read_ilink_id() {
    NvramRead(cdvd.sResult + 1, static_cast<s32>(CdvdNvmLayout().ilinkId), 8);
    // These are the third and fourth bytes of the ID, which starts at result byte 1. When both are
    // 0 the ID counts as unset and the default replaces all eight bytes in the answer; the NVRAM
    // itself is not changed.
    if (cdvd.sResult[3] == 0 && cdvd.sResult[4] == 0) {
        static constexpr u8 kDefault[8] = {0x00, 0xAC, 0xFF, 0xFF, 0xFF, 0xFF, 0xB9, 0x86};
        std::memcpy(cdvd.sResult + 1, kDefault, 8);
    }
    result(9);
}

void run(u8 c) {
    const NvmLayout& layout = CdvdNvmLayout();
    switch (c) {
    case 0x02:
        return read_subq();
    case 0x03:
        return mechacon_test();
    case 0x05:
        // The sticky copy restarts from the present value of bit 0, dropping whatever it had
        // gathered.
        cdvd.statusSticky = static_cast<u8>(cdvd.status & 0x01);
        return result(1);
    case 0x06:
        cdvd.sResult[0] = static_cast<u8>(cdvd.sParams[0] ? CdvdTrayClose() : CdvdTrayOpen());
        return result(1);
    case 0x08:
        return read_clock();
    case 0x09:
        return write_clock();
    case 0x0A: {
        const u32 a = nvram_word_address();
        if (a > 511) {
            cdvd.sResult[0] = 0xFF;
            return result(1);
        }
        // Words lie low byte first in the NVRAM but are sent high byte first. Word 3 occupies
        // bytes 6 and 7: byte 7 becomes result byte 1 and byte 6 result byte 2.
        NvramRead(cdvd.sResult + 2, static_cast<s32>(2 * a), 1);
        NvramRead(cdvd.sResult + 1, static_cast<s32>(2 * a + 1), 1);
        return result(3);
    }
    case 0x0B: {
        const u32 a = nvram_word_address();
        if (a > 511) {
            cdvd.sResult[0] = 0xFF;
        } else {
            // The same swap as in command 0x0A: parameter 2 is the high byte and goes to the odd
            // address, parameter 3 the low byte to the even one.
            NvramWrite(cdvd.sParams + 3, static_cast<s32>(2 * a), 1);
            NvramWrite(cdvd.sParams + 2, static_cast<s32>(2 * a + 1), 1);
        }
        return result(1);
    }
    case 0x0F: {
        LogInfoColor(LogColour::StrongBlack, "sceCdPowerOff called. Shutting down VM.");
        const CdvdDriveHooks& hooks = CdvdDriveNeighbours();
        if (hooks.request_shutdown) hooks.request_shutdown();
        return;
    }
    case 0x12:
        return read_ilink_id();
    case 0x13:
        NvramWrite(cdvd.sParams + 1, static_cast<s32>(layout.ilinkId), 8);
        return result(1);
    case 0x14:
    case 0x16:
    case 0x1B:
    case 0x1C:
    case 0x24:
    case 0x29:
    case 0x31:
        return result(1);
    case 0x15:
        return answer({5});
    case 0x17:
        NvramRead(cdvd.sResult + 1, static_cast<s32>(layout.modelNum + cdvd.sParams[0]), 8);
        return result(9);
    case 0x18:
        NvramWrite(cdvd.sParams + 1, static_cast<s32>(layout.modelNum + cdvd.sParams[0]), 8);
        return result(1);
    case 0x1A:
        return answer({1});
    case 0x1E:
        return answer({0x00, 0x14, 0x00, 0x00, 0x00});
    case 0x20:
        return answer({0x00, 0x01, 0x00});
    case 0x22:
        return result(10);
    case 0x27:
        return ps1_boot_parameter();
    case 0x32:
        return result(2);
    case 0x36:
        return region_params();
    case 0x37:
        NvramRead(cdvd.sResult + 1, 0x198, 8);
        return result(9);
    case 0x38:
        NvramWrite(cdvd.sParams, 0x198, 8);
        return result(1);
    case 0x3E:
        NvramWrite(cdvd.sParams + 2, 0x180, 8);
        return result(1);
    case 0x40:
        // Opening an area restarts its block index at 0. Commands 0x41 and 0x42 then work on the
        // area held here, until 0x43 resets the record.
        g_cdvdConfig.configWriteMode = cdvd.sParams[0];
        g_cdvdConfig.configArea = cdvd.sParams[1];
        g_cdvdConfig.configBlockCount = cdvd.sParams[2];
        g_cdvdConfig.configBlockIndex = 0;
        return result(1);
    case 0x41:
        CdvdConfigRead(cdvd.sResult);
        return result(16);
    case 0x42:
        CdvdConfigWrite(cdvd.sParams);
        return result(1);
    case 0x43:
        g_cdvdConfig = {};
        return result(1);
    default:
        LogInfo("SCMD Unknown %x", c);
        cdvd.sResult[0] = 0x80;
        return result(1);
    }
}
} // namespace

// The order matters: the result buffer is cleared before the handler runs, since many handlers
// rely on zero bytes, and the parameters are dropped only afterwards, since handlers read both
// sParams and sParamPos.
void CdvdIssueSCommand(u8 command) {
    cdvd.sCommand = command;
    std::memset(cdvd.sResult, 0, sizeof cdvd.sResult);
    run(command);
    cdvd.sParamCount = cdvd.sParamPos = 0;
}

// Reading the last byte sets bit 0x40 again. After result(2), two reads deliver bytes, the second
// also sets the bit, and a third returns 0 without moving the position.
u8 CdvdReadSResult() {
    if ((cdvd.sStatus & 0x40) || cdvd.sResultPos >= cdvd.sResultCount) return 0;
    const u8 v = cdvd.sResult[cdvd.sResultPos++];
    if (cdvd.sResultPos >= cdvd.sResultCount) cdvd.sStatus |= 0x40;
    return v;
}
