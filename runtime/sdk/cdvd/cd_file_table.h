// The virtual disc behind the CD library: guest disc paths mapped to host files with sector numbers handed
// out in lookup order, and sector reads served from those files or from the configured disc image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace qor_setup {
struct DiscImage;
}

namespace ps2_stubs {

inline constexpr uint32_t kCdSectorBytes = 2048;
inline constexpr uint32_t kCdFirstMappedLbn = 0x100000;

struct CdMappedFile {
    std::filesystem::path hostPath;
    uint32_t size = 0;
    uint32_t lbn = 0;
    uint32_t sectors = 0;
};

// Guest path without device prefix, leading separators, surrounding blanks and version suffix; case kept.
std::string normalizeCdPath(const std::string& path);
// Key of a path relative to the disc root, with the digit runs of its name stripped of leading zeros.
// Throws std::runtime_error when the path normalizes to nothing.
std::string cdLoosePathKeyFromRelative(const std::filesystem::path& relative);
// The folder disc files are looked for in: the CD folder, else the base folder, else the current one.
std::filesystem::path cdRootFolder();

// The table, the folder index and the image source of one run. The CD handlers share one process-wide
// instance (`cd_virtual_disc`); tests make their own.
class CdVirtualDisc {
public:
    CdVirtualDisc();
    ~CdVirtualDisc();
    CdVirtualDisc(const CdVirtualDisc&) = delete;
    CdVirtualDisc& operator=(const CdVirtualDisc&) = delete;

    bool resolveCdFile(const std::string& guestPath, CdMappedFile& out);
    std::optional<CdMappedFile> findMappedFileAt(uint32_t lbn) const;
    bool readCdSectors(uint32_t lbn, uint32_t count, uint8_t* destination, uint64_t length);
    bool readHostFileAt(const std::filesystem::path& path, uint64_t offset, uint8_t* destination, uint64_t length);
    bool cdImageSectorCount(uint64_t& count);

    bool errorFlag() const { return errorFlag_; }
    void setErrorFlag(bool set) { errorFlag_ = set; }

private:
    struct OpenImage;
    bool findInIndex(const std::filesystem::path& root, const std::filesystem::path& rel,
                     std::filesystem::path& found);
    bool buildIndex(const std::filesystem::path& root);
    OpenImage* image(const std::filesystem::path& path);

    std::unordered_map<std::string, CdMappedFile> entries_;
    uint32_t nextLbn_ = kCdFirstMappedLbn;
    bool indexBuilt_ = false;
    std::filesystem::path indexedRoot_;
    std::unordered_map<std::string, std::filesystem::path> byName_, byLooseKey_;
    std::unique_ptr<OpenImage> image_;
    bool errorFlag_ = false;
};

CdVirtualDisc& cd_virtual_disc();

} // namespace ps2_stubs
