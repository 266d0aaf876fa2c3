/*
 * Owns the swap chain of one window and the render-target view of its back buffer. Create() and
 * SetVsync() share one build path, which leaves the settled parameters in m_choice; Resize() and
 * Present() read the tearing setting from there, so the choice has to match the chain that exists.
 * The view is remade whenever the buffers are, and the recorded size is read from the buffer
 * itself. Device, context and factory are borrowed without a reference, so they must stay valid
 * while this object uses them.
 */
#include "GS/Renderers/DX11/D3D11SwapChain.h"

#include "common/Console.h"

#include <fmt/format.h>

namespace D3D11 {

using namespace D3DW;

namespace {
constexpr UINT kFormatRGBA8 = 28;
constexpr UINT kMwaNoWindowChanges = 1;
} // namespace

SwapChain11::SwapChain11(ID3D11Device* device, ID3D11DeviceContext* context, IDXGIFactory5* factory,
                         bool tearing_supported, bool use_blit_swap_chain)
    : m_device(device), m_ctx(context), m_factory(factory), m_tearing_supported(tearing_supported),
      m_use_blit(use_blit_swap_chain) {}

bool SwapChain11::Create(HWND window, VsyncMode mode) {
    m_window = window;
    m_mode = mode;
    return create_swap_chain();
}

bool SwapChain11::create_swap_chain() {
    if (!m_window) return false;
    RECT client{};
    GetClientRect(m_window, &client);
    m_choice = ChooseSwapChain(m_mode, m_use_blit, m_tearing_supported);
    DXGISwapChainDesc1 desc{};
    desc.width = UINT(client.right - client.left);
    desc.height = UINT(client.bottom - client.top);
    desc.format = kFormatRGBA8;
    desc.sample_desc = {1, 0};
    desc.buffer_usage = kUsageRenderTargetOutput;
    desc.buffer_count = m_choice.buffer_count;
    desc.scaling = kScalingStretch;
    desc.swap_effect = m_choice.swap_effect;
    desc.flags = m_choice.flags;
    LogInfo("D3D11: Creating a %dx%d %s windowed swap chain", int(desc.width), int(desc.height),
            m_choice.EffectName());
    HRESULT hr = m_factory->CreateSwapChainForHwnd(m_device, m_window, &desc, nullptr, nullptr, m_swap_chain.put());
    // Only a flip-model attempt has a fallback. m_choice is replaced as well as the descriptor,
    // because later resizes and presents take their flags from it, and the tearing flag is valid
    // only with a flip effect.
    if (!Succeeded(hr) && m_choice.flip_model) {
        LogWarning("D3D11: Failed to create a flip-discard swap chain, trying discard.");
        m_choice = DiscardSwapChain(m_mode);
        desc.swap_effect = m_choice.swap_effect;
        desc.flags = 0;
        hr = m_factory->CreateSwapChainForHwnd(m_device, m_window, &desc, nullptr, nullptr, m_swap_chain.put());
    }
    if (!Succeeded(hr)) {
        LogError("D3D11: CreateSwapChainForHwnd failed: 0x%08X", u32(hr));
        return false;
    }
    // The window association has to be made on the factory that created the chain, hence
    // GetParent(). A failure here is logged and creation goes on.
    ComPtr<IDXGIFactory5> parent;
    hr = m_swap_chain->GetParent(kIID_IDXGIFactory5, parent.put_void());
    if (!Succeeded(hr)) {
        LogFmt(LogLevel::Info, kLogErrorColour, "D3D11: GetParent() on swap chain to get factory failed: {:08X}",
               u32(hr));
    } else if (!Succeeded(hr = parent->MakeWindowAssociation(m_window, kMwaNoWindowChanges))) {
        LogFmt(LogLevel::Info, kLogErrorColour, "D3D11: MakeWindowAssociation() to disable ALT+ENTER failed: {:08X}",
               u32(hr));
    }
    if (!create_rtv()) {
        Destroy();
        return false;
    }
    // A new back buffer has no defined contents, so a cleared frame is shown at once. The tearing
    // flag is allowed only with sync interval 0, as here.
    const float black[4] = {0, 0, 0, 0};
    m_ctx->ClearRenderTargetView(m_rtv.get(), black);
    m_swap_chain->Present(0, m_choice.tearing ? kPresentAllowTearing : 0);
    return true;
}

bool SwapChain11::create_rtv() {
    // This reference ends with the function, leaving m_rtv as the class's only hold on the back
    // buffer; Resize() relies on that.
    ComPtr<ID3D11Texture2D> buffer;
    HRESULT hr = m_swap_chain->GetBuffer(0, kIID_ID3D11Texture2D, buffer.put_void());
    if (!Succeeded(hr)) {
        LogError("D3D11: GetBuffer for RTV failed: 0x%08X", u32(hr));
        return false;
    }
    hr = m_device->CreateRenderTargetView(buffer.get(), nullptr, m_rtv.put());
    if (!Succeeded(hr)) {
        LogError("D3D11: CreateRenderTargetView for swap chain failed: 0x%08X", u32(hr));
        return false;
    }
    D3D11Texture2DDesc desc{};
    buffer->GetDesc(&desc);
    m_width = desc.width;
    m_height = desc.height;
    LogDev("D3D11: Swap chain buffer size: %ux%u", desc.width, desc.height);
    return true;
}

void SwapChain11::Destroy() {
    if (!m_swap_chain) return;
    m_rtv.reset();
    m_swap_chain.reset();
}

void SwapChain11::Resize(u32 width, u32 height) {
    if (!m_swap_chain || (width == m_width && height == m_height)) return;
    // ResizeBuffers() fails while a view still refers to a back buffer, so the view goes first.
    // Zeros keep the buffer count and format and take the client size; width and height serve only
    // for the comparison above.
    m_rtv.reset();
    const HRESULT hr = m_swap_chain->ResizeBuffers(0, 0, 0, 0, m_choice.tearing ? kSwapChainFlagAllowTearing : 0);
    if (!Succeeded(hr)) LogError("D3D11: ResizeBuffers() failed: 0x%08X", u32(hr));
    if (!create_rtv()) LogError("Failed to recreate swap chain RTV after resize");
}

bool SwapChain11::SetVsync(VsyncMode mode) {
    if (mode == m_mode) return true;
    const bool rebuild = m_swap_chain && VsyncChangeRebuilds(m_mode, mode);
    // Stored before the rebuild because create_swap_chain() reads m_mode. The old chain is
    // destroyed first, since a window can have only one flip-model chain at a time.
    m_mode = mode;
    if (!rebuild) return true;
    Destroy();
    if (create_swap_chain()) return true;
    LogError("D3D11: Failed to recreate swap chain after vsync change.");
    return false;
}

void SwapChain11::Present() {
    if (!m_swap_chain) return;
    const PresentArgs a = PresentArguments(m_mode, m_choice.tearing);
    const HRESULT hr = m_swap_chain->Present(a.sync_interval, a.flags);
    // The flag is set here and never cleared by this class, so a lost device stays reported.
    if (PresentLostDevice(hr)) {
        LogError("D3D11: Device lost on present: 0x%08X, reason 0x%08X", u32(hr), u32(m_device->GetDeviceRemovedReason()));
        m_device_lost = true;
    }
}

} // namespace D3D11
