// Trilinear sampling whose largest level of detail lies below 0 (MXL 0 gives -1): the portable and the
// generated routines read texels of level 0 alone. Local memory is an unreadable mapping here, the field
// just before the level bases, so a read through level -1 faults.
#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/Renderers/SW/JIT/GSCodeGenerators.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <memory>
#include <vector>

namespace {

class UnreadableMemory {
public:
    UnreadableMemory()
        : m_p(mmap(nullptr, GSLocalMemory::kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
    ~UnreadableMemory() {
        if (m_p != MAP_FAILED) munmap(m_p, GSLocalMemory::kSize);
    }
    UnreadableMemory(const UnreadableMemory&) = delete;
    UnreadableMemory& operator=(const UnreadableMemory&) = delete;
    u8* get() const { return m_p == MAP_FAILED ? nullptr : static_cast<u8*>(m_p); }

private:
    void* m_p;
};

struct Routines {
    const char* name;
    bool generated;
    GSVectorISA isa;
    bool eight = false;
};

class LevelBounds : public ::testing::TestWithParam<Routines> {};

TEST_P(LevelBounds, TrilinearBelowLevelZeroReadsLevelZero) {
    if (GetParam().eight && !__builtin_cpu_supports("avx2")) GTEST_SKIP() << "the processor has no AVX2";
    UnreadableMemory guard;
    ASSERT_NE(guard.get(), nullptr);
    auto tables = std::make_unique<GSLocalMemory>();
    const GSFrameDepthOffsets& o = tables->GetFrameDepthOffsets(u64{10} << 16, 0);
    const GSDrawScanline::Generators jit =
        GetParam().generated ? GSCodeGenerators({GetParam().isa, false, false, false, GetParam().eight})
                             : GSDrawScanline::PortableGenerators();
    // The level of detail from q: below 0 (bias -3 levels), and above the maximum (bias +2 levels).
    for (const float bias : {-3.0f, 2.0f}) {
        GSScanlineDrawParams p;
        GSScanlineKey& k = p.selector;
        // A frame test (alpha) with no frame write: the span reads nothing of local memory but texels.
        k.fpsm = 0;
        k.ftest = 1;
        k.atst = 2;
        k.afail = 1;
        k.tfx = 1;
        k.tcc = 1;
        k.ltf = 1;
        k.mmin = 2;
        k.tw = 3;
        k.prim = 2;
        std::vector<u32> texels(64 * 64, 0x80402010u);
        p.local_memory = guard.get();
        p.row_offsets = o.row;
        p.column_offsets = o.col;
        for (auto& level : p.level_base) level = reinterpret_cast<const u8*>(texels.data());
        for (int i = 0; i < 4; ++i) {
            p.wrap_quad[i] = 63;
            p.lod_max[i] = -1.0f; // MXL 0 with trilinear sampling
            p.lod_scale[i] = -65536.0f;
            p.lod_bias[i] = bias * 65536.0f;
        }
        for (u32& w : p.alpha_ref) w = 0x40;
        GSScanlineLocalData local;
        local.global_data = &p;
        GSVertexSW v[3], gradient;
        for (GSVertexSW& x : v) {
            x.t[0] = 10.0f;
            x.t[1] = 12.0f;
            x.t[2] = 1.0f;
        }
        gradient.t[0] = 0.5f;
        const u16 idx[3] = {0, 1, 2};
        const bool eight = GetParam().eight;
        const GSSetupPrimFn setup = eight ? jit.setup8(k.SetupKey().key()) : jit.setup(k.SetupKey().key());
        const GSDrawScanlineFn span = eight ? jit.scanline8(k.key()) : jit.scanline(k.key());
        ASSERT_NE(setup, nullptr);
        ASSERT_NE(span, nullptr);
        if (eight) ASSERT_NE(span, &GSDrawScanline::PortableScanline);
        setup(v, idx, gradient, local);
        span(16, 3, 5, v[0], local);
        SUCCEED() << GetParam().name << " bias " << bias;
    }
}

INSTANTIATE_TEST_SUITE_P(Routines, LevelBounds,
                         ::testing::Values(Routines{"Portable", false, GSVectorISA::SSE4},
                                           Routines{"SSE4", true, GSVectorISA::SSE4},
                                           Routines{"AVX2", true, GSVectorISA::AVX2},
                                           Routines{"AVX2x8", true, GSVectorISA::AVX2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
