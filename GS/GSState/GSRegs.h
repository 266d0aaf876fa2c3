#pragma once
// GS register records and the vertex, in the GS's own bit layout.

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "common/Types.h"

inline u32 gs_bits(u64 v, int lo, int n) { return static_cast<u32>(v >> lo) & ((n >= 32) ? 0xFFFFFFFFu : ((1u << n) - 1)); }

struct GSVertex {
    float S = 0, T = 0;
    u8 R = 0, G = 0, B = 0, A = 0;
    float Q = 0;
    u16 X = 0, Y = 0;
    u32 Z = 0;
    u16 U = 0, V = 0;
    u32 FOG = 0;
};
static_assert(sizeof(GSVertex) == 32);

// Where a frame or depth buffer lives: its format's layout, first block and width in pages.
struct GSBufferLayout {
    u32 bp = 0, bw = 0, psm = 0;
};

struct GSDrawContext {
    u64 XYOFFSET = 0, TEX0 = 0, TEX1 = 0, CLAMP = 0, MIPTBP1 = 0, MIPTBP2 = 0, SCISSOR = 0, ALPHA = 0, TEST = 0,
        FBA = 0, FRAME = 0, ZBUF = 0;
    int scissor_px[4] = {};
    int scissor_fp[4] = {};
    u64 offset[2] = {};
    GSBufferLayout frame, depth;
    const struct GSFrameDepthOffsets* fzb = nullptr; // the software renderer's addressing of FRAME and ZBUF

    void Reset() { *this = GSDrawContext(); }
    void UpdateScissor();
    void UpdateLayouts();
    // TEX0 with TW and TH fitted to what a draw's coordinates and the wrap modes can sample.
    u64 FitTextureSize(const float uv[4], bool linear, bool mipmap) const;
};

struct GSDrawEnv {
    u64 PRIM = 0, PRMODECONT = 0, TEXCLUT = 0, SCANMSK = 0, TEXA = 0, FOGCOL = 0, DIMX = 0, DTHE = 0, COLCLAMP = 0,
        PABE = 0, BITBLTBUF = 0, TRXDIR = 0, TRXPOS = 0, TRXREG = 0;
    GSDrawContext CTXT[2];

    void Reset() { *this = GSDrawEnv(); }
};

enum GSFlushCause : u32 {
    GSFlushUnknown = 1, GSFlushReset = 2, GSFlushContextChange = 4, GSFlushClutChange = 8, GSFlushTransfer = 16,
    GSFlushUploadTexture = 32, GSFlushUploadFrame = 64, GSFlushUploadZ = 128, GSFlushLocalToLocal = 256,
    GSFlushDownloadFifo = 512, GSFlushSaveState = 1024, GSFlushLoadState = 2048, GSFlushAutoFlush = 4096,
    GSFlushVSync = 8192, GSFlushReopen = 16384, GSFlushVertexCount = 32768,
};

const char* GSFlushCauseName(u32 cause);

enum class GIFPathKind : u32 { Generic = 0, AddressDataOnly = 1, StRgbaXyzf2 = 2, StRgbaXyz2 = 3 };

struct GIFPathState {
    u32 tag0 = 0, tag1 = 0;
    u64 regs = 0;
    u32 nloop = 0, nreg = 0, reg = 0;
    GIFPathKind kind = GIFPathKind::Generic;
    u8 desc[16] = {};

    void Reset() { *this = GIFPathState(); }
    // Takes a new tag's loop count, registers and fast-path kind.
    void SetTag(u64 lo, u64 hi);
    u32 Flag() const { return (tag1 >> 26) & 3; }
};

struct GSTransferState {
    int x = 0, y = 0, width = 0, height = 0;
    int start = 0, end = 0, total = 0;
    GSVector4i rect;
    u64 blit = 0, pos = 0, reg = 0;
    u8 write = 0;

    void Init(int tx, int ty, u64 bitbltbuf, u64 trxpos, u64 trxreg, bool is_write);
};

struct GSTransferLogEntry {
    u64 blit = 0, draw = 0;
    GSVector4i rect;
    u32 kind = 0; // 0 host to local, 1 local to local
};
