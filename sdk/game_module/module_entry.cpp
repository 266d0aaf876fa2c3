// Compiled into every game module, first: the sdk's records, with their layout checks, build freestanding
// with the module's flags before any generated unit does.
#include "game_module.h"
#include "qor_guest_macros.h"

// The translated IOP sound module, when the prepare wrote one: the recompiler's entry record finds its
// descriptor through this function (a weak reference, null in modules without it).
#if defined(QOR_MODULE_IOP) && __has_include("iop_native/adxi_native.cpp")
#include "iop_native/adxi_native.cpp"
#include "iop_native_descriptor.h"

extern "C" const IopNativeDescriptor* kiro_iop_native_module() {
    return qor_iop_module::translated_iop_descriptor();
}
#endif
