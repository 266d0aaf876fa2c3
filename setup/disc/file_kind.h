#pragma once
// Which paths may be opened as a disc image: opening a named pipe or a terminal would wait for a writer.
#include <filesystem>

namespace qor_setup {

// Null for a regular file, a block device (a disc drive may be one) or a path that does not exist (its open
// fails as usual); otherwise what the path is instead, such as "a named pipe".
const char* unreadable_file_kind(const std::filesystem::path& path);
// The same for a kind already known (from an open file, say); null for a regular file, a block device or none.
const char* unreadable_kind(std::filesystem::file_type type);

} // namespace qor_setup
