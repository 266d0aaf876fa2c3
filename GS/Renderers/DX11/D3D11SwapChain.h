#pragma once
// The windowed DXGI swap chain of GSDevice11 with its render-target view (Windows only): creation with
// the flip-discard effect falling back to discard, resizes, vsync changes and presents whose results
// are looked at, so that a removed or reset device is reported as lost.

#include "GS/Renderers/DX11/D3D11PresentRules.h"
#include "GS/Renderers/DX11/D3DWin32Api.h"

namespace D3D11 {

class SwapChain11 {
public:
    SwapChain11(D3DW::ID3D11Device* device, D3DW::ID3D11DeviceContext* context, D3DW::IDXGIFactory5* factory,
                bool tearing_supported, bool use_blit_swap_chain);
    ~SwapChain11() { Destroy(); }
    SwapChain11(const SwapChain11&) = delete;
    SwapChain11& operator=(const SwapChain11&) = delete;

    bool Create(D3DW::HWND window, VsyncMode mode);
    void Destroy();
    bool Exists() const { return static_cast<bool>(m_swap_chain); }
    // Nothing when the size is the current one; else the buffers take the window's client size.
    void Resize(u32 width, u32 height);
    // False when a needed rebuild failed.
    bool SetVsync(VsyncMode mode);
    // Presents the back buffer; a removed or reset device is logged with its reason and remembered.
    void Present();
    bool DeviceLost() const { return m_device_lost; }

    D3DW::IDXGISwapChain1* Get() const { return m_swap_chain.get(); }
    D3DW::ID3D11RenderTargetView* RenderTargetView() const { return m_rtv.get(); }
    const SwapChainChoice& Choice() const { return m_choice; }
    VsyncMode Mode() const { return m_mode; }
    u32 Width() const { return m_width; }
    u32 Height() const { return m_height; }

private:
    bool create_swap_chain();
    bool create_rtv();

    D3DW::ID3D11Device* m_device;
    D3DW::ID3D11DeviceContext* m_ctx;
    D3DW::IDXGIFactory5* m_factory;
    bool m_tearing_supported, m_use_blit;
    D3DW::HWND m_window = nullptr;
    VsyncMode m_mode = VsyncMode::FIFO;
    SwapChainChoice m_choice;
    D3DW::ComPtr<D3DW::IDXGISwapChain1> m_swap_chain;
    D3DW::ComPtr<D3DW::ID3D11RenderTargetView> m_rtv;
    u32 m_width = 0, m_height = 0;
    bool m_device_lost = false;
};

} // namespace D3D11
