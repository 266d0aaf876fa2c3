// Every instruction-set build of the vertex trace gives the scalar passes' results bit for bit, on seeded random
// vertex runs of every primitive type with the awkward values mixed in (NaN, infinities, signed zeros, Q = 0,
// the largest X, Z and FOG).
#include "GS/GSState/GSVertexTraceKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Build {
    const char* name;
    const char* cpu;
    u32 index;
};
void PrintTo(const Build& b, std::ostream* os) { *os << b.name; }

constexpr Build kBuilds[] = {{"SSE4", "sse4.1", 0}, {"AVX", "avx", 1}, {"AVX2", "avx2", 2}};

bool cpu_has(const char* feature) {
    __builtin_cpu_init();
    if (std::string(feature) == "sse4.1") return __builtin_cpu_supports("sse4.1");
    if (std::string(feature) == "avx") return __builtin_cpu_supports("avx");
    return __builtin_cpu_supports("avx2");
}

float pick_float(std::mt19937& rng) {
    constexpr float kOdd[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              1e-40f, 3.4e38f, -1.0f, 1.0f};
    if (rng() % 4 == 0) return kOdd[rng() % std::size(kOdd)];
    return std::uniform_real_distribution<float>(-2048.0f, 2048.0f)(rng);
}

u32 pick_u32(std::mt19937& rng, u32 top) {
    const u32 r = rng() % 8;
    return r == 0 ? 0 : r == 1 ? top : static_cast<u32>(rng() % (static_cast<u64>(top) + 1));
}

std::vector<GSVertex> random_vertices(std::mt19937& rng, u32 n) {
    std::vector<GSVertex> v(n);
    for (GSVertex& x : v) {
        x.S = pick_float(rng);
        x.T = pick_float(rng);
        x.Q = pick_float(rng);
        x.R = static_cast<u8>(pick_u32(rng, 255));
        x.G = static_cast<u8>(pick_u32(rng, 255));
        x.B = static_cast<u8>(pick_u32(rng, 255));
        x.A = static_cast<u8>(pick_u32(rng, 255));
        x.X = static_cast<u16>(pick_u32(rng, 0xFFFF));
        x.Y = static_cast<u16>(pick_u32(rng, 0xFFFF));
        x.Z = pick_u32(rng, 0xFFFFFFFFu);
        x.U = static_cast<u16>(pick_u32(rng, 0xFFFF));
        x.V = static_cast<u16>(pick_u32(rng, 0xFFFF));
        x.FOG = pick_u32(rng, 0xFF);
    }
    return v;
}

// The index list the vertex kick leaves for `prims` primitives of type `type` over `n` vertices.
std::vector<u16> indices_for(u32 type, u32 prims, u32 n, std::mt19937& rng) {
    std::vector<u16> idx;
    const auto any = [&] { return static_cast<u16>(rng() % n); };
    for (u32 p = 0; p < prims; ++p) {
        switch (type) {
        case 0: idx.push_back(any()); break;
        case 1: case 6: idx.push_back(any()); idx.push_back(any()); break;
        case 2: idx.push_back(static_cast<u16>(p % n)); idx.push_back(static_cast<u16>((p + 1) % n)); break;
        case 3: for (int k = 0; k < 3; ++k) idx.push_back(any()); break;
        case 4: for (u32 k = 0; k < 3; ++k) idx.push_back(static_cast<u16>((p + k) % n)); break;
        default: idx.push_back(0); idx.push_back(static_cast<u16>((p + 1) % n)); idx.push_back(static_cast<u16>((p + 2) % n)); break;
        }
    }
    return idx;
}

template <typename T> bool same_bits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

std::string show(const float* f, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += std::to_string(f[k]) + (std::signbit(f[k]) ? "(-) " : " ");
    return s;
}

class VertexTraceBuild : public testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        if (!cpu_has(GetParam().cpu)) GTEST_SKIP() << "this processor has no " << GetParam().cpu;
    }
};

constexpr u32 kClassOf[7] = {0, 1, 1, 2, 2, 2, 3};

TEST_P(VertexTraceBuild, MinMaxAndTexelRangesMatchTheScalarPassesForEveryPrimitiveType) {
    const GSVertexTraceKernels& k = GSVertexTraceKernelsFor(GetParam().index);
    const GSVertexTraceKernels& ref = GSVertexTraceScalarKernels();
    std::mt19937 rng(24);
    for (u32 type = 0; type < 7; ++type) {
        for (u32 prims : {0u, 1u, 2u, 3u, 7u, 64u, 333u}) {
            for (int run = 0; run < 20; ++run) {
                const u32 n = 1 + rng() % 90;
                const std::vector<GSVertex> v = random_vertices(rng, n);
                const std::vector<u16> idx = indices_for(type, prims, n, rng);
                const u32 count = static_cast<u32>(idx.size());
                const int ofx = static_cast<int>(pick_u32(rng, 0xFFFF)), ofy = static_cast<int>(pick_u32(rng, 0xFFFF));
                SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(count) + " indices, run " +
                             std::to_string(run));
                GSVertexTrace::Range lo, hi, rlo, rhi;
                k.min_max(v.data(), idx.data(), count, ofx, ofy, lo, hi);
                ref.min_max(v.data(), idx.data(), count, ofx, ofy, rlo, rhi);
                EXPECT_TRUE(same_bits(lo, rlo)) << show(&lo.x, 13) << "\n vs " << show(&rlo.x, 13);
                EXPECT_TRUE(same_bits(hi, rhi)) << show(&hi.x, 13) << "\n vs " << show(&rhi.x, 13);
                for (bool fst : {false, true}) {
                    const float tw = static_cast<float>(1u << (rng() % 11)), th = static_cast<float>(1u << (rng() % 11));
                    GSVertexTrace::TexelRange tl, th_, rtl, rth;
                    const bool nan = k.texels(v.data(), idx.data(), count, type == 6, fst, tw, th, tl, th_);
                    const bool rnan = ref.texels(v.data(), idx.data(), count, type == 6, fst, tw, th, rtl, rth);
                    EXPECT_EQ(nan, rnan) << "fst " << fst;
                    EXPECT_TRUE(same_bits(tl, rtl)) << "fst " << fst << ": " << show(&tl.s, 3) << "\n vs " << show(&rtl.s, 3);
                    EXPECT_TRUE(same_bits(th_, rth)) << "fst " << fst << ": " << show(&th_.s, 3) << "\n vs " << show(&rth.s, 3);
                }
            }
        }
    }
}

TEST_P(VertexTraceBuild, AWholeTraceEqualsTheScalarTrace) {
    std::mt19937 rng(2024);
    GSVertexTrace t(GSVertexTraceKernelsFor(GetParam().index)), r(GSVertexTraceScalarKernels());
    for (int run = 0; run < 300; ++run) {
        const u32 type = rng() % 7, n = 1 + rng() % 40;
        const std::vector<GSVertex> v = random_vertices(rng, n);
        const std::vector<u16> idx = indices_for(type, 1 + rng() % 50, n, rng);
        const u64 prim = type | (u64{rng() % 2} << 4) | (u64{rng() % 2} << 8) | (u64{rng() % 4} << 6);
        const u64 tex0 = u64{rng() % 11} << 26 | u64{rng() % 11} << 30;
        const u64 tex1 = (u64{rng() % 8} << 2) | (u64{rng() % 2} << 5) | (u64{rng() % 8} << 6) | (u64{rng()} << 32);
        const u64 test = 0x10000 | (u64{rng() % 4} << 17);
        for (GSVertexTrace* x : {&t, &r}) {
            x->Update(v.data(), idx.data(), static_cast<u32>(idx.size()), kClassOf[type], 8, 24);
            x->UpdateDerived(v.data(), idx.data(), static_cast<u32>(idx.size()), prim, tex0, tex1, test);
        }
        SCOPED_TRACE("run " + std::to_string(run));
        EXPECT_TRUE(same_bits(t.min, r.min) && same_bits(t.max, r.max));
        EXPECT_TRUE(same_bits(t.eq, r.eq));
        EXPECT_TRUE(same_bits(t.tmin, r.tmin) && same_bits(t.tmax, r.tmax));
        EXPECT_TRUE(same_bits(t.filter, r.filter));
        EXPECT_TRUE(same_bits(t.lod_min, r.lod_min) && same_bits(t.lod_max, r.lod_max));
        EXPECT_EQ(t.stq_nan_mask, r.stq_nan_mask);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, VertexTraceBuild, testing::ValuesIn(kBuilds),
                         [](const testing::TestParamInfo<Build>& i) { return std::string(i.param.name); });

} // namespace
