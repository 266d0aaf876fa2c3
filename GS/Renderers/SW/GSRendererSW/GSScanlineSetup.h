#pragma once
// A draw's registers condensed into the selector of its span routines and their per-draw constants, for
// the software renderer's jobs and for the draws the hardware renderer does on the CPU.

#include "GS/GSState/GSState.h"
#include "GS/Renderers/SW/Data/GSRasterizerData.h"
#include "GS/Renderers/SW/GSTextureCacheSW/GSTextureCacheSW.h"

#include <functional>

// What a job reads beside its parameter block: the textures of its levels (converted before it is drawn),
// its colour table and its dither rows.
struct GSScanlineJobTables {
    struct Source {
        GSVector4i r;
        GSTextureCacheSW::Texture* t = nullptr;
    };
    Source m_tex[7 + 1] = {};
    alignas(32) u32 m_clut[256] = {};
    GSDitherRow m_dither[4] = {};

    void SetSource(int level, const GSVector4i& r, GSTextureCacheSW::Texture* t);
};

// The dither rows of the DIMX they were last made from.
struct GSDitherTable {
    u64 dimx = 0;
    GSDitherRow rows[4] = {};
    void Update(u64 new_dimx);
};

// Where the two callers differ.
struct GSScanlineSetupRules {
    // The software texture of a level for its TEX0 and TEXA, with the row width (log2) of level 0 for the
    // other levels and 0 for level 0; null when it cannot be had.
    std::function<GSTextureCacheSW::Texture*(int level, u64 tex0, u64 texa, u32 tw0)> texture;
    // TEX0's size fitted to what the coordinates reach (else TEX0 as the draw gives it).
    bool fit_texture = true;
    // The trace's linear choice after its shortcuts (else the plain one).
    bool optimised_linear = true;
    // AA1 as the state answers it (else PRIM.AA1 on lines and triangles).
    bool coverage_from_state = true;
};

// The batch's vertices as the rasterizer takes them, texture coordinates divided by q when asked.
void GSConvertVerticesSW(const GSState& s, GSVertexSW* dst, bool divide);
// Whether the conversion divides by q: not with mipmapping, else when q varies over sprites or is one
// value other than 1.
bool GSDivideByQ(const GSState& s);
// Fills the job's parameter block and selector from the state; data.bounds and data.clip_rect are set
// already. False when the draw can change nothing or a texture cannot be had.
bool GSBuildScanlineParams(GSState& s, GSRasterizerData& data, GSScanlineJobTables& tables, GSDitherTable& dither,
                           const GSScanlineSetupRules& rules);
