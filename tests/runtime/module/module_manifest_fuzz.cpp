// libFuzzer target: the manifest reader takes files from the user's folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/module/module_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ModuleManifest manifest;
    std::string reason;
    parse_module_manifest(std::string(reinterpret_cast<const char*>(data), size), manifest, reason);
    return 0;
}
