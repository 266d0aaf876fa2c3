#pragma once
// The emulated GS as a state machine: the register file and its dispatch tables, the vertex and index
// buffers with their flush, the GIF packet parser, host-local transfers, the local-to-local move, the
// TEX0 application and the state blob. Renderers derive from it and supply Draw.

#include "GS/GSDump/GSDumpWriter.h"
#include "GS/GSLocalMemory/GSAlignedBuffer.h"
#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSPCRTCRegs.h"
#include "GS/GSState/GSRegs.h"
#include "GS/GSState/GSVertexTrace.h"
#include "GS/GSUtil/GSPerfCounters.h"

#include <memory>
#include <string>
#include <vector>

// A rectangle of local memory as a PNG file (the raw stored values as colours).
bool GSSaveLocalMemoryImage(const GSLocalMemory& mem, const std::string& path, u32 bp, u32 bw, u32 psm, int w, int h,
                            int x, int y);

// A rectangle with sub-pixel edges: a primitive's position or texture area.
struct GSRectF {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const GSRectF&) const = default;
};

// One draw-queue entry's own record: the environment its batch draws with, and its batch's state.
struct GSQueuedDraw {
    GSDrawEnv env;
    s32 batch_ctx = -1;
    u32 dirty_regs = 0;
    GSVector4i rect;
};

struct GSFreezeData {
    s32 size = 0;
    u8* data = nullptr;
};

class GSState {
public:
    static constexpr u32 kFreezeVersion = 9;
    static constexpr u32 kFreezeSize = 4194813;
    static constexpr int kTransferBufferSize = 0x400000;

    using PackedHandler = void (*)(GSState&, const u8* qw);
    using AdHandler = void (*)(GSState&, const u64* value);
    using RunHandler = void (*)(GSState&, const u8* qw, u32 count);

    GSState();
    virtual ~GSState();
    GSState(const GSState&) = delete;
    GSState& operator=(const GSState&) = delete;

    virtual bool IsCoverageAlphaSupported();
    virtual void Reset(bool hardware_reset);
    virtual void UpdateSettings(const ZamrixConfig::GSOptions& old_config);
    virtual void Draw() = 0;
    virtual void PurgeTextureCache(bool sources, bool targets, bool hash_cache) {}
    virtual void ReadbackTextureCache() {}
    virtual void InvalidateVideoMem(const u64& bitbltbuf, const GSVector4i& r) {}
    virtual void InvalidateLocalMem(const u64& bitbltbuf, const GSVector4i& r, bool clut) {}
    virtual void Move();

    void ResetHandlers();
    void UpdateContext();
    void SoftReset(u32 mask);

    // GIF packets: qwc whole quadwords, 16-byte aligned.
    void Transfer(const u8* data, u32 qwc);

    void Write(const u8* data, int len);
    void FlushWrite();
    void InitReadFIFO(u8* dst, int qwc);
    void ReadFIFO(u8* dst, int qwc);
    void Read(u8* dst, int len);
    // A local-to-host read of the given rectangle that leaves the pending transfer alone.
    void ReadLocalMemoryUnsync(u8* dst, int qwc, u64 bitbltbuf, u64 trxpos, u64 trxreg);

    void Flush(u32 cause);
    // The statistics since the start: the ended frames' and the current one's.
    GSPerfCounters RunningStats() const;
    // Ends the statistics frame, keeping its counts in the running record.
    void EndStatsFrame(bool idle_frame);
    void FlushPrim(u32 cause);
    // The draw queue: up to three batches, each with its own saved environment, drawn in order.
    void FlushDrawQueue(bool first_only, bool keep_cause, u32 cause);
    void CompactDrawQueue();
    bool TryQueueDraw();
    void StartQueuedDraw();
    // A new primitive over a batch queued behind the current one must not overtake it.
    void HandleAutoFlush(const GSVector4i& prim_rect);
    u32 QueueLength() const { return m_queue_len; }
    u32 QueueCurrent() const { return m_queue_cur; }
    u32 QueueIndexCount(u32 entry) const { return entry == m_queue_cur ? m_index.tail : m_queue[entry].index.tail; }

    int Freeze(GSFreezeData* fd, bool size_only);
    int Defrost(const GSFreezeData* fd);

    void ApplyTEX0(int ctx, u64& tex0);
    void ApplyPRIM(u32 prim);
    void FlushTransferConflicts(bool is_write, bool is_move_or_read);

    void SetRegsMem(u8* block) { m_regs = block; }
    // Refreshes the display record from the privileged registers.
    void UpdatePCRTC();
    u8 GetVideoMode() const;
    float GetFrameRate() const;
    u64 PrivReg(u32 offset) const;
    GSPCRTCRegs m_pcrtc;
    const u8* RegsMem() const { return m_regs; }

    GSLocalMemory m_mem;
    GSDrawEnv m_env;
    GSDrawEnv m_prev_env;
    GSDrawContext* m_context = nullptr;
    u64 m_ofxy[2] = {};
    bool m_scissor_invalid = false;
    u32 m_dirty_regs = 0;
    int m_batch_ctx = -1;
    GSVector4i m_draw_rect;
    GSVertex m_v;
    float m_q = 1.0f;
    bool m_uv_packed = false;
    bool m_texflush_pending = false;
    bool m_native_scaling = true;
    bool m_mipmap = false;
    // Handler set A: a textured primitive that reads what the buffered ones draw flushes them first.
    u8 m_scanmask_used = 0;
    u32 m_flush_cause = GSFlushUnknown;
    GIFPathState m_path[4];
    GSTransferState m_tr;
    std::vector<GSTransferLogEntry> m_transfer_log;
    u64 m_draw_count = 0;
    u64 m_displayed_draws = 0;
    u64 m_last_transfer_draw = 0;
    u64 m_transfers = 0;
    double m_transfer_bytes = 0;
    u64 m_prims = 0;
    s32 m_frame = 0; // the frame number the dump window compares
    // The GS dump being recorded: every transfer and FIFO read while it exists.
    std::unique_ptr<GSDumpBase> m_dump;
    GSVertexTrace m_vt;
    GSPerfCounters m_perf;
    // Counts of the ended statistics frames, and the running counts the last draw's file was written at.
    GSPerfCounters m_perf_ended;
    GSPerfCounters m_perf_written;

    // Questions the renderers ask about the draw being flushed.
    struct AlphaRange {
        int min = 0, max = 255, min2 = 0, max2 = 255;
        bool valid = false;
    } m_alpha;
    std::vector<u64> m_run_lengths;
    std::vector<GSVector4i> m_run_rects;
    u8 PrimitiveOverlap(bool record_runs, bool record_rects, float scale, u32* run_limit);
    u64 GetTex0ForMipLevel(int level) const;
    bool IsMipMapDraw() const;
    bool IsMipMapActive() const;
    bool IsCoverageAlpha() const;
    bool IsCoverageAlphaUnsupported();
    void CalcAlphaMinMax(int tex_min, int tex_max);
    void ApplyAlphaTestToRange(u32 atst, int aref);
    bool TryAlphaTest(u32& fm, u32& zm);
    bool IsOpaque();
    bool IsFlatColor() const;

    // Rectangle questions: which draws are really rectangles and what they cover.
    u8 m_coverage_class = 1;
    u32 m_hw_coverage_words[4] = {}; // kept by the hardware renderer; any set word forbids full coverage
    bool m_quads_known = false;      // the two per-draw flags of the rectangle test
    bool m_quads_answer = false;
    bool FetchPrimitiveVertices(const GSVertex* vertices, const u16* indices, const GSVertex*& first,
                                const GSVertex*& second) const;
    void ConvertPrimitiveToRect(const GSVertex& first, const GSVertex& second, GSRectF& pos, GSRectF& tex,
                                bool keep_order) const;
    static void NormalizeRect(GSRectF& pos, GSRectF& tex, bool keep_order);
    GSVector4i GetTextureMinMax(u64 tex0, u64 clamp, bool linear, bool clamp_to_size) const;
    bool TrianglesFormQuads();
    bool SpritesCoverWidth() const;
    void CalcPrimitiveCoverage();

    // Debug dumps of the draw being flushed.
    std::string GetDrawDumpPath(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void DumpDrawFiles(bool context, bool vertices, bool transfers);
    void DumpVertices(const std::string& path) const;
    void DumpTransfers(const std::string& path) const;
    void DumpTransferImages() const;

    // Vertex and index buffers of the one draw-queue entry.
    struct VertexBuffer {
        std::vector<GSVertex> buff;
        u32 head = 0, tail = 0, next = 0;
        // Positions less the offset in force when each vertex was stored, (x, y, x, y) in 1/16 pixel: the last
        // four by arrival at pos_count & 3, never moved by compaction; and a fan's centre.
        GSVector4i pos_ring[4];
        u32 pos_count = 0;
        GSVector4i pos_first;
    } m_vertex;
    struct IndexBuffer {
        std::vector<u16> buff;
        u32 tail = 0;
    } m_index;
    u32 m_vertex_limit = 0;
    void GrowBuffer();

    // The queue's entries. The current entry's buffers are m_vertex and m_index; an entry's own
    // buffers hold its data only while it is not current.
    struct QueueEntry {
        VertexBuffer vertex;
        IndexBuffer index;
        GSQueuedDraw qd;
    };
    QueueEntry m_queue[3];
    u32 m_queue_len = 1, m_queue_cur = 0;
    bool m_entry_start = false;
    GSDrawEnv m_backup_env;
    void SelectQueueEntry(u32 entry);
    void LoadPrevEnvFromEntry(u32 entry);
    void ClearQueueEntry(u32 entry);

    // Dispatch tables.
    PackedHandler m_fpGIFPackedRegHandlers[16] = {};
    AdHandler m_fpGIFRegHandlers[256] = {};
    struct VertexBindings {
        PackedHandler packed[4];
        AdHandler ad[4];
        RunHandler run[2];
    };
    VertexBindings m_vertex_sets[8] = {};
    RunHandler m_fpRunHandlers[2] = {};
    void InstallVertexHandlers();

    // The flush tests of the vertex handlers.
    // Registers changed since the batch began: whether the change matters to the buffered primitives.
    bool CheckFlushNeeded();
    // With queued batches: whether the primitive the incoming vertex completes ends them.
    bool CheckDrawQueueSplit(u32 n);
    // Before a vertex: draws (or queues) the buffered primitives when a register change needs it.
    // skip: the vertex will not kick (no-kick forms, ADC).
    void FlushPendingRegisters(bool skip);
    // The hardware renderer's 24-bit depth limit on a 32-bit Z buffer.
    u32 LimitZ(u32 z) const;
    // Whether the primitive the incoming vertex completes reads what the buffered ones draw; stored: the
    // vertex-buffer indices of its other vertices.
    bool AutoFlushOverlapTest(const u32* stored, int n_stored) const;
    // The first two vertices of the buffer 8 pixels apart in X or 2 in Y, or a region wrap mode.
    bool IsSpriteOverlapException() const;
    // Patterns of a sprite draw's first sprite known not to read what the draw writes.
    bool SpriteOverlapShortcut(const GSVertex& completing) const;
    void StoreQueueState();

protected:
    u8* m_regs = nullptr;
    GSAlignedBytes m_tr_buffer;

private:
    void DrawPrims();
    bool ClutDrawTest();
    void ReduceTexturePrecision(bool sprites);
    void LogTransfer(const GSVector4i& r, u32 kind);
    bool DisplayedFrameOverlaps(bool count_only);
};
