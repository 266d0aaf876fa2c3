#include "GS/Renderers/SW/JIT/GSCodeGenerators.h"

#include "GS/Renderers/SW/JIT/GSCodeReserve.h"
#include "GS/Renderers/SW/JIT/GSDrawScanlineCodeGenerator.h"
#include "GS/Renderers/SW/JIT/GSSetupPrimCodeGenerator.h"
#include "GS/Renderers/SW/Scanline/GSScanlineUsage.h"
#include "common/Console.h"

#include <algorithm>

namespace {

// A failed 8-pixel emission sends the whole draw (set-up and span) to the 4-pixel build.
constexpr const char* kFourPixels = "the 4-pixel routines";

// Emits one routine at the write position; null when the reserve has no room for a whole routine.
// A routine whose emission failed is never committed or run: the portable one stands in (for an 8-pixel
// routine it sends the draw to the 4-pixel pair).
template <class GENERATOR, class FN>
FN generate(u64 key, const GSProcessorFeatures& features, size_t max_size, FN portable, const char* what,
            bool eight_pixels = false, const char* fallback = "the portable routine") {
    u8* code = GSCodeReserve::AcquireCodeMemory(GSCodeReserve::kMaxRoutineSize);
    if (!code) return nullptr;
    Xbyak::ClearError();
    GENERATOR g(key, code, max_size, features, eight_pixels);
    g.Generate();
    if (const int err = Xbyak::GetError()) {
        Xbyak::ClearError();
        LogError("GS: %s for key %016llx discarded (%s), using %s", what, static_cast<unsigned long long>(key),
                 Xbyak::ConvertErrorToString(err), fallback);
        return portable;
    }
    GSCodeReserve::CommitCodeMemory(g.getSize());
    return reinterpret_cast<FN>(code);
}

} // namespace

GSDrawScanline::Generators GSCodeGenerators(const GSProcessorFeatures& features, size_t max_routine_size) {
    if (!GSCodeReserve::HasCodeMemory()) GSCodeReserve::ResetMemory();
    GSDrawScanline::Generators g;
    const size_t size = std::min(max_routine_size, GSCodeReserve::kMaxRoutineSize);
    g.setup = [features, size](u64 key) {
        return generate<GSSetupPrimCodeGenerator>(key, features, size, &GSDrawScanline::PortableSetupPrim, "set-up code");
    };
    g.scanline = [features, size](u64 key) {
        return generate<GSDrawScanlineCodeGenerator>(key, features, size, GSDrawScanline::PortableScanlineFor(key),
                                                     "span code");
    };
    if (features.eight_pixels) {
        g.setup8 = [features, size](u64 key) {
            return generate<GSSetupPrimCodeGenerator>(key, features, size, &GSDrawScanline::PortableSetupPrim,
                                                      "8-pixel set-up routine", true, kFourPixels);
        };
        g.scanline8 = [features, size](u64 key) -> GSDrawScanlineFn {
            const GSScanlineKey k = GSScanlineKey::From(key);
            if (!GSDrawScanlineCodeGenerator::HasEightPixelForm(k) || UsePortableScanline(key))
                return GSDrawScanline::PortableScanlineFor(key);
            return generate<GSDrawScanlineCodeGenerator>(key, features, size, GSDrawScanline::PortableScanlineFor(key),
                                                         "8-pixel span routine", true, kFourPixels);
        };
    }
    g.reset = [] { GSCodeReserve::ResetMemory(); };
    g.code_used = [] { return GSCodeReserve::GetCodeMemoryUsed(); };
    return g;
}
