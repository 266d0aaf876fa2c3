// The per-primitive set-up of the span routine: offsets of each lane of the first quad, quad steps and the
// flat and sprite constants, computed exactly as the generated set-up computes them.
#include "GS/Renderers/SW/Scanline/GSDrawScanline.h"
#include "GS/Renderers/SW/Scanline/GSScanlineMath.h"

// Works out the increments that the span loop adds to its start values, split by what the selector
// shows the span will read. A sprite (prim 3) gets constant depth and fog from its second vertex,
// other primitives get per-lane offsets plus a step of four pixels. Groups the selector does not
// need are left unwritten in local, so a reader has to test the same selector bits.
void GSDrawScanline::PortableSetupPrim(const GSVertexSW* vertices, const u16* indices, const GSVertexSW& gradient,
                                       GSScanlineLocalData& local) {
    const GSScanlineKey key = local.global_data->selector;
    const bool fb = key.fb() != 0;
    const bool depth = key.zb() != 0;
    const bool fog = fb && key.fge;
    const bool texture = fb && key.tfx != 4;
    // Texture function 1 with tcc takes both colour and alpha from the texel, so the vertex colour
    // is not needed.
    const bool colour = fb && !(key.tfx == 1 && key.tcc);
    // With notest only row 0 is filled; rows 1 to 3 keep their old contents and must not be read.
    const int skips = key.notest ? 1 : 4;
    // Row k is for a span that begins at lane k of its quad: that lane gets offset 0. For k = 1
    // the lanes get -1, 0, 1, 2.
    auto lane = [](int i, int k) { return static_cast<float>(i - k); };

    if (depth || fog) {
        if (key.prim == 3) {
            const GSVertexSW& v = vertices[indices[1]];
            if (fog) {
                const u32 f = static_cast<u32>(cvtt(v.sprite_fog())) & 0xFFFF;
                for (u32& w : local.sprite_f) w = f | f << 16;
            }
            if (depth)
                for (u32& w : local.sprite_z) w = v.sprite_depth();
        } else {
            if (fog) {
                const float g = gradient.t[3];
                // The product is truncated, not the gradient: g = 0.3 gives a step of 1 from 1.2,
                // while truncating first would give 0.
                const s32 step = cvtt(g * 4.0f);
                for (u32& w : local.group_step.f) w = pair16(step, step);
                for (int k = 0; k < skips; ++k)
                    for (int i = 0; i < 4; ++i) {
                        const s32 f = cvtt(g * lane(i, k));
                        local.skip_offsets[k].f[i] = pair16(f, f);
                    }
            }
            if (depth) {
                // The step is multiplied in double, but the lane offsets below start from a
                // gradient narrowed to float. Using one precision for both would change low bits
                // of the depth.
                local.group_step.z[0] = local.group_step.z[1] = gradient.z * 4.0;
                const float gz = static_cast<float>(gradient.z);
                for (int k = 0; k < skips; ++k)
                    for (int i = 0; i < 4; ++i) local.skip_offsets[k].z[i] = gz * lane(i, k);
            }
        }
    }

    if (texture) {
        for (int i = 0; i < 4; ++i) {
            const float step = gradient.t[i] * 4.0f;
            // With fst the coordinates step as integers; otherwise they stay float and q steps
            // with them.
            if (key.fst)
                local.group_step.stq.i[i] = cvtt(step);
            else
                local.group_step.stq.f[i] = step;
        }
        for (int k = 0; k < skips; ++k) {
            auto& o = local.skip_offsets[k];
            for (int i = 0; i < 4; ++i) {
                const float s = gradient.t[0] * lane(i, k), t = gradient.t[1] * lane(i, k);
                if (key.fst) {
                    o.s.i[i] = cvtt(s);
                    o.t.i[i] = cvtt(t);
                } else {
                    o.s.f[i] = s;
                    o.t.f[i] = t;
                    o.q[i] = gradient.t[2] * lane(i, k);
                }
            }
        }
    }

    if (colour) {
        if (key.iip) {
            const float* c = gradient.c;
            // Red shares a word with blue and green with alpha, so the step words alternate rb,
            // ga, rb, ga.
            const u32 rb = pair16(cvtt(c[0] * 4.0f), cvtt(c[2] * 4.0f));
            const u32 ga = pair16(cvtt(c[1] * 4.0f), cvtt(c[3] * 4.0f));
            local.group_step.c[0] = local.group_step.c[2] = rb;
            local.group_step.c[1] = local.group_step.c[3] = ga;
            for (int k = 0; k < skips; ++k)
                for (int i = 0; i < 4; ++i) {
                    const float m = lane(i, k);
                    local.skip_offsets[k].rb[i] = pair16(cvtt(c[0] * m), cvtt(c[2] * m));
                    local.skip_offsets[k].ga[i] = pair16(cvtt(c[1] * m), cvtt(c[3] * m));
                }
        } else {
            // Flat shading takes the last vertex of the primitive: index 0 for prim 0, 1 for prim
            // 1, 2 for prim 2 and 1 for prim 3.
            static constexpr int kProvoking[4] = {0, 1, 2, 1};
            const GSVertexSW& v = vertices[indices[kProvoking[key.prim]]];
            s32 ch[4];
            for (int i = 0; i < 4; ++i) {
                ch[i] = cvtt(v.c[i]);
                // Without texturing the seven fraction bits are dropped here: 0x7F80 becomes 255.
                if (key.tfx == 4) ch[i] = static_cast<s32>((static_cast<u32>(ch[i]) & 0xFFFF) >> 7);
            }
            for (int i = 0; i < 4; ++i) {
                local.flat_rb[i] = pair16(ch[0], ch[2]);
                local.flat_ga[i] = pair16(ch[1], ch[3]);
            }
        }
    }
}
