// Guest device paths (host0:, cdrom0:, mc0:, rom0:, bare disc paths): parsing, module names, host folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kiro::iop {

namespace path_kind {
constexpr int32_t none = 0, host = 1, cdrom = 2, memory_card = 3, rom = 4, native = 5;
} // namespace path_kind

struct IopGuestPath {
    int32_t kind = path_kind::none;
    std::string device;
    std::string rest;
};

// The host folders of host0:, cdrom0: and mc0:, as the system's bytes.
struct IopDeviceFolders {
    std::filesystem::path host;
    std::filesystem::path cd;
    std::filesystem::path memoryCard;
};

IopGuestPath parse_iop_guest_path(std::string_view guestPath);
std::string iop_module_name(const IopGuestPath& path);
std::string iop_module_name_for_path(std::string_view guestPath);
// Native host paths ("C:\...") are refused like any path that leaves the device folders.
bool translate_iop_host_path(std::string_view guestPath, const IopDeviceFolders& folders, std::filesystem::path& out);
// A host file the guest opens is a regular file, or none yet: a named pipe or a device would hold the open, and
// with it the thread that runs the game, until some other program came to the other end.
bool is_openable_host_file(const std::filesystem::path& path);

} // namespace kiro::iop
