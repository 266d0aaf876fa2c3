#include "runtime/module/iop_native.h"

#include <atomic>

namespace {
std::atomic<const IopNativeInstall*> g_install{nullptr};
} // namespace

void install_iop_native(const IopNativeInstall* install) {
    g_install.store(install, std::memory_order_release);
}

const IopNativeInstall* installed_iop_native() {
    return g_install.load(std::memory_order_acquire);
}
