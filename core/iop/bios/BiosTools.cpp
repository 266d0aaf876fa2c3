/*
 * Recognises a BIOS dump by the file directory inside it, stages the image in BiosRomImage and
 * copies it into the EE's ROM areas. LoadBIOS takes the configured file or the first match from
 * FindBiosImage, reads its version data through LoadBiosVersion, checksums the first 4 MiB and
 * then adds the companion ROMs. CopyBIOSToMemory takes the ROMs from that buffer, so LoadBIOS has
 * to run first, and it judges by the buffer's size which of them are there.
 */
#include "core/iop/bios/BiosTools.h"

#include "core/ee/memory/EeMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Path.h"

#include <fmt/format.h>

#include <cstring>

u32 BiosVersion = 0;
u32 BiosRegion = 0;
std::string BiosDescription;
std::string BiosZone;
std::string BiosSerial;
std::string BiosPath;
u32 BiosChecksum = 0;
bool biosLacksOsd = false;
std::vector<u8> BiosRomImage;
BiosLocation biosLocation;

namespace {
constexpr u32 kRomBytes = 0x400000;
constexpr s64 kSmallestImage = 4194304, kLargestImage = 8388608;
constexpr s64 kOsdSize = 0x25A000;
// The IRX goes into the last 256 KiB of the 4 MiB ROM: 0x3C0000 + 262144 is exactly 0x400000, so
// raising either number could write past the ROM area.
constexpr u32 kIrxLimit = 262144, kIrxOffset = 0x3C0000;
constexpr int kEntrySearchLimit = 524288;

// One directory entry as it lies in the file, read in raw, so the fields must add up to 16 bytes
// without padding. Entries hold no offset; a reader has to add up the sizes of the ones before.
struct RomEntry {
    char name[10];
    u16 extSize;
    u32 size;
};
static_assert(sizeof(RomEntry) == 16);

bool read_entry(std::FILE* fp, RomEntry& e) {
    return std::fread(&e, sizeof e, 1, fp) == 1;
}

// An exact match: the byte after the compared text must be zero, so RESETB is not RESET. The text
// may have nine characters at most, or e.name[n] would lie outside the field.
bool name_is(const RomEntry& e, const char* name) {
    const size_t n = std::strlen(name);
    return std::memcmp(e.name, name, n) == 0 && e.name[n] == 0;
}

bool terminated(const RomEntry& e) {
    return std::memchr(e.name, 0, sizeof e.name) != nullptr;
}

u32 round16(u32 v) {
    return (v + 15) & ~15u;
}

// Two decimal digits; "08" and "09" are eight and nine.
u32 two_digits(const char* p) {
    u32 v = 0;
    for (int i = 0; i < 2; ++i)
        if (p[i] >= '0' && p[i] <= '9') v = v * 10 + static_cast<u32>(p[i] - '0');
    return v;
}

void zone_of(char letter, char type, std::string& zone, u32& region) {
    switch (letter) {
    case 'J': zone = "Japan"; region = 0; break;
    case 'A': zone = "USA"; region = 1; break;
    case 'E': zone = "Europe"; region = 2; break;
    case 'H': zone = "Asia"; region = 4; break;
    case 'C': zone = "China"; region = 6; break;
    case 'T': zone = type == 'Z' ? "COH-H" : "T10K"; region = 8; break;
    case 'X': zone = "Test"; region = 9; break;
    case 'P': zone = "Free"; region = 10; break;
    default: zone = std::string(1, letter); region = 0; break;
    }
}

s64 file_size(std::FILE* fp) {
    return FileSystem::GetStreamSize(fp);
}
} // namespace

// Looks for the RESET entry in 16-byte steps from the stream's present position, then walks the
// directory from there. Without a ROMVER the answer is false; the serial may have been changed by
// then, while the other outputs are written only on success.
bool LoadBiosVersion(std::FILE* fp, u32& version, std::string& description, u32& region, std::string& zone,
                     std::string& serial) {
    RomEntry e{};
    bool found = false;
    for (int i = 0; i < kEntrySearchLimit; ++i) {
        if (!read_entry(fp, e)) return false;
        if (name_is(e, "RESET")) {
            found = true;
            break;
        }
    }
    (void)found; // after the search limit the last entry read is walked
    const s64 size = file_size(fp);
    if (e.name[0] == 0) return false;
    // RESET counts as lying at offset 0, and each later file starts at the end of the one before,
    // rounded up to 16: after sizes 100 and 32, the third file starts at 112 + 32 = 144.
    u32 offset = 0;
    char romver[15] = {};
    bool have_romver = false;
    while (terminated(e)) {
        if (name_is(e, "EXTINFO")) {
            // The data lies elsewhere in the same stream, so the place in the directory is kept
            // and restored; without that the next read_entry would take file contents for an
            // entry.
            const long pos = std::ftell(fp);
            char text[16] = {};
            if (std::fseek(fp, static_cast<long>(offset) + 16, SEEK_SET) != 0 || std::fread(text, 15, 1, fp) != 1 ||
                std::fseek(fp, pos, SEEK_SET) != 0)
                break;
            serial = text;
        } else if (name_is(e, "ROMVER")) {
            const long pos = std::ftell(fp);
            if (std::fseek(fp, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(romver, 14, 1, fp) != 1 ||
                std::fseek(fp, pos, SEEK_SET) != 0)
                break;
            have_romver = true;
        }
        offset += round16(e.size);
        if (!read_entry(fp, e) || e.name[0] == 0) break;
    }
    if (!have_romver) return false;
    const u64 walked = static_cast<u64>(offset) + e.size - (e.size & ~15u) - 16;
    // ROMVER is read by position: two digits each of major and minor version, region letter,
    // machine type, then year, month and day. 0120EC20000902 gives region 2, version 0x0114 and a
    // description with v01.20(02/09/2000) and Console.
    zone_of(romver[4], romver[5], zone, region);
    const char* type = romver[5] == 'C' ? "Console" : romver[5] == 'D' ? "Devel" : "";
    description = fmt::format("{:<7} v{}{}.{}{}({}{}/{}{}/{}{}{}{})  {} {}", zone, romver[0], romver[1], romver[2],
                              romver[3], romver[12], romver[13], romver[10], romver[11], romver[6], romver[7],
                              romver[8], romver[9], type, serial);
    version = (two_digits(romver) << 8) | two_digits(romver + 2);
    LogInfo("BIOS Found: %s", description.c_str());
    // In 64 bits: a file of tens of MiB would overflow the percentage in 32.
    if (size >= 0 && static_cast<u64>(size) < walked && walked > 0)
        description += fmt::format(" {}%", static_cast<u64>(size) * 100 / walked);
    return true;
}

bool BiosTools::IsBiosImage(const std::string& path, u32& version, std::string& description, u32& region,
                            std::string& zone) {
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(path.c_str(), "rb");
    if (!fp) return false;
    std::string serial;
    return LoadBiosVersion(fp.get(), version, description, region, zone, serial);
}

std::string FindBiosImage() {
    LogInfo("Searching for a BIOS image in '%s'...", biosLocation.folder.c_str());
    std::vector<FileSystemFindData> files;
    FileSystem::FindFiles(biosLocation.folder.c_str(), "*", FILESYSTEM_FIND_FILES, &files);
    if (files.empty()) return {};
    for (const FileSystemFindData& f : files) {
        // Sizes are 64-bit: a file of several GiB in the folder is measured, not wrapped.
        if (static_cast<s64>(f.Size) < kSmallestImage || static_cast<s64>(f.Size) > kLargestImage) continue;
        u32 version, region;
        std::string description, zone;
        if (BiosTools::IsBiosImage(f.FileName, version, description, region, zone)) {
            LogInfo("Using BIOS '%s' (%s %s)", f.FileName.c_str(), description.c_str(), zone.c_str());
            return f.FileName;
        }
    }
    LogError("Unable to auto locate a BIOS image");
    return {};
}

// For /b/ps2.bin and rom1 this tries /b/ps2.bin.rom1 and then /b/ps2.rom1; an empty file counts as
// missing. BiosPath must already be set.
void LoadExtraRom(const char* name, u32 offset) {
    std::string path = fmt::format("{}.{}", BiosPath, name);
    FileSystemStatData sd;
    if (!FileSystem::StatFile(path.c_str(), &sd) || sd.Size <= 0) {
        path = Path::ReplacePathExtension(BiosPath, name);
        if (!FileSystem::StatFile(path.c_str(), &sd) || sd.Size <= 0) {
            LogInfoColor(LogColour::Gold, "BIOS %s module not found, skipping...", name);
            return;
        }
    }
    // The buffer grows only for a ROM that was found. With rom2 alone it becomes 12 MiB and the
    // rom1 part in between is zeros.
    BiosRomImage.resize(offset + kRomBytes);
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(path.c_str(), "rb");
    const size_t n = static_cast<size_t>(std::min<s64>(sd.Size, kRomBytes));
    if (!fp || std::fread(BiosRomImage.data() + offset, 1, n, fp.get()) != n)
        LogWarning("BIOS Warning: %s could not be read (permission denied?)", name);
}

bool LoadBIOS() {
    std::string path = biosLocation.fileName.empty() ? std::string()
                                                      : Path::CombinePath(biosLocation.folder, biosLocation.fileName);
    if (path.empty() || !FileSystem::FileExists(path.c_str())) {
        if (!path.empty())
            LogWarning("Configured BIOS '%s' does not exist, trying to find an alternative.",
                       biosLocation.fileName.c_str());
        path = FindBiosImage();
        if (path.empty()) return false;
    }
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(path.c_str(), "rb");
    if (!fp) return false;
    const s64 size = file_size(fp.get());
    if (size <= 0) return false;
    std::string serial;
    // The serial goes through a local because a failed parse may still have set it. A file that
    // does not parse is staged all the same, with the version globals left as they were.
    if (LoadBiosVersion(fp.get(), BiosVersion, BiosDescription, BiosRegion, BiosZone, serial)) BiosSerial = serial;
    // Assigning drops the companion ROMs of an earlier load and leaves zeros behind an image
    // shorter than 4 MiB.
    BiosRomImage.assign(kRomBytes, 0);
    const size_t n = static_cast<size_t>(std::min<s64>(size, kRomBytes));
    if (std::fseek(fp.get(), 0, SEEK_SET) != 0 || std::fread(BiosRomImage.data(), 1, n, fp.get()) != n) return false;
    biosLacksOsd = size < kOsdSize;
    // The checksum is the XOR of the 32-bit words of the 4 MiB, zero padding included; the
    // companion ROMs do not enter into it.
    u32 sum = 0;
    for (u32 i = 0; i < kRomBytes; i += 4) {
        u32 w;
        std::memcpy(&w, BiosRomImage.data() + i, 4);
        sum ^= w;
    }
    BiosChecksum = sum;
    BiosPath = path;
    LoadExtraRom("rom1", kRomBytes);
    LoadExtraRom("rom2", 2 * kRomBytes);
    return true;
}

void CopyBIOSToMemory() {
    if (BiosRomImage.size() >= kRomBytes && eeMem.ROM) std::memcpy(eeMem.ROM, BiosRomImage.data(), kRomBytes);
    if (BiosRomImage.size() >= 2 * kRomBytes && eeMem.ROM1)
        std::memcpy(eeMem.ROM1, BiosRomImage.data() + kRomBytes, kRomBytes);
    if (BiosRomImage.size() >= 3 * kRomBytes && eeMem.ROM2)
        std::memcpy(eeMem.ROM2, BiosRomImage.data() + 2 * kRomBytes, kRomBytes);
    const std::string irx = iopCoreConfig.irxPath;
    // This must follow the ROM copy, which would otherwise overwrite the IRX. A path of three
    // characters or fewer counts as none.
    if (irx.size() > 3 && eeMem.ROM) {
        FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(irx.c_str(), "rb");
        const s64 size = fp ? file_size(fp.get()) : -1;
        const size_t n = size > 0 ? static_cast<size_t>(std::min<s64>(size, kIrxLimit)) : 0;
        if (!fp || size < 0 || std::fread(eeMem.ROM + kIrxOffset, 1, n, fp.get()) != n)
            LogWarning("IRX Warning: %s could not be read", irx.c_str());
    }
    iopDebugRecord.eeThreadList = 0;
}
