// The IDENTIFY DEVICE block, rebuilt for each IDENTIFY from the image size and the current modes.
#include "core/DEV9/ata/ATA.h"

#include "common/Console.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr char kSerial[] = "ZAMRIX-DEV9-ATA-HDD";
constexpr char kFirmware[] = "FIRM100";
constexpr char kModel[] = "ZAMRIX-DEV9-ATA-HDD";

void put_word(u8* block, int word, u16 value) {
    block[word * 2] = static_cast<u8>(value);
    block[word * 2 + 1] = static_cast<u8>(value >> 8);
}
// Text in reading order, blank-padded to `bytes`.
void put_text(u8* block, int word, const char* text, size_t bytes) {
    std::memset(block + word * 2, ' ', bytes);
    std::memcpy(block + word * 2, text, std::min(bytes, std::strlen(text)));
}
} // namespace

void ATA::BuildIdentifyData(u64 sectors) {
    const u64 size = std::min<u64>(sectors, lba48Supported ? 0xFFFFFFFFFFFFull : 0x0FFFFFFFull);
    LogDev("DEV9: ATA: HddSize : %i", static_cast<int>(size / 2048));
    LogDev("DEV9: ATA: sizeSectors : %i", static_cast<int>(size));
    u8* d = identifyData;
    std::memset(d, 0, sizeof identifyData);
    const u64 c = std::min<u64>(sectors, 16514064);
    curCylinders = static_cast<u16>(std::min<u64>(c / curHeads / std::max<u8>(curSectors, 1), 0xFFFF));
    put_word(d, 0, 0x0040);
    put_word(d, 1, static_cast<u16>(c / 1008));
    put_word(d, 2, 0xC837);
    put_word(d, 3, 16);
    put_word(d, 4, 0x7E00);
    put_word(d, 5, 0x0200);
    put_word(d, 6, 63);
    put_text(d, 10, kSerial, 20);
    put_text(d, 23, kFirmware, 8);
    put_text(d, 27, kModel, 40);
    put_word(d, 47, 0x8080);
    put_word(d, 49, 0x0B00);
    put_word(d, 50, 0x4000);
    put_word(d, 51, pioMode >= 3 ? static_cast<u16>(pioMode << 8) : 0x0200);
    put_word(d, 53, 0x0007);
    put_word(d, 54, curCylinders);
    put_word(d, 55, curHeads);
    put_word(d, 56, curSectors);
    const u32 chs = static_cast<u32>(curCylinders) * curHeads * curSectors;
    put_word(d, 57, static_cast<u16>(chs));
    put_word(d, 58, static_cast<u16>(chs >> 16));
    put_word(d, 59, static_cast<u16>(0x0100 + curMultipleSectorsSetting));
    const u32 lba28 = static_cast<u32>(std::min<u64>(sectors, 0x0FFFFFFF));
    put_word(d, 60, static_cast<u16>(lba28));
    put_word(d, 61, static_cast<u16>(lba28 >> 16));
    put_word(d, 63, static_cast<u16>(0x0007 + (mdmaMode >= 0 ? 0x0100 << mdmaMode : 0)));
    put_word(d, 64, 0x0003);
    for (int w = 65; w <= 68; ++w) put_word(d, w, 120);
    put_word(d, 80, 0x0070);
    put_word(d, 81, 0x0018);
    put_word(d, 82, 0x4021);
    put_word(d, 83, static_cast<u16>(0x7000 | (lba48Supported ? 0x0400 : 0)));
    put_word(d, 84, 0x4003);
    put_word(d, 85, static_cast<u16>(0x4000 + smartEnabled + 2 * securityEnabled + 0x20 * writeCacheEnabled +
                                     0x400 * hpaEnabled));
    put_word(d, 86, static_cast<u16>(0x3000 | (lba48Supported ? 0x0400 : 0)));
    put_word(d, 87, 0x4003);
    put_word(d, 88, static_cast<u16>(0x007F + (udmaMode >= 0 ? 0x0100 << udmaMode : 0)));
    put_word(d, 93, (select & 0x10) ? 0x4300 : 0x400B);
    if (lba48Supported)
        for (int i = 0; i < 4; ++i) put_word(d, 100 + i, static_cast<u16>(size >> (16 * i)));
    put_word(d, 106, 0x4000);
    // Word 255: signature 0xA5 and the checksum that makes the whole block sum to 0.
    d[510] = 0xA5;
    u8 sum = 0;
    for (int i = 0; i < 511; ++i) sum = static_cast<u8>(sum + d[i]);
    d[511] = static_cast<u8>(-sum);
}
