// loadcore: registration of library export tables.
#include "iop/services/iop_kernel_modules.h"

namespace kiro::iop {

// Library calls are passed to the export registry and the result goes to v0. A number that is not
// listed returns false with v0 untouched.
bool iop_loadcore_export(IopLoadcoreState& state, uint32_t number, IopContext& ctx) {
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1];
    uint32_t v0 = 0;
    switch (number) {
    case 6:
    case 10:
        v0 = state.registry.registerLibrary(a0) ? 0 : uint32_t(-1);
        break;
    case 7:
        v0 = state.registry.releaseLibrary(a0) ? 0 : uint32_t(-1);
        break;
    case 11:
        // The bound leaves 20 bytes below 0x200000, enough for the version at offset 8 and the
        // name at 12 to 19.
        if (a0 != 0 && (a0 & kPhysicalMask) <= 0x1FFFEC) {
            std::string name;
            // A name of eight characters has no NUL, so the count ends it.
            for (uint32_t i = 0; i < 8; ++i) {
                const uint8_t c = state.memory.read8(a0 + 12 + i);
                if (c == 0) break;
                name.push_back(char(c));
            }
            const uint32_t version = state.memory.read16(a0 + 8) + 0x10000u;
            const uint32_t address = state.registry.libraryAddress(name, version);
            // The caller gets the address just past the 20 header bytes, or 0 when no library
            // matches.
            v0 = address ? address + 20 : 0;
        }
        break;
    case 27:
        v0 = uint32_t(state.registry.setLibraryMode(a0, a1));
        break;
    // These are accepted without any action and return 0.
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 20:
    case 21:
        break;
    default:
        return false;
    }
    ctx.gpr[reg::v0] = v0;
    return true;
}

} // namespace kiro::iop
