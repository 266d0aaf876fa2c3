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

// Each entry has the type of its export, so the record and the export header cannot disagree.
struct GsLibrary {
    void* handle = nullptr;
    std::filesystem::path path;
    decltype(&qor_gs_open) open = nullptr;
    decltype(&qor_gs_close) close = nullptr;
    decltype(&qor_gs_reset) reset = nullptr;
    decltype(&qor_gs_gif_transfer) gif_transfer = nullptr;
    decltype(&qor_gs_vsync) vsync = nullptr;
    decltype(&qor_gs_read_fifo) read_fifo = nullptr;
    decltype(&qor_gs_snapshot_rgba) snapshot_rgba = nullptr;
    decltype(&qor_gs_resize) resize = nullptr;
    decltype(&qor_gs_device_info) device_info = nullptr;                 // optional
    decltype(&qor_gs_set_textures) set_textures = nullptr;               // optional
    decltype(&qor_gs_set_aspect) set_aspect = nullptr;                   // optional
    decltype(&qor_gs_queue_dump) queue_dump = nullptr;                   // optional
    decltype(&qor_gs_queue_capture) queue_capture = nullptr;             // optional
    decltype(&qor_gs_queue_capture_audio) queue_capture_audio = nullptr; // optional, any thread
    decltype(&qor_gs_queue_osd_message) queue_osd_message = nullptr;     // optional
};

// Finds, loads and checks the graphics library. On failure the record is untouched and the error lists
// every place that was tried.
bool bind_gs_library(const std::string& gs_dir, GsLibrary& lib, std::string& error);

} // namespace qor_host
