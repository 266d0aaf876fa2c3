#pragma once
// The renderer base over GSState: once per field it merges the display circuits that the concrete renderer
// hands out into the output picture, presents it, skips duplicate fields and serves pending screenshots.

#include "GS/GSState/GSState.h"
#include "GS/Renderers/Common/GSDevice.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class GSRenderer : public GSState {
public:
    GSRenderer();
    ~GSRenderer() override;

    void Reset(bool hardware_reset) override;
    // The texture of circuit i (-1: one texture of both); y_offset moves the framebuffer rectangle in it.
    // A renderer that makes no picture has none.
    virtual GSTexture* GetOutput(int i, float& scale, int& y_offset) { return nullptr; }
    virtual GSTexture* GetFeedbackOutput(float& scale) { return nullptr; }
    // Ends a running capture.
    virtual void Destroy();
    virtual void ApplyRenderFixes() {}
    virtual void VSync(u32 field, bool registers_written, bool idle_frame);
    virtual bool IsUpscaling() { return false; }
    virtual float GetUpscaleMultiplier() { return 1.0f; }
    virtual float GetTextureScaleFactor() { return 1.0f; }
    virtual GSTexture* GetTargetTexture(u32 bp, u32 fbw, u32 psm, GSVector2i& size) { return nullptr; }

    bool MergeDisplayCircuits(u32 field);
    GSVector2i GetMergedSize() const { return m_real_size; }
    bool NothingChangedSinceVSync() const {
        return m_draw_count == m_last_draw_n && m_transfers == m_last_transfer_n;
    }
    float GetHalfPixelOffsetFactor();
    void PresentLastOutput();
    bool BeginPresentFrame(bool frame_skip);
    // Draws the on-screen layer, ends the present and opens the next overlay frame.
    void EndPresentFrame();

    // A screenshot, and a GS dump of that many frames (-1: until EndDumpFrames).
    void QueueSnapshot(const std::string& path, s32 dump_frames);
    void ClearPendingSnapshot();
    void EndDumpFrames();
    // Starts a dump of that many frames at once rather than at the next field, so that it holds what a
    // program draws before its first field; ignored while a dump runs or a snapshot is pending.
    void StartDumpNow(const std::string& stem, s32 dump_frames);
    bool BeginCapture(const std::string& filename, std::pair<s32, s32> size);
    // Ends the capture that BeginCapture started once that many more fields were captured (0: never).
    void EndCaptureAfter(u32 fields) { m_capture_fields_left = fields; }
    // The device's current output as RGBA pixels; false when nothing was presented.
    bool RenderSnapshotPixels(u32 width, u32 height, bool apply_aspect, bool crop_borders, u32* out_width,
                              u32* out_height, std::vector<u32>* pixels);
    const std::string& QueuedSnapshotPath() const { return m_snapshot; }
    s32 QueuedDumpFrames() const { return m_dump_frames; }
    bool IsDumping() const { return m_dump != nullptr; }

    // Where on-screen messages go (key, text, seconds); without one they go to the overlay's queue.
    using MessageSink = void (*)(const std::string& key, const std::string& text, float duration);
    void SetMessageSink(MessageSink sink) { m_message_sink = sink; }
    // Re-creates the device after it was lost, keeping this renderer, and tells the user (the entry
    // layer's reopen); false when no device could be made.
    using DeviceLostHandler = bool (*)();
    void SetDeviceLostHandler(DeviceLostHandler handler) { m_device_lost_handler = handler; }

    // How the frame counter tells a new picture: 0 it cannot, 1 privileged-register writes, 2 draws to a
    // displayed framebuffer.
    void SetInternalFPSMethod(int method) { m_internal_fps_method = method; }
    u32 SkippedDuplicateFrames() const { return m_skipped_duplicate_frames; }
    u64 PresentedFrames() const { return m_presented_frames; }
    u64 Fields() const { return m_fields; }

protected:
    // The cropped source rectangle of the current output, and its UV form.
    void CroppedSource(const GSTexture& current, GSVector4i& src, GSVector4& uv) const;
    void ServePendingSnapshot(u32 field);
    void ShowMessage(const std::string& key, const std::string& text, float duration) const;
    // The debug files of a field in the dump window: registers, transfers, their pictures, statistics.
    void DumpVSyncFiles();
    void WriteRegisterDump(const std::string& path) const;

    u64 m_start_time = 0;
    std::string m_snapshot;
    s32 m_dump_frames = 0;
    u32 m_skipped_duplicate_frames = 0;
    u64 m_last_draw_n = 0;
    u64 m_last_transfer_n = 0;
    GSVector2i m_real_size;
    int m_internal_fps_method = 0;
    u64 m_presented_frames = 0;
    u64 m_fields = 0;
    MessageSink m_message_sink = nullptr;
    DeviceLostHandler m_device_lost_handler = nullptr;
    GSPerfCounters m_stats_written;
    u32 m_capture_fields_left = 0;

private:
    // Starts the GS dump that a snapshot with a frame count asked for.
    void StartDump();
    // Feeds a running dump one field and ends it after its last.
    void DumpVSync(u32 field);
    void TakeScreenshot(const std::string& stem);
    // Answers a lost device by re-creating it; the present of this field is dropped either way.
    void RecoverLostDevice();
    // Hands the running capture this field's picture.
    void CaptureVSync();
};

// The live renderer, owned by the entry layer.
extern std::unique_ptr<GSRenderer> g_gs_renderer;

// The picture's rectangle in a window of w x h for a source rectangle of a texture of source_size.
GSVector4 GSComputeDisplayRect(int w, int h, const GSVector4i& src, const GSVector2i& source_size, bool centre,
                               bool progressive_480);
// Seconds-stamped file stem of a screenshot in the snapshots folder.
std::string GSMakeScreenshotStem();
// Waits until every screenshot being saved is written.
void GSWaitForScreenshotSaves();

// Draws nothing.
class GSRendererNull final : public GSRenderer {
public:
    void Draw() override {}
    void VSync(u32 field, bool registers_written, bool idle_frame) override;
};

// Stand-in for the pixel renderers: keeps what each draw was asked to draw.
class GSRendererRecording final : public GSRenderer {
public:
    struct DrawRecord {
        u32 prim = 0;      // PRIM of the environment the draw used
        u32 vertices = 0;  // vertices in the buffer
        u32 indices = 0;
        GSVector4i rect;
        u64 frame = 0;     // FRAME of the context used
        u32 cause = 0;     // flush cause
    };
    void Draw() override;
    const std::vector<DrawRecord>& Draws() const { return m_draws; }
    void ClearDraws() { m_draws.clear(); }

private:
    std::vector<DrawRecord> m_draws;
};

// Runs at the end of every vsync with whether the privileged registers were written and whether the game drew
// into a displayed frame buffer since the last one; the core's performance metrics are fed from it.
using GSVSyncObserver = void (*)(bool registers_written, bool fb_blit);
void GSSetVSyncObserver(GSVSyncObserver observer);
