#include "runtime/syscalls/sif_module_registry.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<int32_t, SifModuleRecord> byId;
    std::map<std::string, int32_t> byPath;
    int32_t nextId = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

std::mutex& sif_module_mutex() {
    return registry().mutex;
}

void sif_module_record_loaded(int32_t id, const std::string& key) {
    std::string modulePath = std::filesystem::path(key).lexically_normal().string();
    std::transform(modulePath.begin(), modulePath.end(), modulePath.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    Registry& r = registry();
    std::lock_guard lk(r.mutex);
    auto existing = r.byId.find(id);
    if (existing != r.byId.end() && existing->second.name == modulePath) {
        ++existing->second.references;
        existing->second.loaded = true;
        return;
    }
    if (existing != r.byId.end()) {
        auto old = r.byPath.find(existing->second.name);
        if (old != r.byPath.end() && old->second == id) r.byPath.erase(old);
    }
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

bool sif_module_find(int32_t id, SifModuleRecord& out) {
    Registry& r = registry();
    std::lock_guard lk(r.mutex);
    auto it = r.byId.find(id);
    if (it == r.byId.end()) return false;
    out = it->second;
    return true;
}

int32_t sif_module_next_id() {
    Registry& r = registry();
    std::lock_guard lk(r.mutex);
    return r.nextId;
}
