/*
 * Finds a disc's boot executable by parsing SYSTEM.CNF and derives the serial and CRC from it, and
 * loads executables by device path. CdvdGetDiscInfo opens one IsoReader and uses it for both
 * SYSTEM.CNF and the executable, which CdvdLoadElfFromIso reads into memory. cdvdLoadElf picks
 * between a host file and the disc by the path's prefix, opening a reader of its own for the disc.
 * No state is kept between calls.
 */
#include "core/cdvd/CdvdDiscInfo.h"

#include "core/cdvd/IsoReader.h"
#include "core/ee/elf/ElfObject.h"
#include "core/iop/bios/IopHostFiles.h"

#include "common/Console.h"
#include "common/Error.h"
#include "common/StringUtil.h"

#include <cctype>

namespace {

// substr clamps to the text's length, so a text shorter than the prefix just compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

// The reader must already be open. The device prefix is skipped by length and not checked here;
// cdvdLoadElf checks it before calling.
bool CdvdLoadElfFromIso(ElfObject* elf, IsoReader& reader, std::string_view path, bool isPSXElf, Error* error) {
    // Skips 7 characters for cdrom0: and 6 for cdrom:, told apart by the character at index 5. The
    // min keeps substr from throwing on a shorter path. For example, cdrom0:\ABCD_123.45;1 loses 7
    // characters, then the backslash, then the version suffix, leaving ABCD_123.45.
    std::string_view name = path.substr(std::min<size_t>(path.size(), path.size() > 5 && path[5] == '0' ? 7 : 6));
    while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.remove_prefix(1);
    name = name.substr(0, name.find(';'));
    LogFmt(LogLevel::Dev, LogColour::Default, "cdvdLoadElf(): '{}' -> '{}' in ISO.", path, name);
    if (name.empty()) {
        Error::SetStringView(error, "ISO filename is empty.");
        return false;
    }
    std::vector<u8> bytes;
    if (!reader.ReadFile(name, &bytes, error)) return false;
    return elf->OpenData(std::string(name), std::move(bytes), isPSXElf, error);
}

bool cdvdLoadElf(ElfObject* elf, std::string_view path, bool isPSXElf, Error* error) {
    if (IsHostPath(path)) {
        // Without a colon, find gives npos and npos + 1 wraps to 0, so the whole path is passed
        // on.
        const std::string host = ResolveHostPath(path.substr(path.find(':') + 1), false);
        return elf->OpenFile(host, isPSXElf, error);
    }
    if (starts_with(path, "cdrom:") || starts_with(path, "cdrom0:")) {
        IsoReader reader;
        if (!reader.Open(error)) return false;
        return CdvdLoadElfFromIso(elf, reader, path, isPSXElf, error);
    }
    LogFmt(LogLevel::Info, kLogErrorColour, "cdvdLoadElf(): Unknown device in ELF path '{}'", path);
    return false;
}

// Returns 0 when the file cannot be opened.
u32 CdvdGetElfCrc(const std::string& path) {
    ElfObject elf;
    // The PS1 flag skips the header check: the CRC is taken over whatever the file holds.
    if (!elf.OpenFile(path, true, nullptr)) return 0;
    return elf.ComputeCrc();
}

std::string CdvdSerialFromElfPath(std::string_view path) {
    // The name starts after the last backslash, or after the last colon if there is no backslash,
    // so cdrom0:ABCD_123.45 works too.
    size_t start = path.rfind('\\');
    if (start == std::string_view::npos) start = path.rfind(':');
    std::string_view name = start == std::string_view::npos ? path : path.substr(start + 1);
    name = name.substr(0, name.rfind(';'));
    const std::string text(name);
    if (!StringUtil::WildcardMatch(text.c_str(), "????_???.??*") && !StringUtil::WildcardMatch(text.c_str(), "????" "-???.??*"))
        return {};
    std::string serial;
    for (char c : text) {
        if (c == '.') continue;
        // The cast matters because toupper is undefined for negative char values.
        serial.push_back(c == '_' ? '-' : char(std::toupper(static_cast<unsigned char>(c))));
    }
    return serial;
}

void CdvdGetDiscInfo(std::string* out_serial, std::string* out_elf_path, std::string* out_version, u32* out_crc,
                     s32* out_disc_kind) {
    std::string elfPath, version;
    s32 kind = CDVD_DISC_NONE;
    Error error;
    IsoReader reader;
    std::vector<u8> cnf;
    const bool opened = reader.Open(&error);
    const bool read = opened && reader.ReadFile("SYSTEM.CNF", &cnf, &error);
    if (read) {
        // These views point into cnf, which must stay unchanged while they are in use; version and
        // elfPath take copies.
        std::vector<std::string_view> lines;
        const std::string_view text(reinterpret_cast<const char*>(cnf.data()), cnf.size());
        // Without a final newline, end falls back to the text size and at becomes size + 1, which
        // ends the loop. In a 5-byte text with a newline at index 3, the lines are bytes 0 to 2
        // and byte 4.
        for (size_t at = 0; at <= text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            if (end > at) lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        for (size_t i = 0; i < lines.size(); i++) {
            const std::string_view line = StringUtil::StripWhitespace(lines[i]);
            const size_t equals = line.find('=');
            if (equals == std::string_view::npos) continue;
            const std::string_view key = StringUtil::StripWhitespace(line.substr(0, equals));
            const std::string_view value = StringUtil::StripWhitespace(line.substr(equals + 1));
            if (value.empty() && i + 1 == lines.size()) {
                LogWarning("(SYSTEM.CNF) Unusual or malformed entry in SYSTEM.CNF ignored:");
                LogFmt(LogLevel::Info, LogColour::Default, "  {}", line);
                continue;
            }
            if (key == "VER") {
                LogFmt(LogLevel::Dev, LogColour::Default, "(SYSTEM.CNF) Software version = {}", value);
                version = value;
            } else if (key == "BOOT") {
                LogFmt(LogLevel::Dev, LogColour::Default, "(SYSTEM.CNF) Detected PSX/PSone Disc = {}", value);
                // Path and kind are set together, so if both BOOT and BOOT2 occur, the later line
                // wins for both.
                elfPath = value;
                kind = CDVD_DISC_PS1;
            } else if (key == "BOOT2") {
                LogFmt(LogLevel::Dev, LogColour::Default, "(SYSTEM.CNF) Detected PS2 Disc = {}", value);
                elfPath = value;
                kind = CDVD_DISC_PS2;
            } else if (key == "VMODE") {
                LogFmt(LogLevel::Dev, LogColour::Default, "(SYSTEM.CNF) Disc region type = {}", value);
            }
        }
        // SYSTEM.CNF was read without failure here, so error needs a text of its own for the log
        // below.
        if (kind == CDVD_DISC_NONE) error.AssignStringView("Disc image is *not* a PlayStation or PS2 game");
    }
    if (kind == CDVD_DISC_NONE) {
        LogFmt(LogLevel::Info, kLogErrorColour, "Failed to get ELF name: {}", error.GetDescription());
        elfPath.clear();
    }

    // The CRC needs the whole executable read from the disc, so passing null saves that work. It
    // stays 0 when no game was found or loading fails, and the other outputs are still filled in.
    if (out_crc) {
        *out_crc = 0;
        if (kind != CDVD_DISC_NONE) {
            ElfObject elf;
            Error elfError;
            if (CdvdLoadElfFromIso(&elf, reader, elfPath, kind == CDVD_DISC_PS1, &elfError))
                *out_crc = elf.ComputeCrc();
            else
                LogFmt(LogLevel::Info, LogColour::Default, "Failed to load ELF info for {}: {}", elfPath,
                       elfError.GetDescription());
        }
    }
    // Also empty when the executable's name does not have the form of a serial, even though the
    // disc was recognised.
    if (out_serial) *out_serial = kind == CDVD_DISC_NONE ? std::string() : CdvdSerialFromElfPath(elfPath);
    if (out_elf_path) *out_elf_path = elfPath;
    if (out_version) *out_version = version;
    if (out_disc_kind) *out_disc_kind = kind;
}
