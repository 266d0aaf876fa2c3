// Serial and CRC of a disc image, read through a reader of the game list's own: a scan never touches the
// disc the drive has open.
#include "core/GameList/GameList.h"

#include "common/Console.h"
#include "common/StringUtil.h"
#include "core/cdvd/CdvdDiscInfo.h"
#include "core/ee/elf/ElfObject.h"
#include "setup/disc/disc_image.h"
#include "setup/disc/iso9660.h"

#include <fmt/format.h>

#include <memory>
#include <optional>

namespace GameList {
namespace {

// Disc type codes of the drive: PS1 CD, PS2 CD, PS2 DVD; anything else is not a game disc.
constexpr s32 kDiscPS1 = 0x10, kDiscPS2CD = 0x12, kDiscPS2DVD = 0x14, kDiscUnknown = 0xFF;
// Above this many 2048-byte sectors an image can only be a DVD.
constexpr u64 kDvdSectorThreshold = 452849;
constexpr u64 kMaxSystemCnfBytes = 4096;
constexpr u64 kMaxElfBytes = 64ull << 20;
constexpr u64 kElfReadPieceBytes = 64 * 1024;

struct BootLine {
    std::string path;
    bool ps2 = false;
};

// The BOOT2 (PS2) or BOOT (PS1) value of SYSTEM.CNF.
std::optional<BootLine> parse_system_cnf(std::string_view text) {
    std::optional<BootLine> found;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = StringUtil::StripWhitespace(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = StringUtil::StripWhitespace(line.substr(0, eq));
        const std::string_view value = StringUtil::StripWhitespace(line.substr(eq + 1));
        if (key == "BOOT2") found = BootLine{std::string(value), true};
        else if (key == "BOOT" && !found) found = BootLine{std::string(value), false};
    }
    return found;
}

// "cdrom0:\DIR\NAME.EXT;1" as the file table names it: "DIR/NAME.EXT".
std::string iso_path_of(std::string_view boot) {
    const size_t colon = boot.find(':');
    if (colon != std::string_view::npos) boot.remove_prefix(colon + 1);
    while (!boot.empty() && (boot.front() == '\\' || boot.front() == '/')) boot.remove_prefix(1);
    const size_t semi = boot.find(';');
    std::string path(boot.substr(0, semi));
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// The ELF's game CRC summed while it is read in pieces: a large executable never sits whole in memory, and
// each piece is summed while it is still in the processor's cache. 0 when the file cannot be read whole.
u32 elf_crc(qor_setup::DiscImage& image, u64 offset, u64 size) {
    static_assert(kElfReadPieceBytes % 4 == 0, "pieces must hold whole words to combine");
    const auto piece = std::make_unique_for_overwrite<u8[]>(static_cast<size_t>(std::min(size, kElfReadPieceBytes)));
    u32 crc = 0;
    for (u64 done = 0; done < size;) {
        const u64 n = std::min(size - done, kElfReadPieceBytes);
        if (!qor_setup::read_disc_bytes(image, offset + done, piece.get(), n)) return 0;
        crc ^= ElfObject::CrcOfWords(piece.get(), static_cast<size_t>(n));
        done += n;
    }
    return crc;
}

} // namespace

bool GetIsoSerialAndCRC(const std::string& path, s32* disc_type, std::string* serial, u32* crc) {
    qor_setup::DiscImage image;
    std::string error;
    std::optional<qor_setup::IsoPathLookup> iso;
    // Only the directories along the two paths are read, as the drive does, not the disc's whole tree.
    if (qor_setup::open_disc_image(image, path, error)) iso.emplace(image);
    if (!iso || !iso->ok()) {
        if (error.empty()) error = "not an ISO 9660 disc image";
        LogFmt(LogLevel::Info, kLogErrorColour, "(GameList::GetIsoSerialAndCRC) CDVD open of '{}' failed: {}", path,
                    error);
        return false;
    }
    *disc_type = kDiscUnknown;
    serial->clear();
    *crc = 0;
    std::optional<BootLine> boot;
    if (const auto cnf = iso->find("SYSTEM.CNF"); cnf && cnf->size <= kMaxSystemCnfBytes) {
        std::string text(cnf->size, '\0');
        if (qor_setup::read_disc_bytes(image, cnf->lba * qor_setup::kDiscSectorBytes, text.data(), cnf->size))
            boot = parse_system_cnf(text);
    } else if (iso->find("PSX.EXE")) {
        *disc_type = kDiscPS1;
    }
    if (!boot) return true;
    const u64 sectors = qor_setup::disc_image_size(image) / qor_setup::kDiscSectorBytes;
    *disc_type = !boot->ps2 ? kDiscPS1 : sectors > kDvdSectorThreshold ? kDiscPS2DVD : kDiscPS2CD;
    *serial = CdvdSerialFromElfPath(boot->path);
    if (const auto elf = iso->find(iso_path_of(boot->path));
        elf && elf->size <= kMaxElfBytes && (!boot->ps2 || ElfObject::CheckSize(static_cast<s64>(elf->size), nullptr)))
        *crc = elf_crc(image, elf->lba * qor_setup::kDiscSectorBytes, elf->size);
    return true;
}

} // namespace GameList
