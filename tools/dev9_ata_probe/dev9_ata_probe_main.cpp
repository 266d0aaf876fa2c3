// dev9_ata_probe IMAGE: the DEV9 disk on IMAGE answers IDENTIFY DEVICE through its task file; the 256 words
// are printed as hex, eight to a line, the form `hdparm --Istdin` reads.
#include "core/DEV9/ata/ATA.h"
#include "core/DEV9/speed/Dev9State.h"

#include "common/Config.h"
#include "common/Host.h"

#include <cstdio>

namespace Host {
void ReportErrorAsync(std::string_view title, std::string_view message) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(), static_cast<int>(message.size()),
                 message.data());
}
} // namespace Host

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dev9_ata_probe IMAGE\n");
        return 2;
    }
    EmuConfig.DEV9.HddEnable = true;
    Dev9StateReset();
    CreateAta();
    if (dev9Ata->OpenImage(argv[1]) != 0) {
        std::fprintf(stderr, "dev9_ata_probe: cannot open %s\n", argv[1]);
        DestroyAta();
        return 1;
    }
    constexpr u32 kWindow = 0x10000000;
    DEV9Write16(kWindow + ATA_R_SELECT, 0x40);
    DEV9Write16(kWindow + ATA_R_CMD, 0xEC);
    int rc = 0;
    if (!(DEV9Read16(kWindow + ATA_R_ALT_STATUS) & ATA_STAT_DRQ)) {
        std::fprintf(stderr, "dev9_ata_probe: IDENTIFY gave no data (status %02x)\n",
                     DEV9Read16(kWindow + ATA_R_ALT_STATUS));
        rc = 1;
    } else {
        for (int i = 0; i < 256; ++i)
            std::printf("%04x%c", DEV9Read16(kWindow + ATA_R_DATA), i % 8 == 7 ? '\n' : ' ');
    }
    dev9Ata->CloseImage();
    DestroyAta();
    return rc;
}
