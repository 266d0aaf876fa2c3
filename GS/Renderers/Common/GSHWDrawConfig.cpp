/*
 * Answers two questions about a draw's state, whether its blending changes anything and whether
 * its pixel shader needs the destination, and renders the whole state as indented text.
 * DumpHWDrawConfig writes to a file what FormatHWDrawConfig returns. That function creates one
 * DumpText and passes it through the section helpers, which append to it in order and look up
 * names in the constant tables. The text and its indentation depth are the only state the helpers
 * share.
 */
#include "GS/Renderers/Common/GSHWDrawConfig.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <iterator>

// Colour and alpha are judged apart, and each counts only if colormask writes it. With a colormask
// of 7, a blending alpha equation is irrelevant: if the colour factors are one and zero, the
// result is false.
bool GSHWDrawConfig::BlendState::IsEffective(u8 colormask) const {
    if (!enable) return false;
    // The same numbering as kFactor below, where 14 prints as 1 and 15 as 0.
    constexpr u8 kOne = 14, kZero = 15;
    const bool colour = (colormask & 7) != 0 && !(src_factor == kOne && dst_factor == kZero);
    const bool alpha = (colormask & 8) != 0 && !(src_factor_alpha == kOne && dst_factor_alpha == kZero);
    return colour || alpha;
}

// Compares the raw key, so every bit counts, including any that no field names; those must be set
// consistently for equal selectors to match.
bool GSHWDrawConfig::PSSelector::operator==(const PSSelector& o) const {
    return std::memcmp(key, o.key, sizeof key) == 0;
}

bool GSHWDrawConfig::PSSelector::IsFeedbackLoop() const {
    // In a, b and d the value 1 selects Cd, and in c it selects Ad, hence the tests of bit 0. If
    // a, b and d are all 0 the formula is (Cs - Cs) * C + Cs, which is Cs whatever c selects, so
    // Ad in c is then not a read.
    const bool blend_reads_dst =
        (blend_a != 0 || blend_b != 0 || blend_d != 0) &&
        ((blend_a & 1) || (blend_b & 1) || (blend_c & 1) || (blend_d & 1));
    // A masked alpha with Ad in c counts by itself, even where the blend formula above would not.
    return fbmask || tex_is_fb || blend_reads_dst || (a_masked && (blend_c & 1));
}

namespace {

template <size_t N>
const char* name_of(const char* const (&names)[N], u32 value, const char* unknown = "Unknown") {
    // N is deduced from the table, so a value past its end yields the fallback text instead of an
    // out-of-bounds read.
    return value < N ? names[value] : unknown;
}

// In these tables the position is the value: an entry inserted or moved renames every value after
// it.
constexpr const char* kTopology[] = {"Point", "Line", "Triangle"};
constexpr const char* kTexHazard[] = {"NONE", "RT", "DEPTH"};
constexpr const char* kDestinationAlpha[] = {"Off", "Stencil", "StencilOne", "PrimIDTracking", "Full"};
constexpr const char* kDatm[] = {"DATM0", "DATM1", "DATM0_RTA_CORRECTION", "DATM1_RTA_CORRECTION"};
constexpr const char* kExpand[] = {"None", "Point", "Line", "Sprite", "LineAA1", "TriangleAA1"};
constexpr const char* kTriln[] = {"Nearest", "Linear", "Nearest_Mipmap_Nearest", "Nearest_Mipmap_Linear",
                                  "Linear_Mipmap_Nearest", "Linear_Mipmap_Linear"};
constexpr const char* kZtst[] = {"NEVER", "ALWAYS", "GEQUAL", "GREATER"};
constexpr const char* kFactor[] = {"Cs", "(1 - Cs)", "Cd", "(1 - Cd)", "Cs1", "(1 - Cs1)", "As", "(1 - As)",
                                   "Ad", "(1 - Ad)", "As1", "(1 - As1)", "Cf", "(1 - Cf)", "1", "0"};
constexpr const char* kDstFmt[] = {"32bit", "24bit", "16bit"};
constexpr const char* kDepthFmt[] = {"None", "32bit", "16bit", "RGBA"};
// The entry for 4 holds a gap open so that 5 and 6 find their names.
constexpr const char* kDate[] = {"Off", "PrimID Init DATM=0", "PrimID Init DATM=1", "PrimID Main", "Unknown",
                                 "Barrier DATM=0", "Barrier DATM=1"};
constexpr const char* kAtst[] = {"NONE", "LEQUAL", "GEQUAL", "EQUAL", "NOTEQUAL"};
constexpr const char* kAfail[] = {"KEEP", "FB_ONLY", "ZB_ONLY", "RGB_ONLY", "RGB_ONLY_DSB", "RGB_ONLY_SW_Z"};
constexpr const char* kTcc[] = {"RGB", "RGBA"};
constexpr const char* kWrap[] = {"REPEAT", "CLAMP", "REGION_CLAMP", "REGION_REPEAT"};
constexpr const char* kBlendABD[] = {"Cs", "Cd", "0"};
constexpr const char* kBlendC[] = {"As", "Ad", "Af"};
constexpr const char* kBlendHW[] = {"Off", "SRC_ONE_DST_FACTOR", "SRC_ALPHA_DST_FACTOR", "SRC_DOUBLE",
                                    "SRC_HALF_ONE_DST_FACTOR", "SRC_INV_DST_BLEND_HALF", "INV_SRC_DST_BLEND_HALF"};
// Must have as many entries as kBlendHW. dump_ps picks one of the two with a conditional
// expression, which yields an array, as name_of needs, only if both have the same type. The filler
// entries keep the lengths equal.
constexpr const char* kBlendHWMix[] = {"Off", "BMIX1_ALPHA_HIGH_ONE", "BMIX1_SRC_HALF", "BMIX2_OVERFLOW",
                                       "INVALID (Blend Mix)", "INVALID (Blend Mix)", "INVALID (Blend Mix)"};
constexpr const char* kChannel[] = {"None", "FetchRed", "FetchGreen", "FetchBlue", "FetchAlpha", "FetchRGB",
                                    "FetchGXBY"};
constexpr const char* kDither[] = {"None", "Standard", "ReciprocalScaled"};
constexpr const char* kScanmsk[] = {"Normal", "Reserved", "Even prohibited", "Odd prohibited"};
constexpr const char* kAA1[] = {"NONE", "LINE", "TRIANGLE", "TRIANGLE_SW_Z"};
constexpr const char* kRovDepth[] = {"NONE", "READ_WRITE", "READ_ONLY"};

// Collects the dump in one string, a line at a time, each indented by as many tabs as there are
// open sections.
class DumpText {
public:
    // The format string is checked against its arguments at compile time, so a wrong placeholder
    // does not build.
    template <typename... Args>
    void Line(fmt::format_string<Args...> format, Args&&... args) {
        text_.append(depth_, '\t');
        fmt::format_to(std::back_inserter(text_), format, std::forward<Args>(args)...);
        text_ += '\n';
    }
    // The number follows the name so that a value missing from the table can still be read, as in
    // "Unknown (9)".
    void Named(const char* label, const char* name, u32 value) { Line("{}: {} ({})", label, name, value); }
    template <typename T>
    void Vec(const char* label, const T* v, int n) {
        // Any n other than 2 reads four elements. The length of the array behind v is not checked,
        // so the caller has to pass the right count.
        if (n == 2) Line("{}: [{}, {}]", label, v[0], v[1]);
        else Line("{}: [{}, {}, {}, {}]", label, v[0], v[1], v[2], v[3]);
    }
    void Rect(const char* label, const GSVector4i& r) { Line("{}: [{}, {}, {}, {}]", label, r.left, r.top, r.right, r.bottom); }
    void Push() { ++depth_; }
    // Each Pop needs an earlier Push: depth_ is unsigned and would wrap to a huge indentation.
    void Pop() { --depth_; }
    // Returned as a mutable reference so that the finished text can be moved out.
    std::string& Text() { return text_; }

private:
    std::string text_;
    size_t depth_ = 0;
};

// Shared by the main pass and the alpha second pass, so both print the same fields in the same
// order and can be compared line by line.
void dump_ps(DumpText& d, const GSHWDrawConfig::PSSelector& ps) {
    // The unary plus passes a promoted temporary. Line takes forwarding references, which cannot
    // bind to a bit-field directly.
    d.Line("aem_fmt: {}", +ps.aem_fmt);
    d.Line("pal_fmt: {}", +ps.pal_fmt);
    d.Named("dst_fmt", name_of(kDstFmt, ps.dst_fmt), ps.dst_fmt);
    d.Named("depth_fmt", name_of(kDepthFmt, ps.depth_fmt), ps.depth_fmt);
    d.Line("aem: {}", +ps.aem);
    d.Line("fba: {}", +ps.fba);
    d.Line("fog: {}", +ps.fog);
    d.Line("iip: {}", +ps.iip);
    d.Named("date", name_of(kDate, ps.date), ps.date);
    d.Named("atst", name_of(kAtst, ps.atst, "UNKNOWN"), ps.atst);
    d.Named("afail", name_of(kAfail, ps.afail, "UNKNOWN"), ps.afail);
    d.Line("fst: {}", +ps.fst);
    d.Line("tfx: {}", +ps.tfx);
    d.Named("tcc", name_of(kTcc, ps.tcc), ps.tcc);
    d.Named("wms", name_of(kWrap, ps.wms), ps.wms);
    d.Named("wmt", name_of(kWrap, ps.wmt), ps.wmt);
    d.Line("adjs: {}", +ps.adjs);
    d.Line("adjt: {}", +ps.adjt);
    d.Line("ltf: {}", +ps.ltf);
    d.Line("shuffle: {}", +ps.shuffle);
    d.Line("shuffle_same: {}", +ps.shuffle_same);
    d.Line("real16src: {}", +ps.real16src);
    d.Line("process_ba: {}", +ps.process_ba);
    d.Line("process_rg: {}", +ps.process_rg);
    d.Line("shuffle_across: {}", +ps.shuffle_across);
    d.Line("write_rg: {}", +ps.write_rg);
    d.Line("fbmask: {}", +ps.fbmask);
    // Spells out the formula from the four selectors: a = 0, b = 1, c = 0, d = 1 prints (Cs - Cd)
    // * As + Cd. A selector of 3 prints as Unknown.
    d.Line("blend: ({} - {}) * {} + {}", name_of(kBlendABD, ps.blend_a), name_of(kBlendABD, ps.blend_b),
           name_of(kBlendC, ps.blend_c), name_of(kBlendABD, ps.blend_d));
    d.Line("fixed_one_a: {}", +ps.fixed_one_a);
    // The same number has a different meaning when blend_mix is set, so the flag selects the
    // table.
    d.Named("blend_hw", name_of(ps.blend_mix ? kBlendHWMix : kBlendHW, ps.blend_hw), ps.blend_hw);
    d.Line("a_masked: {}", +ps.a_masked);
    d.Line("colclip_hw: {}", +ps.colclip_hw);
    d.Line("rta_correction: {}", +ps.rta_correction);
    d.Line("rta_source_correction: {}", +ps.rta_source_correction);
    d.Line("colclip: {}", +ps.colclip);
    d.Line("blend_mix: {}", +ps.blend_mix);
    d.Line("round_inv: {}", +ps.round_inv);
    d.Line("pabe: {}", +ps.pabe);
    d.Line("no_color: {}", +ps.no_color);
    d.Line("no_color1: {}", +ps.no_color1);
    d.Named("channel", name_of(kChannel, ps.channel), ps.channel);
    d.Named("dither", name_of(kDither, ps.dither), ps.dither);
    d.Line("dither_adjust: {}", +ps.dither_adjust);
    d.Line("zclamp: {}", +ps.zclamp);
    d.Line("tcoffsethack: {}", +ps.tcoffsethack);
    d.Line("depth_shuffle_hle: {}", +ps.depth_shuffle_hle);
    d.Line("depth_shuffle_masked_hle: {}", +ps.depth_shuffle_masked_hle);
    d.Line("tex_is_fb: {}", +ps.tex_is_fb);
    d.Line("automatic_lod: {}", +ps.automatic_lod);
    d.Line("manual_lod: {}", +ps.manual_lod);
    d.Line("point_sampler: {}", +ps.point_sampler);
    d.Line("region_rect: {}", +ps.region_rect);
    d.Named("scanmsk", name_of(kScanmsk, ps.scanmsk), ps.scanmsk);
    d.Named("aa1", name_of(kAA1, ps.aa1), ps.aa1);
    d.Line("abe: {}", +ps.abe);
    d.Line("sw_aniso: {}", +ps.sw_aniso);
    d.Line("rov_color: {}", +ps.rov_color);
    d.Named("rov_depth", name_of(kRovDepth, ps.rov_depth), ps.rov_depth);
    d.Named("ztst", name_of(kZtst, ps.ztst), ps.ztst);
    d.Line("zfloor: {}", +ps.zfloor);
}

// The equations are printed even if enable is 0; read them together with that line.
void dump_blend(DumpText& d, const GSHWDrawConfig::BlendState& b) {
    d.Line("enable: {}", +b.enable);
    d.Line("constant_enable: {}", +b.constant_enable);
    d.Line("constant: {}", +b.constant);
    const char* sc = name_of(kFactor, b.src_factor);
    const char* dc = name_of(kFactor, b.dst_factor);
    // Op 2 swaps the operands. With factors 6 and 7, op 1 prints Cs * As - Cd * (1 - As) and op 2
    // prints Cd * (1 - As) - Cs * As. Any op other than 1 and 2 prints a plus.
    if (b.op == 2) d.Line("{}: Cd * {} - Cs * {}", "equation", dc, sc);
    else d.Line("{}: Cs * {} {} Cd * {}", "equation", sc, b.op == 1 ? "-" : "+", dc);
    // The alpha equation is printed with a plus whatever op holds.
    d.Line("{}: Cs * {} {} Cd * {}", "equation_alpha", name_of(kFactor, b.src_factor_alpha), "+",
           name_of(kFactor, b.dst_factor_alpha));
}

void dump_depth(DumpText& d, const GSHWDrawConfig::DepthStencilSelector& dss) {
    d.Named("ztst", name_of(kZtst, dss.ztst), dss.ztst);
    d.Line("zwe: {}", +dss.zwe);
    d.Line("date: {}", +dss.date);
    d.Line("date_one: {}", +dss.date_one);
}

} // namespace

// The fields up to colormask are printed for every draw; the flags in s decide which of the
// sections after them follow.
std::string FormatHWDrawConfig(const GSHWDrawConfig& c, const GSHWDrawConfigDumpSections& s) {
    DumpText d;
    const u32 topology = static_cast<u32>(c.topology);
    d.Named("topology", name_of(kTopology, topology), topology);
    d.Line("require_one_barrier: {}", c.require_one_barrier);
    d.Line("require_full_barrier: {}", c.require_full_barrier);
    d.Rect("drawarea", c.drawarea);
    d.Rect("samplearea", c.samplearea);
    d.Line("tex_hazard: {}", name_of(kTexHazard, static_cast<u32>(c.tex_hazard)));
    const u32 da = static_cast<u32>(c.destination_alpha);
    d.Named("destination_alpha", name_of(kDestinationAlpha, da), da);
    d.Named("datm", name_of(kDatm, c.datm), c.datm);
    d.Line("line_expand: {}", c.line_expand);
    // In hexadecimal, so a mask with all four channels set prints as f.
    d.Line("colormask: {:x}", +c.colormask);

    // Keeps Push and Pop paired around the body, so sections can nest. A section that is off
    // leaves no title behind, and its body does not run.
    auto section = [&d](bool on, const char* title, auto&& body) {
        if (!on) return;
        d.Line("{}:", title);
        d.Push();
        body();
        d.Pop();
    };
    section(s.ps, "ps", [&] { dump_ps(d, c.ps); });
    section(s.vs, "vs", [&] {
        d.Line("fst: {}", +c.vs.fst);
        d.Line("tme: {}", +c.vs.tme);
        d.Line("iip: {}", +c.vs.iip);
        d.Line("point_size: {}", +c.vs.point_size);
        d.Named("expand", name_of(kExpand, c.vs.expand), c.vs.expand);
    });
    section(s.blend, "blend", [&] { dump_blend(d, c.blend); });
    section(s.sampler, "sampler", [&] {
        d.Line("tau: {}", +c.sampler.tau);
        d.Line("tav: {}", +c.sampler.tav);
        d.Line("biln: {}", +c.sampler.biln);
        d.Named("triln", name_of(kTriln, c.sampler.triln), c.sampler.triln);
        d.Line("lodclamp: {}", +c.sampler.lodclamp);
    });
    section(s.depth, "depth", [&] { dump_depth(d, c.depth); });
    section(s.alpha_second_pass, "alpha_second_pass", [&] {
        const GSHWDrawConfig::AlphaSecondPass& p = c.alpha_second_pass;
        d.Line("enable: {}", static_cast<bool>(p.enable));
        d.Line("require_one_barrier: {}", static_cast<bool>(p.require_one_barrier));
        d.Line("require_full_barrier: {}", static_cast<bool>(p.require_full_barrier));
        d.Line("colormask: {:x}", +p.colormask);
        d.Line("ps_aref: {}", p.ps_aref);
        // Nested sections pass true, as the enclosing flag has already decided. Their lines are
        // indented one tab further than this section's own.
        section(true, "ps", [&] { dump_ps(d, p.ps); });
        section(true, "dss", [&] { dump_depth(d, p.dss); });
    });
    section(s.blend_multi_pass, "blend_multi_pass", [&] {
        const GSHWDrawConfig::BlendMultiPass& p = c.blend_multi_pass;
        d.Line("enable: {}", static_cast<bool>(p.enable));
        d.Line("no_color1: {}", static_cast<bool>(p.no_color1));
        const u32 hw = p.blend_hw;
        // Unlike in dump_ps, only 1 to 6 are named here, so 0 prints as "Unknown (0)" instead of
        // "Off". The names come from kBlendHW alone, without regard to blend_mix.
        d.Named("blend_hw", hw >= 1 && hw <= 6 ? kBlendHW[hw] : "Unknown", hw);
        d.Line("dither: {}", +p.dither);
        section(true, "blend", [&] { dump_blend(d, p.blend); });
    });
    section(s.cb_vs, "cb_vs", [&] {
        const GSHWDrawConfig::VSConstantBuffer& v = c.cb_vs;
        // The last argument has to follow the array's declared length, because Vec receives only a
        // pointer; a resized member needs its count changed here too.
        d.Vec("vertex_scale", v.vertex_scale, 2);
        d.Vec("vertex_offset", v.vertex_offset, 2);
        d.Vec("texture_scale", v.texture_scale, 2);
        d.Vec("texture_offset", v.texture_offset, 2);
        d.Vec("point_size", v.point_size, 2);
        d.Line("max_depth: {}", v.max_depth);
        d.Line("line_aa1_width: {}", v.line_aa1_width);
    });
    section(s.cb_ps, "cb_ps", [&] {
        const GSHWDrawConfig::PSConstantBuffer& p = c.cb_ps;
        d.Vec("FogColor_AREF", p.FogColor_AREF, 4);
        d.Vec("WH", p.WH, 4);
        d.Vec("TA_MaxDepth_Af", p.TA_MaxDepth_Af, 4);
        d.Vec("FbMask", p.FbMask, 4);
        d.Vec("HalfTexel", p.HalfTexel, 4);
        d.Vec("MinMax", p.MinMax, 4);
        d.Vec("LODParams", p.LODParams, 4);
        d.Vec("STRange", p.STRange, 4);
        d.Vec("ChannelShuffle", p.ChannelShuffle, 4);
        d.Vec("ChannelShuffleOffset", p.ChannelShuffleOffset, 2);
        d.Vec("TCOffsetHack", p.TCOffsetHack, 2);
        d.Vec("STScale", p.STScale, 2);
        // The matrix is printed a row at a time, since Vec handles at most four values.
        d.Vec("DitherMatrix_0", p.DitherMatrix[0], 4);
        d.Vec("DitherMatrix_1", p.DitherMatrix[1], 4);
        d.Vec("DitherMatrix_2", p.DitherMatrix[2], 4);
        d.Vec("DitherMatrix_3", p.DitherMatrix[3], 4);
        d.Vec("ScaleFactor", p.ScaleFactor, 4);
        d.Line("LineCovScale: {}", p.LineCovScale);
    });
    // Text() returns a reference, so without the move the string would be copied. The dump object
    // is not used after this.
    return std::move(d.Text());
}

// Replaces any file already at path. The text is built in full first and then written in a single
// call.
void DumpHWDrawConfig(const std::string& path, const GSHWDrawConfig& config, const GSHWDrawConfigDumpSections& sections) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    // A path that cannot be opened ends the dump silently, before any formatting work; the caller
    // is not told.
    if (!f) return;
    const std::string text = FormatHWDrawConfig(config, sections);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}
