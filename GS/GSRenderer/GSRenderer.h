#pragma once
// The renderer interface over GSState: what the entry layer calls once per field and for pictures.

#include "GS/GSState/GSState.h"

#include <string>
#include <utility>
#include <vector>

class GSRenderer : public GSState {
public:
    ~GSRenderer() override = default;

    virtual void VSync(u32 field, bool registers_written, bool idle);
    // The last presented picture as RGBA pixels; false when nothing was drawn to present.
    virtual bool SaveSnapshotToMemory(u32 window_width, u32 window_height, bool apply_aspect, bool crop_borders,
                                      u32* width, u32* height, std::vector<u32>* pixels);
    virtual void GetOutputSize(int& width, int& height) const;
    // Ends a running capture.
    virtual void Destroy();
    // Re-derives what depends on the upscale multiplier; nothing does until a hardware renderer exists.
    virtual void ApplyRenderFixes() {}
    virtual void PresentCurrentOutput() {}
    bool BeginCapture(const std::string& filename, std::pair<s32, s32> size);
    // A screenshot and a GS dump of that many frames (-1: until EndDumpFrames).
    void QueueSnapshot(const std::string& path, s32 dump_frames);
    void EndDumpFrames();
    const std::string& QueuedSnapshotPath() const { return m_snapshot_path; }
    s32 QueuedDumpFrames() const { return m_dump_frames; }
    bool IsCoverageAlphaSupported() override { return false; }

    // Where on-screen messages go (key, text, seconds); the entry layer installs the overlay's queue.
    using MessageSink = void (*)(const std::string& key, const std::string& text, float duration);
    void SetMessageSink(MessageSink sink) { m_message_sink = sink; }

    bool IsIdle() const { return m_draw_count == m_presented_draws; }
    u64 Fields() const { return m_fields; }

protected:
    u64 m_presented_draws = 0;
    u64 m_fields = 0;
    std::string m_snapshot_path;
    s32 m_dump_frames = 0;
    bool m_snapshot_queued = false;
    MessageSink m_message_sink = nullptr;
    std::vector<u32> m_capture_frame;

private:
    // Starts, feeds and ends the GS dump that a snapshot with a frame count asked for.
    void DumpVSync(u32 field);
    // Hands the running capture this field's picture.
    void CaptureVSync();
    void ShowMessage(const std::string& key, const std::string& text, float duration) const;
};

// Draws nothing.
class GSRendererNull final : public GSRenderer {
public:
    void Draw() override {}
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
