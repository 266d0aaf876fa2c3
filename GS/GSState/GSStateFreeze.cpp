// The GS state blob: version 9 is written; versions 0 to 9 are read. A blob is checked whole before
// anything changes, so a damaged or crafted one is refused instead of reaching memory.
#include "GS/GSState/GSState.h"

#include "common/Console.h"

#include <bit>
#include <cstring>

namespace {

// Writes the whole GS state into one flat byte buffer and restores it from there. Freeze and
// read_blob walk the same field order through Writer and Reader, so a field added to one must be
// added to the other at the same place, and to layout_size. Defrost checks the length, then the
// version, then parses into a Loaded; the live state changes only once read_blob has accepted the
// blob. Local memory is not copied on parsing: Loaded points into the caller's buffer until
// Defrost copies it into m_mem.
constexpr u32 kMemSize = GSLocalMemory::kSize;

// Gives the least length Defrost demands before read_blob runs, since Reader checks no bounds. The
// steps match the skips there: versions 5 and 6 hold 24 bytes more than 7, one 8-byte slot in the
// environment and one in each context; versions up to 4 add 56 more, 28 per context.
u32 layout_size(u32 version) {
    if (version >= 9) return static_cast<s32>(version) < 0 ? 4194752 : GSState::kFreezeSize;
    if (version >= 7) return 4194752;
    if (version >= 5) return 4194776;
    return 4194832;
}

class Writer {
public:
    explicit Writer(u8* p) : m_p(p) {}
    // Uses memcpy because a field may sit at an unaligned address. T alone fixes the width in the
    // blob, so callers cast where it matters.
    template <typename T> void put(const T& v) { std::memcpy(m_p, &v, sizeof(T)); m_p += sizeof(T); }
    void bytes(const void* src, size_t n) { std::memcpy(m_p, src, n); m_p += n; }
    void skip(size_t n) { m_p += n; }
private:
    u8* m_p;
};

class Reader {
public:
    explicit Reader(const u8* p) : m_p(p) {}
    template <typename T> T get() { T v; std::memcpy(&v, m_p, sizeof(T)); m_p += sizeof(T); return v; }
    const u8* take(size_t n) { const u8* p = m_p; m_p += n; return p; }
    void skip(size_t n) { m_p += n; }
private:
    const u8* m_p;
};

// Everything a blob holds, read before any of it is applied.
struct Loaded {
    GSDrawEnv env;
    GSVertex v;
    GSTransferState tr;
    bool full_transfer = false;
    const u8* mem = nullptr;
    u64 tag[4][2] = {};
    u32 reg[4] = {};
    float q = 1.0f;
};

void read_context(Reader& r, GSDrawContext& c, u32 version) {
    // Keeps only the two 16-bit offsets, as h_xyoffset does, because that handler compares the
    // stored value with a masked one.
    c.XYOFFSET = r.get<u64>() & 0xFFFF0000FFFFull;
    c.TEX0 = r.get<u64>();
    c.TEX1 = r.get<u64>();
    if (version <= 6) r.skip(8);
    c.CLAMP = r.get<u64>();
    c.MIPTBP1 = r.get<u64>();
    c.MIPTBP2 = r.get<u64>();
    c.SCISSOR = r.get<u64>();
    c.ALPHA = r.get<u64>();
    c.TEST = r.get<u64>();
    c.FBA = r.get<u64>();
    c.FRAME = r.get<u64>();
    c.ZBUF = r.get<u64>();
    if (version <= 4) r.skip(28);
}

void write_context(Writer& w, const GSDrawContext& c) {
    for (u64 v : {c.XYOFFSET, c.TEX0, c.TEX1, c.CLAMP, c.MIPTBP1, c.MIPTBP2, c.SCISSOR, c.ALPHA, c.TEST, c.FBA, c.FRAME, c.ZBUF})
        w.put(v);
}

// The tag as it stands now: remaining loops, registers per loop and descriptors.
void rebuild_tag(GIFPathState& p) {
    // Stores the loops still to come, so a packet cut in the middle resumes with what is left.
    p.tag0 = (p.tag0 & ~0x7FFFu) | (p.nloop & 0x7FFF);
    p.tag1 = (p.tag1 & 0x0FFFFFFFu) | ((p.nreg & 15) << 28);
    p.regs = 0;
    // Four bits per descriptor, the first lowest: 1, 5, 4 and then zeros give 0x451.
    for (u32 i = 0; i < 16; ++i) p.regs |= static_cast<u64>(p.desc[i] & 15) << (4 * i);
}

bool read_blob(const u8* data, u32 version, Loaded& l) {
    Reader r(data + 4);
    GSDrawEnv& e = l.env;
    e.PRIM = r.get<u64>();
    if (version <= 6) r.skip(8);
    e.PRMODECONT = r.get<u64>();
    e.TEXCLUT = r.get<u64>();
    e.SCANMSK = r.get<u64>();
    e.TEXA = r.get<u64>();
    e.FOGCOL = r.get<u64>();
    e.DIMX = r.get<u64>();
    e.DTHE = r.get<u64>();
    e.COLCLAMP = r.get<u64>();
    e.PABE = r.get<u64>();
    e.BITBLTBUF = r.get<u64>();
    e.TRXDIR = r.get<u64>();
    e.TRXPOS = r.get<u64>();
    r.skip(8);
    e.TRXREG = r.get<u64>();
    read_context(r, e.CTXT[0], version);
    read_context(r, e.CTXT[1], version);
    const u64 rgbaq = r.get<u64>();
    l.v.R = static_cast<u8>(rgbaq);
    l.v.G = static_cast<u8>(rgbaq >> 8);
    l.v.B = static_cast<u8>(rgbaq >> 16);
    l.v.A = static_cast<u8>(rgbaq >> 24);
    l.v.Q = std::bit_cast<float>(static_cast<u32>(rgbaq >> 32));
    l.v.S = r.get<float>();
    l.v.T = r.get<float>();
    const u32 uv = r.get<u32>();
    l.v.U = uv & 0x3FFF;
    l.v.V = (uv >> 16) & 0x3FFF;
    l.v.FOG = r.get<u32>() & 0xFF;
    l.v.X = r.get<u16>();
    l.v.Y = r.get<u16>();
    l.v.Z = r.get<u32>();
    r.skip(8);
    GSTransferState& t = l.tr;
    t.x = r.get<s32>();
    t.y = r.get<s32>();
    if (version >= 9) {
        t.width = r.get<s32>();
        t.height = r.get<s32>();
        t.blit = r.get<u64>();
        t.pos = r.get<u64>();
        t.reg = r.get<u64>();
        t.rect.left = r.get<s32>();
        t.rect.top = r.get<s32>();
        t.rect.right = r.get<s32>();
        t.rect.bottom = r.get<s32>();
        t.total = r.get<s32>();
        t.start = r.get<s32>();
        t.end = r.get<s32>();
        t.write = r.get<u8>();
        // Bounds the transfer buffer indices: with total 4096 and start 1024, an end of 5000 is
        // refused because it passes total.
        const bool sane = t.total >= 0 && t.total <= GSState::kTransferBufferSize && t.start >= 0 && t.end >= 0 &&
                          t.end <= t.total && t.start <= t.end && t.write <= 1 && t.width >= 0 && t.height >= 0 &&
                          t.width <= 4095 && t.height <= 4095; // TRXREG's 12-bit fields
        if (!sane) return false;
    } else {
        const int x = t.x, y = t.y;
        // Blobs before version 9 hold only the position, so the rest is derived from the transfer
        // registers. The rectangle starts at the destination corner: dx 64 with width 128 gives
        // right 192.
        t.Init(x, y, e.BITBLTBUF, e.TRXPOS, e.TRXREG, true);
        const int dx = gs_bits(e.TRXPOS, 32, 11), dy = gs_bits(e.TRXPOS, 48, 11);
        t.rect = {dx, dy, dx + t.width, dy + t.height};
    }
    l.mem = r.take(kMemSize);
    for (int i = 0; i < 4; ++i) {
        l.tag[i][0] = r.get<u64>();
        l.tag[i][1] = r.get<u64>();
        l.reg[i] = r.get<u32>();
        GIFPathState p;
        p.SetTag(l.tag[i][0], l.tag[i][1]);
        // The parser wraps its index only when it equals nreg, so a larger one would run past the
        // descriptors. With no loops left the index goes unchecked, and Defrost stores 0 instead.
        if (p.nloop != 0 && l.reg[i] >= p.nreg) return false;
    }
    l.q = r.get<float>();
    return true;
}

} // namespace

int GSState::Freeze(GSFreezeData* fd, bool size_only) {
    if (size_only) {
        fd->size = static_cast<s32>(kFreezeSize);
        return 0;
    }
    if (!fd || !fd->data || fd->size < static_cast<s32>(kFreezeSize)) return -1;
    // Flush and the read-back come before the first put, so whatever they change in registers or
    // local memory is part of the blob.
    Flush(GSFlushSaveState);
    if (GSConfig.UserHacks_ReadTCOnClose) ReadbackTextureCache();
    Writer w(fd->data);
    w.put(kFreezeVersion);
    const GSDrawEnv& e = m_env;
    // TRXREG goes in twice: read_blob skips the first copy and reads the second.
    for (u64 v : {e.PRIM, e.PRMODECONT, e.TEXCLUT, e.SCANMSK, e.TEXA, e.FOGCOL, e.DIMX, e.DTHE, e.COLCLAMP, e.PABE,
                  e.BITBLTBUF, e.TRXDIR, e.TRXPOS, e.TRXREG, e.TRXREG})
        w.put(v);
    write_context(w, e.CTXT[0]);
    write_context(w, e.CTXT[1]);
    // Together with Q after it, this forms the 64-bit value that read_blob splits, with Q in the
    // upper half.
    w.put(static_cast<u32>(m_v.R | m_v.G << 8 | m_v.B << 16 | static_cast<u32>(m_v.A) << 24));
    w.put(m_v.Q);
    w.put(m_v.S);
    w.put(m_v.T);
    w.put(static_cast<u32>(m_v.U | static_cast<u32>(m_v.V) << 16));
    w.put(m_v.FOG & 0xFF);
    w.put(m_v.X);
    w.put(m_v.Y);
    w.put(m_v.Z);
    w.skip(8);
    const GSTransferState& t = m_tr;
    w.put(static_cast<u32>(t.x));
    w.put(static_cast<u32>(t.y));
    w.put(static_cast<u32>(t.width));
    w.put(static_cast<u32>(t.height));
    w.put(t.blit);
    w.put(t.pos);
    w.put(t.reg);
    for (s32 v : {t.rect.left, t.rect.top, t.rect.right, t.rect.bottom, t.total, t.start, t.end}) w.put(v);
    w.put(t.write);
    w.bytes(m_mem.vm8(), kMemSize);
    for (GIFPathState& p : m_path) {
        rebuild_tag(p);
        w.put(p.tag0);
        w.put(p.tag1);
        w.put(p.regs);
        w.put(p.reg);
    }
    w.put(m_q);
    return 0;
}

int GSState::Defrost(const GSFreezeData* fd) {
    if (!fd || !fd->data || fd->size <= 0 || fd->size < 4) return -1;
    u32 version;
    std::memcpy(&version, fd->data, 4);
    // Checked before the version number, so a blob that is too short fails without a log message.
    if (static_cast<u32>(fd->size) < layout_size(version)) return -1;
    if (version >= 10) {
        LogError("GS: Savestate version is incompatible.  Load aborted.");
        return -1;
    }
    auto l = std::make_unique<Loaded>();
    if (!read_blob(fd->data, version, *l)) {
        LogError("GS: the saved state is damaged; load refused.");
        return -1;
    }
    // Buffered primitives go out while the old registers and memory still stand. From here on no
    // step returns an error, as the old state is being replaced.
    Flush(GSFlushLoadState);
    Reset(true);
    m_env = l->env;
    m_v = l->v;
    m_tr = l->tr;
    std::memcpy(m_mem.vm8(), l->mem, kMemSize);
    for (int i = 0; i < 4; ++i) {
        GIFPathState& p = m_path[i];
        p.Reset();
        p.SetTag(l->tag[i][0], l->tag[i][1]);
        p.reg = p.nloop ? l->reg[i] : 0;
    }
    m_q = l->q;
    m_prev_env = m_env;
    UpdateContext();
    InstallVertexHandlers();
    for (GSDrawContext& c : m_env.CTXT) {
        c.UpdateScissor();
        c.UpdateLayouts();
        c.fzb = &m_mem.GetFrameDepthOffsets(c.FRAME, c.ZBUF);
    }
    // The loop above changed the contexts in m_env after the first copy, so m_prev_env is copied
    // again to carry fzb and the rest.
    m_prev_env = m_env;
    UpdateContext();
    m_mem.clut().Reset();
    const int ctx = static_cast<int>((m_env.PRIM >> 9) & 1);
    u64 tex0 = m_env.CTXT[ctx].TEX0;
    ApplyTEX0(ctx, tex0);
    m_frame = 0;
    UpdatePCRTC();
    return 0;
}
