/*
 * Finds the running program's folder through /proc/self/exe, falling back to the working directory
 * and finally to ".".
 */
#include "setup/prepare/install_layout.h"

namespace qor_setup {
namespace fs = std::filesystem;

fs::path program_folder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) return self.parent_path();
    const fs::path here = fs::current_path(ec);
    return ec ? fs::path(".") : here;
}

} // namespace qor_setup
