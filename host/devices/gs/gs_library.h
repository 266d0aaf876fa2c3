#pragma once
// The graphics library, bound by name at start-up; every host-side GS call goes through this record.

#include <cstdint>
#include <filesystem>
#include <string>

#include "gsbridge/qor_gs_exports.h"

namespace qor_host {

// File name of the graphics library on this platform.
#if defined(_WIN32)
inline constexpr const char* kGsLibraryFileName = "qor_gs.dll";
#else
inline constexpr const char* kGsLibraryFileName = "libqor_gs.so";
#endif

struct GsLibrary {
    void* handle = nullptr;
    std::filesystem::path path;
    int (*open)(const GSBridgeOptions*, char* error, int error_len) = nullptr;
    void (*close)() = nullptr;
    void (*reset)() = nullptr;
    void (*gif_transfer)(uint32_t path, const void* data, uint32_t bytes) = nullptr;
    void (*vsync)(const GSBridgePrivRegs* regs, uint32_t field) = nullptr;
    uint32_t (*read_fifo)(void* dst, uint32_t bytes) = nullptr;
    int (*snapshot_rgba)(uint8_t* dst, uint32_t* width, uint32_t* height, int32_t capacity) = nullptr;
    void (*resize)(int32_t width, int32_t height) = nullptr;
    int (*device_info)(char* text, uint32_t len) = nullptr;            // optional
    int (*set_textures)(const char* folder, uint32_t flags) = nullptr; // optional
    int (*set_aspect)(uint32_t aspect) = nullptr;                      // optional
    int (*queue_dump)(const char* stem, uint32_t frames) = nullptr;    // optional
    int (*queue_capture)(const char* stem, uint32_t frames) = nullptr; // optional
    uint32_t (*queue_capture_audio)(const float* frames, uint32_t count) = nullptr; // optional, any thread
};

// Finds, loads and checks the graphics library. On failure the record is untouched and the error lists
// every place that was tried.
bool bind_gs_library(const std::string& gs_dir, GsLibrary& lib, std::string& error);

} // namespace qor_host
