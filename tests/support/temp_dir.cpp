/*
 * Makes a uniquely named folder on construction and, on destruction, restores owner rights before
 * deleting the tree, ignoring errors.
 */
#include "tests/support/temp_dir.h"

#include <stdexcept>
#include <stdlib.h>

namespace qor_test {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
    // mkdtemp overwrites the six X characters in place, so the string then holds the real name.
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    // A test may have taken its own rights away to provoke a failure.
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Rights come back before increment opens the subfolder.
        if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

} // namespace qor_test
