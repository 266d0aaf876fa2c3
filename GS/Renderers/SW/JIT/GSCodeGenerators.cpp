#include "GS/Renderers/SW/JIT/GSCodeGenerators.h"

#include "GS/Renderers/SW/JIT/GSCodeReserve.h"
#include "GS/Renderers/SW/JIT/GSDrawScanlineCodeGenerator.h"
#include "GS/Renderers/SW/JIT/GSSetupPrimCodeGenerator.h"
#include "common/Console.h"

#include <algorithm>

namespace {

// Emits one routine at the write position; null when the reserve has no room for a whole routine.
// A routine whose emission failed is never committed or run: the portable one stands in.
template <class GENERATOR, class FN>
FN generate(u64 key, const GSProcessorFeatures& features, size_t max_size, FN portable, const char* what) {
    u8* code = GSCodeReserve::AcquireCodeMemory(GSCodeReserve::kMaxRoutineSize);
    if (!code) return nullptr;
    Xbyak::ClearError();
    GENERATOR g(key, code, max_size, features);
    g.Generate();
    if (const int err = Xbyak::GetError()) {
        Xbyak::ClearError();
        LogError("GS: %s code for key %016llx discarded (%s), using the portable routine", what,
                 static_cast<unsigned long long>(key), Xbyak::ConvertErrorToString(err));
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
        return generate<GSSetupPrimCodeGenerator>(key, features, size, &GSDrawScanline::PortableSetupPrim, "set-up");
    };
    g.scanline = [features, size](u64 key) {
        return generate<GSDrawScanlineCodeGenerator>(key, features, size, &GSDrawScanline::PortableScanline, "span");
    };
    g.reset = [] { GSCodeReserve::ResetMemory(); };
    g.code_used = [] { return GSCodeReserve::GetCodeMemoryUsed(); };
    return g;
}
