// The card management of the settings pages and the configuration defaults: default names, the listing
// of the memory-card folder, one card's details and the creation of new cards.
#include "core/SIO/Memcard/FileMcd.h"

#include "core/SIO/Memcard/MemcardEcc.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/Path.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kSuperblockName = "_zamrix_superblock";
constexpr char kFormatText[] = "Sony PS2 Memory Card Format";

std::string translated(const char* text) {
    return std::string(Host::TranslateView("MemoryCard", text));
}

CardFileType file_type_of_size(s64 size) {
    switch (size) {
    case 0x800000:
    case 0x840000: return CardFileType::Ps2_8MB;
    case 0x1000000:
    case 0x1080000: return CardFileType::Ps2_16MB;
    case 0x2000000:
    case 0x2100000: return CardFileType::Ps2_32MB;
    case 0x4000000:
    case 0x4200000: return CardFileType::Ps2_64MB;
    case 0x20000: return CardFileType::Ps1_128KB;
    default: return CardFileType::Other;
    }
}

// A folder card is formatted once its superblock file holds the format text.
bool folder_card_formatted(const std::string& path) {
    FileSystem::ManagedCFilePtr fp =
        FileSystem::OpenManagedCFile(Path::CombinePath(path, kSuperblockName).c_str(), "rb");
    char text[sizeof(kFormatText) - 1];
    return fp && std::fread(text, sizeof text, 1, fp.get()) == 1 && std::memcmp(text, kFormatText, sizeof text) == 0;
}

std::optional<CardListEntry> file_entry(const std::string& name, const std::string& path, s64 modified, s64 size) {
    if (size < FileMcd::kPs1CardSize) return std::nullopt;
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedSharedCFile(path.c_str(), "rb",
                                                                       FileSystem::FileShareMode::DenyNone);
    return CardListEntry{name,
                         path,
                         modified,
                         CardType::File,
                         file_type_of_size(size),
                         static_cast<u32>(size),
                         fp && FileMcd::IsFormatted(fp.get())};
}

CardListEntry folder_entry(const std::string& name, const std::string& path, s64 modified, bool formatted) {
    return CardListEntry{name, path, modified, CardType::Folder, CardFileType::Other, 0, formatted};
}

bool has_card_extension(std::string_view name) {
    if (name.size() <= 3) return false;
    for (const char* ext : {".ps2", ".mcr", ".mcd", ".bin", ".mc2"})
        if (name.size() >= 4 && name.substr(name.size() - 4) == ext) return true;
    return false;
}

} // namespace

std::string FileMcd::GetDefaultName(u32 slot) {
    if (slot < 2) return fmt::format("Mcd{:03d}.ps2", slot + 1);
    if (slot < 5) return fmt::format("Mcd-Multitap1-Slot{:02d}.ps2", slot);
    return fmt::format("Mcd-Multitap2-Slot{:02d}.ps2", slot - 3);
}

bool FileMcd::IsFormatted(std::FILE* fp) {
    const s64 position = FileSystem::FTell64(fp);
    if (std::fseek(fp, 0, SEEK_SET) != 0) {
        std::fseek(fp, static_cast<long>(position), SEEK_SET);
        return false;
    }
    char head[sizeof(kFormatText) - 1];
    const bool read = std::fread(head, sizeof head, 1, fp) == 1;
    std::fseek(fp, static_cast<long>(position), SEEK_SET);
    if (!read) return false;
    return std::memcmp(head, kFormatText, sizeof head) == 0 || (head[0] == 'M' && head[1] == 'C');
}

bool FileMcd::IsFolderCard(const std::string& path) {
    return FileSystem::FileExists(Path::CombinePath(path, kSuperblockName).c_str());
}

std::vector<CardListEntry> FileMcd::ListAvailableCards(bool include_in_use) {
    std::vector<FileSystemFindData> found;
    FileSystem::FindFiles(EmuFolders::MemoryCards.c_str(), "*",
                          FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_FOLDERS | FILESYSTEM_FIND_HIDDEN_FILES, &found);
    std::vector<CardListEntry> cards;
    for (const FileSystemFindData& fd : found) {
        const std::string name(Path::GetPathFileName(fd.FileName));
        if (!include_in_use &&
            std::any_of(EmuConfig.Mcd.begin(), EmuConfig.Mcd.end(), [&](const auto& m) { return m.Filename == name; }))
            continue;
        if (!has_card_extension(name)) continue;
        if (fd.Attributes & FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY) {
            if (IsFolderCard(fd.FileName))
                cards.push_back(folder_entry(name, fd.FileName, fd.ModificationTime, folder_card_formatted(fd.FileName)));
            continue;
        }
        if (auto entry = file_entry(name, fd.FileName, fd.ModificationTime, static_cast<s64>(fd.Size)))
            cards.push_back(std::move(*entry));
    }
    std::sort(cards.begin(), cards.end(), [](const CardListEntry& a, const CardListEntry& b) { return a.name < b.name; });
    return cards;
}

std::optional<CardListEntry> FileMcd::GetCardInfo(const std::string& name) {
    const std::string path = Path::CombinePath(EmuFolders::MemoryCards, name);
    FileSystemStatData sd;
    if (!FileSystem::StatFile(path.c_str(), &sd)) return std::nullopt;
    if (sd.Attributes & FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY) {
        if (!IsFolderCard(path)) return std::nullopt;
        return folder_entry(name, path, sd.ModificationTime, true);
    }
    return file_entry(name, path, sd.ModificationTime, sd.Size);
}

bool FileMcd::CreateNewCard(const std::string& name, CardType type, CardFileType file_type) {
    const std::string path = Path::CombinePath(EmuFolders::MemoryCards, name);
    const std::string title = translated("Memory Card Creation Failed");
    if (type == CardType::File) {
        if (file_type == CardFileType::Other || static_cast<u32>(file_type) > 5) return false;
        Error error;
        FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(path.c_str(), "wb", &error);
        if (!fp) {
            Host::ReportErrorAsync(title, fmt::format(fmt::runtime(translated("Failed to create memory card. The error "
                                                                              "was:\n{}")),
                                                      error.GetDescription()));
            return false;
        }
        static constexpr u32 kSizes[] = {0, 0x840000, 0x1080000, 0x2100000, 0x4200000};
        u32 block_size, blocks;
        if (file_type == CardFileType::Ps1_128KB) {
            LogInfo("(FileMcd) Creating new PSX 128 KiB memory card: '%s'", path.c_str());
            block_size = 8192;
            blocks = 16;
        } else {
            const u32 size = kSizes[static_cast<u32>(file_type)];
            LogInfo("(FileMcd) Creating new PS2 %uMB memory card: '%s'", size / 1081344, path.c_str());
            block_size = kMcdEraseBlockRaw;
            blocks = size / kMcdEraseBlockRaw;
        }
        const std::vector<u8> block(block_size, 0xFF);
        for (u32 i = 0; i < blocks; i++)
            if (std::fwrite(block.data(), block.size(), 1, fp.get()) != 1) {
                Host::ReportErrorAsync(title, fmt::format("Failed to write memory card file:\n{}", path));
                return false;
            }
        return true;
    }
    if (type == CardType::Folder) {
        LogInfo("(FileMcd) Creating new PS2 folder memory card: '%.*s'", static_cast<int>(name.size()), name.data());
        Error error;
        if (!FileSystem::CreateDirectoryPath(path.c_str(), false, &error)) {
            Host::ReportErrorAsync(title, fmt::format(fmt::runtime(translated("Failed to create directory. The error "
                                                                              "was:\n{}")),
                                                      error.GetDescription()));
            return false;
        }
        FileSystem::ManagedCFilePtr fp =
            FileSystem::OpenManagedCFile(Path::CombinePath(path, kSuperblockName).c_str(), "wb", &error);
        if (!fp) {
            Host::ReportErrorAsync(title, fmt::format(fmt::runtime(translated("Failed to create superblock. The error "
                                                                              "was:\n{}")),
                                                      error.GetDescription()));
            return false;
        }
        return true;
    }
    return false;
}
