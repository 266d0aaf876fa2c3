/*
 * Computes one SHA-256 over a folder tree from the relative path, size and contents of its regular
 * files. The files are collected first and sorted by path, so the order in which the file system
 * lists them does not matter. A detected failure sets error and returns an empty string. Folders
 * add nothing themselves, so an empty one leaves the digest unchanged.
 */
#include "setup/records/folder_digest.h"

#include "common/Sha256Digest.h"
#include "setup/disc/path_text.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

constexpr size_t kReadBytes = 65536;

} // namespace

std::string path_to_utf8_generic(const fs::path& path) {
    std::string text = string_from_path(path);
    // Gives names one spelling for sorting and hashing: "a\b" becomes "a/b".
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string folder_tree_sha256(const fs::path& root, std::string& error) {
    error.clear();
    const std::string root_text = path_to_utf8_generic(root);
    std::error_code ec;
    if (!fs::is_directory(fs::status(root, ec)) || ec) {
        error = "not a folder: " + root_text;
        return {};
    }
    std::vector<std::pair<std::string, fs::path>> files;
    fs::recursive_directory_iterator it(root, ec);
    if (ec) {
        error = "cannot read " + root_text + ": " + ec.message();
        return {};
    }
    for (const fs::recursive_directory_iterator end; it != end;) {
        const fs::path full = it->path();
        // Relative to the root, so the same tree has the same digest wherever it lies.
        const std::string name = path_to_utf8_generic(full.lexically_relative(root));
        // Does not follow links, so a link is seen as such and refused; following it could bring
        // in data from outside the tree.
        const fs::file_status st = fs::symlink_status(full, ec);
        if (ec) {
            error = "cannot read the status of " + name + ": " + ec.message();
            return {};
        }
        if (fs::is_symlink(st)) {
            error = "symbolic link not allowed: " + name;
            return {};
        }
        if (fs::is_regular_file(st))
            files.emplace_back(name, full);
        else if (!fs::is_directory(st)) {
            error = "not a regular file: " + name;
            return {};
        }
        it.increment(ec);
        if (ec) {
            error = "cannot read " + root_text + ": " + ec.message();
            return {};
        }
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Sha256Digest digest;
    const auto buffer = std::make_unique<char[]>(kReadBytes);
    for (const auto& [name, full] : files) {
        const uintmax_t size = fs::file_size(full, ec);
        if (ec) {
            error = "cannot read the size of " + name + ": " + ec.message();
            return {};
        }
        // The extra byte is the string's terminating zero, which marks where the path ends and the
        // size begins.
        digest.Update(name.data(), name.size() + 1);
        // The size goes in lowest byte first whatever the host's byte order: 258 becomes 2, 1 and
        // six zeros.
        uint8_t le[8];
        for (int i = 0; i < 8; ++i)
            le[i] = uint8_t(uint64_t(size) >> (8 * i));
        digest.Update(le, sizeof le);
        std::ifstream in(full, std::ios::binary);
        if (!in.is_open()) {
            error = "cannot open " + name;
            return {};
        }
        for (uintmax_t left = size; left > 0;) {
            const size_t want = size_t(std::min<uintmax_t>(left, kReadBytes));
            in.read(buffer.get(), std::streamsize(want));
            // The size is already part of the digest, so a file that has since become shorter ends
            // the whole run.
            if (size_t(in.gcount()) != want) {
                error = "file changed while it was read: " + name;
                return {};
            }
            digest.Update(buffer.get(), want);
            left -= want;
        }
    }
    return digest.FinalHex();
}

} // namespace qor_setup
