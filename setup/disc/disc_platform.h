#pragma once
// What the disc code needs of the operating system, in its own terms.
#include <cstdio>
#include <filesystem>

namespace qor_setup {

enum class KnownFolder { Documents, Downloads, Desktop };

// The user's folder of that kind, or an empty path when the system has none.
std::filesystem::path known_folder(KnownFolder which);

// True when an absolute path without a network prefix lies on a network drive or share mount.
bool is_remote_drive(const std::filesystem::path& absolute);

// True when the path is a symbolic link or a mount point (junction), read without following links.
bool is_link_or_junction(const std::filesystem::path& path);

// fopen on a filesystem path (mode as fopen takes it); errno tells why it failed.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

} // namespace qor_setup
