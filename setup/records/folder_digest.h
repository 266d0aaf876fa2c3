#pragma once
// One SHA-256 over a folder tree: each regular file's relative name, a NUL, its size (8 bytes, little
// endian) and its bytes, in byte order of the names.
#include <filesystem>
#include <string>

namespace qor_setup {

std::string path_to_utf8_generic(const std::filesystem::path& path);
// Empty with an error text when the tree holds a link or anything but files and folders.
std::string folder_tree_sha256(const std::filesystem::path& root, std::string& error);
inline std::string digest_folder_tree(const std::filesystem::path& root, std::string& error) {
    return folder_tree_sha256(root, error);
}

} // namespace qor_setup
