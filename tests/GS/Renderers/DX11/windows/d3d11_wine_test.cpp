// The Direct3D units over the real DXGI and Direct3D 11 of the platform (Wine's under Linux): one command
// per behaviour, each ending with "N passed, N failed" and exit code 0 only when every check held.
#include "GS/Renderers/DX11/D3D11GPUQueries.h"
#include "GS/Renderers/DX11/D3D11ImmediateContext.h"
#include "GS/Renderers/DX11/D3D11MultiStretch.h"
#include "GS/Renderers/DX11/D3D11StateCache.h"
#include "GS/Renderers/DX11/D3D11SwapChain.h"
#include "GS/Renderers/DX11/D3D11TextureRules.h"
#include "GS/Renderers/DX11/D3D11UtilityRules.h"
#include "GS/Renderers/DX11/D3DAdapters.h"
#include "GS/Renderers/DX11/D3DCompiler.h"
#include "common/EmuFolders.h"
#include "tests/GS/Renderers/DX11/windows/win_test.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The single tally behind the checks of both test sources. As a static inside the function it is
// created at the first call, whichever source makes it, and main reads it at the end.
win_test::Counts& win_test::counts() {
    static Counts c;
    return c;
}

namespace {

using namespace D3DW;
using D3D11::FeatureLevel::L10_0;
using D3D11::FeatureLevel::L10_1;
using D3D11::FeatureLevel::L11_0;
using D3D11::FeatureLevel::L11_1;

constexpr u32 kGSRGBA8 = 1;
constexpr u64 kDriverVersionA = (u64(31) << 48) | (u64(15) << 32) | (u64(3102) << 16) | 11068;

// The factory, adapter and device that the commands below share. Members are destroyed in reverse
// order, so the context and device go before the adapter and factory they came from.
struct Device {
    ComPtr<IDXGIFactory5> factory;
    ComPtr<IDXGIAdapter1> adapter;
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    UINT level = 0;
    // Each step needs the one before it and the first failure ends the chain. Callers therefore
    // test the device pointer before going on.
    bool Create() {
        factory = ComPtr<IDXGIFactory5>(D3D::CreateDXGIFactory(false));
        if (!factory) return false;
        adapter = ComPtr<IDXGIAdapter1>(D3D::OpenFirstAdapter(factory.get()));
        if (!adapter) return false;
        // Highest first: D3D11CreateDevice tries the levels in the order given and takes the first
        // one that works.
        static constexpr UINT levels[] = {L11_1, L11_0, L10_1, L10_0};
        // With an explicit adapter the driver type must be "unknown"; Direct3D rejects any other
        // type in that combination.
        const HRESULT hr = D3D11CreateDevice(adapter.get(), kDriverTypeUnknown, nullptr, 0, levels, 4, kSdkVersion,
                                             device.put(), &level, context.put());
        return Succeeded(hr);
    }
};

// A texture with views made on first use by the device's description rules.
class TestTexture final : public D3D11::BindableTexture {
public:
    // A constructor cannot report that the texture was not created, so callers check Get(). The
    // format is kept because the shader view is described from it later.
    TestTexture(ID3D11Device* device, u8 type, u32 w, u32 h, u8 format) : m_device(device), m_w(w), m_h(h) {
        const D3D11::Texture2DDesc d = D3D11::SurfaceDesc(type, w, h, 1, format);
        const D3D11Texture2DDesc desc = {d.width,      d.height,     d.mip_levels, d.array_size,
                                         d.format,     {d.sample_count, d.sample_quality},
                                         d.usage,      d.bind_flags, d.cpu_access, d.misc_flags};
        m_format = d.format;
        m_device->CreateTexture2D(&desc, nullptr, m_tex.put());
    }
    ID3D11Texture2D* Get() const { return m_tex.get(); }
    D3D11::ShaderResourceView* GetShaderResourceView() override {
        if (!m_srv) {
            const D3D11::ViewDesc v = D3D11::ShaderResourceViewDesc(m_format);
            D3D11ShaderResourceViewDesc desc = {v.format, 4 /* texture 2D */, 0, 1, {}};
            // A null description asks for a view of the whole resource in its own format.
            // Otherwise the view names its format explicitly and covers one level, starting at
            // level 0.
            m_device->CreateShaderResourceView(m_tex.get(), v.whole_resource ? nullptr : &desc, m_srv.put());
        }
        // The D3D11 names stand for the same COM objects, so only the pointer type changes. No
        // reference is added: the view lives as long as this texture.
        return reinterpret_cast<D3D11::ShaderResourceView*>(m_srv.get());
    }
    D3D11::RenderTargetView* GetRenderTargetView() override {
        // The null description takes the format from the texture and selects its first level.
        if (!m_rtv) m_device->CreateRenderTargetView(m_tex.get(), nullptr, m_rtv.put());
        return reinterpret_cast<D3D11::RenderTargetView*>(m_rtv.get());
    }
    // The copies here only read a texture and write a colour target, so the other two kinds of
    // view stay null.
    D3D11::DepthStencilView* GetDepthStencilView() override { return nullptr; }
    D3D11::UnorderedAccessView* GetUnorderedAccessView() override { return nullptr; }
    u32 TargetWidth() const override { return m_w; }
    u32 TargetHeight() const override { return m_h; }
    // These textures never hold back a clear, so there is nothing to carry out before use.
    void CommitClear() override {}

private:
    // Not owned: the device must outlive the texture, since the views are made through it on
    // demand.
    ID3D11Device* m_device;
    ComPtr<ID3D11Texture2D> m_tex;
    ComPtr<ID3D11ShaderResourceView> m_srv;
    ComPtr<ID3D11RenderTargetView> m_rtv;
    u32 m_w, m_h, m_format = 0;
};

// The convert pass's vertex layout and a copy shader within what every HLSL compiler here accepts.
constexpr const char* kCopyShader = R"(
struct VS_INPUT { float4 p : POSITION; float2 t : TEXCOORD0; float4 c : COLOR0; };
struct VS_OUTPUT { float4 p : SV_Position; float2 t : TEXCOORD0; };
VS_OUTPUT vs_main(VS_INPUT input) { VS_OUTPUT o; o.p = input.p; o.t = input.t; return o; }
Texture2D Texture : register(t0);
SamplerState TextureSampler : register(s0);
float4 ps_copy(VS_OUTPUT input) : SV_Target0 { return Texture.Sample(TextureSampler, input.t); }
)";

// Owns the pipeline objects for one textured copy. Create must succeed before Streams or Draw is
// used, because neither checks for missing objects.
struct CopyPass {
    ComPtr<ID3D11VertexShader> vs;
    ComPtr<ID3D11PixelShader> ps;
    ComPtr<ID3D11InputLayout> layout;
    ComPtr<ID3D11SamplerState> point;
    ComPtr<ID3D11BlendState> blend;
    ComPtr<ID3D11Buffer> vertex_stream, index_stream, push_constants;

    // Stops at the first failure and leaves the later members empty. Both shaders are fetched
    // before anything is made from them, since the input layout also needs the vertex shader's
    // bytecode.
    bool Create(ID3D11Device* dev, D3D::ShaderBlobCache& cache) {
        const auto vsb = cache.GetShaderBlob(D3D::ShaderType::Vertex, kCopyShader, nullptr, "vs_main");
        const auto psb = cache.GetShaderBlob(D3D::ShaderType::Pixel, kCopyShader, nullptr, "ps_copy");
        if (!vsb || !psb) return false;
        if (!Succeeded(dev->CreateVertexShader(vsb->data(), vsb->size(), nullptr, vs.put()))) return false;
        if (!Succeeded(dev->CreatePixelShader(psb->data(), psb->size(), nullptr, ps.put()))) return false;
        // The offsets must match the vertices that StretchQuad produces: position in bytes 0 to
        // 15, texture coordinate in 16 to 23, colour from 28. Bytes 24 to 27 belong to no element.
        const D3D11InputElementDesc elems[] = {
            {"POSITION", 0, D3D11::Format::R32G32B32A32_Float, 0, 0, 0, 0},
            {"TEXCOORD", 0, D3D11::Format::R32G32_Float, 0, 16, 0, 0},
            {"COLOR", 0, D3D11::Format::R8G8B8A8_Unorm, 0, 28, 0, 0},
        };
        // Direct3D checks the elements against the vertex shader's input signature, which is why
        // its bytecode is passed along.
        if (!Succeeded(dev->CreateInputLayout(elems, 3, vsb->data(), vsb->size(), layout.put()))) return false;
        D3D11SamplerDesc sd = {};
        // Point sampling returns texels unmixed, so a copy of equal size can be compared bit for
        // bit.
        sd.filter = 0; // point
        sd.address_u = sd.address_v = sd.address_w = 3; // clamp
        sd.max_anisotropy = 1;
        sd.comparison_func = 1;
        sd.max_lod = 3.402823466e+38f;
        if (!Succeeded(dev->CreateSamplerState(&sd, point.put()))) return false;
        D3D11BlendDesc bd = {};
        // The description starts as zeros, and a zero mask would write no channel at all; 15
        // enables all four.
        bd.render_target[0].render_target_write_mask = 15;
        bd.render_target[0].src_blend = bd.render_target[0].src_blend_alpha = 2; // one
        bd.render_target[0].dest_blend = bd.render_target[0].dest_blend_alpha = 1; // zero
        bd.render_target[0].blend_op = bd.render_target[0].blend_op_alpha = 1; // add
        if (!Succeeded(dev->CreateBlendState(&bd, blend.put()))) return false;
        // The two streams are dynamic and writable by the CPU, for data that changes from draw to
        // draw. The constant buffer has default usage and is not mapped.
        const D3D11BufferDesc vb = {D3D11::kVertexStreamSize, D3D11::Usage::Dynamic, D3D11::Bind::VertexBuffer,
                                    D3D11::CpuAccess::Write, 0, 0};
        // The size is multiplied by 2, the bytes in a 16-bit index.
        const D3D11BufferDesc ib = {D3D11::kIndexStreamSize * 2, D3D11::Usage::Dynamic, D3D11::Bind::IndexBuffer,
                                    D3D11::CpuAccess::Write, 0, 0};
        const D3D11BufferDesc pc = {D3D11::kPushConstantBufferSize, D3D11::Usage::Default,
                                    D3D11::Bind::ConstantBuffer, 0, 0, 0};
        return Succeeded(dev->CreateBuffer(&vb, nullptr, vertex_stream.put())) &&
               Succeeded(dev->CreateBuffer(&ib, nullptr, index_stream.put())) &&
               Succeeded(dev->CreateBuffer(&pc, nullptr, push_constants.put()));
    }
    // Hands out plain pointers while the pass keeps ownership, so the pass must outlive the state
    // cache that receives them.
    D3D11::StreamBuffers Streams() const {
        D3D11::StreamBuffers s;
        s.vertex = D3D11::Wrap(vertex_stream.get());
        s.index = D3D11::Wrap(index_stream.get());
        s.push_constants = D3D11::Wrap(push_constants.get());
        return s;
    }
    // Sets the complete state for every copy and leaves it to the cache to drop what has not
    // changed. The stretch command relies on that when it expects one target change over many
    // frames.
    void Draw(D3D11::StateCache& cache, TestTexture& src, TestTexture& dst) {
        cache.OMSetRenderTargets(&dst, nullptr, nullptr, nullptr, nullptr);
        cache.IASetInputLayout(reinterpret_cast<D3D11::InputLayout*>(layout.get()));
        cache.IASetPrimitiveTopology(D3D11::kTopologyTriangleStrip);
        cache.VSSetShader(reinterpret_cast<D3D11::VertexShader*>(vs.get()), nullptr);
        cache.PSSetShader(reinterpret_cast<D3D11::PixelShader*>(ps.get()), nullptr);
        cache.OMSetBlendState(reinterpret_cast<D3D11::BlendState*>(blend.get()), 0);
        cache.PSSetShaderResource(0, &src);
        cache.PSSetSampler(reinterpret_cast<D3D11::SamplerState*>(point.get()));
        const float w = float(dst.TargetWidth()), h = float(dst.TargetHeight());
        // The destination is in pixels and the source in texture coordinates from 0 to 1. The
        // target size is passed as well so that pixels can be turned into clip space.
        const auto quad = D3D11::StretchQuad({0, 0, w, h}, {0, 0, 1, 1}, w, h);
        // Four vertices form a strip of two triangles. Without uploaded vertices there is nothing
        // valid to draw, so the draw is skipped.
        if (cache.IASetVertexBuffer(quad.data(), sizeof(quad[0]), 4)) cache.DrawPrimitive();
    }
};

std::vector<u32> pattern(u32 w, u32 h) {
    std::vector<u32> px(size_t(w) * h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) px[size_t(y) * w + x] = 0xFF000000u | (y * 7) << 16 | (x * 3) << 8 | (x ^ y);
    return px;
}

// The pixels of a texture read back through a staging copy.
std::vector<u32> read_back(ID3D11Device* dev, ID3D11DeviceContext* ctx, ID3D11Texture2D* tex, u32 w, u32 h) {
    // Copies the texture into one the CPU can read, then maps that. On failure the result is an
    // empty vector, which never equals an expected image, so callers need no separate error path.
    const D3D11::Texture2DDesc d = D3D11::DownloadDesc(w, h, kGSRGBA8);
    const D3D11Texture2DDesc desc = {d.width, d.height, 1, 1, d.format, {1, 0}, d.usage, 0, d.cpu_access, 0};
    ComPtr<ID3D11Texture2D> staging;
    std::vector<u32> out;
    if (!Succeeded(dev->CreateTexture2D(&desc, nullptr, staging.put()))) return out;
    // The order is left, top, front, right, bottom, back. The back must be 1 even for a flat
    // texture, as a box without depth copies nothing.
    const D3D11Box box = {0, 0, 0, w, h, 1};
    ctx->CopySubresourceRegion(staging.get(), 0, 0, 0, 0, tex, 0, &box);
    D3D11MappedSubresource m{};
    // Map without a "do not wait" flag blocks until the GPU has finished the copy. The stretch
    // loop uses this wait to pace its frames.
    if (!Succeeded(ctx->Map(staging.get(), 0, kMapRead, 0, &m))) return out;
    out.resize(size_t(w) * h);
    // Rows are copied one at a time because the driver's row pitch may be larger than w * 4.
    for (u32 y = 0; y < h; ++y) std::memcpy(&out[size_t(y) * w], static_cast<u8*>(m.data) + size_t(y) * m.row_pitch, w * 4);
    ctx->Unmap(staging.get(), 0);
    return out;
}

// ----- commands -----

int layout(const std::vector<std::string>&) {
    WT_CHECK(win_test::interface_layouts_match());
    return 0;
}

int adapters(const std::vector<std::string>&) {
    ComPtr<IDXGIFactory5> factory(D3D::CreateDXGIFactory(false));
    WT_CHECK(factory);
    // Returning 0 does not hide the failure: the check above has counted it, and main turns that
    // into exit code 1.
    if (!factory) return 0;
    // The 12 is handed in as the upscale limit and is expected back from every adapter below.
    const std::vector<GSAdapterInfo> list = D3D::ListAdapters(factory.get(), 12);
    WT_CHECK(!list.empty());
    for (size_t i = 0; i < list.size(); ++i) {
        std::printf("adapter %zu: %s, %zu modes\n", i, list[i].name.c_str(), list[i].fullscreen_modes.size());
        WT_CHECK(list[i].max_texture_size == 16384);
        WT_CHECK(list[i].max_upscale_multiplier == 12);
        // Names must be unique, since FindAdapterByName has nothing else to tell two adapters
        // apart.
        for (size_t j = 0; j < i; ++j) WT_CHECK(list[i].name != list[j].name);
        for (const std::string& m : list[i].fullscreen_modes) {
            unsigned w = 0, h = 0;
            float r = 0;
            // sscanf returns 3 only when width, height and rate were all read, so this also pins
            // down the text form of a mode.
            WT_CHECK(std::sscanf(m.c_str(), "%u x %u @ %f Hz", &w, &h, &r) == 3 && w > 0 && h > 0);
        }
    }
    if (!list.empty()) {
        std::printf("first mode: %s\n", list[0].fullscreen_modes.empty() ? "(none)" : list[0].fullscreen_modes[0].c_str());
        ComPtr<IDXGIAdapter1> found(D3D::FindAdapterByName(factory.get(), list[0].name));
        WT_CHECK(found);
        WT_CHECK(win_test::logged("D3D: Found adapter '" + list[0].name + "'"));
    }
    WT_CHECK(!D3D::FindAdapterByName(factory.get(), "(Default)"));
    WT_CHECK(!D3D::FindAdapterByName(factory.get(), ""));
    // The default entry and the empty name give null without a complaint. This has to be checked
    // before the next lookup, which is expected to log exactly such a message.
    WT_CHECK(!win_test::logged("not found"));
    WT_CHECK(!D3D::FindAdapterByName(factory.get(), "No Such GPU (7)"));
    WT_CHECK(win_test::logged("Adapter 'No Such GPU (7)' not found."));
    return 0;
}

// Prints the adapter's identifier as 16 hex digits for use outside the program. A failure is
// reported through the exit code alone, without a check.
int print_luid(const std::vector<std::string>&) {
    ComPtr<IDXGIFactory5> factory(D3D::CreateDXGIFactory(false));
    ComPtr<IDXGIAdapter1> adapter(factory ? D3D::OpenFirstAdapter(factory.get()) : nullptr);
    DXGIAdapterDesc1 desc{};
    if (!adapter || !Succeeded(adapter->GetDesc1(&desc))) return 1;
    // The high part is signed, so it goes through u32 first; otherwise a negative one would be
    // sign-extended. High 1 and low 0xABCD print as 000000010000abcd.
    std::printf("%016llx\n", (unsigned long long)((u64(u32(desc.adapter_luid.high_part)) << 32) |
                                                  desc.adapter_luid.low_part));
    return 0;
}

int driver_version(const std::vector<std::string>& args) {
    ComPtr<IDXGIFactory5> factory(D3D::CreateDXGIFactory(false));
    ComPtr<IDXGIAdapter1> adapter(factory ? D3D::OpenFirstAdapter(factory.get()) : nullptr);
    DXGIAdapterDesc1 desc{};
    WT_CHECK(adapter && Succeeded(adapter->GetDesc1(&desc)));
    const std::string v = D3D::ReadDriverVersion(desc.adapter_luid);
    std::printf("driver version: '%s'\n", v.c_str());
    // The caller passes the version it expects. Without an argument the answer must be an empty
    // string.
    WT_CHECK(v == (args.empty() ? std::string() : args[0]));
    return 0;
}

int vendor(const std::vector<std::string>& args) {
    // The argument is read as hexadecimal without needing a prefix: "10de" becomes 4318. A missing
    // argument counts as 0.
    const u32 pci = args.empty() ? 0 : u32(std::strtoul(args[0].c_str(), nullptr, 16));
    ComPtr<IDXGIFactory5> factory(D3D::CreateDXGIFactory(false));
    ComPtr<IDXGIAdapter1> adapter(factory ? D3D::OpenFirstAdapter(factory.get()) : nullptr);
    WT_CHECK(adapter);
    if (!adapter) return 0;
    const D3D::VendorID v = D3D::ClassifyVendor(adapter.get());
    std::printf("vendor %d\n", int(v));
    WT_CHECK(v == D3D::VendorFromPciId(pci));
    const u8 code = D3D::ChooseAutomaticRenderer("", [] { return false; }, nullptr);
    std::printf("automatic renderer %d, built %d\n", int(code), int(D3D::BuildableRenderer(code, true)));
    WT_CHECK(D3D::BuildableRenderer(code, true) != D3D::kRendererOpenGL);
    if (v == D3D::VendorID::Nvidia || v == D3D::VendorID::AMD) {
        // For these two vendors the choice depends on a probe of the device, which leaves this
        // line in the log. For an unknown vendor the line must be absent.
        WT_CHECK(win_test::logged("D3D11 feature level for autodetection: "));
        const D3D::AdapterProbe p = D3D::ProbeAdapter(adapter.get());
        WT_CHECK(p.d3d11_ok);
        const bool nv = v == D3D::VendorID::Nvidia;
        // The levels are the hexadecimal Direct3D values: 0xc000 is 12_0 and 0xb000 is 11_0. Level
        // 0xb100 therefore expects 12 on Nvidia and 3 on AMD, 0xc100 expects 15 on both, and
        // anything below 0xb000 expects 3.
        const u8 expected = p.d3d11_level >= 0xc000 ? 15 : p.d3d11_level >= 0xb000 ? (nv ? 12 : 3) : 3;
        WT_CHECK(code == expected);
    } else if (v == D3D::VendorID::Unknown) {
        WT_CHECK(code == D3D::kRendererD3D11);
        WT_CHECK(!win_test::logged("feature level for autodetection"));
    } else {
        // The exact choice for the remaining vendors is left open; only these three codes are
        // accepted.
        WT_CHECK(code == 3 || code == 12 || code == 14);
    }
    return 0;
}

int device(const std::vector<std::string>&) {
    Device d;
    WT_CHECK(d.Create());
    if (!d.device) return 0;
    std::printf("feature level %s\n", D3D11::FeatureLevelName(d.level).c_str());
    WT_CHECK(d.level == L11_1);
    WT_CHECK(d.device->GetFeatureLevel() == d.level);
    ComPtr<IUnknown> device1;
    // ID3D11Device1 came with Direct3D 11.1, so this confirms that the runtime offers the newer
    // interface as well as the level. The smart pointer releases the reference that the query
    // added.
    WT_CHECK(Succeeded(d.device->QueryInterface(kIID_ID3D11Device1, device1.put_void())));
    return 0;
}

int stretch(const std::vector<std::string>& args) {
    Device d;
    WT_CHECK(d.Create());
    if (!d.device) return 0;
    // Set before any shader is compiled, because the dump of the refused source further down is
    // written to this folder.
    EmuFolders::Logs = args.empty() ? "." : args[0];
    D3D::ShaderBlobCache cache(D3D::PlatformHLSLCompiler());
    WT_CHECK(cache.Open(d.level, false, args.empty() ? "." : args[0], false));
    CopyPass pass;
    WT_CHECK(pass.Create(d.device.get(), cache));
    // A source the platform's compiler refuses: no blob, and the numbered dump in the logs folder.
    WT_CHECK(!cache.GetShaderBlob(D3D::ShaderType::Pixel, "float4 main() : SV_Target0 { return no_such_value; }",
                                  nullptr, "main"));
    std::FILE* dump = std::fopen((EmuFolders::Logs + "\\zamrix_bad_shader_1.txt").c_str(), "rb");
    WT_CHECK(dump);
    if (dump) std::fclose(dump);
    constexpr u32 w = 64, h = 32;
    TestTexture src(d.device.get(), 0, w, h, kGSRGBA8), dst(d.device.get(), 2, w, h, kGSRGBA8);
    WT_CHECK(src.Get() && dst.Get());
    if (!pass.vs || !src.Get() || !dst.Get()) return 0;
    const std::vector<u32> px = pattern(w, h);
    // A default-usage texture is filled through the context; the row pitch is 64 * 4 = 256 bytes.
    d.context->UpdateSubresource(src.Get(), 0, nullptr, px.data(), w * 4, 0);
    D3D11::ImmediateContext ctx(d.device.get(), d.context.get());
    D3D11::StateCache state(ctx);
    // The cache uploads vertices into these buffers, so they are set before the first draw.
    state.SetStreams(pass.Streams());
    D3D11::GPUTiming timing(ctx);
    D3D11::GPUStats stats(ctx);
    WT_CHECK(timing.SetEnabled(true));
    WT_CHECK(stats.SetEnabled(true));
    // Frames until the first timing set has been read back: each read-back waits for the GPU.
    u32 frames = 0;
    float gpu_ms = 0;
    std::array<u64, 2> counts{};
    bool read_timing = false;
    // Query results arrive some frames after their draw, so the loop runs until a timing set and a
    // pixel count have both come back. The limit of 64 frames ends it if they never do.
    for (; frames < 64 && !(read_timing && counts[1] > 0); ++frames) {
        pass.Draw(state, src, dst);
        const std::vector<u32> out = read_back(d.device.get(), d.context.get(), dst.Get(), w, h);
        // The source never changes, so comparing the first frame is enough. The later read-backs
        // are there for the wait.
        if (frames == 0) WT_CHECK(out == px);
        // Finished sets are collected before the next ones are started.
        timing.Poll();
        stats.Poll();
        timing.BeginNext();
        stats.BeginNext();
        // Either sign means that a set was read: the read position has moved, or fewer sets are in
        // flight than frames have been run.
        read_timing |= timing.ReadIndex() != 0 || timing.InFlight() < frames;
        gpu_ms += timing.GetAndResetAccumulatedMs();
        const auto c = stats.GetAndReset();
        // Each call empties the statistics, so they are added up here across frames.
        counts[0] += c[0];
        counts[1] += c[1];
    }
    std::printf("frames %u, gpu time %.3f ms, vs %llu ps %llu\n", frames, gpu_ms, (unsigned long long)counts[0],
                (unsigned long long)counts[1]);
    WT_CHECK(read_timing);
    // One copy needs at least its 4 vertices and 64 * 32 = 2048 shaded pixels, so a single
    // complete set satisfies both bounds.
    WT_CHECK(counts[0] >= 4);
    WT_CHECK(counts[1] >= w * h);
    WT_CHECK(state.DrawCalls() == frames);
    // The same target is set in every frame, but only the first time may count as a change.
    WT_CHECK(state.RenderTargetChanges() == 1);
    // The target again from three rectangles in one joined strip, after clearing it.
    const float black[4] = {0, 0, 0, 0};
    // Cleared directly on the context, past the cache. That does no harm, because a clear changes
    // no binding. It also makes sure the comparison below cannot pass on the pixels of the earlier
    // copies.
    d.context->ClearRenderTargetView(reinterpret_cast<ID3D11RenderTargetView*>(dst.GetRenderTargetView()), black);
    // The three parts cover the target without gap or overlap: 0.25 of the 64 pixel width is 16,
    // so the columns are 0 to 16, 16 to 32 and 32 to 64.
    const D3D11::StretchRectPair rects[3] = {{{0, 0, 0.25f, 1}, {0, 0, 16, 32}},
                                             {{0.25f, 0, 0.5f, 1}, {16, 0, 32, 32}},
                                             {{0.5f, 0, 1, 1}, {32, 0, 64, 32}}};
    // Uses the shaders, source and target still bound from the last Draw; only the vertices are
    // new. A missing rectangle or a stray joining triangle would show in the comparison.
    WT_CHECK(D3D11::DrawMultiStretchRun(state, rects, 3, float(w), float(h)));
    WT_CHECK(read_back(d.device.get(), d.context.get(), dst.Get(), w, h) == px);
    // Reset while the textures and the pass still exist; they are destroyed when the function
    // returns.
    state.Reset();
    return 0;
}

int swapchain(const std::vector<std::string>&) {
    Device d;
    WT_CHECK(d.Create());
    if (!d.device) return 0;
    void* window = win_test::make_window(632, 453);
    WT_CHECK(window);
    if (!window) return 0;
    {
        // The inner scope destroys the swap chain before its window is destroyed below.
        D3D11::SwapChain11 sc(d.device.get(), d.context.get(), d.factory.get(), false, false);
        WT_CHECK(sc.Create(window, D3D11::VsyncMode::FIFO));
        WT_CHECK(win_test::logged("D3D11: Creating a 632x453 flip-discard windowed swap chain"));
        WT_CHECK(sc.Width() == 632 && sc.Height() == 453);
        DXGISwapChainDesc1 desc{};
        if (sc.Get()) {
            sc.Get()->GetDesc1(&desc);
            WT_CHECK(desc.buffer_count == 2);
            std::printf("swap effect %u\n", desc.swap_effect);
        }
        sc.Present();
        WT_CHECK(!sc.DeviceLost());
        // Kept only to compare identity. It must not be used after the next mode change, since
        // that may replace the swap chain.
        IDXGISwapChain1* const first = sc.Get();
        WT_CHECK(sc.SetVsync(D3D11::VsyncMode::Off));
        WT_CHECK(sc.Get() == first); // off and FIFO share the swap chain
        WT_CHECK(sc.SetVsync(D3D11::VsyncMode::Mailbox));
        if (sc.Get()) {
            sc.Get()->GetDesc1(&desc);
            // Mailbox uses a third buffer where FIFO had two, so this switch cannot keep the old
            // configuration.
            WT_CHECK(desc.buffer_count == 3);
        }
        sc.Present();
        // The window changes first, so that its client area already has the new size when the swap
        // chain is resized.
        WT_CHECK(win_test::resize_window(window, 800, 600));
        sc.Resize(800, 600);
        WT_CHECK(sc.Width() == 800 && sc.Height() == 600);
        WT_CHECK(sc.RenderTargetView());
        sc.Resize(800, 600); // the current size: nothing
        sc.Present();
        UINT presents = 0;
        // Counts at least the two presents made since the switch to mailbox.
        WT_CHECK(sc.Get() && Succeeded(sc.Get()->GetLastPresentCount(&presents)) && presents >= 2);
        WT_CHECK(!sc.DeviceLost());
    }
    win_test::destroy_window(window);
    return 0;
}

// Cold and warm compiles of the same shader set through the cache pair, in one run.
int bench_cache(const std::vector<std::string>& args) {
    const std::string dir = args.empty() ? "." : args[0];
    EmuFolders::Logs = dir;
    // Each run builds its own cache object, so the second can only gain from what the first left
    // on disk. Opening the files is part of the measured time.
    const auto run = [&]() {
        const double t0 = win_test::seconds_now();
        D3D::ShaderBlobCache cache(D3D::PlatformHLSLCompiler());
        cache.Open(L11_0, false, dir, false);
        int made = 0;
        for (int i = 0; i < 24; ++i) {
            // The macro below keeps only a pointer into this string, so it must live until both
            // calls are done.
            const std::string def = std::to_string(i);
            // The pair of null pointers ends the list. The copy shader never reads VARIANT, so the
            // 24 variants are equal work and differ only as requests.
            const D3D::ShaderMacro macros[] = {{"VARIANT", def.c_str()}, {nullptr, nullptr}};
            made += cache.GetShaderBlob(D3D::ShaderType::Pixel, kCopyShader, macros, "ps_copy").has_value();
            made += cache.GetShaderBlob(D3D::ShaderType::Vertex, kCopyShader, macros, "vs_main").has_value();
        }
        // 24 variants with a pixel and a vertex shader each make 48.
        WT_CHECK(made == 48);
        return win_test::seconds_now() - t0;
    };
    // Initialisers in one declaration run from left to right, so the cold run comes first and
    // fills the files for the warm one. The folder must not already hold a cache.
    const double cold = run(), warm = run();
    std::printf("shader set of 48: cold %.1f ms, warm %.1f ms, %.1fx\n", cold * 1000, warm * 1000, cold / warm);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::function<int(const std::vector<std::string>&)>> commands = {
        {"layout", layout},   {"adapters", adapters}, {"print-luid", print_luid}, {"driver-version", driver_version},
        {"vendor", vendor},   {"device", device},     {"stretch", stretch},       {"swapchain", swapchain},
        {"bench-cache", bench_cache},
    };
    // emplace leaves an existing entry alone, so a command of this file would win over one with
    // the same name from the list.
    for (const auto& [name, command] : win_test::device_commands()) commands.emplace(name, command);
    if (argc < 2 || !commands.count(argv[1])) {
        std::fprintf(stderr, "usage: qor_d3d11_wine_test COMMAND [ARGS]\n");
        // Exit code 2 sets a wrong call apart from a failed check, which gives 1.
        return 2;
    }
    const int rc = commands.at(argv[1])(std::vector<std::string>(argv + 2, argv + argc));
    const win_test::Counts& c = win_test::counts();
    std::printf("%s: %d passed, %d failed\n", argv[1], c.checks - c.failed, c.failed);
    // A command's own nonzero result comes first. If it returned 0, as many do after an early
    // failed check, the tally decides: one failed check still makes the exit code 1.
    return rc != 0 ? rc : c.failed != 0 ? 1 : 0;
}
