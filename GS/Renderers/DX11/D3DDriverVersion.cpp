/*
 * Finds an adapter's driver version by comparing both halves of its LUID with each registry
 * subkey. The result is empty when the key cannot be opened or no matching subkey holds a version.
 */
#include "GS/Renderers/DX11/D3DDriverVersion.h"

#include "GS/Renderers/DX11/D3DRendererChoice.h"

namespace D3D {

std::string ReadDriverVersion(DriverRegistry& registry, u32 luid_low, s32 luid_high) {
    if (!registry.Open()) return {};
    std::string version;
    if (const std::optional<u32> count = registry.SubkeyCount()) {
        for (u32 i = 0; i < *count; ++i) {
            const std::optional<std::string> name = registry.SubkeyName(i);
            if (!name) continue;
            const std::optional<u64> luid = registry.ReadQword(*name, "AdapterLuid");
            // The signed high half is compared as raw bits, so -1 matches 0xFFFFFFFF.
            if (!luid || u32(*luid) != luid_low || u32(*luid >> 32) != u32(luid_high)) continue;
            if (const std::optional<u64> v = registry.ReadQword(*name, "DriverVersion"))
                version = FormatDriverVersion(*v);
        }
    }
    registry.Close();
    return version;
}

} // namespace D3D
