// The portable per-primitive set-up: the skip offsets, quad steps and constants it leaves for the span routine.
#include "GS/Renderers/SW/Scanline/GSDrawScanline.h"

#include <gtest/gtest.h>

namespace {

// Owns both the parameter block and the local data that points at it, so a copy would still read
// the original's selector. Tests adjust the selector before they call run().
struct SetupRun {
    GSScanlineDrawParams p;
    GSScanlineLocalData local;
    SetupRun() {
        p.selector.fwrite = 1;
        p.selector.prim = 2;
        local.global_data = &p;
    }
    // A null v or idx falls back to three default vertices in the order 0, 1, 2, which is enough
    // for tests that look at gradients alone.
    void run(const GSVertexSW& gradient, const GSVertexSW* v = nullptr, const u16* idx = nullptr) {
        static const GSVertexSW none[3];
        static const u16 zero[3] = {0, 1, 2};
        GSDrawScanline::PortableSetupPrim(v ? v : none, idx ? idx : zero, gradient, local);
    }
};

TEST(GSPortableSetupPrim, ColourOffsetsTruncateTowardZero) {
    SetupRun s;
    s.p.selector.iip = 1;
    GSVertexSW g;
    g.c[0] = 2.75f;
    s.run(g);
    // Lane i of record k holds the gradient times i - k. With 2.75, record 0 is 0, 2.75, 5.5, 8.25
    // and record 1 starts at -2.75, which becomes -2 (0xFFFE); rounding down would give -3.
    const u32 k0[4] = {0, 2, 5, 8}, k1[4] = {0xFFFE, 0, 2, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.local.skip_offsets[0].rb[i] & 0xFFFF, k0[i]) << i;
        EXPECT_EQ(s.local.skip_offsets[1].rb[i] & 0xFFFF, k1[i]) << i;
    }
    // A group is four pixels: 4 * 2.75 = 11.
    EXPECT_EQ(s.local.group_step.c[0] & 0xFFFF, 11u);
    EXPECT_EQ(s.local.group_step.c[2], s.local.group_step.c[0]);
}

TEST(GSPortableSetupPrim, FogOffsetsInBothHalves) {
    SetupRun s;
    s.p.selector.fge = 1;
    GSVertexSW g;
    g.t[3] = -0.5f;
    s.run(g);
    // The products 0, -0.5, -1 and -1.5 truncate to 0, 0, -1 and -1, and each 16-bit value is
    // stored twice in its word.
    const u32 expected[4] = {0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.local.skip_offsets[0].f[i], expected[i]) << i;
    EXPECT_EQ(s.local.group_step.f[0], 0xFFFEFFFEu);
}

TEST(GSPortableSetupPrim, FlatColourComesFromTheProvokingVertex) {
    struct Case {
        u32 prim;
        int provoking;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}};
    for (const auto& c : cases) {
        SetupRun s;
        s.p.selector.prim = c.prim;
        GSVertexSW v[3];
        const float red[3] = {6400.0f, 12800.0f, 25600.0f}; // 50, 100, 200 after the shift
        for (int i = 0; i < 3; ++i) v[i].c[0] = red[i];
        const u16 idx[3] = {0, 1, 2};
        s.run(GSVertexSW{}, v, idx);
        // 6400 >> 7 is 50 and red doubles from vertex to vertex, so shifting by c.provoking
        // identifies the vertex that was read.
        EXPECT_EQ(s.local.flat_rb[3] & 0xFFFF, 50u << c.provoking) << c.prim;
        // Textured flat colours keep their fraction bits.
        s.p.selector.tfx = 0;
        s.run(GSVertexSW{}, v, idx);
        EXPECT_EQ(s.local.flat_rb[0] & 0xFFFF, 6400u << c.provoking) << c.prim;
    }
}

TEST(GSPortableSetupPrim, WritesOnlyWhatTheKeyReads) {
    SetupRun s;
    s.p.selector.fwrite = 0;
    s.p.selector.zw = 1;
    s.p.selector.tfx = 0;
    // Sentinels that run() must leave alone, although the gradient below would give 5.0 and 9 in
    // these lanes.
    s.local.skip_offsets[0].s.f[1] = 99.0f;
    s.local.skip_offsets[0].rb[1] = 77;
    GSVertexSW g;
    g.z = 3.0;
    g.t[0] = 5.0f;
    g.c[0] = 9.0f;
    s.run(g);
    EXPECT_EQ(s.local.skip_offsets[0].z[1], 3.0f);
    EXPECT_EQ(s.local.group_step.z[0], 12.0);
    EXPECT_EQ(s.local.skip_offsets[0].s.f[1], 99.0f); // no frame: no texture or colour fields
    EXPECT_EQ(s.local.skip_offsets[0].rb[1], 77u);
}

TEST(GSPortableSetupPrim, IntegerCoordinatesAndNoTest) {
    SetupRun s;
    s.p.selector.tfx = 1;
    s.p.selector.tcc = 1;
    s.p.selector.fst = 1;
    s.p.selector.notest = 1;
    s.local.skip_offsets[1].s.i[2] = 1234;
    s.local.skip_offsets[0].q[2] = 5.0f;
    GSVertexSW g;
    g.t[0] = 1.75f * 65536.0f;
    g.t[1] = -0.5f;
    s.run(g);
    // Lane 2 is 2 * 1.75 = 3.5 in 16.16 fixed point; t in lane 3 is -1.5, cut to -1.
    EXPECT_EQ(s.local.skip_offsets[0].s.i[2], static_cast<s32>(3.5f * 65536.0f));
    EXPECT_EQ(s.local.skip_offsets[0].t.i[3], -1);
    EXPECT_EQ(s.local.skip_offsets[0].q[2], 5.0f); // q is not written with integer coordinates
    EXPECT_EQ(s.local.skip_offsets[1].s.i[2], 1234); // notest: only the first record
    EXPECT_EQ(s.local.group_step.stq.i[0], static_cast<s32>(7.0f * 65536.0f));
    EXPECT_EQ(s.local.group_step.stq.i[1], -2);
}

TEST(GSPortableSetupPrim, SpritesTakeDepthAndFogFromTheSecondVertex) {
    SetupRun s;
    s.p.selector.prim = 3;
    s.p.selector.zw = 1;
    s.p.selector.fge = 1;
    GSVertexSW v[2];
    // This depth needs more than the 24 significant bits of a float, so the exact match below
    // rules out rounding through one.
    v[1].set_sprite_depth(0xCAFE1234);
    v[1].set_sprite_position(0.0f, 17.9f);
    const u16 idx[2] = {0, 1};
    s.local.group_step.z[0] = -1.0;
    s.run(GSVertexSW{}, v, idx);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.local.sprite_z[i], 0xCAFE1234u);
        // 17.9 loses its fraction: 17 is 0x11, held in both halves.
        EXPECT_EQ(s.local.sprite_f[i], 0x00110011u);
    }
    EXPECT_EQ(s.local.group_step.z[0], -1.0); // no depth steps for sprites
}

} // namespace
