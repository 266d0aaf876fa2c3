/*
 * Resolves the VU1 library's entry points by name into a VuLibrary record, and turns a configured
 * engine name into a choice number and that into the number the library takes. Binding fills local
 * variables first, so the caller's record changes only after bind_library has succeeded.
 */
#include "host/devices/vu/vu_library.h"

#include "host/devices/binding/library_binder.h"
#include "vubridge/qor_vu.h"

#include <strings.h>

namespace qor_host {
namespace {

// The order is tied to the indices in bind_vu_library: a name inserted in the middle would put
// each later function into the wrong member.
constexpr const char* kVuExports[] = {
    "qor_vu_version",  "qor_vu1_open_ex",  "qor_vu1_close",    "qor_vu1_reset",    "qor_vu1_data",
    "qor_vu1_write_micro", "qor_vu1_set_top", "qor_vu1_execute", "qor_vu1_continue", "qor_vu1_running",
    "qor_vu1_set_regs", "qor_vu1_get_regs", "qor_vu1_total_cycles",
};


} // namespace

bool bind_vu_library(const std::string& vu_dir, VuLibrary& lib, std::string& error) {
    constexpr size_t kCount = sizeof kVuExports / sizeof kVuExports[0];
    const LibrarySearch search{vu_dir, "QOR_VU_DIR", "vu", kVuLibraryFileName, kVuExports, kCount, "VU", kVuApiVersion};
    BoundLibrary bound;
    void* f[kCount] = {};
    std::string tried;
    if (!bind_library(search, bound, f, tried)) {
        error = library_not_found(search, tried, "[qor-vu] ");
        return false;
    }
    lib.handle = bound.handle;
    lib.path = bound.path;
    assign_entry(lib.version, f[0]);
    assign_entry(lib.open_ex, f[1]);
    assign_entry(lib.close, f[2]);
    assign_entry(lib.reset, f[3]);
    assign_entry(lib.data, f[4]);
    assign_entry(lib.write_micro, f[5]);
    assign_entry(lib.set_top, f[6]);
    assign_entry(lib.execute, f[7]);
    assign_entry(lib.continue_run, f[8]);
    assign_entry(lib.running, f[9]);
    assign_entry(lib.set_regs, f[10]);
    assign_entry(lib.get_regs, f[11]);
    assign_entry(lib.total_cycles, f[12]);
    return true;
}

int parse_vu1_engine_name(const char* text) {
    if (!text || !*text) return 1;
    if (strcasecmp(text, "runtime") == 0 || strcasecmp(text, "interp") == 0) return 0;
    if (strcasecmp(text, "recompiler") == 0) return 1;
    if (strcasecmp(text, "zamrixinterp") == 0) return 2;
    return -1;
}

// Choice 2 becomes library engine 1 and choice 1 becomes engine 0; choice 0 gives -1, as does the
// -1 of an unrecognised name.
int vu1_library_engine(int choice) {
    return choice == 1 ? 0 : choice == 2 ? 1 : -1;
}

} // namespace qor_host
