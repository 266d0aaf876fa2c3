// The VU0 library against an independent oracle: every elementary operation recomputed with MPFR in binary32,
// rounded toward zero, denormal inputs and results flushed to zero (the game thread's float mode), over edge
// and random inputs. Sine and cosine are the host's sinf/cosf, as the library takes them.
#include "tests/runtime/sdk/support/sdk_handler_fixture.h"

#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <xmmintrin.h>

namespace {

// One IEEE binary32 operation as the console mode gives it.
class Binary32 {
public:
    // MPFR puts the significand in [1/2, 1), so its exponents are one above the IEEE ones: the
    // smallest subnormal, 2^-149, is 0.5 x 2^-148, and every finite float lies below 2^128. 24
    // bits is the binary32 precision with the hidden bit. The exponent range belongs to MPFR as a
    // whole, not to this object, so other MPFR work on the thread sees it too.
    Binary32() {
        mpfr_set_emin(-148);
        mpfr_set_emax(128);
        mpfr_inits2(24, a_, b_, r_, static_cast<mpfr_ptr>(nullptr));
    }
    ~Binary32() { mpfr_clears(a_, b_, r_, static_cast<mpfr_ptr>(nullptr)); }
    Binary32(const Binary32&) = delete;
    Binary32& operator=(const Binary32&) = delete;

    float add(float x, float y) { return run(x, y, mpfr_add); }
    float sub(float x, float y) { return run(x, y, mpfr_sub); }
    float mul(float x, float y) { return run(x, y, mpfr_mul); }
    float div(float x, float y) { return run(x, y, mpfr_div); }
    // Only the operand needs flushing here. A negative one comes out as NaN, and -0 stays -0.
    float sqrt(float x) {
        if (std::isnan(x)) return x;
        mpfr_set_flt(a_, flush(x), MPFR_RNDZ);
        return finish(mpfr_sqrt(r_, a_, MPFR_RNDZ));
    }

private:
    static float flush(float x) { return std::fpclassify(x) == FP_SUBNORMAL ? std::copysign(0.0f, x) : x; }
    // inexact is the ternary value of the operation just done. It has to go through both calls so
    // that the result is not rounded twice when it is brought into binary32 range. Rounding toward
    // zero makes an overflow stop at the largest finite value: FLT_MAX + FLT_MAX gives FLT_MAX,
    // not infinity. A subnormal result then becomes a zero of the same sign.
    float finish(int inexact) {
        inexact = mpfr_check_range(r_, inexact, MPFR_RNDZ);
        mpfr_subnormalize(r_, inexact, MPFR_RNDZ);
        return flush(mpfr_get_flt(r_, MPFR_RNDZ));
    }
    float run(float x, float y, int (*op)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t)) {
        // NaN is settled before MPFR sees it; same() takes any two NaNs as equal, so the payload
        // does not matter.
        if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<float>::quiet_NaN();
        mpfr_set_flt(a_, flush(x), MPFR_RNDZ);
        mpfr_set_flt(b_, flush(y), MPFR_RNDZ);
        // The test is on the flushed divisor, so a subnormal counts as zero: 1 / 1e-39 gives
        // INFINITY and 1 / -1e-39 gives -INFINITY, while 0 / 1e-39 is NaN.
        if (mpfr_zero_p(b_) && op == mpfr_div) { // IEEE division by a signed zero
            if (mpfr_zero_p(a_)) return std::numeric_limits<float>::quiet_NaN();
            return (std::signbit(flush(x)) != std::signbit(flush(y))) ? -INFINITY : INFINITY;
        }
        const float r = finish(op(r_, a_, b_, MPFR_RNDZ));
        // MPFR gives +0 for x - x; IEEE round-toward-zero does too; a product or quotient of signed zeros keeps
        // the sign rule, which MPFR follows.
        return r;
    }
    mpfr_t a_, b_, r_;
};

using V = std::array<float, 4>;
using M = std::array<V, 4>;

class Vu0LibraryTest : public SdkHandlerTest {
protected:
    void SetUp() override {
        SdkHandlerTest::SetUp();
        // The control word belongs to the thread, so it is kept here for TearDown to put back;
        // otherwise later tests in this process would run with truncation and flushed denormals.
        // The base SetUp runs first, still in the ordinary mode.
        saved = _mm_getcsr();
        _mm_setcsr(0xFFC0); // the game thread's mode
    }
    void TearDown() override { _mm_setcsr(saved); }

    void put(uint32_t at, const V& v) { std::memcpy(rdram + at, v.data(), 16); }
    void put(uint32_t at, const M& m) { std::memcpy(rdram + at, m.data(), 64); }
    V vec(uint32_t at) const {
        V v;
        std::memcpy(v.data(), rdram + at, 16);
        return v;
    }
    M mat(uint32_t at) const {
        M m;
        std::memcpy(m.data(), rdram + at, 64);
        return m;
    }
    R5900Context floats(std::initializer_list<uint32_t> args, std::initializer_list<float> fs) {
        R5900Context c = frame(args);
        // Float arguments start at f12 and are counted apart from the integer ones, so the first
        // float lands there however many entries args has.
        unsigned n = 12;
        for (float f : fs)
            c.f[n++] = f;
        return c;
    }
    // Runs the handler on `c` itself, for the results it leaves in registers.
    void run_in(const char* name, R5900Context& c) { resolve_hle_handler(name).handler(rdram, &c, runtime.get()); }
    // Compares bit patterns, so +0 and -0 differ and a result off by one unit in the last place
    // fails. NaNs match whatever their payload.
    static bool same(float a, float b) {
        return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 4) == 0;
    }
    static void expect_same(const V& got, const V& want, const std::string& what) {
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(same(got[i], want[i])) << what << " [" << i << "] " << got[i] << " vs " << want[i];
    }
    // One draw in ten is an edge value and one in ten a raw bit pattern, which can be an infinity
    // or a subnormal; the other eight are ordinary values within 1000 of zero, so that most rounds
    // test rounding rather than overflow.
    float random_float() {
        std::uniform_int_distribution<int> kind(0, 9);
        switch (kind(rng)) {
        case 0: return edges[std::uniform_int_distribution<size_t>(0, std::size(edges) - 1)(rng)];
        case 1: { // any bit pattern but NaN
            float f;
            do {
                const uint32_t bits = static_cast<uint32_t>(rng());
                std::memcpy(&f, &bits, 4);
            } while (std::isnan(f));
            return f;
        }
        default: return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng);
        }
    }
    // A braced list is evaluated left to right, so the components take their draws in a fixed
    // order.
    V random_vec() { return {random_float(), random_float(), random_float(), random_float()}; }

    static constexpr float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, FLT_MIN, -FLT_MIN, 1e-39f, -1e-39f,
                                      FLT_MAX, -FLT_MAX, 3.0e38f, 1e-20f, 0.1f, 1.0f / 3.0f, 16777217.0f};
    unsigned saved = 0;
    // The seed is constant and each test has its own fixture object, so a test's inputs do not
    // depend on which tests ran before it.
    std::mt19937 rng{20261231};
    Binary32 o;
};

// The areas are 0x100 apart, so a 64-byte matrix in one cannot reach the next, and all of them lie
// below kStack.
constexpr uint32_t kDst = 0x100000, kA = 0x100100, kB = 0x100200, kM = 0x100300, kM2 = 0x100400;

TEST_F(Vu0LibraryTest, ComponentOperationsMatchTheOracle) {
    for (int round = 0; round < 500; ++round) {
        const V a = random_vec(), b = random_vec();
        const float t = random_float();
        put(kA, a);
        put(kB, b);
        struct Case {
            const char* name;
            R5900Context ctx;
            V want;
        } cases[] = {
            {"sceVu0AddVector", frame({kDst, kA, kB}), {o.add(a[0], b[0]), o.add(a[1], b[1]), o.add(a[2], b[2]), o.add(a[3], b[3])}},
            {"sceVu0SubVector", frame({kDst, kA, kB}), {o.sub(a[0], b[0]), o.sub(a[1], b[1]), o.sub(a[2], b[2]), o.sub(a[3], b[3])}},
            {"sceVu0MulVector", frame({kDst, kA, kB}), {o.mul(a[0], b[0]), o.mul(a[1], b[1]), o.mul(a[2], b[2]), o.mul(a[3], b[3])}},
            {"sceVu0ScaleVectorXYZ", floats({kDst, kA}, {t}), {o.mul(t, a[0]), o.mul(t, a[1]), o.mul(t, a[2]), a[3]}},
            {"sceVu0InterVector", floats({kDst, kA, kB}, {t}), {}},
            {"sceVu0OuterProduct", frame({kDst, kA, kB}),
             {o.sub(o.mul(a[1], b[2]), o.mul(a[2], b[1])), o.sub(o.mul(a[2], b[0]), o.mul(a[0], b[2])),
              o.sub(o.mul(a[0], b[1]), o.mul(a[1], b[0])), 0.0f}},
        };
        // The interpolation is t * a + (1 - t) * b, with 1 - t rounded once and shared by the four
        // components. It is filled in by index, so sceVu0InterVector has to stay the fifth entry
        // of cases.
        const float u = o.sub(1.0f, t);
        for (int i = 0; i < 4; ++i)
            cases[4].want[i] = o.add(o.mul(t, a[i]), o.mul(u, b[i]));
        for (Case& c : cases) {
            run(c.name, c.ctx);
            expect_same(vec(kDst), c.want, c.name);
        }
        const float q = t;
        // The library multiplies by a rounded reciprocal, which can differ in the last bit from
        // dividing each component. A zero or subnormal divisor makes the factor 0, where o.div
        // would give an infinity.
        const float k = (q == 0.0f || std::fpclassify(q) == FP_SUBNORMAL) ? 0.0f : o.div(1.0f, q);
        run("sceVu0DivVector", floats({kDst, kA}, {q}));
        expect_same(vec(kDst), {o.mul(k, a[0]), o.mul(k, a[1]), o.mul(k, a[2]), o.mul(k, a[3])}, "sceVu0DivVector");
    }
}

TEST_F(Vu0LibraryTest, LengthsProductsAndMatricesMatchTheOracle) {
    // Each addition rounds, so the grouping is part of the expected result: x and y first, then z,
    // then w. Another order can change the last bit.
    auto dot4 = [&](const V& a, const V& b) {
        return o.add(o.add(o.add(o.mul(a[0], b[0]), o.mul(a[1], b[1])), o.mul(a[2], b[2])), o.mul(a[3], b[3]));
    };
    // m[i] is the vector that v[i] scales, so r[j] sums m[i][j] * v[i] over i. The sum starts from
    // the first product, not from 0, so four products of -0 leave -0.
    auto transform = [&](const M& m, const V& v) {
        V r;
        for (int j = 0; j < 4; ++j)
            r[j] = o.add(o.add(o.add(o.mul(m[0][j], v[0]), o.mul(m[1][j], v[1])), o.mul(m[2][j], v[2])),
                         o.mul(m[3][j], v[3]));
        return r;
    };
    // Row i of the result combines the rows of b, weighted by row i of a. Unlike transform, the
    // sum starts from +0, and since +0 + -0 is +0 in this rounding mode, an entry whose products
    // are all -0 comes out as +0. Dropping the 0.0f would break the bitwise comparison there.
    auto product = [&](const M& a, const M& b) {
        M p;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                p[i][j] = o.add(o.add(o.add(o.add(0.0f, o.mul(a[i][0], b[0][j])), o.mul(a[i][1], b[1][j])),
                                      o.mul(a[i][2], b[2][j])),
                                o.mul(a[i][3], b[3][j]));
        return p;
    };
    for (int round = 0; round < 300; ++round) {
        const V a = random_vec(), b = random_vec();
        const M m{random_vec(), random_vec(), random_vec(), random_vec()};
        const M n{random_vec(), random_vec(), random_vec(), random_vec()};
        put(kA, a);
        put(kB, b);
        put(kM, m);
        put(kM2, n);

        // The product is returned in f0, which run would discard with its copy of the context;
        // hence run_in.
        R5900Context c = frame({kA, kB});
        run_in("sceVu0InnerProduct", c);
        const float p = dot4(a, b);
        EXPECT_TRUE(same(c.f[0], p)) << c.f[0] << " vs " << p;

        run("sceVu0Normalize", frame({kDst, kA}));
        // The length takes in all four components. Large finite inputs do not make it infinite,
        // since the dot product stops at FLT_MAX.
        const float l = o.sqrt(dot4(a, a));
        V want{};
        // A length of 0.000001 or less gives the zero vector, and so does a NaN length, as the
        // comparison is then false. Otherwise each component is multiplied by the rounded
        // reciprocal.
        if (l > 0.000001f) {
            const float k = o.div(1.0f, l);
            want = {o.mul(k, a[0]), o.mul(k, a[1]), o.mul(k, a[2]), o.mul(k, a[3])};
        }
        expect_same(vec(kDst), want, "sceVu0Normalize");

        run("sceVu0ApplyMatrix", frame({kDst, kM, kA}));
        expect_same(vec(kDst), transform(m, a), "sceVu0ApplyMatrix");

        run("sceVu0MulMatrix", frame({kDst, kM, kM2}));
        const M got = mat(kDst), wantM = product(m, n);
        for (int i = 0; i < 4; ++i)
            expect_same(got[i], wantM[i], "sceVu0MulMatrix row " + std::to_string(i));
    }
}

TEST_F(Vu0LibraryTest, RotationsCameraAndCosSinTakeTheHostsSineAndCosine) {
    for (int round = 0; round < 100; ++round) {
        const float angle = std::uniform_real_distribution<float>(-10.0f, 10.0f)(rng);
        // Taken after SetUp has changed the float mode, so the host functions run here in the mode
        // the handler is entered with.
        const float c = std::cos(angle), s = std::sin(angle);
        run("sceVu0ecossin", floats({kDst}, {angle}));
        expect_same(vec(kDst), {c, s, 0.0f, 0.0f}, "sceVu0ecossin");

        const M m{random_vec(), random_vec(), random_vec(), random_vec()};
        put(kM, m);
        run("sceVu0RotMatrixZ", floats({kDst, kM}, {angle}));
        const M rz{V{c, s, 0, 0}, V{-s, c, 0, 0}, V{0, 0, 1, 0}, V{0, 0, 0, 1}};
        const M got = mat(kDst);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // Terms with a zero factor are kept on purpose: random_vec can yield an infinity,
                // and infinity times 0 is NaN, which the library must produce too. The leading
                // 0.0f settles the sign of zero sums, as in a full matrix product.
                const float want = o.add(o.add(o.add(o.add(0.0f, o.mul(m[i][0], rz[0][j])), o.mul(m[i][1], rz[1][j])),
                                               o.mul(m[i][2], rz[2][j])),
                                         o.mul(m[i][3], rz[3][j]));
                EXPECT_TRUE(same(got[i][j], want)) << "RotMatrixZ " << i << j;
            }
    }
    // The camera at (0, 0, -10) looking along +z with y up is a translation by +10 along z.
    put(kA, V{0, 0, -10, 1});
    // kB holds the viewing direction and kM the up vector; the position is in kA.
    put(kB, V{0, 0, 1, 0});
    put(kM, V{0, 1, 0, 0});
    run("sceVu0CameraMatrix", frame({kDst, kA, kB, kM}));
    const M cam = mat(kDst);
    expect_same(cam[0], {1, 0, 0, 0}, "camera row 0");
    expect_same(cam[1], {0, 1, 0, 0}, "camera row 1");
    expect_same(cam[2], {0, 0, 1, 0}, "camera row 2");
    EXPECT_EQ(cam[3][2], 10.0f);
    EXPECT_EQ(cam[3][3], 1.0f);
}

// The sceVu0ScaleVector rows pass the scale in a2 and leave f12 at 0, so a result taken from f12
// would be zero. 0x40000000 is read as the bits of 2.0f, 3 as the integer 3, and 0x80000000 as the
// unsigned integer 2147483648. In the sceVu0Normalize rows, 1e-7 is under the length limit, and
// (3, 0, 0, 4) has length 5 only if w counts.
TEST_F(Vu0LibraryTest, EdgeCasesOfTheLibrary) {
    struct VecCase {
        const char* name;
        V in;
        std::initializer_list<float> fs;
        uint32_t a2;
        V want;
    } cases[] = {
        {"sceVu0Normalize", {0, 0, 0, 0}, {}, 0, {0, 0, 0, 0}},
        {"sceVu0Normalize", {1e-7f, 0, 0, 0}, {}, 0, {0, 0, 0, 0}},
        {"sceVu0Normalize", {3, 0, 0, 4}, {}, 0, {o.mul(3, o.div(1, 5)), 0, 0, o.mul(4, o.div(1, 5))}},
        {"sceVu0DivVector", {1, -2, 3, 0}, {0.0f}, 0, {0, -0.0f, 0, 0}},
        {"sceVu0DivVector", {1, -2, 3, 0}, {1e-39f}, 0, {0, -0.0f, 0, 0}},
        {"sceVu0ScaleVector", {1, 2, 3, 4}, {0.0f}, 0x40000000, {2, 4, 6, 8}},
        {"sceVu0ScaleVector", {1, 2, 3, 4}, {0.0f}, 3, {3, 6, 9, 12}},
        {"sceVu0ScaleVector", {1, 0, 0, 0}, {0.0f}, 0x80000000, {2147483648.0f, 0, 0, 0}},
    };
    for (const VecCase& c : cases) {
        put(kA, c.in);
        R5900Context ctx = floats({kDst, kA, c.a2}, c.fs);
        run(c.name, ctx);
        expect_same(vec(kDst), c.want, c.name);
    }
    struct ClipCase {
        V v;
        int64_t code;
    } clips[] = {{{4096, -4096, 0, 0}, 0}, {{4096.5f, 0, 0, 0}, 1}, {{-5000, 5000, 0, 0}, 6}, {{NAN, NAN, 0, 0}, 0}};
    // The limits themselves are inside: 4096 and -4096 give 0 while 4096.5 gives 1. Code 6 joins
    // the bits for x too low and y too high. NaN compares false with every limit and sets no bit.
    for (const ClipCase& c : clips) {
        put(kA, c.v);
        EXPECT_EQ(call("sceVu0ClipScreen", {kA}), c.code);
    }
    put(kA, V{4097, 0, 0, 0});
    put(kB, V{0, -4097, 0, 0});
    put(kM, V{0, 0, 0, 0});
    // The codes of the three vectors are joined: 1 for x above 4096 in the first and 8 for y below
    // -4096 in the last make 9.
    EXPECT_EQ(call("sceVu0ClipScreen3", {kA, kM, kB}), 9);

    put(kA, V{-1, -1, 0, 0});
    put(kB, V{1, 1, 0, 0});
    const M id{V{1, 0, 0, 0}, V{0, 1, 0, 0}, V{0, 0, 1, 0}, V{0, 0, 0, 1}};
    put(kM, id);
    put(kM2, V{5, 0, 0, 1});
    put(kM2 + 16, V{0.5f, 0.5f, 0, 1});
    // The result is 1 only when no vertex is inside the box from kA to kB. With a count of 0 there
    // is none, with 1 only (5, 0, 0) outside it, and with 2 the point (0.5, 0.5, 0) is inside and
    // gives 0.
    EXPECT_EQ(run("sceVu0ClipAll", frame({kA, kB, kM, kM2, 0})), 1);
    EXPECT_EQ(run("sceVu0ClipAll", frame({kA, kB, kM, kM2, 1})), 1);
    EXPECT_EQ(run("sceVu0ClipAll", frame({kA, kB, kM, kM2, 2})), 0);
    EXPECT_EQ(run("sceVu0ClipAll", frame({kA, kB, 0x70003FF0, kM2, 2})), 0) << "a matrix across the scratchpad end";

    put(kA, V{1, 0, 0, 1});
    R5900Context ip = frame({kA, kA});
    run_in("sceVu0InnerProduct", ip);
    // The same result is also left in v0 as float bits: 1 * 1 + 1 * 1 = 2.0f, which is 0x40000000.
    EXPECT_EQ(ee_ctx::gpr_u64(ip, ee_ctx::kV0), 0x40000000u);

    // RotTransPers with W = 0 writes zeros.
    put(kM, M{});
    put(kA, V{1, 2, 3, 4});
    run("sceVu0RotTransPers", frame({kDst, kM, kA, 1}));
    // Array equality compares by value, so a zero of either sign passes here, unlike in
    // expect_same.
    EXPECT_EQ(vec(kDst), (V{0, 0, 0, 0}));

    testing::internal::CaptureStderr();
    // 64 bytes from 0xFFFFFFF0 run past the end of the 32-bit address space, so the write must be
    // refused with this message.
    run("sceVu0UnitMatrix", frame({0xFFFFFFF0}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sceVu0UnitMatrix: failed to write matrix at 0xfffffff0\n");
    run("sceVu0UnitMatrix", frame({kDst}));
    expect_same(mat(kDst)[2], {0, 0, 1, 0}, "unit row 2");

    put(kM, id);
    put(kA, V{0, 0, 0, 0});
    // With angle 0 the matrix holds -sin(0) = -0, yet the result must match the identity bit for
    // bit; sums that start from +0 turn those -0 products into +0.
    run("sceVu0RotMatrixZ", floats({kDst, kM}, {0.0f}));
    for (int i = 0; i < 4; ++i)
        expect_same(mat(kDst)[i], id[i], "RotMatrixZ(0) of the identity");
}

} // namespace
