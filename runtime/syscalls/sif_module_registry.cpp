/*
 * Tracks IOP modules by id, with a reference count, and maps each normalised name to the id that
 * holds it now. Loading adds a record or a reference, and releasing takes a reference away but
 * keeps the record. The functions that use the tables lock the registry's mutex themselves and
 * hand out copies, so their results stay valid after the lock is gone.
 */
#include "runtime/syscalls/sif_module_registry.h"

#include "runtime/base/runtime_log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<int32_t, SifModuleRecord> byId;
    std::map<std::string, int32_t> byPath;
    // Kept above every id recorded so far.
    int32_t nextId = 1;
    uint32_t logCount = 0;
};

constexpr uint32_t kModuleLogLines = 24;

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

// Not recursive, so a holder must not call the functions here that lock it.
std::mutex& sif_module_mutex() {
    return registry().mutex;
}

// "\MODULES\SIO2MAN.IRX;1" becomes "modules/sio2man.irx". The suffix goes only when digits alone
// follow the first semicolon, so "a.irx;" keeps its semicolon. A path of only slashes becomes
// empty.
std::string sif_module_name(std::string_view path) {
    std::string name(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    const size_t semi = name.find(';');
    if (semi != std::string::npos && semi + 1 < name.size() &&
        std::all_of(name.begin() + long(semi) + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        name.resize(semi);
    name.erase(0, name.find_first_not_of('/'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

void sif_module_record_loaded(int32_t id, const std::string& key) {
    const std::string modulePath = sif_module_name(key);
    if (modulePath.empty()) return;
    Registry& r = registry();
    std::lock_guard lk(r.mutex);
    auto existing = r.byId.find(id);
    // The same id and name again is another reference to the loaded module, not a new record.
    if (existing != r.byId.end() && existing->second.name == modulePath) {
        ++existing->second.references;
        existing->second.loaded = true;
        return;
    }
    // The id now stands for a different module. Its old name is unmapped only if it still points
    // to this id, since another id may have taken that name over.
    if (existing != r.byId.end()) {
        auto old = r.byPath.find(existing->second.name);
        if (old != r.byPath.end() && old->second == id) r.byPath.erase(old);
    }
    // The name moves to a new id. The earlier record stays in byId, but unloaded and without
    // references.
    if (auto other = r.byPath.find(modulePath); other != r.byPath.end() && other->second != id) {
        if (auto rec = r.byId.find(other->second); rec != r.byId.end()) {
            rec->second.references = 0;
            rec->second.loaded = false;
        }
    }
    r.byId[id] = SifModuleRecord{id, key, modulePath, 1, true};
    r.byPath[modulePath] = id;
    if (id >= r.nextId) r.nextId = id + 1;
}

bool sif_module_release(int32_t id, int32_t& remaining) {
    remaining = 0;
    if (id <= 0) return false;
    Registry& r = registry();
    std::lock_guard lk(r.mutex);
    auto it = r.byId.find(id);
    if (it == r.byId.end()) return false;
    // Stops at 0, so releasing a known but unloaded module still returns true, with 0 remaining.
    if (it->second.references > 0) --it->second.references;
    remaining = it->second.references;
    it->second.loaded = remaining != 0;
    return true;
}

void log_sif_module(const char* action, int32_t id, const std::string& path, int32_t count) {
    if (!action) return;
    Registry& r = registry();
    std::lock_guard lk(r.mutex);
    // Checked under the lock, so threads cannot together exceed the limit.
    if (r.logCount >= kModuleLogLines) return;
    ++r.logCount;
    char line[512];
    // A long path is cut to fit the buffer, terminator included.
    std::snprintf(line, sizeof line, "[SIF module] %s id=%d ref=%d path=\"%s\"", action, id, count, path.c_str());
    runtime_log_line(line);
}

bool sif_module_find(int32_t id, SifModuleRecord& out) {
    Registry& r = registry();
    std::lock_guard lk(r.mutex);
    auto it = r.byId.find(id);
    if (it == r.byId.end()) return false;
    out = it->second;
    return true;
}

// Reserves nothing: repeated calls return the same id until a module with that id or a higher one
// is recorded.
int32_t sif_module_next_id() {
    Registry& r = registry();
    std::lock_guard lk(r.mutex);
    return r.nextId;
}

std::vector<std::string> sif_module_loaded_names(size_t limit) {
    Registry& r = registry();
    std::lock_guard lk(r.mutex);
    std::vector<std::string> names;
    // The map runs in ascending id order, and unloaded records do not count towards the limit.
    for (const auto& [id, m] : r.byId) {
        if (names.size() >= limit) break;
        if (m.loaded) names.push_back(m.name.empty() ? m.path : m.name);
    }
    return names;
}
