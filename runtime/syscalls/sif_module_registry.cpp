#include "runtime/syscalls/sif_module_registry.h"

#include "runtime/core/runtime_log.h"

#include <cctype>
#include <unordered_map>

namespace {

constexpr uint32_t kModuleLogLines = 24;

struct Registry {
    std::mutex mutex;
    std::unordered_map<int32_t, SifModuleRecord> byId;
    std::unordered_map<std::string, int32_t> byName;
    int32_t nextId = 1;
    uint32_t logCount = 0;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

std::mutex& sif_module_mutex() {
    return registry().mutex;
}

std::string sif_module_name(std::string_view path) {
    std::string name(path);
    for (char& c : name)
        if (c == '\\') c = '/';
    if (const size_t semi = name.find(';'); semi != std::string::npos && semi + 1 < name.size()) {
        bool digits = true;
        for (size_t i = semi + 1; i < name.size(); ++i)
            digits = digits && std::isdigit(static_cast<unsigned char>(name[i]));
        if (digits) name.resize(semi);
    }
    const size_t first = name.find_first_not_of('/');
    name.erase(0, first == std::string::npos ? name.size() : first);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

void sif_module_enter(int32_t id, const std::string& path, const std::string& name) {
    if (name.empty()) return;
    Registry& r = registry();
    std::lock_guard lk(r.mutex);
    auto existing = r.byId.find(id);
    if (existing != r.byId.end() && existing->second.name == name) {
        ++existing->second.references;
        existing->second.loaded = true;
        return;
    }
    if (existing != r.byId.end()) {
        auto old = r.byName.find(existing->second.name);
        if (old != r.byName.end() && old->second == id) r.byName.erase(old);
    }
    if (auto other = r.byName.find(name); other != r.byName.end() && other->second != id) {
        if (auto rec = r.byId.find(other->second); rec != r.byId.end()) {
            rec->second.references = 0;
            rec->second.loaded = false;
        }
    }
    r.byId[id] = SifModuleRecord{id, path, name, 1, true};
    r.byName[name] = id;
    if (id >= r.nextId) r.nextId = id + 1;
}

void sif_module_record_loaded(int32_t id, const std::string& key) {
    sif_module_enter(id, key, sif_module_name(key));
}

bool sif_module_release(int32_t id, int32_t& remaining) {
    remaining = 0;
    if (id <= 0) return false;
    Registry& r = registry();
    std::lock_guard lk(r.mutex);
    auto it = r.byId.find(id);
    if (it == r.byId.end()) return false;
    SifModuleRecord& m = it->second;
    if (m.references > 0) --m.references;
    remaining = m.references;
    m.loaded = remaining != 0;
    return true;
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

std::vector<std::string> sif_module_loaded_names(size_t limit) {
    Registry& r = registry();
    std::lock_guard lk(r.mutex);
    std::vector<std::string> names;
    for (const auto& [id, m] : r.byId) {
        if (names.size() >= limit) break;
        if (m.loaded) names.push_back(m.name.empty() ? m.path : m.name);
    }
    return names;
}

void log_sif_module(const char* action, int32_t id, const std::string& path, int32_t count) {
    if (!action) return;
    Registry& r = registry();
    std::lock_guard lk(r.mutex);
    if (r.logCount >= kModuleLogLines) return;
    ++r.logCount;
    runtime_log_line("[SIF module] " + std::string(action) + " id=" + std::to_string(id) +
                     " ref=" + std::to_string(count) + " path=\"" + path + "\"");
}
