// The module table's key of a guest module path.
#include "runtime/syscalls/sif_module_registry.h"

#include <gtest/gtest.h>

namespace {

// Backslashes become slashes, letters become lower case, leading slashes go and a ;1 suffix is
// cut, while ;abc and a bare ; stay. A path of slashes alone gives an empty name.
TEST(SifModuleName, NormalisesPathsAsTheTableKeysThem) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"cdrom0:\\MODULES\\SND.IRX;1", "cdrom0:/modules/snd.irx"},
        {"host0:/sys/x;abc", "host0:/sys/x;abc"},
        {"host0:x.irx;", "host0:x.irx;"},
        {"//\\\\Mod.IRX", "mod.irx"},
        {"/\\/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sif_module_name(c.path), c.name) << c.path;
}

} // namespace
