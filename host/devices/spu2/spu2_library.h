// The SPU2 library, bound by name at start-up; the link calls it through this record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qor_host {

struct Spu2Library {
    void* handle = nullptr;
    std::filesystem::path path;
    int (*version)() = nullptr;
    int (*open)() = nullptr;
    void (*close)() = nullptr;
    void (*reset)() = nullptr;
    uint32_t (*write16)(uint32_t address, uint16_t value) = nullptr;
    uint16_t (*read16)(uint32_t address) = nullptr;
    int (*dma_write)(uint32_t core, const void* source, uint32_t bytes) = nullptr;
    int (*dma_read)(uint32_t core, void* destination, uint32_t bytes) = nullptr;
    void (*advance)(uint64_t cycles) = nullptr;
    uint64_t (*cycle)() = nullptr; // bound, never called
    int (*poll_event)(int32_t* type, uint64_t* value) = nullptr;
    uint64_t (*pull_output)(float* destination, uint32_t frames) = nullptr;
};

// Finds, loads and checks the SPU2 library. On failure the record is untouched and the error lists every
// place that was tried.
bool bind_spu2_library(const std::string& spu2_dir, Spu2Library& lib, std::string& error);

} // namespace qor_host
