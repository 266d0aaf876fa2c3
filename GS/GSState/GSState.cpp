/*
 * Turns raw GS register values, GIF tags and transfer registers into the derived fields the state
 * machine works from, and constructs, resets and rebinds that machine. A context's scissor and
 * layout fields are recomputed from its registers first; UpdateContext then copies what GSState
 * needs from the context that PRIM selects. ResetHandlers fills the dispatch tables before it
 * installs the entries for the current primitive type.
 */
#include "GS/GSState/GSState.h"

#include "GS/GSUtil/GSVectorISA.h"

#include "GS/GSState/GSStateHandlers.h"
#include "common/Assertions.h"
#include "common/Console.h"
#include "common/GsFacts.h"

#include <algorithm>
#include <cstring>

// Matches one single flag: a combination of causes, such as 2 | 4 = 6, falls to the default like
// GSFlushUnknown.
const char* GSFlushCauseName(u32 cause) {
    switch (cause) {
    case GSFlushReset: return "RESET";
    case GSFlushContextChange: return "CONTEXT CHANGE";
    case GSFlushClutChange: return "CLUT CHANGE (RELOAD REQ)";
    case GSFlushTransfer: return "GS TRANSFER";
    case GSFlushUploadTexture: return "GS UPLOAD OVERWRITES CURRENT TEXTURE OR CLUT";
    case GSFlushUploadFrame: return "GS UPLOAD OVERWRITES CURRENT FRAME BUFFER";
    case GSFlushUploadZ: return "GS UPLOAD OVERWRITES CURRENT ZBUFFER";
    case GSFlushLocalToLocal: return "GS LOCAL TO LOCAL OVERWRITES CURRENT TEXTURE OR CLUT";
    case GSFlushDownloadFifo: return "DOWNLOAD FIFO";
    case GSFlushSaveState: return "SAVESTATE";
    case GSFlushLoadState: return "LOAD SAVESTATE";
    case GSFlushAutoFlush: return "AUTOFLUSH OVERLAP DETECTED";
    case GSFlushVSync: return "VSYNC";
    case GSFlushReopen: return "GS REOPEN";
    case GSFlushVertexCount: return "VERTEX COUNT";
    default: return "UNKNOWN";
    }
}

// SCISSOR holds inclusive edges. scissor_px makes the right and bottom exclusive; scissor_fp
// counts in 1/16 pixel and reaches half a pixel further out on each side: x0 = 0 and x1 = 639 give
// 0 to 640 and -8 to 10232.
void GSDrawContext::UpdateScissor() {
    const int x0 = gs_bits(SCISSOR, 0, 11), x1 = gs_bits(SCISSOR, 16, 11);
    const int y0 = gs_bits(SCISSOR, 32, 11), y1 = gs_bits(SCISSOR, 48, 11);
    scissor_px[0] = x0;
    scissor_px[1] = y0;
    scissor_px[2] = x1 + 1;
    scissor_px[3] = y1 + 1;
    scissor_fp[0] = 16 * x0 - 8;
    scissor_fp[1] = 16 * y0 - 8;
    scissor_fp[2] = 16 * x1 + 8;
    scissor_fp[3] = 16 * y1 + 8;
    offset[0] = offset[1] = XYOFFSET;
}

// Buffer bases are page numbers, times 32 for blocks. FBW counts units of 64 pixels, so a format
// with 128-pixel pages (shift 7) halves it: 10 becomes 5 pages. ZBUF has no width of its own, so
// depth takes FRAME's, and a new FRAME makes both layouts stale.
void GSDrawContext::UpdateLayouts() {
    const u32 fpsm = gs_bits(FRAME, 24, 6), fbw = gs_bits(FRAME, 16, 6);
    const auto& fe = GSLocalMemory::m_psm[fpsm];
    frame = {gs_bits(FRAME, 0, 9) * 32, fbw >> (fe.pageShiftX - 6), fpsm};
    const u32 zpsm = gs_bits(ZBUF, 24, 4) | 0x30;
    const auto& ze = GSLocalMemory::m_psm[zpsm];
    depth = {gs_bits(ZBUF, 0, 9) * 32, fbw >> (ze.pageShiftX - 6), zpsm};
}

void GIFPathState::SetTag(u64 lo, u64 hi) {
    const GifTag tag{lo, hi};
    tag0 = static_cast<u32>(lo);
    tag1 = static_cast<u32>(lo >> 32);
    nloop = tag.nloop();
    // An empty tag keeps the earlier registers, position and kind; tag0, tag1 and the zero count
    // are already taken.
    if (nloop == 0) return;
    nreg = tag.nreg();
    for (u32 i = 0; i < 16; ++i) desc[i] = i < nreg ? static_cast<u8>(tag.reg(i)) : 0;
    reg = 0;
    kind = GIFPathKind::Generic;
    // The register patterns below count for PACKED data alone (flag 0); other tags stay Generic.
    if (Flag() != 0) return;
    auto repeats = [&](u32 n, u8 last) {
        for (u32 i = 0; i < n; ++i)
            if (desc[3 * i] != gs_reg(GsRegister::ST) || desc[3 * i + 1] != gs_reg(GsRegister::RGBAQ) ||
                desc[3 * i + 2] != last)
                return false;
        return true;
    };
    constexpr u8 xyzf2 = gs_reg(GsRegister::XYZF2), xyz2 = gs_reg(GsRegister::XYZ2);
    if (std::all_of(desc, desc + nreg, [](u8 d) { return d == kGifRegAd; })) kind = GIFPathKind::AddressDataOnly;
    else if (nreg == 3 && repeats(1, xyzf2)) kind = GIFPathKind::StRgbaXyzf2;
    else if (nreg == 3 && repeats(1, xyz2)) kind = GIFPathKind::StRgbaXyz2;
    else if ((nreg == 9 && repeats(3, xyzf2)) || (nreg == 12 && repeats(4, xyzf2))) {
        // Three or four repeats per loop fold into single ones: NLOOP 100 with NREG 9 becomes 300
        // loops of 3 registers, still 900 in all.
        kind = GIFPathKind::StRgbaXyzf2;
        nloop *= nreg / 3;
        nreg = 3;
        for (u32 i = 3; i < 16; ++i) desc[i] = 0;
    }
}

void GSTransferState::Init(int tx, int ty, u64 bitbltbuf, u64 trxpos, u64 trxreg, bool is_write) {
    x = tx;
    y = ty;
    width = static_cast<int>(gs_bits(trxreg, 0, 12));
    height = static_cast<int>(gs_bits(trxreg, 32, 12));
    rect = {x, y, x + width, y + height};
    total = start = end = 0;
    blit = bitbltbuf;
    pos = trxpos;
    reg = trxreg;
    write = is_write ? 1 : 0;
}

// The processor selection names the kernel build (AVX-512: AVX2).
GSState::GSState()
    : m_mem(std::min<u32>(static_cast<u32>(GSDetectProcessorFeatures().isa), 2), GSDetectProcessorFeatures().slow_gather) {
    m_tr_buffer = GSAllocateAligned(kTransferBufferSize);
    m_q = 1.0f;
    m_v.Q = 1.0f;
    m_native_scaling = GSConfig.upscale_multiplier == 1.0f;
    m_mipmap = GSConfig.mipmap;
    m_context = &m_env.CTXT[0];
    m_env.PRMODECONT = 1;
    GrowBuffer();
    // Virtual calls from the constructor reach this class's own forms, as they should here.
    GSState::Reset(false);
    // Reset installed vertex entries while m_vertex_sets was still empty, so the tables are filled
    // and installed again after it.
    ResetHandlers();
}

GSState::~GSState() = default;

bool GSState::IsCoverageAlphaSupported() {
    ReportAssertionFailure("GS/GSState", __LINE__, "IsCoverageAlphaSupported", "Not implemented");
    return false;
}

// Grows by half with a floor of 10000 vertices: limit 0 gives 10000 and a new limit of 9997, the
// next call 14995 and 14992. The limit is raised last, so a failed allocation leaves the old one
// in force.
void GSState::GrowBuffer() {
    const u32 n = (3 * m_vertex_limit / 2 >= 10001) ? 3 * m_vertex_limit / 2 : 10000;
    // Every queue entry has the same capacity, so that entries can be exchanged.
    for (u32 e = 0; e < 3; ++e) {
        VertexBuffer& v = e == m_queue_cur ? m_vertex : m_queue[e].vertex;
        IndexBuffer& ix = e == m_queue_cur ? m_index : m_queue[e].index;
        try {
            v.buff.resize(n);
        } catch (const std::bad_alloc&) {
            LogError("GS: failed to allocate %zu bytes for %s.", static_cast<size_t>(n) * sizeof(GSVertex), "vertices");
            ReportAssertionFailure("GS/GSState", __LINE__, "GrowBuffer", "Memory allocation failed");
            throw;
        }
        try {
            ix.buff.resize(static_cast<size_t>(n) * 6);
        } catch (const std::bad_alloc&) {
            LogError("GS: failed to allocate %zu bytes for %s.", static_cast<size_t>(n) * 12, "indices");
            ReportAssertionFailure("GS/GSState", __LINE__, "GrowBuffer", "Memory allocation failed");
            throw;
        }
    }
    m_vertex_limit = n - 3;
}

void GSState::UpdateContext() {
    const u64* prim = &m_env.PRIM;
    m_context = &m_env.CTXT[(*prim >> 9) & 1];
    m_ofxy[0] = m_ofxy[1] = m_context->offset[0];
    const u64 sc = m_context->SCISSOR;
    // The edges are inclusive: x0 = 10 with x1 = 10 is one pixel, with x1 = 9 it is empty and
    // invalid.
    m_scissor_invalid = gs_bits(sc, 16, 11) + 1 <= gs_bits(sc, 0, 11) || gs_bits(sc, 48, 11) + 1 <= gs_bits(sc, 32, 11);
}

// Dispatch through these entries needs no test of the primitive type, but they are stale after
// PRIM's type changes until this runs again.
void GSState::InstallVertexHandlers() {
    const VertexBindings& b = m_vertex_sets[m_env.PRIM & 7];
    m_fpGIFPackedRegHandlers[gs_reg(GsRegister::XYZF2)] = b.packed[0];
    m_fpGIFPackedRegHandlers[gs_reg(GsRegister::XYZF3)] = b.packed[1];
    m_fpGIFPackedRegHandlers[gs_reg(GsRegister::XYZ2)] = b.packed[2];
    m_fpGIFPackedRegHandlers[gs_reg(GsRegister::XYZ3)] = b.packed[3];
    m_fpGIFRegHandlers[gs_reg(GsRegister::XYZF2)] = b.ad[0];
    m_fpGIFRegHandlers[gs_reg(GsRegister::XYZF3)] = b.ad[1];
    m_fpGIFRegHandlers[gs_reg(GsRegister::XYZ2)] = b.ad[2];
    m_fpGIFRegHandlers[gs_reg(GsRegister::XYZ3)] = b.ad[3];
    m_fpRunHandlers[0] = b.run[0];
    m_fpRunHandlers[1] = b.run[1];
}

void GSState::Reset(bool hardware_reset) {
    // Buffered primitives still need the old environment, so they go out before it is cleared.
    Flush(GSFlushReset);
    m_v = GSVertex();
    m_v.Q = 1.0f;
    m_env.Reset();
    m_mem.clut().Reset();
    UpdateContext();
    for (auto& p : m_path) p.Reset();
    for (int i = 0; i < 2; ++i) {
        GSDrawContext& c = m_env.CTXT[i];
        c.UpdateScissor();
        // Has to follow UpdateScissor, which would overwrite the -1 edges that the hardware
        // renderer gets on a reset other than a hardware one.
        if (!hardware_reset && GSIsHardwareRenderer()) std::fill(std::begin(c.scissor_fp), std::end(c.scissor_fp), -1);
        c.UpdateLayouts();
        c.fzb = &m_mem.GetFrameDepthOffsets(c.FRAME, c.ZBUF);
    }
    UpdateContext();
    m_vertex.head = m_vertex.tail = m_vertex.next = 0;
    m_index.tail = 0;
    m_scanmask_used = 0;
    m_texflush_pending = false;
    m_dirty_regs = 0;
    m_batch_ctx = -1;
    m_draw_rect = {};
    // Copied once both contexts are complete, so the previous environment carries the derived
    // fields and fzb too.
    m_prev_env = m_env;
    InstallVertexHandlers();
    m_vt.Reset();
    m_perf = GSPerfCounters();
    m_perf_ended = GSPerfCounters();
    m_perf_written = GSPerfCounters();
}

void GSState::UpdateSettings(const ZamrixConfig::GSOptions& old) {
    m_mipmap = GSConfig.mipmap;
    if (old.autoflush_sw == GSConfig.autoflush_sw && old.UserHacks_AutoFlushLevel == GSConfig.UserHacks_AutoFlushLevel &&
        old.UserHacks_ForceEvenSpritePosition == GSConfig.UserHacks_ForceEvenSpritePosition)
        return;
    ResetHandlers();
}

void GSState::ResetHandlers() {
    gs_fill_handler_tables(*this);
    // The live vertex entries follow the current PRIM type at once, so no XYZ write is lost.
    InstallVertexHandlers();
}

// Bit 0 stands for two paths, 0 and 3, so mask 5 resets paths 0, 3 and 2. The transfer direction
// and Q are reset whatever the mask, even 0.
void GSState::SoftReset(u32 mask) {
    if (mask & 1) {
        m_path[0].Reset();
        m_path[3].Reset();
    }
    if (mask & 2) m_path[1].Reset();
    if (mask & 4) m_path[2].Reset();
    m_env.TRXDIR = (m_env.TRXDIR & ~3ull) | 3;
    m_q = 1.0f;
}
