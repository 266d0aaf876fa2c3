// libFuzzer target: the manifest reader takes files from the user's folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "setup/records/module_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qor_setup::ModuleManifest manifest;
    std::string detail;
    qor_setup::parse_module_manifest(std::string(reinterpret_cast<const char*>(data), size), manifest, detail);
    return 0;
}
