// The hardware draw's shader variants and fixed-function states: made on the first draw that names a
// selector, kept for the device's life, bound through the mirror so that only what changed is issued.
#include "GS/Renderers/DX11/GSDevice11.h"

#include <cstring>

using namespace D3D11;

namespace {

// The 32-byte hardware vertex, all in slot 0.
constexpr InputElement kTFXLayout[] = {
    {"TEXCOORD", 0, Format::R32G32_Float, 0},  {"COLOR", 0, Format::R8G8B8A8_Uint, 8},
    {"TEXCOORD", 1, Format::R32_Float, 12},    {"POSITION", 0, Format::R16G16_Uint, 16},
    {"POSITION", 1, Format::R32_Uint, 20},     {"TEXCOORD", 2, Format::R16G16_Uint, 24},
    {"COLOR", 1, Format::R8G8B8A8_Unorm, 28},
};

// N is deduced from the array, so the vertex and pixel macro sets can differ in length and still
// share this helper.
template <size_t N> ShaderMacroList macro_list(const std::array<D3D::TFX::Macro, N>& macros) {
    ShaderMacroList list;
    for (const D3D::TFX::Macro& m : macros) list.Add(m.name, m.value);
    return list;
}

} // namespace

// Builds the shader and input layout as one cache entry, since SetupVS binds them together. A
// non-zero expand takes the second path, where the layout stays null.
GSDevice11::TFXVertexShader GSDevice11::make_tfx_vs(GSHWDrawConfig::VSSelector sel) {
    ShaderMacroList m = macro_list(D3D::TFX::MakeVertexMacros(sel));
    TFXVertexShader out;
    if (sel.expand == 0) {
        if (!create_vs(m_tfx_source, m.Pointers(), D3D::TFX::VertexEntry(sel), out.vs, out.il, kTFXLayout,
                       static_cast<u32>(std::size(kTFXLayout)))) {
            // Lets go of both halves, so that a shader is not kept without its layout or the other
            // way round.
            release(out.vs);
            release(out.il);
        }
        return out;
    }
    // Expanded vertices are read from the structured vertex buffer: no input layout.
    const std::optional<std::vector<u8>> code =
        compile(D3D::ShaderType::Vertex, m_tfx_source, m.Pointers(), D3D::TFX::VertexEntry(sel));
    // When compilation fails, the entry is returned with a null shader.
    if (code) out.vs = m_device->CreateVertexShader(*code);
    return out;
}

// cb must not be null, because it is compared at once; SetupPS, in contrast, accepts null.
void GSDevice11::SetupVS(GSHWDrawConfig::VSSelector sel, const GSHWDrawConfig::VSConstantBuffer* cb) {
    const TFXVertexShader& vs = m_tfx_vs.Get(sel.key, [&] { return make_tfx_vs(sel); });
    // The shadow holds the bytes last uploaded, so draws with unchanged constants skip the upload.
    // The test is bytewise: 0.0 and -0.0 count as different, which costs one extra upload and
    // nothing else.
    if (std::memcmp(m_vs_cb_shadow.data(), cb, kVSConstantsSize) != 0) {
        std::memcpy(m_vs_cb_shadow.data(), cb, kVSConstantsSize);
        m_context->UpdateBuffer(m_vs_cb, cb);
    }
    m_state->VSSetShader(vs.vs, m_vs_cb);
    m_state->IASetInputLayout(vs.il);
}

void GSDevice11::SetupPS(const GSHWDrawConfig::PSSelector& sel, const GSHWDrawConfig::PSConstantBuffer* cb,
                         GSHWDrawConfig::SamplerSelector ssel) {
    // The whole selector is the key. The conservative depth and depth feedback settings also shape
    // the macros but are not in the key, so they must not change while the cache holds shaders.
    PixelShader* ps = m_tfx_ps.Get(sel, [&] {
        ShaderMacroList m = macro_list(
            D3D::TFX::MakePixelMacros(sel, {m_conservative_depth, m_features.depth_feedback_loop}));
        return create_ps(m_tfx_source, m.Pointers(), D3D::TFX::kPixelEntry);
    });
    // A null cb leaves the buffer and its shadow as the last upload left them.
    if (cb && std::memcmp(m_ps_cb_shadow.data(), cb, kPSConstantsSize) != 0) {
        std::memcpy(m_ps_cb_shadow.data(), cb, kPSConstantsSize);
        m_context->UpdateBuffer(m_ps_cb, cb);
    }
    // Without a texture there is nothing to sample.
    if (sel.tfx == 4) {
        m_state->PSSetSampler(nullptr);
    } else {
        // ssel matters only on this path; the branch above ignores it and makes no sampler.
        SamplerState* s = m_tfx_samplers.Get(
            ssel.key, [&] { return m_device->CreateTFXSamplerState(D3D::TFX::MakeSamplerDesc(ssel)); });
        m_state->PSSetSampler(s);
    }
    m_state->PSSetShader(ps, m_ps_cb);
}

void GSDevice11::set_tfx_depth_stencil(GSHWDrawConfig::DepthStencilSelector dssel) {
    DepthStencilState* dss = m_tfx_dss.Get(
        dssel.key, [&] { return m_device->CreateDepthStencilState(D3D::TFX::MakeDepthStencilDesc(dssel)); });
    // The stencil reference is 1 for every state bound here, so it needs no place in the selector.
    m_state->OMSetDepthStencilState(dss, 1);
}

// blend_key packs two values: the blend selector in the upper 32 bits and the write mask in the
// lowest four. For example, 0x000001230000000F gives b.key 0x123 and a mask of 0xF. afix is
// supplied at bind time and is not part of the key, so draws that differ only in afix share one
// state object.
void GSDevice11::SetupOM(GSHWDrawConfig::DepthStencilSelector dssel, u64 blend_key, u8 afix) {
    set_tfx_depth_stencil(dssel);
    BlendState* bs = m_tfx_bs.Get(blend_key, [&] {
        GSHWDrawConfig::BlendState b;
        b.key = static_cast<u32>(blend_key >> 32);
        return m_device->CreateBlendState(D3D::TFX::MakeBlendDesc(b, static_cast<u8>(blend_key & 0xF)));
    });
    m_state->OMSetBlendState(bs, afix);
}

// Can run on its own: the next textured SetupPS makes the samplers it needs again.
void GSDevice11::ClearSamplerCache() {
    m_tfx_samplers.Clear([this](SamplerState*& s) { release(s); });
}

// Empties every variant cache, handing each object to release. A vertex entry owns two objects, so
// both must be released.
void GSDevice11::release_tfx_caches() {
    m_tfx_vs.Clear([this](TFXVertexShader& v) {
        release(v.vs);
        release(v.il);
    });
    m_tfx_ps.Clear([this](PixelShader*& p) { release(p); });
    ClearSamplerCache();
    m_tfx_dss.Clear([this](DepthStencilState*& d) { release(d); });
    m_tfx_bs.Clear([this](BlendState*& b) { release(b); });
    m_vs_cb_shadow = {};
    m_ps_cb_shadow = {};
}
