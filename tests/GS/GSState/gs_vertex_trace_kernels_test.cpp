// Every instruction-set build of the vertex trace gives the scalar kernels' results bit for bit, slot by slot,
// on seeded random vertex runs with the awkward values mixed in (NaN, infinities, signed zeros, Q = 0, the
// largest X, Z and FOG).
#include "GS/GSState/GSVertexTraceKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// One instruction-set build of the kernels: the name shown in test output, the feature string
// cpu_has() understands, and the number GSVertexTraceInitFor() takes for that build.
struct Build {
    const char* name;
    const char* cpu;
    u32 index;
};
// GoogleTest finds this overload by argument-dependent lookup when it prints the parameter;
// without it a failure would show the struct's raw bytes.
void PrintTo(const Build& b, std::ostream* os) { *os << b.name; }

constexpr Build kBuilds[] = {{"SSE4", "sse4.1", 0}, {"AVX", "avx", 1}, {"AVX2", "avx2", 2}};

// __builtin_cpu_supports() accepts only a string literal, so the feature cannot be passed through
// and each one needs its own call. Whatever is neither "sse4.1" nor "avx" is answered as AVX2, so
// a new entry in kBuilds needs a branch here too.
bool cpu_has(const char* feature) {
    __builtin_cpu_init();
    if (std::string(feature) == "sse4.1") return __builtin_cpu_supports("sse4.1");
    if (std::string(feature) == "avx") return __builtin_cpu_supports("avx");
    return __builtin_cpu_supports("avx2");
}

// About a quarter of the values come from the odd list. 1e-40f is a denormal, and 3.4e38f lies so
// close to the float limit that multiplying it by a texture width of 2 already gives infinity.
float pick_float(std::mt19937& rng) {
    constexpr float kOdd[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              1e-40f, 3.4e38f, -1.0f, 1.0f};
    if (rng() % 4 == 0) return kOdd[rng() % std::size(kOdd)];
    return std::uniform_real_distribution<float>(-2048.0f, 2048.0f)(rng);
}

// Zero and `top` each get an eighth of the draws on purpose, since a plain draw from a 32-bit
// range would hardly ever hit them. The sum top + 1 is made in 64 bits: for 0xFFFFFFFF it would
// wrap to 0 in 32 bits and the remainder would divide by zero.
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
        // FOG is held to 8 bits here, unlike Z, which takes the whole 32-bit range.
        x.FOG = pick_u32(rng, 0xFF);
    }
    return v;
}

// The index list the vertex kick leaves for `prims` primitives of type `type` over `n` vertices.
std::vector<u16> indices_for(u32 type, u32 prims, u32 n, std::mt19937& rng) {
    std::vector<u16> idx;
    // Independent draws, so one primitive may name the same vertex twice. n must not be 0.
    const auto any = [&] { return static_cast<u16>(rng() % n); };
    for (u32 p = 0; p < prims; ++p) {
        switch (type) {
        case 0: idx.push_back(any()); break;
        case 1: case 6: idx.push_back(any()); idx.push_back(any()); break;
        // Neighbouring strip segments share a vertex, and the remainder keeps indices inside a
        // short run: with n = 3, segments 0 to 3 are (0,1), (1,2), (2,0), (0,1).
        case 2: idx.push_back(static_cast<u16>(p % n)); idx.push_back(static_cast<u16>((p + 1) % n)); break;
        case 3: for (int k = 0; k < 3; ++k) idx.push_back(any()); break;
        case 4: for (u32 k = 0; k < 3; ++k) idx.push_back(static_cast<u16>((p + k) % n)); break;
        // A fan: each triangle starts at vertex 0. With n = 4, triangle 0 is (0,1,2), triangle 1
        // is (0,2,3) and triangle 2 wraps to (0,3,0).
        default: idx.push_back(0); idx.push_back(static_cast<u16>((p + 1) % n)); idx.push_back(static_cast<u16>((p + 2) % n)); break;
        }
    }
    return idx;
}

// Compares bytes because == would call 0.0 and -0.0 equal and a NaN unequal to itself. Padding
// bytes would be compared as well, so T should have none.
template <typename T> bool same_bits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

// Reads n floats in a row starting at f, so the lanes must lie next to each other. The "(-)" marks
// the sign bit, which also tells NaNs of different sign apart.
std::string show(const float* f, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += std::to_string(f[k]) + (std::signbit(f[k]) ? "(-) " : " ");
    return s;
}

// Runs each test once per entry of kBuilds. A skip in SetUp() keeps the test body from starting,
// so no kernel is called whose instructions the processor lacks.
class VertexTraceBuild : public testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        if (!cpu_has(GetParam().cpu)) GTEST_SKIP() << "this processor has no " << GetParam().cpu;
    }
};

// Primitive class by PRIM type 0 to 6: points are 0, lines and line strips 1, the three triangle
// types 2, sprites 3.
constexpr u32 kClassOf[7] = {0, 1, 1, 2, 2, 2, 3};
// A PRIM type of each class, for index lists of whole primitives.
constexpr u32 kTypeOf[4] = {0, 1, 3, 6};

// Only the offset and four TEX0 fields vary: the size exponents at bits 26 and 30, bit 34, and the
// two bits at 35. The last two reach the DECAL case in which colour is not traced.
GSVertexTrace::Regs random_regs(std::mt19937& rng, u64 prim) {
    GSVertexTrace::Regs r;
    r.prim = prim;
    r.xyoffset = u64{pick_u32(rng, 0xFFFF)} | u64{pick_u32(rng, 0xFFFF)} << 32;
    r.tex0 = u64{rng() % 16} << 26 | u64{rng() % 16} << 30 | u64{rng() % 4} << 35 | u64{rng() % 2} << 34;
    return r;
}

// The build's trace comes first and the scalar one second, so the second line of a message is the
// expected value. The checks do not stop at the first failure, so one run shows every range that
// differs.
void expect_same(const GSVertexTrace& t, const GSVertexTrace& r) {
    EXPECT_TRUE(same_bits(t.min.c, r.min.c) && same_bits(t.max.c, r.max.c)) << "colour";
    EXPECT_TRUE(same_bits(t.min.p, r.min.p)) << show(&t.min.p.x, 4) << "\n vs " << show(&r.min.p.x, 4);
    EXPECT_TRUE(same_bits(t.max.p, r.max.p)) << show(&t.max.p.x, 4) << "\n vs " << show(&r.max.p.x, 4);
    EXPECT_TRUE(same_bits(t.min.t, r.min.t)) << show(&t.min.t.x, 4) << "\n vs " << show(&r.min.t.x, 4);
    EXPECT_TRUE(same_bits(t.max.t, r.max.t)) << show(&t.max.t.x, 4) << "\n vs " << show(&r.max.t.x, 4);
    EXPECT_EQ(t.stq_nan_mask, r.stq_nan_mask);
}

// Calls the kernels straight from the table, so each of the 64 slots is reached whatever Update()
// would choose. Both traces get the same registers, vertices and starting NaN mark, and the fixed
// seed makes a failure repeatable.
TEST_P(VertexTraceBuild, EveryKernelMatchesTheScalarKernelOfItsSlot) {
    GSVertexTrace t(GSVertexTraceInitFor(GetParam().index)), r(&GSVertexTraceScalarInit);
    std::mt19937 rng(24);
    for (u32 slot = 0; slot < 64; ++slot) {
        // The low two bits of a slot are the primitive class. Slot 42 = 32 + 8 + 2, for example,
        // is triangles with colour and STQ texture, flat-shaded.
        const u32 cls = slot & 3;
        // Small and odd counts give index lists that do not divide evenly into vectors: 7
        // triangles make 21 indices, 333 make 999.
        for (u32 prims : {1u, 2u, 3u, 7u, 64u, 333u}) {
            for (int run = 0; run < 6; ++run) {
                const u32 n = 1 + rng() % 90;
                const std::vector<GSVertex> v = random_vertices(rng, n);
                const std::vector<u16> idx = indices_for(kTypeOf[cls], prims, n, rng);
                const u32 count = static_cast<u32>(idx.size());
                SCOPED_TRACE("slot " + std::to_string(slot) + ", " + std::to_string(count) + " indices, run " +
                             std::to_string(run));
                t.regs = r.regs = random_regs(rng, 0);
                // A UV batch keeps the mark a batch before it left.
                t.stq_nan_mask = r.stq_nan_mask = rng() % 2 ? 0 : 1 + rng() % 15;
                t.kernels[slot](t, v.data(), idx.data(), count);
                r.kernels[slot](r, v.data(), idx.data(), count);
                expect_same(t, r);
            }
        }
    }
}

// The two traces are kept across all 300 runs, so what one batch leaves for the next, such as the
// NaN mark or the filter of an untextured draw, has to agree as well.
TEST_P(VertexTraceBuild, AWholeTraceEqualsTheScalarTrace) {
    std::mt19937 rng(2024);
    GSVertexTrace t(GSVertexTraceInitFor(GetParam().index)), r(&GSVertexTraceScalarInit);
    for (int run = 0; run < 300; ++run) {
        const u32 type = rng() % 7, n = 1 + rng() % 40;
        const std::vector<GSVertex> v = random_vertices(rng, n);
        const std::vector<u16> idx = indices_for(type, 1 + rng() % 50, n, rng);
        const u64 prim = type | (u64{rng() % 2} << 3) | (u64{rng() % 2} << 4) | (u64{rng() % 2} << 8) |
                         (u64{rng() % 4} << 6);
        GSVertexTrace::Regs regs = random_regs(rng, prim);
        // Bit 0, LCM, stays 0, so where mip levels are in use the level of detail depends on the
        // vertices' Q and not on K alone.
        regs.tex1 = (u64{rng() % 8} << 2) | (u64{rng() % 2} << 5) | (u64{rng() % 8} << 6) | (u64{rng()} << 32);
        regs.test = 0x10000 | (u64{rng() % 4} << 17);
        for (GSVertexTrace* x : {&t, &r}) x->Update(v.data(), idx.data(), static_cast<u32>(idx.size()), kClassOf[type], regs);
        SCOPED_TRACE("run " + std::to_string(run));
        expect_same(t, r);
        // The equality flags, the filter and the levels are results of Update(), which the test of
        // single kernels does not compare.
        EXPECT_EQ(t.eq, r.eq);
        EXPECT_TRUE(same_bits(t.filter, r.filter));
        EXPECT_TRUE(same_bits(t.lod_min, r.lod_min) && same_bits(t.lod_max, r.lod_max));
    }
}

// Which slots share a kernel: the texture mode, colour and walk decide, so 30 kernels fill the 64 slots.
TEST_P(VertexTraceBuild, TheSlotTableHoldsThirtyKernelsSharedAsTheWalksAllow) {
    GSVertexTrace t(GSVertexTraceInitFor(GetParam().index));
    std::set<GSVertexTrace::MinMaxKernel> distinct(std::begin(t.kernels), std::end(t.kernels));
    // An empty slot must not count as a kernel.
    distinct.erase(nullptr);
    EXPECT_EQ(distinct.size(), 30u);
    // Packs the choices the way the table is indexed: slot(1, 0, 1, 0, 2) is 32 + 8 + 2 = 42.
    const auto slot = [](u32 c, u32 fst, u32 tme, u32 iip, u32 cls) { return 32 * c + 16 * fst + 8 * tme + 4 * iip + cls; };
    const struct {
        u32 a, b;
        bool same;
        const char* what;
    } cases[] = {
        {slot(1, 0, 0, 0, 0), slot(1, 1, 0, 0, 0), true, "FST without texture changes nothing"},
        {slot(0, 0, 0, 0, 0), slot(0, 0, 0, 1, 0), true, "points without colour ignore IIP"},
        {slot(1, 0, 1, 0, 0), slot(1, 0, 1, 1, 0), false, "flat points with colour have kernels of their own"},
        {slot(1, 0, 1, 1, 0), slot(1, 0, 1, 1, 2), true, "Gouraud triangles walk as points"},
        {slot(0, 1, 1, 0, 1), slot(0, 1, 1, 1, 1), true, "lines without colour ignore IIP"},
        {slot(1, 1, 1, 0, 1), slot(1, 1, 1, 1, 1), false, "flat lines trace only the second colour"},
        {slot(1, 0, 1, 0, 3), slot(1, 0, 1, 1, 3), true, "sprites ignore IIP"},
        {slot(1, 0, 1, 0, 2), slot(1, 0, 1, 1, 2), false, "flat triangles walk in triples"},
        {slot(1, 0, 1, 0, 2), slot(0, 0, 1, 0, 2), false, "colour traced or not"},
        {slot(1, 0, 1, 0, 3), slot(1, 1, 1, 0, 3), false, "STQ or UV"},
    };
    for (const auto& c : cases) EXPECT_EQ(t.kernels[c.a] == t.kernels[c.b], c.same) << c.what;
}

// The last argument names each instance after its build. GoogleTest wants these names unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Builds, VertexTraceBuild, testing::ValuesIn(kBuilds),
                         [](const testing::TestParamInfo<Build>& i) { return std::string(i.param.name); });

} // namespace
