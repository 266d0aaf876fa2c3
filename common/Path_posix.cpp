/*
 * Answers path questions through POSIX calls: the working directory, the single root, and the
 * resolved form of a path, where a relative one is first joined to the working directory.
 */
#include "common/Path.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace Path {

std::string GetWorkingDirectory() {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof(buffer))) return {};
    return buffer;
}

std::vector<std::string> GetRootDirectoryList() {
    return {"/"};
}

// Links are followed on the longest leading part of the path that exists; the rest is kept as written.
std::string ResolveRealPath(std::string_view path) {
    std::string full = IsAbsolutePath(path) ? std::string(path) : CombinePath(GetWorkingDirectory(), path);
    const std::vector<std::string_view> components = SplitPathComponents(full);
    // With /a/link pointing to /b and /a/link/new/f missing from new on, n = 4 and n = 3 fail, n =
    // 2 gives /b, and the result is /b/new/f.
    for (size_t n = components.size(); n > 0; n--) {
        std::string prefix = "/" + JoinPathComponents(std::vector<std::string_view>(components.begin(),
                                                                                    components.begin() + n));
        char resolved[PATH_MAX];
        if (!::realpath(prefix.c_str(), resolved)) continue;
        std::string result = resolved;
        for (size_t i = n; i < components.size(); i++) {
            // A prefix can resolve to the root itself, which already ends in a slash.
            if (result.empty() || result.back() != '/') result.push_back('/');
            result.append(components[i]);
        }
        return result;
    }
    return full;
}

} // namespace Path
