/*
 * Splits a guest path into a device kind, a device name and the rest, then derives a module name
 * or a host path from those parts. Parsing ignores the case of the prefix but keeps the case of
 * the rest. Translation joins the rest to the folder of its device and refuses whatever would
 * lexically leave that folder.
 */
#include "iop/host_files/iop_guest_path.h"

#include <algorithm>
#include <cctype>

namespace kiro::iop {
namespace {

struct Prefix {
    std::string_view text;
    int32_t kind;
    std::string_view device;
};

// The texts must be lower case, since they are compared with a lowered path. The colon keeps
// "host:" from matching "host0:", so the order does not matter.
constexpr Prefix kPrefixes[] = {
    {"host0:", path_kind::host, "host0"},   {"host:", path_kind::host, "host"},
    {"cdrom0:", path_kind::cdrom, "cdrom0"}, {"cdrom:", path_kind::cdrom, "cdrom"},
    {"mc0:", path_kind::memory_card, "mc0"}, {"rom0:", path_kind::rom, "rom0"},
};

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void clean_rest(std::string& rest) {
    std::replace(rest.begin(), rest.end(), '\\', '/');
    // The leading slashes must go, or joining the rest to a folder would replace that folder. With
    // nothing but slashes the search returns npos and the whole string is erased.
    rest.erase(0, rest.find_first_not_of('/'));
    // An ISO 9660 version suffix (";1") goes; a ';' followed by anything else stays.
    const size_t semi = rest.rfind(';');
    // "DATA/A.BIN;1" becomes "DATA/A.BIN"; a lone ';' at the end stays.
    if (semi != std::string::npos && semi + 1 < rest.size() &&
        std::all_of(rest.begin() + semi + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        rest.resize(semi);
}

} // namespace

IopGuestPath parse_iop_guest_path(std::string_view guestPath) {
    IopGuestPath out;
    if (guestPath.empty()) return out;
    const std::string lower = lowered(guestPath);
    bool matched = false;
    for (const Prefix& p : kPrefixes) {
        if (lower.starts_with(p.text)) {
            out = {p.kind, std::string(p.device), std::string(guestPath.substr(p.text.size()))};
            matched = true;
            break;
        }
    }
    if (!matched) {
        // A native path returns here without clean_rest, so it keeps its backslashes;
        // iop_module_name converts them itself for that reason.
        if (guestPath.size() >= 3 && std::isalpha(static_cast<unsigned char>(guestPath[0])) && guestPath[1] == ':' &&
            (guestPath[2] == '/' || guestPath[2] == '\\'))
            return {path_kind::native, "native", std::string(guestPath)};
        // A colon left over at this point means an unknown device, and the kind stays none. A path
        // without a colon is taken as a disc path.
        if (guestPath.find(':') != std::string_view::npos) return out;
        out = {path_kind::cdrom, "cdrom0", std::string(guestPath)};
    }
    clean_rest(out.rest);
    return out;
}

// "cdrom0:\MODULES\SIO2MAN.IRX;1" gives "sio2man": parsing drops the version, then the folders and
// the extension go. A file called just ".irx" keeps its name.
std::string iop_module_name(const IopGuestPath& path) {
    if (path.kind == path_kind::none) return {};
    std::string rest = path.rest;
    std::replace(rest.begin(), rest.end(), '\\', '/');
    const size_t slash = rest.rfind('/');
    std::string name = lowered(slash == std::string::npos ? rest : rest.substr(slash + 1));
    if (name.size() > 4 && name.ends_with(".irx")) name.resize(name.size() - 4);
    return name;
}

std::string iop_module_name_for_path(std::string_view guestPath) {
    return iop_module_name(parse_iop_guest_path(guestPath));
}

bool translate_iop_host_path(std::string_view guestPath, const IopDeviceFolders& folders, std::filesystem::path& out) {
    namespace fs = std::filesystem;
    out.clear();
    const IopGuestPath parsed = parse_iop_guest_path(guestPath);
    const fs::path* base = nullptr;
    switch (parsed.kind) {
    case path_kind::host: base = &folders.host; break;
    case path_kind::cdrom: base = &folders.cd; break;
    case path_kind::memory_card: base = &folders.memoryCard; break;
    default: return false; // unknown devices, rom0: and native host paths have no host file
    }
    // An unset folder is refused; joined to an empty base, the rest would resolve against the
    // process's working directory.
    if (base->empty()) return false;
    // Folding comes before the ".." test: "a/../b" becomes "b" and passes, while "a/../../b"
    // becomes "../b" and is refused.
    const fs::path rest = fs::path(parsed.rest).lexically_normal();
    if (rest.has_root_name() || rest.has_root_directory()) return false;
    for (const fs::path& element : rest)
        if (element == "..") return false;
    // "host0:" alone (or a path that folds to nothing) names the device folder itself.
    const fs::path folder = base->lexically_normal();
    out = rest.empty() || rest == "." ? folder : (folder / rest).lexically_normal();
    return true;
}

bool is_openable_host_file(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    // On a status error the type is neither not_found nor regular, so the answer is false.
    return st.type() == std::filesystem::file_type::not_found || std::filesystem::is_regular_file(st);
}

} // namespace kiro::iop
