// The VU1 library, bound by name at start-up, and the choice of the engine that runs VU1 microprograms.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qor_host {

// Called by the library with each complete GIF packet that XGKICK emits.
using VuXgkickFn = void (*)(uint64_t user, const void* packet, uint32_t bytes);

struct VuLibrary {
    void* handle = nullptr;
    std::filesystem::path path;
    int32_t (*version)() = nullptr;
    int32_t (*open_ex)(uint32_t engine, VuXgkickFn callback, uint64_t user) = nullptr;
    void (*close)() = nullptr;
    void (*reset)() = nullptr;
    void* (*data)() = nullptr;
    void (*write_micro)(uint32_t offset, const void* source, uint32_t length) = nullptr;
    void (*set_top)(uint32_t top, uint32_t itop) = nullptr;
    uint32_t (*execute)(uint32_t address, uint32_t cycles) = nullptr;
    uint32_t (*continue_run)(uint32_t cycles) = nullptr;
    int32_t (*running)() = nullptr;
    void (*set_regs)(const float* vf, const void* vi) = nullptr; // required, never called
    void (*get_regs)(float* vf, void* vi) = nullptr;             // required, never called
    uint64_t (*total_cycles)() = nullptr;
};

// On failure the record is untouched and the error lists every place that was tried.
bool bind_vu_library(const std::string& vu_dir, VuLibrary& lib, std::string& error);

// A missing or empty text is 1 (recompiler); "runtime" and "interp" 0, "recompiler" 1, "zamrixinterp" 2 in
// any letter case; anything else -1.
int parse_vu1_engine_name(const char* text);
// The library's engine for a choice: 0 its VU recompiler, 1 its interpreter, -1 none.
int vu1_library_engine(int choice);

} // namespace qor_host
