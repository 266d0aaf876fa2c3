// The device's life cycle.
#include "core/DEV9/DEV9.h"

#include "core/DEV9/Dev9Network.h"
#include "core/DEV9/ata/ATA.h"
#include "core/DEV9/flash/Flash.h"
#include "core/DEV9/smap/Smap.h"
#include "core/DEV9/speed/Dev9State.h"

#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/Path.h"

namespace {
void open_image(const std::string& path) {
    // A failed open switches the drive off in the live configuration, so later checks of HddEnable
    // see it as disabled.
    if (dev9Ata->OpenImage(path) != 0) EmuConfig.DEV9.HddEnable = false;
}
} // namespace

// Relative names are taken from the settings folder. An empty name also clears HddEnable, so
// callers resolve the path before they read that flag.
std::string ResolveHddPath() {
    const std::string& file = EmuConfig.DEV9.HddFile;
    if (file.empty()) {
        EmuConfig.DEV9.HddEnable = false;
        return {};
    }
    if (Path::IsAbsolutePath(file)) return file;
    return Path::CombinePath(EmuFolders::Settings, file);
}

// Must run before DEV9open, since open_image calls through dev9Ata.
s32 DEV9init() {
    LogDev("DEV9: DEV9init");
    Dev9StateReset();
    CreateAta();
    LogDev("DEV9: DEV9init2");
    LogDev("DEV9: DEV9init3");
    FlashInstall();
    FlashReset();
    EepromOpen();
    SmapReset();
    SmapInstall();
    Dev9InstallIop();
    Dev9InstallEe();
    LogDev("DEV9: DEV9init ok");
    return 0;
}

s32 DEV9open() {
    LogDev("DEV9: DEV9open");
    const std::string path = ResolveHddPath();
    if (EmuConfig.DEV9.HddEnable) open_image(path);
    if (EmuConfig.DEV9.EthEnable) StartNetwork();
    dev9.opened = true;
    return 0;
}

void DEV9close() {
    LogDev("DEV9: DEV9close");
    dev9.dmaIopPtr = nullptr;
    if (dev9Ata) dev9Ata->CloseImage();
    StopNetwork();
    // From here DEV9ApplySettingsChange returns at once, until the next DEV9open.
    dev9.opened = false;
}

void DEV9shutdown() {
    LogDev("DEV9: DEV9shutdown");
    DestroyAta();
    EepromClose();
}

void DEV9ApplySettingsChange(const ZamrixConfig::DEV9Options& previous) {
    if (!dev9.opened || !dev9Ata) return;
    ReconfigureNetwork(previous);
    const std::string path = ResolveHddPath();
    // Read after ResolveHddPath, which may just have cleared the flag: if the file name became
    // empty, now is false and the old image is closed below.
    const bool now = EmuConfig.DEV9.HddEnable, was = previous.HddEnable;
    if (!now && was) {
        dev9Ata->CloseImage();
    } else if (now && was) {
        // The drive stayed enabled, so the image is reopened only if its file changed.
        if (EmuConfig.DEV9.HddFile != previous.HddFile) {
            dev9Ata->CloseImage();
            open_image(path);
        }
    } else if (now) {
        open_image(path);
    }
}
