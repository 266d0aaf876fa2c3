/*
 * Keeps the single card state with its lock, places each port on a host folder and turns guest
 * paths into host paths. A guest path is first made absolute on the card by mc_resolve_guest_path,
 * then placed under the port's folder by mc_host_path, which refuses anything outside it. Apart
 * from mc_state_snapshot, the functions here do not take the lock, so callers hold it around the
 * shared state. The mutex is not recursive: a caller holding it must not ask for a snapshot.
 */
#include "runtime/sdk/mc/mc_state.h"

#include "runtime/base/runtime_paths.h"

#include "common/StringUtil.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace ps2_stubs {

namespace {

// A base with a trailing separator would make port 1's card a folder inside port 0's, which formatting
// port 0 would then remove: the separator goes.
fs::path without_trailing_separator(fs::path p) {
    p = p.lexically_normal();
    // After normalising, "cards/mc0/" has an empty filename, and its parent is "cards/mc0". The
    // root test ends the loop for "/", which is its own parent.
    while (!p.empty() && p != p.root_path() && p.filename().empty())
        p = p.parent_path();
    return p;
}

fs::path mc_base_folder() {
    const RuntimePaths& paths = runtime_paths();
    fs::path base;
    if (!paths.memoryCardRoot.empty()) {
        base = fs::path(paths.memoryCardRoot);
    } else if (!paths.elfDirectory.empty()) {
        base = fs::path(paths.elfDirectory) / "mc0";
    } else {
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        base = ec ? fs::path("mc0") : cwd / "mc0";
    }
    return without_trailing_separator(base);
}

} // namespace

McCardState::~McCardState() {
    closeFilesOf(-1);
}

int32_t McCardState::registerOpenFile(std::FILE* stream, int32_t port, const fs::path& host) {
    if (openFiles.size() >= kMcMaxOpenFiles) return kMcTooManyOpen;
    // Gaps are filled first: with 0 and 2 open, the new file gets 1. The size check above keeps
    // the descriptor below kMcMaxOpenFiles.
    int32_t d = 0;
    while (openFiles.count(d))
        ++d;
    openFiles.emplace(d, McOpenFile{d, stream, port, host});
    nextDescriptor = 0;
    while (nextDescriptor < kMcMaxOpenFiles && openFiles.count(nextDescriptor))
        ++nextDescriptor;
    return d;
}

bool McCardState::closeOpenFile(int32_t descriptor) {
    auto it = openFiles.find(descriptor);
    if (it == openFiles.end()) return false;
    // fclose also writes out buffered data, so its failure can mean lost writes. The entry goes
    // either way, because the stream cannot be used after fclose.
    const bool ok = !it->second.stream || std::fclose(it->second.stream) == 0;
    openFiles.erase(it);
    nextDescriptor = 0;
    while (nextDescriptor < kMcMaxOpenFiles && openFiles.count(nextDescriptor))
        ++nextDescriptor;
    return ok;
}

void McCardState::closeFilesOf(int32_t port) {
    // Descriptors are gathered first because closeOpenFile erases from the map, which would
    // invalidate the loop's iterator.
    std::vector<int32_t> doomed;
    for (const auto& [d, f] : openFiles)
        if (port < 0 || f.port == port) doomed.push_back(d);
    for (int32_t d : doomed)
        closeOpenFile(d);
}

// There is one slot, so a new command replaces a result that was not yet collected.
void McCardState::record(int32_t command, int32_t result) {
    latch.lastCommand = command;
    latch.lastResult = result;
    latch.resultPending = true;
}

McCardState& mc_card_state() {
    static McCardState state;
    return state;
}

std::mutex& mc_state_lock() {
    static std::mutex lock;
    return lock;
}

int32_t& mc_select_cursor() {
    static int32_t cursor = 0;
    return cursor;
}

bool mc_port_valid(int32_t port, int32_t slot) {
    return port >= 0 && port < kMcPorts && slot == 0;
}

fs::path mc_port_folder(int32_t port) {
    const fs::path base = mc_base_folder();
    if (port < 1) return base;
    const std::string name = base.filename().string();
    // The second card is a sibling of the first: "mc0" in any case leads to "mc1", and "cards" to
    // "cards_slot1". Only a base without a name, such as "/", gets "mc1" inside it.
    if (StringUtil::ToLowerString(name) == "mc0") return (base.parent_path() / "mc1").lexically_normal();
    if (name.empty()) return (base / "mc1").lexically_normal();
    return (base.parent_path() / (name + "_slot" + std::to_string(port))).lexically_normal();
}

void mc_ensure_port_folder(int32_t port) {
    std::error_code ec;
    fs::create_directories(mc_port_folder(port), ec);
}

std::vector<std::string> mc_split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// With cwd "/SAVE", "mc0:..\A" loses its prefix, starts from SAVE, drops it for ".." and gives
// "/A". A ".." at the root stays there. The prefix is dropped without choosing a port.
std::string mc_resolve_guest_path(const McPortState& port, const std::string& given) {
    std::string path = given;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.size() >= 4) {
        const std::string prefix = StringUtil::ToLowerString(path.substr(0, 4));
        if (prefix == "mc0:" || prefix == "mc1:") path.erase(0, 4);
    }
    std::vector<std::string> out;
    if (path.empty() || path.front() != '/') out = mc_split_path(port.cwd);
    for (const std::string& part : mc_split_path(path)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(part);
    }
    std::string card = "/";
    for (size_t i = 0; i < out.size(); ++i)
        card += (i ? "/" : "") + out[i];
    return card;
}

bool mc_host_path(int32_t port, const std::string& cardPath, fs::path& out) {
    const fs::path folder = mc_port_folder(port);
    fs::path host = folder;
    if (cardPath.size() > 1) {
        const fs::path rel(cardPath.substr(1));
        if (rel.has_root_path()) return false; // a drive or root would replace the folder
        host /= rel;
    }
    host = host.lexically_normal();
    // The card root gives "." and passes; a first component of ".." means the path left the
    // folder. The out path is set only on success.
    const fs::path back = host.lexically_relative(folder);
    if (back.empty() || *back.begin() == "..") return false;
    out = host;
    return true;
}

bool mc_is_directory(const fs::path& p) {
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(p, ec);
    return !ec && s.type() == fs::file_type::directory;
}

void mc_state_snapshot(McStateSnapshot& out) {
    std::lock_guard lock(mc_state_lock());
    const McCardState& s = mc_card_state();
    out = McStateSnapshot{};
    out.nextDescriptor = s.nextDescriptor;
    out.lastCommand = s.latch.lastCommand;
    out.lastResult = s.latch.lastResult;
    out.selectCursor = mc_select_cursor();
    for (int32_t p = 0; p < kMcPorts; ++p)
        out.ports[p] = {p, s.ports[p].cwd, s.ports[p].formatted, mc_port_folder(p)};
    for (const auto& [d, f] : s.openFiles)
        out.files.push_back({d, f.port, f.hostPath});
    // The map has no set order, so sorting by descriptor makes snapshots comparable.
    std::sort(out.files.begin(), out.files.end(),
              [](const McSnapshotFile& a, const McSnapshotFile& b) { return a.descriptor < b.descriptor; });
}

} // namespace ps2_stubs
