/*
 * Turns draw state into the two things a pipeline is looked up and built from: shader source text
 * and a compact selector. The source functions put a prelude, a stage macro and one macro per
 * selector field ahead of the shared shader body. FillPipelineSelector reduces a draw config to
 * the fields that matter for the pipeline, and the hash and equality operators let such selectors
 * serve as keys.
 */
#include "GS/Renderers/Vulkan/VKTFXShaders.h"

#include <fmt/format.h>

#include <cstring>
#include <iterator>

namespace {

// Appends one line: PS_TFX with value 2 becomes "#define PS_TFX 2".
void add_define(std::string& s, const char* name, u32 value) {
    fmt::format_to(std::back_inserter(s), "#define {} {}\n", name, value);
}

} // namespace

// The provoking vertex setting is not part of the vs selector, so equal selectors can yield
// different text when it differs.
std::string TFXVertexSourceText(const VKShaderFeatures& features, bool provoking_vertex_last,
                                GSHWDrawConfig::VSSelector vs, std::string_view source) {
    std::string s = VKShaderPrelude(features);
    s += "#define VERTEX_SHADER 1\n";
    add_define(s, "VS_TME", vs.tme);
    add_define(s, "VS_FST", vs.fst);
    add_define(s, "VS_IIP", vs.iip);
    add_define(s, "VS_POINT_SIZE", vs.point_size);
    add_define(s, "VS_EXPAND", vs.expand);
    add_define(s, "VS_PROVOKING_VERTEX_LAST", provoking_vertex_last ? 1 : 0);
    // The body goes last because the preprocessor reads from top to bottom: a macro defined after
    // it would have no effect on it.
    s += source;
    return s;
}

std::string TFXFragmentSourceText(const VKShaderFeatures& features, const GSHWDrawConfig::PSSelector& ps,
                                  std::string_view source) {
    std::string s = VKShaderPrelude(features);
    s += "#define FRAGMENT_SHADER 1\n";
    // Pairs the macro name the shader sees with the selector field. Some differ, such as
    // PS_READ16_SRC from real16src and PS_ANISOTROPIC_FILTERING from sw_aniso. A new field that
    // changes the shader needs a row here, or its variants would get identical text.
    const struct {
        const char* name;
        u32 value;
    } defines[] = {
        {"PS_FST", ps.fst}, {"PS_WMS", ps.wms}, {"PS_WMT", ps.wmt}, {"PS_ADJS", ps.adjs}, {"PS_ADJT", ps.adjt},
        {"PS_AEM_FMT", ps.aem_fmt}, {"PS_PAL_FMT", ps.pal_fmt}, {"PS_DST_FMT", ps.dst_fmt},
        {"PS_DEPTH_FMT", ps.depth_fmt}, {"PS_CHANNEL_FETCH", ps.channel},
        {"PS_DEPTH_SHUFFLE_HLE", ps.depth_shuffle_hle}, {"PS_DEPTH_SHUFFLE_MASKED_HLE", ps.depth_shuffle_masked_hle},
        {"PS_AEM", ps.aem}, {"PS_TFX", ps.tfx}, {"PS_TCC", ps.tcc}, {"PS_ATST", ps.atst}, {"PS_AFAIL", ps.afail},
        {"PS_FOG", ps.fog}, {"PS_BLEND_HW", ps.blend_hw}, {"PS_A_MASKED", ps.a_masked}, {"PS_FBA", ps.fba},
        {"PS_LTF", ps.ltf}, {"PS_AUTOMATIC_LOD", ps.automatic_lod}, {"PS_MANUAL_LOD", ps.manual_lod},
        {"PS_COLCLIP", ps.colclip}, {"PS_DATE", ps.date}, {"PS_TCOFFSETHACK", ps.tcoffsethack},
        {"PS_REGION_RECT", ps.region_rect}, {"PS_BLEND_A", ps.blend_a}, {"PS_BLEND_B", ps.blend_b},
        {"PS_BLEND_C", ps.blend_c}, {"PS_BLEND_D", ps.blend_d}, {"PS_BLEND_MIX", ps.blend_mix},
        {"PS_ROUND_INV", ps.round_inv}, {"PS_FIXED_ONE_A", ps.fixed_one_a}, {"PS_IIP", ps.iip},
        {"PS_SHUFFLE", ps.shuffle}, {"PS_SHUFFLE_SAME", ps.shuffle_same}, {"PS_PROCESS_BA", ps.process_ba},
        {"PS_PROCESS_RG", ps.process_rg}, {"PS_SHUFFLE_ACROSS", ps.shuffle_across}, {"PS_READ16_SRC", ps.real16src},
        {"PS_WRITE_RG", ps.write_rg}, {"PS_FBMASK", ps.fbmask}, {"PS_COLCLIP_HW", ps.colclip_hw},
        {"PS_RTA_CORRECTION", ps.rta_correction}, {"PS_RTA_SRC_CORRECTION", ps.rta_source_correction},
        {"PS_DITHER", ps.dither}, {"PS_DITHER_ADJUST", ps.dither_adjust}, {"PS_ZCLAMP", ps.zclamp},
        {"PS_ZFLOOR", ps.zfloor}, {"PS_PABE", ps.pabe}, {"PS_SCANMSK", ps.scanmsk}, {"PS_TEX_IS_FB", ps.tex_is_fb},
        {"PS_NO_COLOR", ps.no_color}, {"PS_NO_COLOR1", ps.no_color1}, {"PS_ZTST", ps.ztst}, {"PS_AA1", ps.aa1},
        {"PS_ABE", ps.abe}, {"PS_ANISOTROPIC_FILTERING", ps.sw_aniso}, {"PS_ROV_COLOR", ps.rov_color},
        {"PS_ROV_DEPTH", ps.rov_depth},
    };
    for (const auto& d : defines) add_define(s, d.name, d.value);
    s += source;
    return s;
}

// Compares raw bytes, so a difference in unused bits or padding also makes two selectors unequal.
bool TFXPipelineSelector::operator==(const TFXPipelineSelector& o) const {
    return std::memcmp(this, &o, sizeof *this) == 0;
}

// Hashes bytes 0 to 15 and 16 to 31 separately, then mixes them. The selector must therefore be at
// least 32 bytes long.
size_t TFXPipelineSelectorHash::operator()(const TFXPipelineSelector& s) const {
    u64 h = VKFnv1a64(&s, 16);
    VKHashCombine(h, VKFnv1a64(reinterpret_cast<const u8*>(&s) + 16, 16));
    return static_cast<size_t>(h);
}

// Mixes 8 bytes starting at key[0] with 8 starting at key[2].
size_t PSSelectorHash::operator()(const GSHWDrawConfig::PSSelector& s) const {
    u64 h = VKFnv1a64(&s.key[0], 8);
    VKHashCombine(h, VKFnv1a64(&s.key[2], 8));
    return static_cast<size_t>(h);
}

// Starts from a fresh selector, so nothing from an earlier draw remains in p. Fields that the draw
// makes irrelevant keep fixed values, which lets more draws share one pipeline.
void FillPipelineSelector(const GSHWDrawConfig& c, bool texture_barrier, TFXPipelineSelector* p) {
    *p = TFXPipelineSelector{};
    p->ps = c.ps;
    p->vs = c.vs;
    // With rov_depth set, the draw's own depth state is left out: two draws differing only in
    // c.depth get the same dss.
    if (c.ps.rov_depth) p->dss.ztst = 1;
    else p->dss = c.depth;
    // The same for colour: with rov_color set, blend and colour mask become constants, and rt
    // below is false even if the draw has a target.
    if (c.ps.rov_color) {
        p->bs.key = 0;
        p->cms = 0xF;
    } else {
        p->bs = c.blend;
        p->cms = c.colormask;
    }
    p->topology = static_cast<u32>(c.topology);
    p->rt = c.rt && !c.ps.rov_color;
    p->ds = c.ds && c.ps.rov_depth == 0;
    p->line_width = c.line_expand;
    // Both loop flags need a device with texture barriers and a draw that asks for one. Given
    // that, afail 5 sets both, afail 1 only the depth flag, and afail 2 or 3 only the colour flag.
    if (texture_barrier && (c.require_one_barrier || c.require_full_barrier)) {
        const auto& ps = c.ps;
        p->feedback_loop = ps.IsFeedbackLoop() || ps.date > 4 || ps.afail == 2 || ps.afail == 3 || ps.afail == 5 ||
                           c.tex_hazard == GSHWDrawConfig::TextureHazard::RT;
        p->depth_feedback_loop = ps.ztst == 2 || ps.ztst == 3 || ps.afail == 1 || ps.afail == 5 || ps.aa1 == 3 ||
                                 c.tex_hazard == GSHWDrawConfig::TextureHazard::Depth;
    }
    // Covers a draw whose texture is also its attached depth target but which has no depth
    // feedback loop, so the two depth flags are never set together.
    if (p->ds && !p->depth_feedback_loop) p->depth_sampling = c.tex && c.tex == c.ds;
    // Must follow the copy of c.vs, which would overwrite it. Only the selector changes; the draw
    // config keeps its own value.
    if (c.topology == GSHWDrawConfig::Topology::Point) p->vs.point_size = 1;
}
