/*
 * Holds the process-wide set of host folders. It starts from the current directory, and
 * configure_paths_for_elf later derives it from the executable's folder. New sets go through
 * runtime_apply_string6, which normalizes them, fills the gaps and stores the result under a
 * mutex.
 */
#include "runtime/base/runtime_paths.h"

#include <mutex>

namespace fs = std::filesystem;

namespace {

fs::path current_directory() {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd.lexically_normal();
}

fs::path mc0_in(const fs::path& folder) {
    return folder / "mc0";
}

struct PathsSingleton {
    std::mutex mutex;
    RuntimePaths paths;
    PathsSingleton() {
        paths.elfDirectory = current_directory();
        paths.hostRoot = paths.cdRoot = paths.elfDirectory;
        paths.memoryCardRoot = mc0_in(paths.elfDirectory);
    }
};

PathsSingleton& singleton() {
    static PathsSingleton s;
    return s;
}

} // namespace

const RuntimePaths& runtime_paths() {
    return singleton().paths;
}

fs::path normalize_path(const fs::path& path) {
    // Empty must stay empty, because runtime_apply_string6 reads it as a folder that was not
    // given.
    if (path.empty()) return path;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

void runtime_apply_string6(const RuntimePaths& given) {
    RuntimePaths p = given;
    for (fs::path* f :
         {&p.elfPath, &p.elfDirectory, &p.hostRoot, &p.cdRoot, &p.memoryCardRoot, &p.discImage})
        *f = normalize_path(*f);
    // The executable's folder is settled first, since the other defaults build on it. With only
    // elfPath /games/a/boot.elf given, both roots become /games/a and the memory card folder
    // /games/a/mc0.
    if (p.elfDirectory.empty() && !p.elfPath.empty()) p.elfDirectory = p.elfPath.parent_path();
    if (p.hostRoot.empty()) p.hostRoot = p.elfDirectory;
    if (p.cdRoot.empty()) p.cdRoot = p.elfDirectory;
    if (p.memoryCardRoot.empty()) p.memoryCardRoot = mc0_in(p.elfDirectory);
    PathsSingleton& s = singleton();
    std::lock_guard lk(s.mutex);
    s.paths = p;
}

void configure_paths_for_elf(const std::string& elfPath) {
    // Starting from the current set keeps discImage, which nothing below replaces.
    RuntimePaths p = runtime_paths();
    p.elfPath = normalize_path(fs::path(elfPath));
    if (!p.elfPath.empty()) p.elfDirectory = p.elfPath.parent_path();
    if (!p.elfDirectory.empty()) {
        p.hostRoot = p.cdRoot = p.elfDirectory;
        p.memoryCardRoot = mc0_in(p.elfDirectory);
    }
    runtime_apply_string6(p);
}
