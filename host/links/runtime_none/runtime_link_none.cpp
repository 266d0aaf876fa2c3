// The frame without the guest runtime: no module can be loaded, so no game runs.
#include "host/app/runtime_link.h"

namespace qor_host {

int runtime_processor_check() {
    return 0;
}

bool runtime_processor_supported() {
    return true;
}

bool runtime_load_game_module(const std::string& path, std::string& error) {
    error = "cannot load " + path + ": this program was built without the guest runtime";
    return false;
}

bool runtime_module_bound() {
    return false;
}
bool runtime_write_crash_marker() {
    return true;
}
void runtime_remove_crash_marker() {}

std::unique_ptr<GameRuntime> make_game_runtime() {
    return nullptr;
}

} // namespace qor_host
