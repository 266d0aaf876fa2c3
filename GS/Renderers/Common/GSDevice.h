#pragma once
// The GPU device layer as the renderers and the entry layer see it. Until a GPU device exists, this base
// is a headless device on the CPU: its textures are host memory, merge, deinterlace and stretches run on
// the CPU, and presenting shows nothing.

#include "GS/Renderers/Common/GSFastList.h"
#include "GS/Renderers/Common/GSShaderConvert.h"
#include "GS/Renderers/Common/GSTexture.h"
#include "GS/Renderers/Common/GSTextureUploader.h"
#include "GS/GSUtil/GSPerfCounters.h"
#include "common/RenderWindow.h"
#include "common/Types.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct GSHWDrawConfig;

enum class RenderAPI : u8 { None = 0, D3D11 = 1, Metal = 2, D3D12 = 3, Vulkan = 4, OpenGL = 5 };

// A rectangle in floats: pixels of a destination, or normalised coordinates of a source.
struct GSVector4 {
    float x = 0, y = 0, z = 0, w = 0;
    GSVector4() = default;
    GSVector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    GSVector4(int x_, int y_, int z_, int w_)
        : x(static_cast<float>(x_)), y(static_cast<float>(y_)), z(static_cast<float>(z_)), w(static_cast<float>(w_)) {}
    bool operator==(const GSVector4&) const = default;
};

struct GSVector2i {
    int x = 0, y = 0;
    bool operator==(const GSVector2i&) const = default;
};

// A texture in host memory, rows of width x bytes-per-texel. A new texture reads as zero; its memory comes
// zeroed from the allocator rather than being cleared here, so that the first upload is the only pass that
// writes it (fresh pages are zero already).
class GSTextureCPU : public GSTexture {
public:
    GSTextureCPU(u8 type, int width, int height, int levels, Format format);
    void* GetNativeHandle() const override { return m_pixels.get(); }
    bool Update(const GSVector4i& r, const void* data, int pitch, int level = 0) override;
    bool Map(u8*& bits, int& pitch, const GSVector4i* r = nullptr, int level = 0) override;
    void Unmap() override {}
    void GenerateMipmap() override {}
    u8* Data() { return m_pixels.get(); }
    const u8* Data() const { return m_pixels.get(); }
    int Pitch() const { return m_pitch; }
    u32* Row32(int y) { return reinterpret_cast<u32*>(m_pixels.get() + static_cast<size_t>(y) * m_pitch); }
    const u32* Row32(int y) const {
        return reinterpret_cast<const u32*>(m_pixels.get() + static_cast<size_t>(y) * m_pitch);
    }
    void Fill(u32 colour);

private:
    struct FreePixels {
        void operator()(u8* p) const;
    };
    std::unique_ptr<u8[], FreePixels> m_pixels;
    size_t m_size = 0;
    int m_pitch = 0;
};

class GSDownloadTextureCPU final : public GSDownloadTexture {
public:
    GSDownloadTextureCPU(u32 width, u32 height, GSTexture::Format format);
    void CopyFromTexture(const GSVector4i& drc, GSTexture* stex, const GSVector4i& src, u32 src_level,
                         bool use_transfer_pitch = true) override;
    bool Map(const GSVector4i& read_rc) override;
    void Unmap() override { m_map_pointer = nullptr; }
    void Flush() override { m_needs_flush = false; }

private:
    std::vector<u8> m_buffer;
    u32 m_pitch;
};

class GSDevice {
public:
    enum class PresentResult : int { OK = 0, FrameSkipped = 1, DeviceLost = 2 };

    // What the concrete device can do; its Create fills these three bytes.
    struct FeatureSupport {
        bool reserved0 : 1 = false;
        bool vs_expand : 1 = false;
        bool primitive_id : 1 = false;
        bool texture_barrier : 1 = false;
        bool reserved4 : 1 = false;
        bool provoking_vertex_last : 1 = false;
        bool point_expand : 1 = false;
        bool line_expand : 1 = false;
        bool avoid_same_frame_reuse : 1 = false;
        bool bc1_3_textures : 1 = false;
        bool bc7_textures : 1 = false;
        bool framebuffer_fetch : 1 = false;
        bool stencil_buffer : 1 = false;
        bool cas_pipelines : 1 = false;
        bool sample_own_target : 1 = false;
        bool depth_feedback_loop : 1 = false;
        bool aa1_vertex_expand : 1 = false;
        bool rov : 1 = false;
    };
    static_assert(sizeof(FeatureSupport) == 3);

    // One rectangle of a batched stretch.
    struct MultiStretchRect {
        GSVector4 src_rect; // normalised
        GSVector4 dst_rect; // pixels
        GSTexture* src = nullptr;
        u32 linear = 0;    // bit 0
        u8 wmask = 0xF;    // bits 0-3 red, green, blue, alpha
    };

    virtual ~GSDevice();
    virtual bool Create(u8 vsync_mode, bool allow_present_throttle);
    virtual void Destroy();
    virtual RenderAPI GetRenderAPI() const { return RenderAPI::None; }
    virtual void ResizeWindow(s32 width, s32 height, float scale);
    // Rebuilds presentation for a new or changed window; the headless device has nothing to rebuild.
    virtual bool UpdateWindow() { return true; }
    virtual void DestroySurface() {}
    virtual void SetVSyncMode(u8 mode, bool allow_present_throttle);
    virtual std::string GetDriverInfo() const { return "headless device"; }
    // False when the device cannot time or count its GPU work.
    virtual bool SetGPUTimingEnabled(bool enabled) { return false; }
    virtual bool SetGPUStatsEnabled(bool enabled) { return false; }
    virtual void ClearSamplerCache() {}
    // Destroys the post-processing work textures; the pool keeps its surfaces.
    void ReleaseWorkTextures();
    // Frame pacing without FIFO presentation: sleeps until one refresh period (60 Hz when the window's rate
    // is unknown) after the last slot, or after now when that slot is more than two periods away.
    void WaitForNextPresentSlot();
    // With FIFO presentation and throttling allowed: true when less than a refresh period has passed since
    // the last accepted present (the caller skips this one); an accepted present restarts the period.
    bool IsPresentTooEarly();
    // The tick period of one refresh at this rate (60 Hz when not above 0), and the pacing rules on ticks.
    static u64 RefreshPeriodTicks(float refresh_rate, u64 tick_frequency);
    static bool PresentTooEarlyAt(u64 now, u64& last_present_ticks, u64 period);
    static u64 NextPresentSlotAt(u64 now, u64 last_present_ticks, u64 period);
    u64 GetLastPresentTicks() const { return m_last_present_ticks; }

    // One texture of the device; null on failure. The headless device's live in host memory.
    virtual GSTexture* CreateSurface(u8 type, int width, int height, int levels, GSTexture::Format format);
    // Made on the GS thread, for one other thread to make and fill textures with, and destroyed before the
    // device; null when the device makes its textures on the GS thread only (then so does the caller).
    virtual std::unique_ptr<GSTextureUploader> CreateTextureUploader() { return nullptr; }

    // The texture pool: surfaces come back from Recycle and are handed out again on an exact match.
    GSTexture* FetchSurface(u8 type, int width, int height, int levels, GSTexture::Format format, bool clear,
                            bool prefer_reuse);
    // Told of each surface the pool had to create, in creation order (tools name textures by it, whatever
    // the device); empty to stop.
    void SetSurfaceCreatedObserver(std::function<void(GSTexture*)> observer) {
        m_surface_created = std::move(observer);
    }
    GSTexture* CreateRenderTarget(int w, int h, GSTexture::Format format, bool clear = true, bool prefer_reuse = false);
    // A negative level count asks for the whole chain.
    GSTexture* CreateTexture(int w, int h, int levels, GSTexture::Format format, bool prefer_reuse = false);
    GSTexture* CreateAuxTarget(int w, int h, GSTexture::Format format, bool clear = true, bool prefer_reuse = false);
    GSTexture* CreateDepthStencil(int w, int h, bool clear = true, bool prefer_reuse = false);
    GSTexture* FetchSurfaceCopyOf(const GSTexture* t, bool clear, bool prefer_reuse);
    GSTexture* FetchSurfaceLikeSized(const GSTexture* t, int w, int h, bool clear, bool prefer_reuse);
    u8 GetDepthStencilType() const {
        return m_features.depth_feedback_loop ? GSTexture::DepthStencilTarget | GSTexture::Feedback
                                              : GSTexture::DepthStencilTarget;
    }
    void Recycle(GSTexture* t);
    // Once per presented frame: ages the pool and destroys what went unused too long, or gives the plain
    // textures among it to the spare taker, to be filled again or destroyed on its thread, when it takes them.
    void ExpirePoolEntries();
    // The uploader that takes the pool's leftover plain textures (GSTextureUploader::KeepSpare), or null; its
    // owner sets it and clears it before the uploader goes.
    void SetSpareTaker(GSTextureUploader* uploader) { m_spare_taker = uploader; }
    GSTextureUploader* GetSpareTaker() const { return m_spare_taker; }
    void PurgePool();
    u32 GetPoolFrame() const { return m_frame; }
    u64 GetPoolMemoryUsage() const { return m_pool_memory_usage; }
    size_t GetTexturePoolSize() const { return m_texture_pool.size(); }
    size_t GetTargetPoolSize() const { return m_target_pool.size(); }
    static u64 PoolSizeEstimate(const GSTexture* t);

    virtual GSDownloadTexture* CreateDownloadTexture(u32 w, u32 h, GSTexture::Format format);
    bool ResizeTexture(GSTexture** t, int w, int h, bool preserve_contents = false, bool recycle = false);
    virtual void ClearRenderTarget(GSTexture* t, u32 colour);
    // Deferred like the colour clear; the device carries it out, or discards the contents, at the next use.
    void ClearDepth(GSTexture* t, float depth);
    void InvalidateRenderTarget(GSTexture* t);
    // The area of a target to copy before a draw that samples it: the whole target when the draw covers 95%
    // of it, else the draw rectangle widened to multiples of 4 and kept inside the target.
    static GSVector4i ComputeCopyArea(const GSVector4i& target, const GSVector4i& draw);
    // The quad-expansion index list: two triangles per four vertices, v = 0, 4, ... 0xFFF8 (196,596 bytes).
    static constexpr u32 kExpansionIndexBufferSize = 0x2FFF4;
    static void GenerateExpansionIndexBuffer(void* data);
    // Replaces the two sharpening includes of a shader source by the texts of "shaders/common/cas_common.h"
    // and "shaders/common/cas.h"; false (source unchanged) unless both can be read.
    // Shader cache files are kept only in a cache folder that has been set, and only while the setting allows
    // them; otherwise shaders stay in memory.
    static bool ShaderCacheFilesDisabled();
    static bool GetCASShaderSource(std::string& source,
                                   const std::function<std::optional<std::string>(const char* name)>& read);
    // The colour formats whose targets take typed ordered access.
    static bool IsFormatClass1Or6(GSTexture::Format f) {
        return f == GSTexture::Format::Color || f == GSTexture::Format::DepthColor;
    }
    // Mip levels of a texture this size: log2 of the longer side plus one, at most the GS's seven.
    static int CountMipLevels(int width, int height);

    // Stretch rectangles: source rectangles normalised, destination rectangles in pixels.
    void StretchRect(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                     ShaderConvertRequest request, bool linear) {
        DoStretchRectConvert(src, sRect, dst, dRect, request, linear);
    }
    void StretchRect(GSTexture* src, GSTexture* dst, const GSVector4& dRect, ShaderConvertRequest request, bool linear) {
        DoStretchRectConvert(src, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dst, dRect, request, linear);
    }
    // A shader's own channels.
    void StretchRect(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                     ShaderConvert shader = ShaderConvert::COPY, bool linear = true) {
        DoStretchRectConvert(src, sRect, dst, dRect, ShaderConvertRequest::Make(shader, GetShaderWriteMask(shader)),
                             linear);
    }
    // The shader from the two formats (the request it gives is ChooseStretchRequest's).
    void StretchRectAutoShader(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                               u32 linear, u32 colour_bits, u32 depth_bits);
    void StretchRectWholeSource(GSTexture* src, GSTexture* dst, const GSVector4& dRect, u32 linear, u32 colour_bits,
                                u32 depth_bits);
    void StretchRectWholeToWhole(GSTexture* src, GSTexture* dst, u32 linear, u32 colour_bits, u32 depth_bits);
    // Honours the four channels only for a colour-to-colour copy; never filtered.
    void StretchRectMasked(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect, bool red,
                           bool green, bool blue, bool alpha, u32 colour_bits, u32 depth_bits);
    // The request and filtering StretchRectAutoShader passes for a pair of formats.
    static ShaderConvertRequest ChooseStretchRequest(GSTexture::Format src, GSTexture::Format dst, u32 colour_bits,
                                                     u32 depth_bits, u32* linear);
    virtual void DrawMultiStretchRects(const MultiStretchRect* rects, u32 count, GSTexture* dst,
                                       ShaderConvertRequest request);
    // Texels copied without conversion; the caller keeps the rectangle inside both textures.
    virtual void CopyRect(GSTexture* src, GSTexture* dst, const GSVector4i& rect, u32 dest_x, u32 dest_y);
    // Rectangles with one source (then one filtering word) follow each other.
    static void SortMultiStretchRects(MultiStretchRect* rects, u32 count);
    // A copy of the source in a depth-colour surface, kept in the depth-colour copy until released.
    virtual void CopyToNewTexture(GSTexture* src, const GSVector4i& rect);
    GSTexture* GetDepthColorCopy() const { return m_depth_color_copy; }
    void ReleaseDepthColorCopy();
    virtual void DoStretchRectConvert(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                                      ShaderConvertRequest request, bool linear);
    // Palette, index and downsample draws of the hardware renderer; the headless device has none.
    virtual void UpdateCLUTTexture(GSTexture* sTex, float sScale, u32 offsetX, u32 offsetY, GSTexture* dTex,
                                   u32 dOffset, u32 dSize);
    virtual void ConvertToIndexedTexture(GSTexture* sTex, float sScale, u32 offsetX, u32 offsetY, u32 SBW, u32 SPSM,
                                         GSTexture* dTex, u32 DBW, u32 DPSM);
    virtual void FilteredDownsampleTexture(GSTexture* sTex, GSTexture* dTex, u32 downsample_factor,
                                           const GSVector2i& clamp_min, const GSVector4& dRect);

    // The overlay's textures: their pending changes uploaded before it draws, all of them back in the pool
    // when it closes.
    void UpdateImGuiTextures();
    void ReleaseImGuiTextures();

    // The post-processing chain; each step leaves its result as the current output.
    void Merge(GSTexture* sTex[3], GSVector4* sRect, GSVector4* dRect, const GSVector2i& fs, u64 pmode, u64 extbuf,
               u32 colour);
    void Interlace(const GSVector2i& ds, int field, int mode, float yoffset);
    void ShadeBoost();
    void FXAA();
    void Resize(int width, int height);
    // Sharpens (or upscales and sharpens) the output into the sharpening target; the arguments then name it.
    void ApplyCAS(GSTexture*& tex, GSVector4i& src_rect, GSVector4& src_uv, const GSVector4& draw_rect,
                  bool sharpen_only);
    GSTexture* GetCurrent() const { return m_current; }
    bool HasAdaptiveHistory() const { return m_mad != nullptr; }
    GSTexture* AdaptiveHistory() const { return m_mad; }
    bool SupportsCAS() const { return m_features.cas_pipelines; }
    u32 GetMotionField() const { return m_motion_field; }

    // Circuit 1 (or the background) under circuit 0, blended by PMODE.
    virtual void DoMerge(GSTexture* sTex[3], GSVector4* sRect, GSTexture* dTex, GSVector4* dRect, u64 pmode,
                         u64 extbuf, u32 colour, bool linear);
    // One deinterlace pass: shader 0 weave, 1 bob, 2 blend, 3 motion history, 4 motion-adaptive output;
    // constants (field, 1 / height, height, 0.08).
    virtual void DoInterlace(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect,
                             u32 shader, bool linear, const GSVector4& constants);
    virtual void DoShadeBoost(GSTexture* sTex, GSTexture* dTex, const float params[4]);
    // One RGBA8 pixel through brightness, saturation, contrast and gamma, as the GPU pass computes it.
    static u32 ShadeBoostPixel(u32 c, const float params[4]);
    virtual void DoFXAA(GSTexture* sTex, GSTexture* dTex);
    // False when the device cannot sharpen.
    virtual bool DoCAS(GSTexture* sTex, GSTexture* dTex, bool sharpen_only, const std::array<u32, 12>& constants) {
        return false;
    }
    // The 48 bytes of the sharpening constants for these sizes, the source's top-left corner and sharpness.
    static std::array<u32, 12> CASConstants(int in_w, int in_h, int out_w, int out_h, int src_x, int src_y,
                                            u8 sharpness_percent);

    // Presentation: the headless device accepts every present and shows nothing.
    virtual PresentResult BeginPresent(bool frame_skip) { return PresentResult::OK; }
    virtual void PresentRect(GSTexture* sTex, const GSVector4& sRect, GSTexture* dTex, const GSVector4& dRect,
                             u32 shader, float time, bool linear) {}
    virtual void EndPresent() {}
    // Exclusive full screen belongs to the Direct3D devices; the others present into the window.
    virtual bool SupportsExclusiveFullscreen() const { return false; }
    // The "FullscreenMode" setting as width, height and refresh rate; false and zeros when unset or malformed.
    static bool GetConfiguredFullscreenMode(u32* width, u32* height, float* refresh_rate);
    static bool ParseFullscreenMode(const std::string& mode, u32* width, u32* height, float* refresh_rate);
    static std::string FormatFullscreenMode(u32 width, u32 height, float refresh_rate);
    // OpenGL's rows run from the bottom.
    bool UsesBottomLeftOrigin() const { return GetRenderAPI() == RenderAPI::OpenGL; }
    static const char* GetRenderAPIName(RenderAPI api);

    // Annotations of the recorded work for GPU debuggers; devices without them ignore them.
    enum class DebugMessageCategory : u8 { Cache, Reg, Debug, Message, Performance };
    virtual void PushDebugGroup(const char* fmt, ...) {}
    virtual void PopDebugGroup() {}
    virtual void InsertDebugMessage(DebugMessageCategory category, const char* fmt, ...) {}
    // Milliseconds of GPU work and (vertex, pixel) shader invocations since the last call, which resets them;
    // zero on a device that does not measure them.
    virtual float GetAndResetAccumulatedGPUTime() { return 0.0f; }
    virtual std::array<u64, 2> GetAndResetGPUStats() { return {0, 0}; }
    // Used and total descriptors of the shader-resource, render-target and depth-stencil heaps, on a device
    // that has such heaps.
    struct DescriptorHeapUsage {
        std::array<u32, 3> used{}, capacity{};
    };
    virtual std::optional<DescriptorHeapUsage> GetDescriptorHeapUsage() const { return std::nullopt; }

    // One draw of the hardware renderer; a device without a hardware draw drops it.
    virtual void RenderHW(GSHWDrawConfig& config);
    u32 GetDroppedHWDrawCount() const { return m_dropped_hw_draws; }

    // The GS statistics block that the device counts into (the renderer's); without one, counts are dropped.
    void SetPerfCounters(GSPerfCounters* counters) { m_perf = counters; }
    void ReleasePerfCounters(const GSPerfCounters* counters) {
        if (m_perf == counters) m_perf = nullptr;
    }
    void AddPerfCount(GSPerfCounters::Counter counter, double n = 1.0) {
        if (m_perf) m_perf->counters[counter] += n;
    }

    u32 GetMaxTextureSize() const { return m_max_texture_size; }
    const FeatureSupport& Features() const { return m_features; }
    s32 GetWindowWidth() const { return m_window_width; }
    s32 GetWindowHeight() const { return m_window_height; }
    u8 GetVSyncMode() const { return m_vsync_mode; }
    bool IsPresentThrottleAllowed() const { return m_allow_present_throttle; }
    float GetWindowRefreshRate() const { return m_window_info.surface_refresh_rate; }
    virtual bool HasSurface() const { return m_has_surface; }
    const RenderWindowInfo& GetWindowInfo() const { return m_window_info; }
    const std::string& GetAdapterName() const { return m_adapter_name; }
    // The 16-bit colour target that wrap-mode draws blend into, kept across draws until it is resolved into
    // the frame; the device owns it, the hardware renderer decides when it goes.
    GSTexture* ColorClipTarget() const { return m_colclip_target; }
    void SetColorClipTarget(GSTexture* t) { m_colclip_target = t; }

protected:
    // Copies the host's render window into m_window_info; false (reported) when the host has none.
    bool AcquireWindow();
    // A texture out of the pool for good: to the spare taker, or destroyed.
    void ReleaseFromPool(GSTexture* t);

    FeatureSupport m_features;
    RenderWindowInfo m_window_info;
    u32 m_max_texture_size = 8192;
    s32 m_window_width = 0, m_window_height = 0;
    u8 m_vsync_mode = 0;
    bool m_allow_present_throttle = false;
    bool m_has_surface = false;
    std::string m_adapter_name;
    u64 m_last_present_ticks = 0;
    GSTexture* m_colclip_target = nullptr;

    u32 m_frame = 0;
    std::function<void(GSTexture*)> m_surface_created;
    GSTextureUploader* m_spare_taker = nullptr;
    GSFastList<GSTexture*> m_texture_pool;
    GSFastList<GSTexture*> m_target_pool;
    u64 m_pool_memory_usage = 0;

    GSTexture* m_merge = nullptr;
    GSTexture* m_weavebob = nullptr;
    GSTexture* m_blend = nullptr;
    GSTexture* m_mad = nullptr;
    GSTexture* m_target_tmp = nullptr;
    GSTexture* m_current = nullptr;
    GSTexture* m_cas = nullptr;
    GSTexture* m_depth_color_copy = nullptr;
    u32 m_motion_field = 0;
    GSPerfCounters* m_perf = nullptr;
    u32 m_dropped_hw_draws = 0;
};

extern std::unique_ptr<GSDevice> g_gs_device;

