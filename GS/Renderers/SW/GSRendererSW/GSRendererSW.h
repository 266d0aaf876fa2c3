#pragma once
// The software renderer: each flushed batch becomes one job for the rasterizers, local memory is kept
// consistent with the workers page by page, and the displayed framebuffers go to the device as textures.

#include "GS/GSRenderer/GSRenderer.h"
#include "GS/GSUtil/GSRingHeap.h"
#include "GS/Renderers/SW/Data/GSRasterizerData.h"
#include "GS/Renderers/SW/GSRendererSW/GSScanlineSetup.h"
#include "GS/Renderers/SW/GSTextureCacheSW/GSTextureCacheSW.h"
#include "GS/Renderers/SW/Rasterizer/IRasterizer.h"

#include <array>
#include <atomic>
#include <bitset>
#include <memory>

class GSRendererSW final : public GSRenderer {
public:
    class SharedData final : public GSRasterizerData, public GSScanlineJobTables {
    public:
        explicit SharedData(GSRendererSW* parent);
        ~SharedData() override;
        void UsePages(const GSPageRange* fb_pages, u32 fpsm, const GSPageRange* zb_pages, u32 zpsm);
        void ReleasePages();
        // Converts what the job samples; adds the converted bytes to unswizzled.
        void UpdateSource(double& unswizzled);

        GSRendererSW* m_parent;
        GSPageRange m_fb_pages, m_zb_pages;
        u32 m_fpsm = 0, m_zpsm = 0;
        bool m_using_pages = false;
        int m_syncpoint = 0; // 1 before the sources are converted, 2 after
    };

    // threads <= 0 draws on the calling thread; a worker that cannot start leaves the renderer unusable
    // (Ok() false) instead of throwing.
    explicit GSRendererSW(int threads);
    // Draws through the given rasterizer.
    explicit GSRendererSW(std::unique_ptr<IRasterizer> rasterizer);
    ~GSRendererSW() override;
    bool Ok() const { return m_rl != nullptr; }
    const std::string& ErrorText() const { return m_error; }

    bool IsCoverageAlphaSupported() override { return IsCoverageAlpha(); }
    void Reset(bool hardware_reset) override;
    void Draw() override;
    void InvalidateVideoMem(const u64& bitbltbuf, const GSVector4i& r) override;
    void InvalidateLocalMem(const u64& bitbltbuf, const GSVector4i& r, bool clut) override;
    GSTexture* GetOutput(int i, float& scale, int& y_offset) override;
    GSTexture* GetFeedbackOutput(float& scale) override;
    void Destroy() override;
    // The display textures are the device's: a purge of targets (as before a new device) gives them back.
    void PurgeTextureCache(bool sources, bool targets, bool hash_cache) override;
    void VSync(u32 field, bool registers_written, bool idle_frame) override;

    // What a draw is condensed to; false when it can change nothing or its texture cannot be had.
    bool GetScanlineGlobalData(SharedData* data);
    bool CheckTargetPages(const GSPageRange* fb_pages, const GSPageRange* zb_pages, const GSVector4i& r);
    bool CheckSourcePages(SharedData* data);
    void Queue(GSRingHeap::SharedPtr<GSRasterizerData>& item);
    void Sync(int reason);

    IRasterizer* Rasterizer() const { return m_rl.get(); }
    GSTextureCacheSW& TextureCache() { return *m_tc; }
    u32 TargetPageCount(u32 page) const { return m_fzb_pages[page & 511].load(std::memory_order_relaxed); }
    u32 SourcePageCount(u32 page) const { return m_tex_pages[page & 511].load(std::memory_order_relaxed); }
    double PixelTotal() const { return m_pixels_total; }

    static constexpr int kOutputPitch = 4096;
    static constexpr int kOutputRows = 1024;

private:
    void RewriteTextureCoordinates();
    // The debug dump switches and draw window ask for pictures of this draw.
    bool DumpingThisDraw() const;
    // Texture (pass 0 only), frame and depth from local memory, before (pass 0) or after (1) the draw.
    void DumpTargets(const GSVector4i& clipped, int pass);
    void DumpSources(const SharedData& sd) const;

    std::unique_ptr<IRasterizer> m_rl;
    std::unique_ptr<GSTextureCacheSW> m_tc;
    GSRingHeap m_vertex_heap;
    GSTexture* m_texture[3] = {};
    GSAlignedBytes m_output;
    const void* m_fzb = nullptr;
    GSVector4i m_fzb_bbox;
    std::bitset<512> m_fzb_cur_pages;
    std::array<std::atomic<u32>, 512> m_fzb_pages{};
    std::array<std::atomic<u16>, 512> m_tex_pages{};
    GSDitherTable m_dither;
    double m_pixels_total = 0;
    std::string m_error;
};

// The build of the per-instruction-set routines that a vector level chooses: 2 and above (AVX2 and
// AVX-512) "avx2", 1 "avx", else "sse4".
const char* GSRendererSWBuildName(int vector_level);
