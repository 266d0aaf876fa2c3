/*
 * Keeps the console's NVRAM image, its configuration blocks and its real-time clock. The image is
 * loaded from a file next to the BIOS, or filled with regional defaults, and is then changed in
 * memory until NvramSave writes it back. Block reads and writes go through an area table whose
 * positions depend on the BIOS version, so BiosPath, BiosVersion and BiosRegion must be set before
 * loading. The clock start takes its time zone and formats from the stored settings, after which
 * CdvdClockTick advances the time a second at a call.
 */
#include "core/cdvd/CdvdNvram.h"

#include "core/cdvd/CdvdDrive.h"

#include "core/iop/bios/BiosTools.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/Path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

u8 s_nvram[kNvramSize];
u32 mecVersion = kDefaultMecVersion;
u32 OsdConfigParam = 0;
u8 timeZoneLocation = 0;
u8 OsdConfigParam2[4] = {};
bool osdConfigLoaded = false;
// This and g_cdvdClock refer to fields of the drive record, so a drive reset clears them and save
// states carry them. The NVRAM image is separate and survives a reset.
CdvdConfigAccess& g_cdvdConfig = cdvd.config;
bool (*CdvdFastBootRequested)() = nullptr;
bool (*CdvdInputRecordingActive)() = nullptr;
CdvdClock& g_cdvdClock = cdvd.clock;

namespace {

constexpr NvmLayout kLayouts[2] = {
    {0x180, 0x198, 0x1A0, 0x1C0, 0x1C8, 0x200, 0x280, 0x300, 0x30F, 0x310},
    {0x180, 0x198, 0x1B0, 0x1E0, 0x1F0, 0x200, 0x270, 0x2B0, 0x2BF, 0x2C0},
};
constexpr u32 kLayoutBFirstVersion = 0x146;

struct RegionDefaults {
    char params[12];
    u8 config[16];
};
constexpr u8 kJapanConfig[16] = {0x20, 0x20, 0, 0, 0, 0x70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30};
constexpr u8 kCommonConfig[16] = {0x30, 0x21, 0, 0, 0, 0x70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x41};
constexpr u8 kChinaConfig[16] = {0x30, 0x2B, 0, 0, 0, 0x70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4B};
// Seven characters each, so the terminating zero is the eighth byte that fill_defaults copies.
constexpr const char* kRegionParams[8] = {"JJjpnJJ", "AAengAU", "EEengEE", "EEengEO", "HHengJA", "ERengER", "CCschJC", "AAspaAM"};
const u8* region_config(u32 region) {
    return region == 0 ? kJapanConfig : region == 6 ? kChinaConfig : kCommonConfig;
}

constexpr u8 kDefaultIlinkId[8] = {0x00, 0xAC, 0xFF, 0xFF, 0xFF, 0xFF, 0xB9, 0x86};

// Selects the BIOS versions whose region parameters are filled in and checked; 0x20A is excluded
// although it lies inside the range.
bool is_v2_bios() {
    return BiosVersion >= 0x200 && BiosVersion <= 0x2FF && BiosVersion != 0x20A;
}

std::string file_beside_bios(const char* extension) {
    return Path::ReplacePathExtension(BiosPath, extension);
}

// Replaces the whole image in memory, user settings included. The file changes only when NvramSave
// runs.
void fill_defaults() {
    const NvmLayout& layout = CdvdNvmLayout();
    std::memset(s_nvram, 0, sizeof s_nvram);
    if (is_v2_bios()) std::memcpy(s_nvram + layout.regparams, kRegionParams[BiosRegion & 7], 8);
    std::memcpy(s_nvram + layout.ilinkId, kDefaultIlinkId, 8);
    if (BiosVersion >= kLayoutBFirstVersion) {
        s_nvram[0x1E8] = 0x00;
        s_nvram[0x1E9] = 0x18;
    }
    std::memcpy(s_nvram + layout.defaultConfig, region_config(BiosRegion & 7), 16);
}

bool all_zero(const u8* p, size_t n) {
    return std::all_of(p, p + n, [](u8 b) { return b == 0; });
}

// The area's position and its last block.
struct AreaLimit {
    u32 position;
    u8 blocks;
};
// The block figure is an exclusive bound for the index: area 0 serves blocks 0 to 3, area 1 blocks
// 0 and 1, area 2 blocks 0 to 6. Other area numbers share the position of area 1 with seven
// blocks.
AreaLimit area_limit(u8 area) {
    const NvmLayout& layout = CdvdNvmLayout();
    if (area == 0) return {layout.config0, 4};
    if (area == 2) return {layout.config2, 7};
    return {layout.config1, u8(area == 1 ? 2 : 7)};
}

constexpr u8 kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr s64 kConsoleZone = 32400; // the console keeps Japan's time

struct TimeZoneName {
    const char* region;
    const char* city;
};
#include "core/cdvd/CdvdTimeZones.inc"

// Expects seconds already shifted to the wanted zone, hence the UTC breakdown. The year is kept as
// two digits, 2026 as 26.
void set_clock(s64 seconds) {
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    g_cdvdClock.second = u8(tm.tm_sec);
    g_cdvdClock.minute = u8(tm.tm_min);
    g_cdvdClock.hour = u8(tm.tm_hour);
    g_cdvdClock.day = u8(tm.tm_mday);
    g_cdvdClock.month = u8(tm.tm_mon + 1);
    g_cdvdClock.year = u8((tm.tm_year + 1900 - 2000) % 100);
}

// Reads the fields as UTC, so the host's own time zone has no influence.
s64 utc_seconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return s64(timegm(&tm));
}

} // namespace

const NvmLayout& CdvdNvmLayout() {
    return kLayouts[BiosVersion >= kLayoutBFirstVersion ? 1 : 0];
}

void NvramLoad() {
    const std::string nvm = file_beside_bios("nvm");
    Error error;
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(nvm.c_str(), "rb", &error);
    // The file is read as one item, so a short file counts as a failure. The defaults then also
    // overwrite whatever part had been read.
    if (!fp || std::fread(s_nvram, kNvramSize, 1, fp.get()) != 1) {
        LogFmt(LogLevel::Error, kLogErrorColour, "Failed to open or read NVRAM at {}: {}",
               std::string(Path::GetPathFileName(nvm)), fp ? "short file" : error.GetDescription());
        fill_defaults();
    } else {
        const NvmLayout& layout = CdvdNvmLayout();
        // A file of full length can still hold no settings; an all-zero configuration, or on some
        // versions all-zero region parameters, brings the defaults back.
        if (all_zero(s_nvram + layout.defaultConfig, 16) || (is_v2_bios() && all_zero(s_nvram + layout.regparams, 12))) {
            LogFmt(LogLevel::Error, kLogErrorColour, "Language or Region Parameters missing, filling in defaults");
            fill_defaults();
        }
    }
    fp.reset();

    const std::string mec = file_beside_bios("mec");
    Error mecError;
    FileSystem::ManagedCFilePtr mfp = FileSystem::OpenManagedCFile(mec.c_str(), "rb", &mecError);
    if (!mfp || std::fread(&mecVersion, 4, 1, mfp.get()) != 1) {
        // Assigned again because a short read may already have changed some of its bytes.
        mecVersion = kDefaultMecVersion;
        LogFmt(LogLevel::Error, LogColour::Default, "Failed to open or read MEC file at {}: {}, creating default.",
               std::string(Path::GetPathFileName(mec)), mfp ? "short file" : mecError.GetDescription());
        // The read handle is closed before the same path is opened for writing.
        mfp.reset();
        FileSystem::ManagedCFilePtr out = FileSystem::OpenManagedCFile(mec.c_str(), "wb");
        if (!out || std::fwrite(&mecVersion, 4, 1, out.get()) != 1)
            Host::ReportErrorAsync("Error", "Failed to write MEC file. Check your BIOS setup/permission settings.");
    }
    LogFmt(LogLevel::Dev, LogColour::Default, "Mechacon version: 0x{:08X}", mecVersion);
}

void NvramSave() {
    const std::string nvm = file_beside_bios("nvm");
    Error error;
    // Opened without truncation so the old contents can be compared; the second mode creates the
    // file if this fails.
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(nvm.c_str(), "r+b", &error);
    if (!fp) fp = FileSystem::OpenManagedCFile(nvm.c_str(), "w+b", &error);
    if (!fp) {
        LogFmt(LogLevel::Error, kLogErrorColour, "Failed to open NVRAM at {} for updating: {}",
               std::string(Path::GetPathFileName(nvm)), error.GetDescription());
        return;
    }
    u8 existing[kNvramSize];
    if (std::fread(existing, kNvramSize, 1, fp.get()) == 1 && std::memcmp(existing, s_nvram, kNvramSize) == 0) {
        LogFmt(LogLevel::Dev, LogColour::Default, "NVRAM has not changed, not writing to disk.");
        return;
    }
    // The seek returns to the start and is also what C requires between a read and a write on one
    // stream. Flushing here brings a write error to light before success is logged.
    if (std::fseek(fp.get(), 0, SEEK_SET) != 0 || std::fwrite(s_nvram, kNvramSize, 1, fp.get()) != 1 ||
        std::fflush(fp.get()) != 0) {
        LogFmt(LogLevel::Error, kLogErrorColour, "Failed to save NVRAM to {}: {}", std::string(Path::GetPathFileName(nvm)),
               std::strerror(errno));
        return;
    }
    LogFmt(LogLevel::Info, LogColour::Default, "NVRAM saved to {}.", std::string(Path::GetPathFileName(nvm)));
}

void NvramRead(u8* dst, s32 offset, s32 bytes) {
    if (bytes <= 0) return;
    // The sum is made in 64 bits so a large offset can't overflow. A read over the end gets the
    // real bytes followed by zeros: 16 bytes at four before the end give 4 and 12. An offset
    // outside the image gives zeros throughout.
    if (offset < 0 || s64(offset) + bytes > kNvramSize) {
        LogFmt(LogLevel::Warning, kLogWarningColour, "CDVD: Out of bounds NVRAM read: offset={}, bytes={}", offset, bytes);
        std::memset(dst, 0, size_t(bytes));
        if (offset < 0 || offset >= s32(kNvramSize)) return;
        bytes = s32(kNvramSize) - offset;
    }
    std::memcpy(dst, s_nvram + offset, size_t(bytes));
}

// Bytes past the end are dropped and the rest is stored; an offset outside the image stores
// nothing.
void NvramWrite(const u8* src, s32 offset, s32 bytes) {
    if (bytes <= 0) return;
    if (offset < 0 || s64(offset) + bytes > kNvramSize) {
        LogFmt(LogLevel::Warning, kLogWarningColour, "CDVD: Out of bounds NVRAM write: offset={}, bytes={}", offset, bytes);
        if (offset < 0 || offset >= s32(kNvramSize)) return;
        bytes = s32(kNvramSize) - offset;
    }
    std::memcpy(s_nvram + offset, src, size_t(bytes));
}

// Returns 0 for success and 1 for failure. Successive calls walk through the area, one 16-byte
// block at a time.
s32 CdvdConfigRead(u8* config) {
    CdvdConfigAccess& c = g_cdvdConfig;
    if (c.configWriteMode != 0) {
        config[0] = 0x80;
        std::memset(config + 1, 0, 15);
        return 1;
    }
    if (c.configBlockIndex >= c.configBlockCount) return 1;
    const AreaLimit limit = area_limit(c.configArea);
    // More blocks were requested than the area holds: the surplus reads as zeros and succeeds, and
    // the index stays put.
    if (c.configBlockIndex >= limit.blocks) {
        std::memset(config, 0, 16);
        return 0;
    }
    NvramRead(config, s32(limit.position + c.configBlockIndex * 16u), 16);
    const bool fastBoot = CdvdFastBootRequested && CdvdFastBootRequested();
    // The bit is set in the caller's copy; the stored block keeps its value.
    if (c.configArea == 1 && c.configBlockIndex == 1 && (biosLacksOsd || fastBoot)) config[2] |= 0x80;
    c.configBlockIndex++;
    return 0;
}

s32 CdvdConfigWrite(const u8* config) {
    CdvdConfigAccess& c = g_cdvdConfig;
    if (c.configWriteMode != 1) return 1;
    if (c.configBlockIndex >= c.configBlockCount) return 1;
    const AreaLimit limit = area_limit(c.configArea);
    // A block beyond the area is accepted and discarded.
    if (c.configBlockIndex >= limit.blocks) return 0;
    const u8 index = c.configBlockIndex++;
    NvramWrite(config, s32(limit.position + index * 16u), 16);
    return 0;
}

void CdvdReadOsdConfigBlock(u8* dst) {
    NvramRead(dst, s32(CdvdNvmLayout().osdConfig), 16);
}

// Unpacks the stored settings block once. Later drive resets reuse the values until
// osdConfigLoaded is cleared.
void CDVD_DeriveConsoleBytesOnce() {
    if (osdConfigLoaded) return;
    osdConfigLoaded = true;
    u8 p[16];
    CdvdReadOsdConfigBlock(p);
    // Bits 21 and up form an 11-bit signed offset in minutes: a p[4] of 0x1C with low bits 2 in
    // p[3] gives 0x21C, 540 minutes or nine hours. The top bits of p[3] go into the flags below.
    OsdConfigParam = u32(p[1] & 0x1F) | (u32(p[0]) << 5) | (u32(p[2] >> 5) << 13) | (u32(p[2] & 0x1F) << 16) |
                     (u32(p[4]) << 21) | (u32(p[3] & 0x07) << 29);
    timeZoneLocation = u8((timeZoneLocation & 0x80) | (p[6] & 0x7F));
    u8 flags = 0;
    // The date format ends up in the top two bits as 2 or 1; when both source bits are set, 0x40
    // wins.
    if (p[3] & 0x40) flags |= 0x80;
    else if (p[3] & 0x20) flags |= 0x40;
    if (p[3] & 0x10) flags |= 0x20;
    if (p[3] & 0x08) flags |= 0x10;
    OsdConfigParam2[1] = flags;
    OsdConfigParam2[2] = 2;
    OsdConfigParam2[3] = u8(p[2] & 0x1F);
}

void CdvdClockInit() {
    CDVD_DeriveConsoleBytesOnce();
    // The signed shift extends the sign, so a field of 0x7C4 becomes -60.
    const s32 offset = s32(OsdConfigParam) >> 21;
    if (offset < 0)
        LogDevColour(LogColour::StrongGreen, "Time Zone Offset: GMT%03d:%02d", offset / 60, std::abs(offset % 60));
    else
        LogDevColour(LogColour::StrongGreen, "Time Zone Offset: GMT+%02d:%02d", offset / 60, std::abs(offset % 60));
    const TimeZoneName& zone = kTimeZoneNames[timeZoneLocation & 0x7F];
    const bool cityNames = ((BiosVersion & 0xFE) > 0x59) || (BiosVersion >= 0x200 && BiosVersion <= 0x2FF);
    LogDevColour(LogColour::StrongGreen, "Time Zone Location: %s", cityNames ? zone.city : zone.region);
    const bool summer = (OsdConfigParam2[1] & 0x10) != 0;
    LogDevColour(LogColour::StrongGreen, "DST: %s Time", summer ? "Summer" : "Winter");
    LogDevColour(LogColour::StrongGreen, "Time Format: %s-Hour", (OsdConfigParam2[1] & 0x20) ? "12" : "24");
    const u8 dateFormat = OsdConfigParam2[1] >> 6;
    LogDevColour(LogColour::StrongGreen, "Date Format: %s",
                 dateFormat == 0 ? "YYYY/MM/DD" : dateFormat == 2 ? "DD/MM/YYYY" : "MM/DD/YYYY");
    const bool recording = CdvdInputRecordingActive && CdvdInputRecordingActive();
    LogDevColour(LogColour::StrongGreen, "System Time Basis: %s",
                 EmuConfig.ManuallySetRealTimeClock ? "Manual RTC"
                 : recording                        ? "Default Input Recording Time"
                                                    : "Operating System Time");

    // Seconds from UTC to the user's local time, with an hour added in summer.
    const s64 local = s64(offset + (summer ? 60 : 0)) * 60;
    s64 clock, printed;
    // A manual time is local, so it is taken back to UTC and then to the console's zone: 12:00 at
    // GMT+1 in winter is stored as 20:00. A recording starts from a fixed moment, so it begins
    // with the same clock on every run. Otherwise the host's time is used.
    if (EmuConfig.ManuallySetRealTimeClock) {
        printed = utc_seconds(2000 + EmuConfig.RtcYear, EmuConfig.RtcMonth, EmuConfig.RtcDay, EmuConfig.RtcHour,
                              EmuConfig.RtcMinute, EmuConfig.RtcSecond);
        clock = printed + kConsoleZone - local;
    } else if (recording) {
        clock = utc_seconds(2020, 3, 4, 0, 0, 0);
        printed = clock + local - kConsoleZone;
    } else {
        const s64 now = s64(std::time(nullptr));
        clock = now + kConsoleZone;
        printed = now + local;
    }
    set_clock(clock);
    // set_clock can only write the console's clock, so the local time for the log is worked out in
    // it and the real value put back.
    const CdvdClock shown = [&] {
        const CdvdClock kept = g_cdvdClock;
        set_clock(printed);
        const CdvdClock p = g_cdvdClock;
        g_cdvdClock = kept;
        return p;
    }();
    LogInfo("Resulting System Time: 20%02u-%02u-%02u %02u:%02u:%02u", shown.year, shown.month, shown.day, shown.hour,
            shown.minute, shown.second);
}

// Each unit returns early unless it overflows into the next.
void CdvdClockTick() {
    CdvdClock& c = g_cdvdClock;
    if (++c.second < 60) return;
    c.second = 0;
    if (++c.minute < 60) return;
    c.minute = 0;
    if (++c.hour < 24) return;
    c.hour = 0;
    // Clamped because a month outside 1 to 12 would index past the table. Testing the year by four
    // is exact for 2000 to 2099: after 28 February comes the 29th in 24, but 1 March in 23.
    const u8 month = u8(std::clamp<int>(c.month, 1, 12));
    const u8 days = u8(kDaysPerMonth[month - 1] + (month == 2 && c.year % 4 == 0 ? 1 : 0));
    if (++c.day <= days) return;
    c.day = 1;
    if (++c.month <= 12) return;
    c.month = 1;
    // The year wraps from 99 to 0, the range two digits can hold.
    if (++c.year > 99) c.year = 0;
}
