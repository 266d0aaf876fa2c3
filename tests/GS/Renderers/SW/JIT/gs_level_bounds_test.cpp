// Trilinear sampling whose largest level of detail lies below 0 (MXL 0 gives -1): the portable and the
// generated routines read texels of level 0 alone, and the span draws level 0's colour. Local memory is an
// unreadable mapping here but for the frame's page, and it is the field just before the level bases, so a
// read through level -1 faults.
#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/Renderers/SW/JIT/GSCodeGenerators.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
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
    // Lets the span write (and read) these bytes.
    bool open(u32 offset, u32 bytes) const {
        return mprotect(get() + offset, bytes, PROT_READ | PROT_WRITE) == 0;
    }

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

// The frame: 640 pixels wide, in one 8 KiB page half-way into local memory, far from level -1's texels.
constexpr u32 kFramePage = 256, kPageBytes = 8192, kFbw = 10;
constexpr u32 kLevelZero = 0x80402010u, kOtherLevels = 0x80104020u, kUnwritten = 0x11223344u;
constexpr int kLeft = 3, kTop = 5, kPixels = 16;

TEST_P(LevelBounds, TrilinearBelowLevelZeroReadsLevelZero) {
    if (GetParam().eight && !__builtin_cpu_supports("avx2")) GTEST_SKIP() << "the processor has no AVX2";
    UnreadableMemory guard;
    ASSERT_NE(guard.get(), nullptr);
    ASSERT_TRUE(guard.open(kFramePage * kPageBytes, kPageBytes));
    auto tables = std::make_unique<GSLocalMemory>();
    const GSFrameDepthOffsets& o = tables->GetFrameDepthOffsets(u64{kFramePage} | u64{kFbw} << 16, 0);
    const GSDrawScanline::Generators jit =
        GetParam().generated ? GSCodeGenerators({GetParam().isa, false, false, false, GetParam().eight})
                             : GSDrawScanline::PortableGenerators();
    // The level of detail from q: below 0 (bias -3 levels), and above the maximum (bias +2 levels).
    for (const float bias : {-3.0f, 2.0f}) {
        GSScanlineDrawParams p;
        GSScanlineKey& k = p.selector;
        // An alpha test that fails and writes the frame alone: the span reads nothing of local memory but
        // texels, and writes the texture's colour (decal) to the frame.
        k.fpsm = 0;
        k.fwrite = 1;
        k.ftest = 1;
        k.atst = 2;
        k.afail = 1;
        k.tfx = 1;
        k.tcc = 1;
        k.ltf = 1;
        k.mmin = 2;
        k.tw = 3;
        k.prim = 2;
        std::vector<u32> level_zero(64 * 64, kLevelZero), other_levels(64 * 64, kOtherLevels);
        p.local_memory = guard.get();
        p.row_offsets = o.row;
        p.column_offsets = o.col;
        for (auto& level : p.level_base) level = reinterpret_cast<const u8*>(other_levels.data());
        p.level_base[0] = reinterpret_cast<const u8*>(level_zero.data());
        for (int x = 0; x < 64; ++x)
            tables->WritePixelOf(PSMCT32, x, kTop, kUnwritten, kFramePage * 32, kFbw);
        u8* const frame = guard.get() + kFramePage * kPageBytes;
        std::memcpy(frame, tables->vm8() + kFramePage * kPageBytes, kPageBytes);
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
        span(kPixels, kLeft, kTop, v[0], local);
        // Read back through the frame's own addressing.
        std::memcpy(tables->vm8() + kFramePage * kPageBytes, frame, kPageBytes);
        for (int x = 0; x < 64; ++x) {
            const bool drawn = x >= kLeft && x < kLeft + kPixels;
            EXPECT_EQ(tables->ReadPixelOf(PSMCT32, x, kTop, kFramePage * 32, kFbw),
                      drawn ? kLevelZero : kUnwritten)
                << GetParam().name << " bias " << bias << " x " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Routines, LevelBounds,
                         ::testing::Values(Routines{"Portable", false, GSVectorISA::SSE4},
                                           Routines{"SSE4", true, GSVectorISA::SSE4},
                                           Routines{"AVX2", true, GSVectorISA::AVX2},
                                           Routines{"AVX2x8", true, GSVectorISA::AVX2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
