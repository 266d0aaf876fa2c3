// The SIF module registry that the module-loading handlers share.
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
// The registry's key of a guest path: forward slashes, no version suffix, no leading slashes, lower case.
std::string sif_module_name(std::string_view path);
// Records a module loaded from `path` (a guest path or an image's generated name) as the IOP answered it with
// `id`; a path whose name is empty changes nothing.
void sif_module_record_loaded(int32_t id, const std::string& path);
// One reference of a stopped module fewer; false when the id is not known. `remaining` is what is left.
bool sif_module_release(int32_t id, int32_t& remaining);
bool sif_module_find(int32_t id, SifModuleRecord& out);
int32_t sif_module_next_id();
// Names (else paths) of the loaded modules in table order, at most `limit`.
std::vector<std::string> sif_module_loaded_names(size_t limit);
// One "[SIF module]" line, while the process has written fewer than 24.
void log_sif_module(const char* action, int32_t id, const std::string& path, int32_t count);
