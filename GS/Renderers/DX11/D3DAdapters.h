#pragma once
// DXGI's side of the adapters (Windows only): the factory, the adapter list with each first output's
// full-screen modes, the adapter by its unique name, the driver version from the registry and the vendor.

#include "GS/Renderers/Common/GSAdapterInfo.h"
#include "GS/Renderers/DX11/D3DRendererChoice.h"
#include "GS/Renderers/DX11/D3DWin32Api.h"

#include <string>
#include <vector>

namespace D3D {

inline constexpr u32 kD3DMaxTextureSize = 16384;

// An owned factory (one reference for the caller), or null.
D3DW::IDXGIFactory5* CreateDXGIFactory(bool debug);
// The GS core gives the upscale limit of the 16384-texel textures every Direct3D adapter has.
std::vector<GSAdapterInfo> ListAdapters(D3DW::IDXGIFactory5* factory, u32 max_upscale_multiplier);
std::string GetAdapterDisplayName(D3DW::IDXGIAdapter1* adapter);
// The adapter whose unique name this is; null for "", "(Default)" and a name no adapter has.
D3DW::IDXGIAdapter1* FindAdapterByName(D3DW::IDXGIFactory5* factory, std::string_view name);
D3DW::IDXGIAdapter1* OpenFirstAdapter(D3DW::IDXGIFactory5* factory);
std::string ReadDriverVersion(const D3DW::LUID& luid);
VendorID ClassifyVendor(D3DW::IDXGIAdapter1* adapter);
// What the probes of the adapter find, for the automatic choice.
AdapterProbe ProbeAdapter(D3DW::IDXGIAdapter1* adapter);
std::string Utf8FromWide(const wchar_t* text);

} // namespace D3D
