#pragma once
// What GSDevice11 asks of the Direct3D 11 device besides the context calls of the state mirror: making
// its objects, the feature queries of creation, and the immediate-context work that no mirror covers
// (copies, clears, uploads, compute, read-back maps). The Windows build forwards each call to Direct3D;
// the device's logic above it is tested on every platform against a recording device.

#include "GS/Renderers/DX11/D3D11Context.h"
#include "GS/Renderers/DX11/D3DCompileHLSL.h"
#include "GS/Renderers/DX11/D3D11PresentRules.h"
#include "GS/Renderers/DX11/D3D11TextureRules.h"
#include "GS/Renderers/DX11/D3DTFXSelectors.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct RenderWindowInfo;

namespace D3D11 {

struct Texture;
struct ComputeShader;
struct RasterizerState;

namespace FormatSupport {
inline constexpr u32 Texture2D = 0x20, RenderTarget = 0x4000, Blendable = 0x8000,
                     TypedUnorderedAccessView = 0x400000;
}

struct BufferDesc {
    u32 size = 0, usage = 0, bind_flags = 0, cpu_access = 0, misc_flags = 0, stride = 0;
};

struct InputElement {
    const char* semantic;
    u32 index;
    u32 format;
    u32 offset;
};

// Blend, comparison and stencil values and the state descriptions, shared with Direct3D 12.
namespace BlendValue {
inline constexpr u8 Zero = D3D::Blend::Zero, One = D3D::Blend::One, SrcAlpha = D3D::Blend::SrcAlpha,
                    InvSrcAlpha = D3D::Blend::InvSrcAlpha, OpAdd = D3D::BlendOp::Add;
}
using BlendDesc = D3D::BlendDesc;
namespace Compare = D3D::Compare;
namespace StencilOp = D3D::StencilOp;
using DepthStencilDesc = D3D::DepthStencilDesc;
using SamplerDesc = D3D::SamplerDesc;

// The adapter as the driver information names it.
struct AdapterFacts {
    u32 vendor_id = 0, device_id = 0;
    std::string description;
    std::string driver_version; // empty when the registry names none
};

class Device {
public:
    virtual ~Device() = default;

    virtual u32 GetFeatureLevel() = 0;
    // The support bits CheckFormatSupport reports; 0 when it fails.
    virtual u32 GetFormatSupport(u32 dxgi_format) = 0;
    virtual bool ROVsSupported() = 0;
    // False when the device's adapter cannot be asked.
    virtual bool GetAdapterFacts(AdapterFacts& out) = 0;

    // Each object carries one reference that Release gives back; null on failure (with the result for
    // textures and buffers, whose failures are reported with it).
    virtual Texture* CreateTexture2D(const Texture2DDesc& desc, s32& result) = 0;
    virtual ShaderResourceView* CreateShaderResourceView(Texture* texture, const ViewDesc& desc) = 0;
    virtual RenderTargetView* CreateRenderTargetView(Texture* texture) = 0;
    virtual DepthStencilView* CreateDepthStencilView(Texture* texture, const ViewDesc& desc) = 0;
    virtual UnorderedAccessView* CreateUnorderedAccessView(Texture* texture) = 0;
    virtual Buffer* CreateBuffer(const BufferDesc& desc, const void* initial_data) = 0;
    // A view of a structured buffer of that many elements.
    virtual ShaderResourceView* CreateBufferView(Buffer* buffer, u32 elements) = 0;
    virtual VertexShader* CreateVertexShader(const std::vector<u8>& code) = 0;
    virtual InputLayout* CreateInputLayout(const InputElement* elements, u32 count, const std::vector<u8>& vs_code) = 0;
    virtual PixelShader* CreatePixelShader(const std::vector<u8>& code) = 0;
    virtual ComputeShader* CreateComputeShader(const std::vector<u8>& code) = 0;
    virtual BlendState* CreateBlendState(const BlendDesc& desc) = 0;
    virtual DepthStencilState* CreateDepthStencilState(const DepthStencilDesc& desc) = 0;
    // Solid, no culling, clockwise front faces, no depth bias or clip, scissor on, no multisampling.
    virtual RasterizerState* CreateRasterizerState() = 0;
    // Clamped on all axes over the whole level range, anisotropy 1, comparison never.
    virtual SamplerState* CreateSamplerState(bool linear) = 0;
    // A sampler of the hardware draw, as its selector describes it.
    virtual SamplerState* CreateTFXSamplerState(const SamplerDesc& desc) = 0;
    virtual void Release(const void* object) = 0;

    // Immediate-context work outside the mirror.
    virtual void RSSetState(RasterizerState* state) = 0;
    virtual void VSSetShaderResource(u32 slot, ShaderResourceView* view) = 0;
    virtual void UpdateTexture(Texture* texture, u32 level, const Box& box, const void* data, u32 pitch) = 0;
    virtual void CopyResource(Texture* dst, Texture* src) = 0;
    virtual void CopySubresourceRegion(Texture* dst, u32 x, u32 y, Texture* src, u32 src_level, const Box& box) = 0;
    virtual void ClearRenderTargetView(RenderTargetView* view, const std::array<float, 4>& colour) = 0;
    virtual void ClearDepth(DepthStencilView* view, float depth) = 0;
    virtual void ClearStencil(DepthStencilView* view, u8 stencil) = 0;
    virtual void DiscardView(const void* view) = 0;
    virtual void GenerateMips(ShaderResourceView* view) = 0;
    virtual void CSSetShader(ComputeShader* shader) = 0;
    virtual void CSSetConstantBuffer(Buffer* buffer) = 0;
    virtual void CSSetShaderResource(ShaderResourceView* view) = 0;
    virtual void CSSetUnorderedAccessView(UnorderedAccessView* view) = 0;
    virtual void Dispatch(u32 x, u32 y, u32 z) = 0;
    // A read map of subresource 0 of a staging texture; null with the result when it fails.
    virtual const void* MapRead(Texture* staging, u32& pitch, s32& result) = 0;
    virtual void UnmapRead(Texture* staging) = 0;
};

// The windowed swap chain with its render-target view.
class Surface {
public:
    virtual ~Surface() = default;
    virtual bool Create(void* window, VsyncMode mode) = 0;
    virtual void Destroy() = 0;
    virtual bool Exists() const = 0;
    // Nothing when the size is the current one; else the buffers take the window's client size.
    virtual void Resize(u32 width, u32 height) = 0;
    // False when a needed rebuild failed.
    virtual bool SetVsync(VsyncMode mode) = 0;
    virtual void Present() = 0;
    // A present said the device was removed or reset.
    virtual bool DeviceLost() const = 0;
    virtual RenderTargetView* BackBufferView() const = 0;
    virtual u32 Width() const = 0;
    virtual u32 Height() const = 0;
};

// The device, context and adapter that creation opened.
struct OpenedDevice {
    s32 result = 0;                          // of D3D11CreateDevice, reported when the device is missing
    std::unique_ptr<Device> device;          // null on failure
    std::unique_ptr<Context> context;
    std::optional<std::string> adapter_name; // none when the adapter could not be asked
    u32 vendor_pci_id = 0;
    bool tearing_supported = false;
};

// What the platform gives the device: Direct3D itself, the HLSL compiler and the shader sources.
class Platform {
public:
    virtual ~Platform() = default;
    // The factory, the named adapter (the default one for an empty name), the device at 11_1, 11_0 or
    // 10_0 and its 11.1 interfaces.
    virtual OpenedDevice OpenDevice(std::string_view adapter_name, bool debug) = 0;
    virtual std::unique_ptr<Surface> MakeSurface(bool use_blit_swap_chain) = 0;
    // Compiles one shader to bytecode (the cache and dump rules sit above it).
    virtual D3D::HLSLCompiler Compiler() = 0;
    // The text of a shader file under the resources folder.
    virtual std::optional<std::string> ReadShaderSource(std::string_view name) = 0;
    // Releases what OpenDevice kept (the factory), after the device's own objects.
    virtual void Close() {}
};

} // namespace D3D11
