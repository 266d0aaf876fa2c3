// Linked into every test program that opens the Vulkan device (the default renderer).
#include "tests/support/leak_checked.h"

#ifdef QOR_LEAK_CHECKED
// The CPU driver, the loader's layers and the shader compiler keep allocations past their unload, where the
// leak checker could no longer name the module that made them. Nothing is unloaded in these programs: their
// leaks are named and suppressed by module, and ours are still reported.
extern "C" int dlclose(void*) {
    return 0;
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvulkan_lvp.so\n"
           "leak:libLLVM\n"
           "leak:libvulkan.so\n"
           "leak:libVkLayer_\n"
           "leak:libshaderc.so\n";
}
#endif
