/*
 * Turns the SPU2 library's exports into typed function pointers: a search description goes to
 * bind_library, which fills a plain array of addresses, and these are then assigned one by one to
 * the caller's record.
 */
#include "host/devices/spu2/spu2_library.h"

#include "host/devices/binding/library_binder.h"
#include "spu2/qor_spu2.h"

namespace qor_host {

bool bind_spu2_library(const std::string& spu2_dir, Spu2Library& lib, std::string& error) {
    constexpr size_t kCount = sizeof kSpu2ExportNames / sizeof kSpu2ExportNames[0];
    const LibrarySearch search{spu2_dir, "QOR_SPU2_DIR", "spu2", kSpu2LibraryFileName, kSpu2ExportNames, kCount,
                               "SPU2",   kSpu2ApiVersion};
    BoundLibrary bound;
    void* f[kCount] = {};
    std::string tried;
    // Handle and addresses land in locals first, so lib changes only once the whole binding has
    // succeeded.
    if (!bind_library(search, bound, f, tried)) {
        error = library_not_found(search, tried, "[qor-spu2] ");
        return false;
    }
    lib.handle = bound.handle;
    lib.path = bound.path;
    // Each index is a position in kSpu2ExportNames; reordering the names means reordering these
    // lines too.
    assign_entry(lib.version, f[0]);
    assign_entry(lib.open, f[1]);
    assign_entry(lib.close, f[2]);
    assign_entry(lib.reset, f[3]);
    assign_entry(lib.write16, f[4]);
    assign_entry(lib.read16, f[5]);
    assign_entry(lib.dma_write, f[6]);
    assign_entry(lib.dma_read, f[7]);
    assign_entry(lib.advance, f[8]);
    assign_entry(lib.cycle, f[9]);
    assign_entry(lib.poll_event, f[10]);
    assign_entry(lib.pull_output, f[11]);
    return true;
}

} // namespace qor_host
