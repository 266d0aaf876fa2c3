/*
 * Holds the parts of the device layer that need no GPU API: setup and teardown, window and vsync
 * state, present pacing, and helpers for copy areas, mip counts and shader text. Both pacing
 * methods, the one that skips and the one that sleeps, share the last present time, and their
 * arithmetic sits in static functions that take ticks as arguments. Teardown runs from Destroy and
 * again from the destructor, so released pointers have to be nulled.
 */
#include "GS/Renderers/Common/GSDevice.h"

#include "common/Console.h"
#include "common/EmuFolders.h"
#include "GS/GSState/GSConfig.h"
#include "common/Timer.h"

#include <algorithm>

std::unique_ptr<GSDevice> g_gs_device;

// A device left undestroyed still frees what it holds.
GSDevice::~GSDevice() {
    // After Destroy this pointer is null, and deleting null does nothing.
    delete m_colclip_target;
    ReleaseWorkTextures();
    ReleaseDepthColorCopy();
    PurgePool();
}

bool GSDevice::Create(u8 vsync_mode, bool allow_present_throttle) {
    m_vsync_mode = vsync_mode;
    m_allow_present_throttle = allow_present_throttle;
    return true;
}

void GSDevice::Destroy() {
    delete m_colclip_target;
    m_colclip_target = nullptr;
    ReleaseWorkTextures();
    ReleaseDepthColorCopy();
    PurgePool();
}

// The headless device has no hardware draw: a draw meant for one is dropped, and said once.
void GSDevice::RenderHW(GSHWDrawConfig&) {
    if (m_dropped_hw_draws++ == 0) LogWarning("GS device: no hardware draw on this device; hardware draws are dropped");
}

void GSDevice::GenerateExpansionIndexBuffer(void* data) {
    u16* out = static_cast<u16*>(data);
    // The buffer must hold 196,596 bytes, which is 16,383 quads of 12 bytes. The last quad uses
    // vertices 65,528 to 65,531, still within u16.
    const u32 quads = kExpansionIndexBufferSize / (6 * sizeof(u16));
    for (u32 q = 0; q < quads; ++q) {
        const u16 v = static_cast<u16>(q * 4);
        // The two triangles share the edge v+1, v+2; quad 1 becomes 4, 5, 6 and 5, 6, 7.
        for (u16 i : {v, u16(v + 1), u16(v + 2), u16(v + 1), u16(v + 2), u16(v + 3)}) *out++ = i;
    }
}

bool GSDevice::GetCASShaderSource(std::string& source,
                                  const std::function<std::optional<std::string>(const char* name)>& read) {
    const std::optional<std::string> common = read("shaders/common/cas_common.h");
    const std::optional<std::string> cas = read("shaders/common/cas.h");
    if (!common || !cas) return false;
    for (const auto& [directive, text] : {std::pair<std::string_view, const std::string*>{"#include \"cas_common.h\"", &*common},
                                          {"#include \"cas.h\"", &*cas}}) {
        // The search resumes behind the inserted text, so a directive inside that same text can't
        // make the loop expand it forever.
        for (size_t at = source.find(directive); at != std::string::npos; at = source.find(directive, at + text->size()))
            source.replace(at, directive.size(), *text);
    }
    return true;
}

void GSDevice::ReleaseWorkTextures() {
    // The current output can be one of the textures deleted below, so it is cleared, not deleted,
    // to avoid a dangling pointer or a double free.
    m_current = nullptr;
    for (GSTexture** t : {&m_merge, &m_weavebob, &m_blend, &m_mad, &m_target_tmp, &m_cas}) {
        delete *t;
        *t = nullptr;
    }
}

void GSDevice::ResizeWindow(s32 width, s32 height, float) {
    m_window_width = width;
    m_window_height = height;
}

void GSDevice::SetVSyncMode(u8 mode, bool allow_present_throttle) {
    m_vsync_mode = mode;
    m_allow_present_throttle = allow_present_throttle;
}

u64 GSDevice::RefreshPeriodTicks(float refresh_rate, u64 tick_frequency) {
    const double rate = refresh_rate > 0.0f ? refresh_rate : 60.0;
    // The fraction is cut off: 10,000,000 ticks per second at 60 Hz gives 166,666.
    return static_cast<u64>(static_cast<double>(tick_frequency) / rate);
}

bool GSDevice::PresentTooEarlyAt(u64 now, u64& last_present_ticks, u64 period) {
    // A rejected present leaves the stored time alone. With period 100 and last present 1000, 1050
    // is rejected and 1100 is accepted, which then becomes the new start.
    if (now - last_present_ticks < period) return true;
    last_present_ticks = now;
    return false;
}

u64 GSDevice::NextPresentSlotAt(u64 now, u64 last_present_ticks, u64 period) {
    // The larger value comes first because these ticks are unsigned and a negative difference
    // would wrap.
    const u64 apart = now > last_present_ticks ? now - last_present_ticks : last_present_ticks - now;
    // With period 100 and last slot 1000, a call at 1030 or 1150 gives 1100, keeping the cadence
    // after a small delay; a call at 1250 is more than two periods away and restarts at 1350.
    return (apart > 2 * period ? now : last_present_ticks) + period;
}

bool GSDevice::IsPresentTooEarly() {
    if (!m_allow_present_throttle || m_vsync_mode != 1) return false;
    const u64 period = RefreshPeriodTicks(m_window_info.surface_refresh_rate, GetTickFrequency());
    return PresentTooEarlyAt(GetCurrentTicks(), m_last_present_ticks, period);
}

void GSDevice::WaitForNextPresentSlot() {
    const u64 period = RefreshPeriodTicks(m_window_info.surface_refresh_rate, GetTickFrequency());
    // The planned slot is stored, not the time of waking, so oversleeping doesn't add up from
    // frame to frame.
    m_last_present_ticks = NextPresentSlotAt(GetCurrentTicks(), m_last_present_ticks, period);
    SleepUntilTicks(m_last_present_ticks);
}

GSVector4i GSDevice::ComputeCopyArea(const GSVector4i& target, const GSVector4i& draw) {
    // An empty draw is returned unchanged, before rounding could widen it into a real area.
    if (draw.right <= draw.left || draw.bottom <= draw.top) return draw;
    const double area = static_cast<double>(draw.width()) * draw.height();
    if (area >= 0.95 * static_cast<double>(target.width()) * target.height()) return target;
    // Clearing the low two bits rounds down to a multiple of 4; adding 3 first rounds up. A draw
    // from 5 to 13 becomes 4 to 16, then is clamped to the target.
    auto down = [](int v) { return v & ~3; };
    auto up = [](int v) { return (v + 3) & ~3; };
    return {std::max(down(draw.left), target.left), std::max(down(draw.top), target.top),
            std::min(up(draw.right), target.right), std::min(up(draw.bottom), target.bottom)};
}

int GSDevice::CountMipLevels(int width, int height) {
    int levels = 1;
    // Each halving of the longer side adds a level: 16 x 4 gives 5, while 640 would give 10 and is
    // capped at 7.
    for (int side = std::max(width, height); side > 1; side >>= 1) ++levels;
    return std::min(levels, 7);
}

void GSDevice::ClearDepth(GSTexture* t, float depth) {
    if (t) t->SetClearDepth(depth);
}

void GSDevice::InvalidateRenderTarget(GSTexture* t) {
    if (t) t->SetState(GSTexture::State::Invalidated);
}

GSDownloadTexture* GSDevice::CreateDownloadTexture(u32 w, u32 h, GSTexture::Format format) {
    // The device keeps no pointer to this object, so freeing it falls to the caller.
    return new GSDownloadTextureCPU(w, h, format);
}

const char* GSDevice::GetRenderAPIName(RenderAPI api) {
    switch (api) {
    case RenderAPI::None: return "None";
    case RenderAPI::D3D11: return "D3D11";
    case RenderAPI::Metal: return "Metal";
    case RenderAPI::D3D12: return "D3D12";
    case RenderAPI::Vulkan: return "Vulkan";
    case RenderAPI::OpenGL: return "OpenGL";
    default: return "Unknown";
    }
}

bool GSDevice::ShaderCacheFilesDisabled() { return GSConfig.DisableShaderCache || EmuFolders::Cache.empty(); }
