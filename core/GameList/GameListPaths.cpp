#include "core/GameList/GameList.h"
#include "core/GameList/GameListState.h"

#include "common/Path.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace GameList {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The same file on disk: the file system folds letter case for this pair.
bool same_file(std::string_view a, std::string_view b) {
    struct stat sa {}, sb {};
    return stat(std::string(a).c_str(), &sa) == 0 && stat(std::string(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

std::string FoldPath(std::string_view path) {
    std::string folded(path);
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

bool PathsEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    return equal_ignoring_case(a, b) && same_file(a, b);
}

bool IsPathExcluded(std::string_view path, const std::vector<std::string>& excluded) {
    const char sep = Path::NativeSeparator();
    for (std::string_view e : excluded) {
        while (e.size() > 1 && e.back() == sep) e.remove_suffix(1);
        if (e.empty() || path.size() < e.size()) continue;
        // Whole components only: a sibling whose name extends the entry is not below it.
        if (path.size() > e.size() && path[e.size()] != sep && e.back() != sep) continue;
        if (PathsEqual(path.substr(0, e.size()), e)) return true;
    }
    return false;
}

} // namespace GameList
