/*
 * Keeps one process-wide set of host folders, which starts from the working directory. Configuring
 * an executable copies the current set, derives the folders from the executable's location and
 * passes the result on to be normalized, completed and stored as a whole under the mutex.
 */
#include "runtime/core/runtime_paths.h"

#include <mutex>

namespace fs = std::filesystem;

namespace {

std::wstring current_directory() {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? std::wstring(L".") : cwd.lexically_normal().wstring();
}

std::wstring parent_of(const std::wstring& path) {
    return fs::path(path).parent_path().wstring();
}

std::wstring mc0_in(const std::wstring& folder) {
    return (fs::path(folder) / "mc0").wstring();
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

// Built on the first call, which the language makes safe between threads, so the defaults exist
// before a caller sees them.
PathsSingleton& singleton() {
    static PathsSingleton s;
    return s;
}

} // namespace

const RuntimePaths& runtime_paths() {
    return singleton().paths;
}

std::wstring normalize_path(const std::wstring& path) {
    // Empty means not set; it must stay empty so that the fallbacks in runtime_apply_string6 still
    // apply.
    if (path.empty()) return path;
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().wstring();
}

void runtime_apply_string6(const RuntimePaths& given) {
    RuntimePaths p = given;
    for (std::wstring* f :
         {&p.elfPath, &p.elfDirectory, &p.hostRoot, &p.cdRoot, &p.memoryCardRoot, &p.discImage})
        *f = normalize_path(*f);
    // The directory comes first because the three fallbacks below derive from it. Given only
    // /games/a/boot.elf, the roots become /games/a and the card folder /games/a/mc0.
    if (p.elfDirectory.empty() && !p.elfPath.empty()) p.elfDirectory = parent_of(p.elfPath);
    if (p.hostRoot.empty()) p.hostRoot = p.elfDirectory;
    if (p.cdRoot.empty()) p.cdRoot = p.elfDirectory;
    if (p.memoryCardRoot.empty()) p.memoryCardRoot = mc0_in(p.elfDirectory);
    PathsSingleton& s = singleton();
    std::lock_guard lk(s.mutex);
    s.paths = p;
}

void configure_paths_for_elf(const std::string& elfPath) {
    // Starting from the current set keeps discImage across a change of executable.
    RuntimePaths p = runtime_paths();
    p.elfPath = normalize_path(fs::path(elfPath).wstring());
    if (!p.elfPath.empty()) p.elfDirectory = parent_of(p.elfPath);
    if (!p.elfDirectory.empty()) {
        p.hostRoot = p.cdRoot = p.elfDirectory;
        p.memoryCardRoot = mc0_in(p.elfDirectory);
    }
    runtime_apply_string6(p);
}
