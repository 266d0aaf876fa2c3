/*
 * Loads the VU1 library at run time and fills a table of function pointers from its exported
 * names, so callers reach the library through that table alone. A failure comes back as text, and
 * the empty text means that every pointer in the table is set. A second function turns the text of
 * an engine setting into the number that opening the library takes.
 */
#include "tests/vubridge/vu1_library.h"

#include <dlfcn.h>
#include <strings.h>

#include <iterator>

namespace vu1_test {

std::string load_vu1_library(Vu1Library& lib, const char* path) {
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
    // library's symbols from serving other libraries.
    lib.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) return dlerror();
    struct Slot {
        void** target;
        const char* name;
    } slots[] = {
        {reinterpret_cast<void**>(&lib.version), "qor_vu_version"},
        {reinterpret_cast<void**>(&lib.open), "qor_vu1_open"},
        {reinterpret_cast<void**>(&lib.open_ex), "qor_vu1_open_ex"},
        {reinterpret_cast<void**>(&lib.close), "qor_vu1_close"},
        {reinterpret_cast<void**>(&lib.reset), "qor_vu1_reset"},
        {reinterpret_cast<void**>(&lib.set_option), "qor_vu1_set_option"},
        {reinterpret_cast<void**>(&lib.engine), "qor_vu1_engine"},
        {reinterpret_cast<void**>(&lib.data), "qor_vu1_data"},
        {reinterpret_cast<void**>(&lib.micro), "qor_vu1_micro"},
        {reinterpret_cast<void**>(&lib.write_micro), "qor_vu1_write_micro"},
        {reinterpret_cast<void**>(&lib.set_regs), "qor_vu1_set_regs"},
        {reinterpret_cast<void**>(&lib.get_regs), "qor_vu1_get_regs"},
        {reinterpret_cast<void**>(&lib.get_acc), "qor_vu1_get_acc"},
        {reinterpret_cast<void**>(&lib.set_acc), "qor_vu1_set_acc"},
        {reinterpret_cast<void**>(&lib.set_top), "qor_vu1_set_top"},
        {reinterpret_cast<void**>(&lib.execute), "qor_vu1_execute"},
        {reinterpret_cast<void**>(&lib.continue_run), "qor_vu1_continue"},
        {reinterpret_cast<void**>(&lib.running), "qor_vu1_running"},
        {reinterpret_cast<void**>(&lib.total_cycles), "qor_vu1_total_cycles"},
        {reinterpret_cast<void**>(&lib.xgkick_count), "qor_vu1_xgkick_count"},
    };
    for (const Slot& s : slots) {
        *s.target = dlsym(lib.handle, s.name);
        // The first missing name ends the loop, so pointers of later slots are still unset and the
        // table must not be used after an error.
        if (!*s.target) return std::string("the VU library has no function ") + s.name;
    }
    return {};
}

// Null and empty text both choose the recompiler, so an unset variable can be passed straight in;
// case is ignored.
int engine_for_setting(const char* value) {
    if (!value || !*value || strcasecmp(value, "recompiler") == 0) return int(kVu1EngineRecompiler);
    if (strcasecmp(value, "zamrixinterp") == 0) return int(kVu1EngineInterpreter);
    return -1;
}

}  // namespace vu1_test
