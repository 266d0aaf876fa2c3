// The user folder by the XDG rules.
#include "host/base/host_env.h"

#include <filesystem>

namespace qor_host {

std::filesystem::path platform_user_data_dir() {
    namespace fs = std::filesystem;
    if (env_has_value("XDG_DATA_HOME")) return fs::path(env_text("XDG_DATA_HOME")) / "qor";
    if (env_has_value("HOME")) return fs::path(env_text("HOME")) / ".local" / "share" / "qor";
    return fs::path(".") / "qor";
}

} // namespace qor_host
