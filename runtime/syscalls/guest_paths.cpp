/*
 * Turns a guest path into a host path in two steps: the device prefix selects a base folder, then
 * the rest is normalised and joined below it. An unset folder falls back to the ELF's folder and
 * then to the current directory. Only strings are worked on, so a result does not mean that the
 * file exists.
 */
#include "runtime/syscalls/guest_paths.h"

#include "runtime/base/runtime_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

enum class DeviceKind { Other = 0, Host = 1, Cdrom = 2, MemoryCard = 3, Rom = 4, Native = 5 };

struct ParsedPath {
    DeviceKind kind;
    std::string rest;
};

ParsedPath parse_device(const std::string& path) {
    // Tested before the device names, or the drive letter would be taken for one. "C:/x" is
    // Native, while "C:x" ends up as Other.
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        (path[2] == '/' || path[2] == '\\'))
        return {DeviceKind::Native, path};
    const size_t colon = path.find(':');
    std::string rest = colon == std::string::npos ? path : path.substr(colon + 1);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    if (colon == std::string::npos) return {DeviceKind::Cdrom, rest};
    const std::string device = path.substr(0, colon);
    // Device names are compared exactly, so "HOST0:" is Other and gets no host path.
    if (device == "host0" || device == "host") return {DeviceKind::Host, rest};
    if (device == "cdrom0" || device == "cdrom") return {DeviceKind::Cdrom, rest};
    if (device == "mc0") return {DeviceKind::MemoryCard, rest};
    if (device == "rom0") return {DeviceKind::Rom, rest};
    return {DeviceKind::Other, rest};
}

fs::path first_set(std::initializer_list<const fs::path*> candidates, const fs::path& fallback) {
    for (const fs::path* c : candidates)
        if (!c->empty()) return *c;
    return fallback;
}

} // namespace

std::string guest_path_to_host(const std::string& guestPath) {
    if (guestPath.empty()) return {};
    const ParsedPath parsed = parse_device(guestPath);
    const RuntimePaths& paths = runtime_paths();
    std::error_code ec;
    // The error_code overload reports failure by an empty path instead of throwing.
    const fs::path cwd = fs::current_path(ec);
    fs::path base;
    switch (parsed.kind) {
    case DeviceKind::Host:
        base = first_set({&paths.hostRoot, &paths.elfDirectory}, cwd);
        break;
    case DeviceKind::Cdrom:
        base = first_set({&paths.cdRoot, &paths.elfDirectory}, cwd);
        break;
    case DeviceKind::MemoryCard:
        base = paths.memoryCardRoot.empty() ? first_set({&paths.elfDirectory}, cwd) / "mc0"
                                            : paths.memoryCardRoot;
        break;
    default:
        return {}; // other devices, rom0: and absolute host paths have no host file here
    }
    // The rest is taken relative to the base, and may not climb out of it.
    std::string rest = parsed.rest;
    // An absolute right-hand side would replace the base in the join below. A rest of nothing but
    // slashes is erased whole and yields the base itself.
    rest.erase(0, rest.find_first_not_of('/'));
    const fs::path relative = fs::path(rest).lexically_normal();
    // Normalising leaves any unresolved ".." at the front, so one look is enough: "a/../b" becomes
    // "b", while "a/../../b" becomes "../b" and is refused.
    if (!relative.empty() && *relative.begin() == "..") return {};
    return (base / relative).lexically_normal().string();
}
