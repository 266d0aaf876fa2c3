// Which table rows compile natively: the native compiler of each interpreter handler it replaces.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"
#include "core/x86/recompiler/Recompiler.h"
#include "core/x86/recompiler/XmmCache.h"

#include "core/ee/interpreter/R5900Handlers.h"

#include <unordered_map>

namespace eerec {
namespace {
struct Native {
    Compiler compile;
    bool control; // a control transfer: always compiled by its own compiler
    bool cached, keeps_xmm;
    bool xmm_cache = false; // works on the XMM register cache
};

// The most XMM cache registers one instruction holds at once (rs, rt, rd, HI and LO). A convention whose
// pool is smaller (Win64 without saving XMM6-XMM15 at the entry) runs those instructions as handler calls.
constexpr int kXmmCacheNeeds = 5;

const std::unordered_map<void (*)(), Native>& natives() {
    static const std::unordered_map<void (*)(), Native> table = [] {
        std::unordered_map<void (*)(), Native> t;
#define EE_REC_CONTROL(name) t.emplace(&EeInterp::name, Native{&ops::name, true, false, false});
        EE_REC_BRANCH_OPS(EE_REC_CONTROL)
#undef EE_REC_CONTROL
#define EE_REC_ON_CACHES(name) t.emplace(&EeInterp::name, Native{&ops::name, false, true, true});
        EE_REC_ALU_OPS(EE_REC_ON_CACHES)
        EE_REC_SYSTEM_OPS(EE_REC_ON_CACHES)
        EE_REC_FPU_MOVE_OPS(EE_REC_ON_CACHES)
        EE_REC_FPU_XMM_OPS(EE_REC_ON_CACHES)
#undef EE_REC_ON_CACHES
#define EE_REC_ON_XMM(name) t.emplace(&EeInterp::name, Native{&ops::name, false, true, true, true});
        EE_REC_MMI_OPS(EE_REC_ON_XMM)
#undef EE_REC_ON_XMM
#define EE_REC_CACHED(name) t.emplace(&EeInterp::name, Native{&ops::name, false, true, false});
        EE_REC_LOAD_STORE_OPS(EE_REC_CACHED)
        EE_REC_FPU_OPS(EE_REC_CACHED)
        EE_REC_COP0_MOVE_OPS(EE_REC_CACHED)
        EE_REC_CACHED(LQC2)
        EE_REC_CACHED(SQC2)
#undef EE_REC_CACHED
#define EE_REC_NATIVE(name) t.emplace(&EeInterp::name, Native{&ops::name, false, false, false});
        EE_REC_TRAP_OPS(EE_REC_NATIVE)
        EE_REC_MULDIV_OPS(EE_REC_NATIVE)
        EE_REC_EXCEPTION_OPS(EE_REC_NATIVE)
#undef EE_REC_NATIVE
        // The FPU's arithmetic touches no general register and never leaves the block: its handler runs
        // with the caches as they are, the XMM cache's registers stored around the call.
#define EE_REC_FPU_CALL(name) t.emplace(&EeInterp::name, Native{&ops::fpu_handler_call, false, true, true});
        EE_REC_FPU_CALL_OPS(EE_REC_FPU_CALL)
#undef EE_REC_FPU_CALL
        // COP2 words share the host registers with VU0's allocator; its branches flush first.
        t[&EeInterp::COP2] = Native{&ops::COP2, true, true, true};
        return t;
    }();
    return table;
}
} // namespace

NativeCompiler native_compiler(void (*interpret)()) {
    const auto& t = natives();
    const auto it = t.find(interpret);
    if (it == t.end()) return {};
    if (!it->second.control && !eeRecOptions.native) return {};
    if (it->second.xmm_cache && CacheXmmPool(GetCallingConvention()).count < kXmmCacheNeeds) return {};
    return {it->second.compile, it->second.cached, it->second.keeps_xmm, it->second.xmm_cache};
}

} // namespace eerec
