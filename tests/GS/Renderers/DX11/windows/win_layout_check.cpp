// Our interface declarations against the toolchain's C tables: every method we call must sit in the slot
// the platform gives it.
#define CINTERFACE
#define COBJMACROS
#include <initguid.h>
#include <d3d11.h>
#include <d3d11_1.h>
#include <d3d12.h>
#include <dxgi1_5.h>

#define D3DW_INTERFACES_ONLY
#include "GS/Renderers/DX11/D3DWin32Api.h"
#include "tests/GS/Renderers/DX11/windows/win_test.h"

#include <cstddef>
#include <cstring>

namespace {

// A virtual member's slot, from the Itanium C++ ABI's member pointer: one more than its byte offset.
template <typename F> long slot_of(F f) {
    // The copy below takes sizeof(long) bytes out of the member pointer, so a smaller F would be
    // read past its end. Under this ABI a member pointer is two words, and the first one describes
    // the function. Where long is narrower than a pointer, as on 64-bit Windows, the low half of
    // that word is copied, which is ample for a table offset.
    static_assert(sizeof(F) >= sizeof(long));
    long raw;
    std::memcpy(&raw, &f, sizeof(raw));
    // With 8-byte pointers the entry at index 3 lies 24 bytes in, so raw is 25 and (25 - 1) / 8
    // gives 3. The second word, the adjustment of this, is not looked at, so the result only
    // compares well for interfaces that derive in a single chain.
    return (raw - 1) / long(sizeof(void*));
}

// One row of the comparison. Both numbers are indexes counted from zero, with the inherited
// entries included, and name is a string literal that is used only when the two differ.
struct Slot {
    const char* name;
    long ours, theirs;
};

// The C table is a struct of function pointers, so a member's offset divided by the pointer size
// is its index. IDXGIObject's GetParent follows three IUnknown methods and three for private data:
// offset 48 / 8 = 6. The method must not be overloaded in our declaration, or taking its address
// would be ambiguous. CINTERFACE has to be defined ahead of the platform headers for these Vtbl
// structs to be usable from C++.
#define SLOT(Ours, method, Table, ...)                                                                              \
    Slot { #Ours "::" #method, slot_of(&Ours::method), long(offsetof(Table, method) / sizeof(void*)) }

} // namespace

// Slots come first, then interface ids, then struct sizes, then a few field offsets. Nothing
// returns early, so one run goes through all of them. A slot mismatch prints a line with both
// numbers, while the later comparisons only clear the result.
bool win_test::interface_layouts_match() {
    // A row also guards what is declared ahead of its method: one entry missing or added there, or
    // in a base interface, shifts the index. Present, for instance, is 8 only if IUnknown's three,
    // IDXGIObject's four and GetDevice all precede it. Two unlisted neighbours that trade places
    // would not show, so a method that is newly called needs a row of its own.
    const Slot slots[] = {
        SLOT(D3DW::IDXGIObject, GetParent, IDXGIObjectVtbl),
        SLOT(D3DW::IDXGIOutput, GetDisplayModeList, IDXGIOutputVtbl),
        SLOT(D3DW::IDXGIAdapter1, EnumOutputs, IDXGIAdapter1Vtbl),
        SLOT(D3DW::IDXGIAdapter1, GetDesc1, IDXGIAdapter1Vtbl),
        SLOT(D3DW::IDXGIDevice, GetAdapter, IDXGIDeviceVtbl),
        SLOT(D3DW::IDXGISwapChain1, Present, IDXGISwapChain1Vtbl),
        SLOT(D3DW::IDXGISwapChain1, GetBuffer, IDXGISwapChain1Vtbl),
        SLOT(D3DW::IDXGISwapChain1, SetFullscreenState, IDXGISwapChain1Vtbl),
        SLOT(D3DW::IDXGISwapChain1, ResizeBuffers, IDXGISwapChain1Vtbl),
        SLOT(D3DW::IDXGISwapChain1, GetFrameStatistics, IDXGISwapChain1Vtbl),
        SLOT(D3DW::IDXGISwapChain1, GetLastPresentCount, IDXGISwapChain1Vtbl),
        SLOT(D3DW::IDXGISwapChain1, GetDesc1, IDXGISwapChain1Vtbl),
        SLOT(D3DW::IDXGIFactory5, MakeWindowAssociation, IDXGIFactory5Vtbl),
        SLOT(D3DW::IDXGIFactory5, EnumAdapters1, IDXGIFactory5Vtbl),
        SLOT(D3DW::IDXGIFactory5, CreateSwapChainForHwnd, IDXGIFactory5Vtbl),
        SLOT(D3DW::IDXGIFactory5, CheckFeatureSupport, IDXGIFactory5Vtbl),
        SLOT(D3DW::ID3D11Texture2D, GetDesc, ID3D11Texture2DVtbl),
        SLOT(D3DW::ID3D11DeviceContext, VSSetConstantBuffers, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, PSSetShaderResources, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, PSSetShader, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, PSSetSamplers, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, VSSetShader, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, DrawIndexed, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, Draw, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, Map, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, Unmap, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, PSSetConstantBuffers, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, IASetInputLayout, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, IASetVertexBuffers, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, IASetIndexBuffer, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, IASetPrimitiveTopology, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, VSSetShaderResources, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, Begin, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, End, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, GetData, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, OMSetRenderTargets, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, OMSetRenderTargetsAndUnorderedAccessViews, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, OMSetBlendState, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, OMSetDepthStencilState, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, Dispatch, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, RSSetState, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, RSSetViewports, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, RSSetScissorRects, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, CopySubresourceRegion, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, CopyResource, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, UpdateSubresource, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, ClearRenderTargetView, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, ClearDepthStencilView, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, GenerateMips, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, CSSetShaderResources, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, CSSetUnorderedAccessViews, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, CSSetShader, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, CSSetConstantBuffers, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, ClearState, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext, Flush, ID3D11DeviceContextVtbl),
        SLOT(D3DW::ID3D11DeviceContext1, DiscardView, ID3D11DeviceContext1Vtbl),
        SLOT(D3DW::ID3D11Device, CreateBuffer, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreateTexture2D, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreateShaderResourceView, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreateUnorderedAccessView, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreateRenderTargetView, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreateDepthStencilView, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreateInputLayout, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreateVertexShader, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreatePixelShader, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreateComputeShader, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreateBlendState, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreateDepthStencilState, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreateRasterizerState, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreateSamplerState, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CreateQuery, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CheckFormatSupport, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, CheckFeatureSupport, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, GetFeatureLevel, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, GetCreationFlags, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, GetDeviceRemovedReason, ID3D11DeviceVtbl),
        SLOT(D3DW::ID3D11Device, GetImmediateContext, ID3D11DeviceVtbl),
    };
    bool ok = true;
    for (const Slot& s : slots) {
        if (s.ours == s.theirs) continue;
        std::fprintf(stderr, "%s: slot %ld, the platform's %ld\n", s.name, s.ours, s.theirs);
        ok = false;
    }
    // Ours and the platform's are unrelated types with no shared comparison, so the bytes are
    // compared. The length is that of our type.
    const auto same = [](const D3DW::GUID& a, const ::GUID& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    // The IID_ constants are defined in this very translation unit because initguid.h is included
    // before the interface headers. An object is asked for an interface by this id, so a wrong one
    // fails the request or brings back a table of another shape. ID3D11Device1 and ID3D12Device
    // have their ids compared here but no slot rows above.
    ok &= same(D3DW::kIID_IDXGIFactory5, IID_IDXGIFactory5);
    ok &= same(D3DW::kIID_IDXGIAdapter1, IID_IDXGIAdapter1);
    ok &= same(D3DW::kIID_ID3D11Texture2D, IID_ID3D11Texture2D);
    ok &= same(D3DW::kIID_IDXGIDevice, IID_IDXGIDevice);
    ok &= same(D3DW::kIID_ID3D11DeviceContext1, IID_ID3D11DeviceContext1);
    ok &= same(D3DW::kIID_ID3D11Device1, IID_ID3D11Device1);
    ok &= same(D3DW::kIID_ID3D12Device, IID_ID3D12Device);
    // These structs cross the interface by pointer, and the runtime reads or writes them at its
    // own size. If ours were smaller, a call that fills one, such as GetDesc1, would write past
    // its end. Equal size does not prove equal field order.
    ok &= sizeof(D3DW::DXGIAdapterDesc1) == sizeof(DXGI_ADAPTER_DESC1);
    ok &= sizeof(D3DW::DXGIModeDesc) == sizeof(DXGI_MODE_DESC);
    ok &= sizeof(D3DW::DXGISwapChainDesc1) == sizeof(DXGI_SWAP_CHAIN_DESC1);
    ok &= sizeof(D3DW::D3D11Texture2DDesc) == sizeof(D3D11_TEXTURE2D_DESC);
    ok &= sizeof(D3DW::D3D11BufferDesc) == sizeof(D3D11_BUFFER_DESC);
    ok &= sizeof(D3DW::D3D11SamplerDesc) == sizeof(D3D11_SAMPLER_DESC);
    ok &= sizeof(D3DW::D3D11BlendDesc) == sizeof(D3D11_BLEND_DESC);
    ok &= sizeof(D3DW::D3D11InputElementDesc) == sizeof(D3D11_INPUT_ELEMENT_DESC);
    // GetData fills these two through an untyped pointer and a byte count, so the size has to
    // agree exactly. Padding counts too: the disjoint result is an 8-byte frequency and a 4-byte
    // flag, yet takes 16 bytes.
    ok &= sizeof(D3DW::D3D11QueryDataPipelineStatistics) == sizeof(D3D11_QUERY_DATA_PIPELINE_STATISTICS);
    ok &= sizeof(D3DW::D3D11QueryDataTimestampDisjoint) == sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT);
    ok &= sizeof(D3DW::D3D11ShaderResourceViewDesc) == sizeof(D3D11_SHADER_RESOURCE_VIEW_DESC);
    ok &= sizeof(D3DW::D3D11DepthStencilViewDesc) == sizeof(D3D11_DEPTH_STENCIL_VIEW_DESC);
    // Size alone would miss a swap here. In a 64-bit build the LUID starts at 296, after 256 bytes
    // of description, four 4-byte ids and three 8-byte sizes. With the 4-byte flags placed before
    // it, it would start at 300 and the struct would still be 312 bytes.
    ok &= offsetof(D3DW::DXGIAdapterDesc1, adapter_luid) == offsetof(DXGI_ADAPTER_DESC1, AdapterLuid);
    // The platform keeps the per-dimension fields in a union, and the first field of its Texture2D
    // arm is the mip. Our field must therefore sit where the union starts: at 12 here, after
    // format, dimension and flags, and at 8 in the shader resource view, which has no flags.
    ok &= offsetof(D3DW::D3D11DepthStencilViewDesc, mip_slice) == offsetof(D3D11_DEPTH_STENCIL_VIEW_DESC, Texture2D);
    ok &= offsetof(D3DW::D3D11ShaderResourceViewDesc, most_detailed_mip) ==
          offsetof(D3D11_SHADER_RESOURCE_VIEW_DESC, Texture2D);
    return ok;
}
