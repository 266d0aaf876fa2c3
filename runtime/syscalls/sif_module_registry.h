// The SIF module table that the module-loading handlers share: which IOP modules the game has loaded.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct SifModuleRecord {
    int32_t id = 0;
    std::string path;
    std::string name;
    int32_t references = 0;
    bool loaded = false;
};

std::mutex& sif_module_mutex();
// The table key of a guest module path: slashes forward, a ";digits" version cut, no leading slashes,
// lower case.
std::string sif_module_name(std::string_view path);
// Enters a module the IOP side loaded under `id`; an empty name leaves the table unchanged.
void sif_module_enter(int32_t id, const std::string& path, const std::string& name);
// Records a module loaded from an image under `key` as the IOP answered it with `id`.
void sif_module_record_loaded(int32_t id, const std::string& key);
// Drops one reference; false when the table does not know the id. `remaining` is the count left.
bool sif_module_release(int32_t id, int32_t& remaining);
bool sif_module_find(int32_t id, SifModuleRecord& out);
int32_t sif_module_next_id();
// Names (else paths) of the loaded modules in table order, at most `limit`.
std::vector<std::string> sif_module_loaded_names(size_t limit);
// One "[SIF module]" runtime log line, the first 24 of the process only.
void log_sif_module(const char* action, int32_t id, const std::string& path, int32_t count);
