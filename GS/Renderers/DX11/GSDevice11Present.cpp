// The window side of GSDevice11: the swap chain, vsync changes, resizes, each presented frame and the
// driver information.
#include "GS/Renderers/DX11/GSDevice11.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/DX11/GSTexture11.h"
#include "common/Assertions.h"
#include "common/Console.h"

#include <fmt/format.h>

using namespace D3D11;

namespace {

// The swap chain's back buffer as the state mirror binds targets.
class BackBufferTarget final : public BindableTexture {
public:
    // Holds a borrowed view and a size. No destructor releases m_rtv, so the surface must keep the
    // view alive while the target is in use.
    BackBufferTarget(RenderTargetView* rtv, u32 w, u32 h) : m_rtv(rtv), m_w(w), m_h(h) {}
    ShaderResourceView* GetShaderResourceView() override { return nullptr; }
    RenderTargetView* GetRenderTargetView() override { return m_rtv; }
    DepthStencilView* GetDepthStencilView() override { return nullptr; }
    UnorderedAccessView* GetUnorderedAccessView() override { return nullptr; }
    u32 TargetWidth() const override { return m_w; }
    u32 TargetHeight() const override { return m_h; }
    // Nothing is ever pending here, because BeginPresent clears the view itself before binding it.
    void CommitClear() override {}

private:
    RenderTargetView* m_rtv;
    u32 m_w, m_h;
};

} // namespace

// Needs a Win32 window and a surface object; anything else is refused before the surface is
// touched. The stored m_vsync_mode is passed in, so a mode chosen while no swap chain existed
// takes effect here.
bool GSDevice11::create_swap_chain() {
    if (m_window_info.type != RenderWindowInfo::Type::Win32 || !m_surface) return false;
    if (!m_surface->Create(m_window_info.window_handle, static_cast<VsyncMode>(m_vsync_mode))) {
        // Drops whatever Create had set up before it failed.
        m_surface->Destroy();
        return false;
    }
    // The size is read back from the surface, not assumed. It is kept twice: unsigned in
    // m_window_info, which ResizeWindow compares against, and signed in m_window_width and
    // m_window_height.
    m_window_info.surface_width = m_surface->Width();
    m_window_info.surface_height = m_surface->Height();
    m_window_width = s32(m_surface->Width());
    m_window_height = s32(m_surface->Height());
    return true;
}

void GSDevice11::DestroySurface() {
    if (m_surface) m_surface->Destroy();
}

bool GSDevice11::UpdateWindow() {
    // The old swap chain goes first, so a false return from AcquireWindow leaves the device
    // without one.
    DestroySurface();
    if (!AcquireWindow()) return false;
    // A surfaceless window succeeds with no swap chain; create_swap_chain would refuse its type
    // and turn this into a failure.
    if (m_window_info.type == RenderWindowInfo::Type::Surfaceless) return true;
    if (!create_swap_chain()) {
        LogInfo("D3D11: Failed to create swap chain on updated window");
        return false;
    }
    return true;
}

void GSDevice11::ResizeWindow(s32 width, s32 height, float scale) {
    if (!HasSurface()) return;
    // Stored ahead of the size test, so a change of scale alone is kept without touching the
    // buffers.
    m_window_info.surface_scale = scale;
    if (u32(width) == m_window_info.surface_width && u32(height) == m_window_info.surface_height) return;
    m_surface->Resize(u32(width), u32(height));
    // On failure the recorded size stays the old one. If 640x480 to 1280x720 fails, 640x480
    // remains recorded and another request for 1280x720 reaches Resize again.
    if (!m_surface->BackBufferView()) {
        ReportAssertionFailure(__FILE__, __LINE__, "ResizeWindow", "Failed to recreate swap chain RTV after resize");
        return;
    }
    m_window_info.surface_width = m_surface->Width();
    m_window_info.surface_height = m_surface->Height();
    m_window_width = s32(m_surface->Width());
    m_window_height = s32(m_surface->Height());
}

void GSDevice11::SetVSyncMode(u8 mode, bool allow_present_throttle) {
    // Stored ahead of the early return, so a call that changes only this flag is not lost.
    m_allow_present_throttle = allow_present_throttle;
    if (mode == m_vsync_mode) return;
    m_vsync_mode = mode;
    if (!HasSurface()) return;
    // Only a change into or out of Mailbox changes the buffer count; the others take effect at the next
    // present.
    if (!m_surface->SetVsync(static_cast<VsyncMode>(mode)))
        ReportAssertionFailure(__FILE__, __LINE__, "SetVSyncMode",
                               "D3D11: Failed to recreate swap chain after vsync change.");
}

// Clears and binds the back buffer for the caller's drawing. Call EndPresent only after OK, since
// it uses m_surface without testing it again.
GSDevice::PresentResult GSDevice11::BeginPresent(bool frame_skip) {
    if (frame_skip || !HasSurface()) return PresentResult::FrameSkipped;
    // A present that said the device went away leaves nothing to draw into.
    if (m_surface->DeviceLost()) return PresentResult::DeviceLost;
    const VsyncMode mode = static_cast<VsyncMode>(m_vsync_mode);
    // Read before a FIFO present can wait.
    if (mode == VsyncMode::FIFO && m_timing->Enabled()) m_timing->Poll();
    if (m_stats->Enabled()) m_stats->Poll();

    RenderTargetView* const rtv = m_surface->BackBufferView();
    m_device->ClearRenderTargetView(rtv, {0.0f, 0.0f, 0.0f, 0.0f});
    BackBufferTarget back_buffer(rtv, m_surface->Width(), m_surface->Height());
    // Bound through the state mirror, not straight on the context, so that the mirror's record of
    // the current target stays true.
    m_state->OMSetRenderTargets(&back_buffer, nullptr, nullptr, nullptr, nullptr);
    AddPerfCount(GSPerfCounters::RenderPasses);
    return PresentResult::OK;
}

void GSDevice11::EndPresent() {
    // Must come before the targets are unbound below, while the back buffer is still there to draw
    // into.
    render_imgui();
    const VsyncMode mode = static_cast<VsyncMode>(m_vsync_mode);
    // The counterpart of the poll in BeginPresent: FIFO polls the timing there and the other modes
    // here, so a frame polls it once whatever the mode.
    if (mode != VsyncMode::FIFO && m_timing->Enabled()) m_timing->Poll();
    if (m_stats->Enabled()) m_stats->Poll();
    m_state->OMSetRenderTargets(nullptr, nullptr, nullptr, nullptr, nullptr);
    m_surface->Present();
    // Follows Present, so what begins here belongs to the next frame and not to the one just
    // shown.
    m_timing->BeginNext();
    m_stats->BeginNext();
}

std::string GSDevice11::GetDriverInfo() const {
    std::string text = FeatureLevelName(m_feature_level) + "\n";
    AdapterFacts facts;
    // Without a device or adapter facts the text is the feature level line alone.
    if (!m_device || !m_device->GetAdapterFacts(facts)) return text;
    // Both numbers are padded to four hex digits: a device_id of 0x1F prints as 0x001F.
    text += fmt::format("VID: 0x{:04X} PID: 0x{:04X}\n{}\n", facts.vendor_id, facts.device_id, facts.description);
    if (!facts.driver_version.empty()) text += "Driver Version: " + facts.driver_version;
    return text;
}
