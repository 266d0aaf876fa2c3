/*
 * Pairs a kind code with a message as the verdict on a chosen path, and declares the checks on
 * folders, network paths and a file's leading bytes.
 */
#pragma once
// What a chosen path is: a game folder, a recognised disc-image or archive kind, too small or unknown.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qor_setup {

enum DiscFileKind : uint32_t {
    kKindIso9660 = 0,
    kKindGzip = 1,
    kKindZip = 2,
    kKindChd = 3,
    kKindCso = 4,
    kKindZso = 5,
    kKind7z = 6,
    kKindRar = 7,
    kKindEcm = 8,
    kKindNero = 9,
    kKindMdfOrRawCd = 10,
    kKindCueSheet = 11,
    kKindXdelta = 12,
    kKindPpf = 13,
    kKindIps = 14,
    kKindBps = 15,
    kKindGameCube = 16,
    kKindFolderWithoutCnf = 17,
    kKindFolderWithCnf = 18,
    kKindTooSmall = 19,
    kKindUnknown = 20,
};

// A default-constructed result reads as unknown with no message, so a check that sets nothing does
// not pass for a recognised kind.
struct DiscPathCheck {
    uint32_t kind = kKindUnknown;
    std::string message;
};

inline constexpr const char* kStillDownloading = "still downloading";

DiscPathCheck check_game_folder(const std::filesystem::path& path);
bool is_network_path(const std::filesystem::path& path);

// The head is a view, not a copy: the caller's buffer must outlive the call.
bool has_iso9660_signature(std::string_view head);
bool has_cd_sync_header(std::string_view head);
bool looks_like_cue_sheet(std::string_view head);

} // namespace qor_setup
