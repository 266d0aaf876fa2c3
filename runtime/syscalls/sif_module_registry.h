// The SIF module registry that the module-loading handlers share.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

struct SifModuleRecord {
    int32_t id = 0;
    std::string path;
    std::string name;
    int32_t references = 0;
    bool loaded = false;
};

std::mutex& sif_module_mutex();
// Records a module loaded from an image under `key` as the IOP answered it with `id`.
void sif_module_record_loaded(int32_t id, const std::string& key);
bool sif_module_find(int32_t id, SifModuleRecord& out);
int32_t sif_module_next_id();
