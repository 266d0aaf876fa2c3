// GSDevice11's Direct3D: the device interface forwarded to ID3D11Device and its immediate context, and
// the platform that opens them on the configured adapter (Windows only).
#include "GS/Renderers/DX11/D3D11Platform.h"

#include "GS/Renderers/DX11/D3D11Defs.h"
#include "GS/Renderers/DX11/D3D11ImmediateContext.h"
#include "GS/Renderers/DX11/D3D11SwapChain.h"
#include "GS/Renderers/DX11/D3DAdapters.h"
#include "GS/Renderers/DX11/D3DCompiler.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Path.h"

#include <cfloat>
#include <cstring>

namespace D3D11 {

using namespace D3DW;

namespace {

// Direct3D and DXGI define these values and receive them unchanged, so they cannot be renumbered.
constexpr UINT kSrvDimensionBuffer = 1, kSrvDimensionTexture2D = 4, kDsvDimensionTexture2D = 3;
constexpr UINT kDsvReadOnlyDepth = 1, kClearDepth = 1, kClearStencil = 2;
constexpr UINT kFeatureD3D11Options2 = 14, kFeaturePresentAllowTearing = 0;
constexpr UINT kFilterMinMagMipPoint = 0, kFilterMinMagMipLinear = 0x15, kAddressClamp = 3;
constexpr UINT kFillSolid = 3, kCullNone = 1;

// com turns a handle back into its COM pointer and opaque does the reverse; neither changes a
// reference count.
template <typename T, typename U> T* com(U* p) { return reinterpret_cast<T*>(p); }
template <typename T, typename U> T* opaque(U* p) { return reinterpret_cast<T*>(p); }

// Direct3D reads this by address, so field order and sizes must stay those of
// D3D11_RASTERIZER_DESC.
struct RasterizerDesc {
    UINT fill_mode, cull_mode;
    BOOL front_counter_clockwise;
    s32 depth_bias;
    float depth_bias_clamp, slope_scaled_depth_bias;
    BOOL depth_clip_enable, scissor_enable, multisample_enable, antialiased_line_enable;
};
struct StencilOpDesc {
    UINT fail, depth_fail, pass, func;
};
struct DepthStencilStateDesc {
    BOOL depth_enable;
    UINT depth_write_mask, depth_func;
    BOOL stencil_enable;
    u8 read_mask, write_mask;
    StencilOpDesc front, back;
};
// Takes the place of the shader resource view description when the resource is a buffer. pad fills
// the union up to its largest member of four UINTs, so the 24 bytes Direct3D may read all belong
// to the object.
struct BufferViewDesc {
    UINT format, view_dimension;
    UINT first_element, num_elements;
    UINT pad[2];
};
struct Options2 {
    BOOL ps_stencil_ref, typed_uav_load_additional_formats, rovs_supported;
    UINT conservative_rasterization_tier, tiled_resources_tier;
    BOOL standard_swizzle, unified_memory_architecture;
};

// Creates resources, views, shaders and state objects, and issues the context calls that
// ImmediateContext does not offer. Created objects leave as handles with one reference, which the
// caller gives back through Release. Among the creators only CreateTexture2D reports its HRESULT;
// elsewhere a failure shows as a null handle. This class and ImmediateContext drive the same
// immediate context, so a binding made through one is in force for the other.
class WindowsDevice final : public Device {
public:
    WindowsDevice(ComPtr<ID3D11Device> device, ComPtr<ID3D11DeviceContext1> context)
        : m_dev(std::move(device)), m_ctx(std::move(context)) {}

    u32 GetFeatureLevel() override { return m_dev->GetFeatureLevel(); }
    u32 GetFormatSupport(u32 format) override {
        UINT support = 0;
        // 0 covers both a failed query and a format with no supported use.
        return Succeeded(m_dev->CheckFormatSupport(format, &support)) ? support : 0;
    }
    bool ROVsSupported() override {
        Options2 o{};
        return Succeeded(m_dev->CheckFeatureSupport(kFeatureD3D11Options2, &o, sizeof(o))) && o.rovs_supported;
    }
    // Goes from the device to its DXGI device, then to the adapter and its IDXGIAdapter1
    // interface, so the facts describe the adapter really in use. out is written only after the
    // last step that can return false.
    bool GetAdapterFacts(AdapterFacts& out) override {
        ComPtr<IDXGIDevice> dxgi;
        ComPtr<IDXGIObject> object;
        ComPtr<IDXGIAdapter1> adapter;
        if (!Succeeded(m_dev->QueryInterface(kIID_IDXGIDevice, dxgi.put_void())) ||
            !Succeeded(dxgi->GetAdapter(object.put())) ||
            !Succeeded(object->QueryInterface(kIID_IDXGIAdapter1, adapter.put_void())))
            return false;
        DXGIAdapterDesc1 desc{};
        if (!Succeeded(adapter->GetDesc1(&desc))) return false;
        out.vendor_id = desc.vendor_id;
        out.device_id = desc.device_id;
        out.description = D3D::Utf8FromWide(desc.description);
        out.driver_version = D3D::ReadDriverVersion(desc.adapter_luid);
        return true;
    }

    Texture* CreateTexture2D(const Texture2DDesc& d, s32& result) override {
        const D3D11Texture2DDesc pd = {d.width, d.height, d.mip_levels, d.array_size, d.format,
                                       {d.sample_count, d.sample_quality}, d.usage, d.bind_flags, d.cpu_access,
                                       d.misc_flags};
        ID3D11Texture2D* t = nullptr;
        // No initial data is given, so the contents are undefined until written. The HRESULT goes
        // out beside the handle, letting a caller tell one failure from another.
        result = m_dev->CreateTexture2D(&pd, nullptr, &t);
        return Succeeded(result) ? opaque<Texture>(t) : nullptr;
    }
    ShaderResourceView* CreateShaderResourceView(Texture* t, const ViewDesc& v) override {
        // Covers one level, mip 0, in the format of v. With whole_resource a null description is
        // passed instead, and Direct3D takes the texture's own format and all its levels, which a
        // typeless texture does not allow.
        const D3D11ShaderResourceViewDesc desc = {v.format, kSrvDimensionTexture2D, 0, 1, {}};
        ID3D11ShaderResourceView* view = nullptr;
        m_dev->CreateShaderResourceView(com<ID3D11Texture2D>(t), v.whole_resource ? nullptr : &desc, &view);
        return opaque<ShaderResourceView>(view);
    }
    RenderTargetView* CreateRenderTargetView(Texture* t) override {
        ID3D11RenderTargetView* view = nullptr;
        m_dev->CreateRenderTargetView(com<ID3D11Texture2D>(t), nullptr, &view);
        return opaque<RenderTargetView>(view);
    }
    DepthStencilView* CreateDepthStencilView(Texture* t, const ViewDesc& v) override {
        // The read-only flag lets the same texture be bound for shader reading while it serves the
        // depth test.
        const D3D11DepthStencilViewDesc desc = {v.format, kDsvDimensionTexture2D,
                                                v.read_only_depth ? kDsvReadOnlyDepth : 0, 0, {}};
        ID3D11DepthStencilView* view = nullptr;
        m_dev->CreateDepthStencilView(com<ID3D11Texture2D>(t), v.whole_resource ? nullptr : &desc, &view);
        return opaque<DepthStencilView>(view);
    }
    UnorderedAccessView* CreateUnorderedAccessView(Texture* t) override {
        ID3D11UnorderedAccessView* view = nullptr;
        m_dev->CreateUnorderedAccessView(com<ID3D11Texture2D>(t), nullptr, &view);
        return opaque<UnorderedAccessView>(view);
    }
    Buffer* CreateBuffer(const BufferDesc& d, const void* initial) override {
        const D3D11BufferDesc pd = {d.size, d.usage, d.bind_flags, d.cpu_access, d.misc_flags, d.stride};
        const D3D11SubresourceData data = {initial, 0, 0};
        ID3D11Buffer* b = nullptr;
        // With nothing to upload Direct3D expects a null pointer, not a description whose data is
        // null.
        return Succeeded(m_dev->CreateBuffer(&pd, initial ? &data : nullptr, &b)) ? opaque<Buffer>(b) : nullptr;
    }
    ShaderResourceView* CreateBufferView(Buffer* b, u32 elements) override {
        // The view of a structured buffer must have an unknown format; the element size comes from
        // the buffer's stride.
        BufferViewDesc desc = {Format::Unknown, kSrvDimensionBuffer, 0, elements, {}};
        ID3D11ShaderResourceView* view = nullptr;
        m_dev->CreateShaderResourceView(com<ID3D11Buffer>(b), reinterpret_cast<D3D11ShaderResourceViewDesc*>(&desc),
                                        &view);
        return opaque<ShaderResourceView>(view);
    }
    VertexShader* CreateVertexShader(const std::vector<u8>& code) override {
        ID3D11VertexShader* s = nullptr;
        m_dev->CreateVertexShader(code.data(), code.size(), nullptr, &s);
        return opaque<VertexShader>(s);
    }
    InputLayout* CreateInputLayout(const InputElement* e, u32 count, const std::vector<u8>& vs_code) override {
        D3D11InputElementDesc desc[8]{};
        // desc has room for 8 elements; a longer list is refused before anything is written.
        if (count > 8) return nullptr;
        for (u32 i = 0; i < count; ++i) desc[i] = {e[i].semantic, e[i].index, e[i].format, 0, e[i].offset, 0, 0};
        ID3D11InputLayout* l = nullptr;
        // Direct3D checks the elements against the input signature in vs_code, so it must be the
        // bytecode of a shader with matching inputs.
        m_dev->CreateInputLayout(desc, count, vs_code.data(), vs_code.size(), &l);
        return opaque<InputLayout>(l);
    }
    PixelShader* CreatePixelShader(const std::vector<u8>& code) override {
        ID3D11PixelShader* s = nullptr;
        m_dev->CreatePixelShader(code.data(), code.size(), nullptr, &s);
        return opaque<PixelShader>(s);
    }
    ComputeShader* CreateComputeShader(const std::vector<u8>& code) override {
        ID3D11ComputeShader* s = nullptr;
        m_dev->CreateComputeShader(code.data(), code.size(), nullptr, &s);
        return opaque<ComputeShader>(s);
    }
    BlendState* CreateBlendState(const BlendDesc& d) override {
        D3D11BlendDesc desc{};
        // Independent blending stays off in the zeroed description, so entry 0 applies to all
        // render targets.
        desc.render_target[0] = {d.enable, d.src, d.dst, d.op, d.src_alpha, d.dst_alpha, d.op_alpha, d.write_mask};
        ID3D11BlendState* s = nullptr;
        m_dev->CreateBlendState(&desc, &s);
        return opaque<BlendState>(s);
    }
    DepthStencilState* CreateDepthStencilState(const DepthStencilDesc& d) override {
        const StencilOpDesc face = {d.stencil_fail, d.depth_fail, d.pass, d.stencil_func};
        // The write mask is an enumeration: 1 writes depth and 0 does not. Both faces get the same
        // stencil operations, so a triangle's winding has no effect on stencil.
        const DepthStencilStateDesc desc = {d.depth_enable, d.depth_write ? 1u : 0u, d.depth_func, d.stencil_enable,
                                            d.stencil_read_mask, d.stencil_write_mask, face, face};
        ID3D11DepthStencilState* s = nullptr;
        m_dev->CreateDepthStencilState(&desc, &s);
        return opaque<DepthStencilState>(s);
    }
    RasterizerState* CreateRasterizerState() override {
        // The scissor test is on, so a scissor rectangle must be set before drawing; an empty one
        // rejects every pixel. Culling and depth clipping are off: triangles of either winding are
        // drawn, and depth outside the range is clamped, not cut away.
        const RasterizerDesc desc = {kFillSolid, kCullNone, 0, 0, 0.0f, 0.0f, 0, 1, 0, 0};
        ID3D11RasterizerState* s = nullptr;
        m_dev->CreateRasterizerState(&desc, &s);
        return opaque<RasterizerState>(s);
    }
    SamplerState* CreateSamplerState(bool linear) override {
        // The comparison value 1 means never and plays no part with these filters; the LOD bounds
        // leave all levels open.
        const D3D11SamplerDesc desc = {linear ? kFilterMinMagMipLinear : kFilterMinMagMipPoint,
                                       kAddressClamp, kAddressClamp, kAddressClamp, 0.0f, 1, 1, {}, -FLT_MAX,
                                       FLT_MAX};
        ID3D11SamplerState* s = nullptr;
        m_dev->CreateSamplerState(&desc, &s);
        return opaque<SamplerState>(s);
    }
    SamplerState* CreateTFXSamplerState(const SamplerDesc& d) override {
        const D3D11SamplerDesc desc = {d.filter,         d.address_u,    d.address_v,
                                       d.address_w,      d.mip_lod_bias, d.max_anisotropy,
                                       d.comparison,     {d.border[0], d.border[1], d.border[2], d.border[3]},
                                       d.min_lod,        d.max_lod};
        ID3D11SamplerState* s = nullptr;
        m_dev->CreateSamplerState(&desc, &s);
        return opaque<SamplerState>(s);
    }
    void Release(const void* o) override { As<IUnknown>(o)->Release(); }

    void RSSetState(RasterizerState* s) override { m_ctx->RSSetState(com<ID3D11RasterizerState>(s)); }
    void VSSetShaderResource(u32 slot, ShaderResourceView* v) override {
        ID3D11ShaderResourceView* view = com<ID3D11ShaderResourceView>(v);
        m_ctx->VSSetShaderResources(slot, 1, &view);
    }
    void UpdateTexture(Texture* t, u32 level, const Box& b, const void* data, u32 pitch) override {
        // Right, bottom and back are exclusive, so a box in a 2D texture needs front 0 and back 1.
        const D3D11Box box = {b.left, b.top, b.front, b.right, b.bottom, b.back};
        // level serves as the subresource index, which holds for array slice 0. pitch is the
        // distance in bytes between rows of data.
        m_ctx->UpdateSubresource(com<ID3D11Texture2D>(t), level, &box, data, pitch, 0);
    }
    void CopyResource(Texture* d, Texture* s) override {
        m_ctx->CopyResource(com<ID3D11Texture2D>(d), com<ID3D11Texture2D>(s));
    }
    void CopySubresourceRegion(Texture* d, u32 x, u32 y, Texture* s, u32 level, const Box& b) override {
        const D3D11Box box = {b.left, b.top, b.front, b.right, b.bottom, b.back};
        // level picks the source mip; the destination is mip 0 at x, y.
        m_ctx->CopySubresourceRegion(com<ID3D11Texture2D>(d), 0, x, y, 0, com<ID3D11Texture2D>(s), level, &box);
    }
    void ClearRenderTargetView(RenderTargetView* v, const std::array<float, 4>& c) override {
        if (v) m_ctx->ClearRenderTargetView(com<ID3D11RenderTargetView>(v), c.data());
    }
    void ClearDepth(DepthStencilView* v, float depth) override {
        // The flag limits the clear to depth, so the stencil value of 0 is ignored.
        if (v) m_ctx->ClearDepthStencilView(com<ID3D11DepthStencilView>(v), kClearDepth, depth, 0);
    }
    void ClearStencil(DepthStencilView* v, u8 stencil) override {
        if (v) m_ctx->ClearDepthStencilView(com<ID3D11DepthStencilView>(v), kClearStencil, 0.0f, stencil);
    }
    void DiscardView(const void* v) override {
        // The contents are undefined after this until they are written again. The method belongs
        // to ID3D11DeviceContext1, which is why m_ctx has that type.
        if (v) m_ctx->DiscardView(As<ID3D11View>(v));
    }
    // Direct3D generates levels only for a texture created for shader reading and rendering with
    // the mip generation flag.
    void GenerateMips(ShaderResourceView* v) override { m_ctx->GenerateMips(com<ID3D11ShaderResourceView>(v)); }
    void CSSetShader(ComputeShader* s) override { m_ctx->CSSetShader(com<ID3D11ComputeShader>(s), nullptr, 0); }
    void CSSetConstantBuffer(Buffer* b) override {
        ID3D11Buffer* buffer = com<ID3D11Buffer>(b);
        m_ctx->CSSetConstantBuffers(0, 1, &buffer);
    }
    void CSSetShaderResource(ShaderResourceView* v) override {
        ID3D11ShaderResourceView* view = com<ID3D11ShaderResourceView>(v);
        m_ctx->CSSetShaderResources(0, 1, &view);
    }
    // A null v unbinds the slot, which has to happen before the same resource can be read through
    // a shader view.
    void CSSetUnorderedAccessView(UnorderedAccessView* v) override {
        ID3D11UnorderedAccessView* view = com<ID3D11UnorderedAccessView>(v);
        m_ctx->CSSetUnorderedAccessViews(0, 1, &view, nullptr);
    }
    void Dispatch(u32 x, u32 y, u32 z) override { m_ctx->Dispatch(x, y, z); }
    // The texture must be one the CPU can read. Flags of 0 make Map wait until the GPU has
    // finished with it, so the call can stall. pitch may be larger than a row's pixels, so rows
    // must be stepped by it; it is written only on success.
    const void* MapRead(Texture* t, u32& pitch, s32& result) override {
        D3D11MappedSubresource m{};
        result = m_ctx->Map(com<ID3D11Texture2D>(t), 0, kMapRead, 0, &m);
        if (!Succeeded(result)) return nullptr;
        pitch = m.row_pitch;
        return m.data;
    }
    void UnmapRead(Texture* t) override { m_ctx->Unmap(com<ID3D11Texture2D>(t), 0); }

private:
    ComPtr<ID3D11Device> m_dev;
    ComPtr<ID3D11DeviceContext1> m_ctx;
};

// The swap chain over the platform's factory.
class WindowsSurface final : public Surface {
public:
    WindowsSurface(ID3D11Device* device, ID3D11DeviceContext* context, IDXGIFactory5* factory, bool tearing,
                   bool use_blit)
        : m_chain(device, context, factory, tearing, use_blit) {}
    bool Create(void* window, VsyncMode mode) override { return m_chain.Create(window, mode); }
    void Destroy() override { m_chain.Destroy(); }
    bool Exists() const override { return m_chain.Exists(); }
    void Resize(u32 w, u32 h) override { m_chain.Resize(w, h); }
    bool SetVsync(VsyncMode mode) override { return m_chain.SetVsync(mode); }
    void Present() override { m_chain.Present(); }
    bool DeviceLost() const override { return m_chain.DeviceLost(); }
    RenderTargetView* BackBufferView() const override {
        // No reference is added here, so the caller must not release the view.
        return opaque<RenderTargetView>(m_chain.RenderTargetView());
    }
    u32 Width() const override { return m_chain.Width(); }
    u32 Height() const override { return m_chain.Height(); }

private:
    SwapChain11 m_chain;
};

} // namespace

WindowsPlatform::WindowsPlatform(ShaderSourceReader reader) : m_reader(std::move(reader)) {
    if (!m_reader)
        m_reader = [](std::string_view name) {
            // The folder is looked up at each call, so a later change of EmuFolders::Resources
            // takes effect.
            return FileSystem::ReadFileToString(Path::CombinePath(EmuFolders::Resources, name).c_str());
        };
}

WindowsPlatform::~WindowsPlatform() = default;

// Creates the factory, looks for the named adapter, creates the device, then wraps it for the
// renderer. The early returns leave out.device and out.context null.
OpenedDevice WindowsPlatform::OpenDevice(std::string_view adapter_name, bool debug) {
    OpenedDevice out;
    m_factory = ComPtr<IDXGIFactory5>(D3D::CreateDXGIFactory(debug));
    if (!m_factory) return out;
    ComPtr<IDXGIAdapter1> adapter(D3D::FindAdapterByName(m_factory.get(), adapter_name));
    // Tried in this order; 10_1 is not listed, so hardware of that level opens as 10_0.
    static constexpr UINT levels[] = {FeatureLevel::L11_1, FeatureLevel::L11_0, FeatureLevel::L10_0};
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    UINT level = 0;
    // Direct3D refuses an explicit adapter unless the driver type is unknown. With no adapter the
    // hardware type makes it take the default one.
    out.result = D3D11CreateDevice(adapter.get(), adapter ? kDriverTypeUnknown : kDriverTypeHardware, nullptr,
                                   debug ? kCreateDeviceDebug : 0, levels, 3, kSdkVersion, device.put(), &level,
                                   context.put());
    // device1 is not used afterwards; asking for it checks that the 11.1 interface exists.
    // context1 becomes the context of WindowsDevice.
    ComPtr<ID3D11Device> device1;
    ComPtr<ID3D11DeviceContext1> context1;
    if (!Succeeded(out.result) || !Succeeded(device->QueryInterface(kIID_ID3D11Device1, device1.put_void())) ||
        !Succeeded(context->QueryInterface(kIID_ID3D11DeviceContext1, context1.put_void())))
        return out;
    // These copies hold no reference: the wrappers made below keep both objects alive once the
    // local ComPtrs are gone.
    m_device = device.get();
    m_context = context.get();

    ComPtr<IDXGIDevice> dxgi;
    ComPtr<IDXGIObject> object;
    ComPtr<IDXGIAdapter1> used;
    // Name and vendor come from the adapter the device runs on, which can differ from the one
    // asked for. A failure here does not fail the opening.
    if (Succeeded(device->QueryInterface(kIID_IDXGIDevice, dxgi.put_void())) &&
        Succeeded(dxgi->GetAdapter(object.put())) &&
        Succeeded(object->QueryInterface(kIID_IDXGIAdapter1, used.put_void()))) {
        out.adapter_name = D3D::GetAdapterDisplayName(used.get());
        DXGIAdapterDesc1 desc{};
        if (Succeeded(used->GetDesc1(&desc))) out.vendor_pci_id = desc.vendor_id;
    }
    BOOL tearing = 0;
    out.tearing_supported =
        Succeeded(m_factory->CheckFeatureSupport(kFeaturePresentAllowTearing, &tearing, sizeof(tearing))) &&
        tearing == 1;
    // MakeSurface reads this later, so it has to come after OpenDevice.
    m_tearing = out.tearing_supported;
    out.context = std::make_unique<ImmediateContext>(device.get(), context.get());
    // context1 is another interface of the same context, so both wrappers act on one set of
    // bindings.
    out.device = std::make_unique<WindowsDevice>(device, context1);
    return out;
}

std::unique_ptr<Surface> WindowsPlatform::MakeSurface(bool use_blit_swap_chain) {
    // The pointer is null before a successful OpenDevice and again after Close.
    if (!m_device) return nullptr;
    return std::make_unique<WindowsSurface>(m_device, m_context, m_factory.get(), m_tearing, use_blit_swap_chain);
}

// The device and context pointers are cleared without a Release, because this class took no
// reference on them; the factory is its own and is let go.
void WindowsPlatform::Close() {
    m_device = nullptr;
    m_context = nullptr;
    m_factory.reset();
}

D3D::HLSLCompiler WindowsPlatform::Compiler() { return D3D::PlatformHLSLCompiler(); }

std::optional<std::string> WindowsPlatform::ReadShaderSource(std::string_view name) { return m_reader(name); }

} // namespace D3D11
