/*
 * Binds the graphics library by handing a table of export names to the shared binder and copying
 * the returned addresses into the typed record. Position is the only link between the two: name i
 * of the table ends up in fns[i]. The record is written only after the binder has succeeded, so a
 * failed attempt leaves it as it was.
 */
#include "host/devices/gs/gs_library.h"

#include "host/devices/binding/library_binder.h"

namespace qor_host {
namespace {

// The first nine are required; the rest are answered as absent when missing.
constexpr const char* kExports[] = {
    "qor_gs_version",      "qor_gs_open",        "qor_gs_close",        "qor_gs_reset",
    "qor_gs_gif_transfer", "qor_gs_vsync",       "qor_gs_read_fifo",    "qor_gs_snapshot_rgba",
    "qor_gs_resize",       "qor_gs_device_info", "qor_gs_set_textures", "qor_gs_set_aspect",
    "qor_gs_queue_dump",   "qor_gs_queue_capture", "qor_gs_queue_capture_audio", "qor_gs_queue_osd_message",
};
constexpr size_t kExportCount = sizeof kExports / sizeof kExports[0];
// Covers indices 0 to 8. An export from index 9 on may come back null, so its entry has to be
// tested before use.
constexpr size_t kRequiredExports = 9;
constexpr int kGsApiVersion = 1;

} // namespace

bool bind_gs_library(const std::string& gs_dir, GsLibrary& lib, std::string& error) {
    const LibrarySearch search{gs_dir,       "QOR_GS_DIR", "gs",          kGsLibraryFileName, kExports,
                               kExportCount, "GS",         kGsApiVersion, kRequiredExports};
    BoundLibrary bound;
    void* fns[kExportCount] = {};
    std::string tried;
    if (!bind_library(search, bound, fns, tried)) {
        error = library_not_found(search, tried, "");
        return false;
    }
    lib.handle = bound.handle;
    lib.path = bound.path;
    // Index 0, the version function, has no field in the record, so the fields start at 1. A new
    // export needs the same index in the table and here.
    assign_entry(lib.open, fns[1]);
    assign_entry(lib.close, fns[2]);
    assign_entry(lib.reset, fns[3]);
    assign_entry(lib.gif_transfer, fns[4]);
    assign_entry(lib.vsync, fns[5]);
    assign_entry(lib.read_fifo, fns[6]);
    assign_entry(lib.snapshot_rgba, fns[7]);
    assign_entry(lib.resize, fns[8]);
    assign_entry(lib.device_info, fns[9]);
    assign_entry(lib.set_textures, fns[10]);
    assign_entry(lib.set_aspect, fns[11]);
    assign_entry(lib.queue_dump, fns[12]);
    assign_entry(lib.queue_capture, fns[13]);
    assign_entry(lib.queue_capture_audio, fns[14]);
    assign_entry(lib.queue_osd_message, fns[15]);
    error.clear();
    return true;
}

} // namespace qor_host
