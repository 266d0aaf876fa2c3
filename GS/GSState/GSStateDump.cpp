// Debug dumps of a draw: its registers, vertices, the transfers since the previous draw and their pictures.
#include "GS/GSState/GSState.h"

#include "GS/GSState/GSRegisterListing.h"

#include "GS/GSUtil/GSPng.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/Path.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// unique_ptr does not call its deleter on a null pointer, so a failed fopen needs no special
// handling.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

std::string GSState::GetDrawDumpPath(const char* format, ...) const {
    char name[512];
    va_list ap;
    va_start(ap, format);
    // vsnprintf cuts the name at 511 characters and still terminates it.
    std::vsnprintf(name, sizeof name, format, ap);
    va_end(ap);
    return Path::CombinePath(GSIsHardwareRenderer() ? GSConfig.HWDumpDirectory : GSConfig.SWDumpDirectory, name);
}

void GSState::DumpDrawFiles(bool context, bool vertices, bool transfers) {
    // The cast matches the %lld in the formats. Draw 42 gives names that start with 00042.
    const long long n = static_cast<long long>(m_draw_count);
    if (context) {
        const std::string path = GetDrawDumpPath("%05lld_context.txt", n);
        GSDumpPrintRegisterB(path, m_prev_env);
        GSDumpPrintRegisterA(path, *m_context);
    }
    if (vertices) DumpVertices(GetDrawDumpPath("%05lld_vertex.txt", n));
    if (transfers) DumpTransfers(GetDrawDumpPath("%05lld_transfers.txt", n));
}

// Writes the draw as indented text: the flush cause, the vertices in index order, the raw texture
// coordinates where S, T and Q are used, and the ranges from the vertex trace. A file that cannot
// be opened just means no dump.
void GSState::DumpVertices(const std::string& path) const {
    File f{std::fopen(path.c_str(), "w")};
    if (!f) return;
    const u64 prim = m_prev_env.PRIM;
    // These come from the previous environment, the one the buffered primitives were collected
    // under. FST selects U and V over S, T and Q, and decides which texture fields are printed
    // below.
    const bool tme = (prim >> 4) & 1, fst = (prim >> 8) & 1, fge = (prim >> 5) & 1;
    const GSDrawContext& c = *m_context;
    // Positions are fixed point with four fraction bits, so the offset is subtracted first and the
    // rest divided by 16: X 0x8010 with an offset of 0x8000 prints as 1.0.
    const int ofx = static_cast<int>(gs_bits(c.XYOFFSET, 0, 16)), ofy = static_cast<int>(gs_bits(c.XYOFFSET, 32, 16));
    // TW and TH are exponents: 8 means 256 texels. They are capped at 10, so the size used never
    // exceeds 1024.
    const float tw = static_cast<float>(1 << std::min<u32>(gs_bits(c.TEX0, 26, 4), 10));
    const float th = static_cast<float>(1 << std::min<u32>(gs_bits(c.TEX0, 30, 4), 10));
    const u32 cls = m_vt.prim_class;
    const char* cls_name = GSPrimClassName(cls > 3 ? 4 : cls);
    // Vertices per primitive: one for points, three for triangles, two for lines and sprites. It
    // only decides where blank lines go.
    const u32 per = cls == 0 ? 1 : cls == 2 ? 3 : 2;
    // A recorded cause other than a context change may hide one, so registers still marked dirty
    // are mentioned beside it.
    std::fprintf(f.get(), "flush_reason: \"%s%s\"\n\n", GSFlushCauseName(m_flush_cause),
                 m_flush_cause != GSFlushContextChange && m_dirty_regs ? " AND POSSIBLE CONTEXT CHANGE" : "");
    std::fprintf(f.get(), "vertex: # %s\n", cls_name);
    // Going through the indices prints a vertex once for each primitive that uses it, so strips
    // and fans repeat their shared corners.
    for (u32 i = 0; i < m_index.tail; ++i) {
        const GSVertex& v = m_vertex.buff[m_index.buff[i]];
        std::fprintf(f.get(), "  - {X: %10.4f, Y: %10.4f, Z: %10u", (v.X - ofx) / 16.0, (v.Y - ofy) / 16.0, v.Z);
        if (tme && fst) std::fprintf(f.get(), ", U: %10.4f, V: %10.4f", v.U / 16.0, v.V / 16.0);
        else if (tme) std::fprintf(f.get(), ", U: %15g, V: %15g", tw * v.S / v.Q, th * v.T / v.Q);
        std::fprintf(f.get(), ", R: %u, G: %u, B: %u, A: %u", v.R, v.G, v.B, v.A);
        if (fge) std::fprintf(f.get(), ", F: %3u", v.FOG);
        std::fprintf(f.get(), "} # %u\n", i);
        if (cls != 0 && (i + 1) % per == 0 && i + 1 < m_index.tail) std::fprintf(f.get(), "\n");
    }
    if (tme && !fst) {
        std::fprintf(f.get(), "\nvertex_stq: # %s\n", cls_name);
        for (u32 i = 0; i < m_index.tail; ++i) {
            const GSVertex& v = m_vertex.buff[m_index.buff[i]];
            // %g rounds to six significant digits, so the bit patterns are printed too and keep
            // the exact values.
            std::fprintf(f.get(), "  - {S: %g, T: %g, Q: %g, Si: 0x%08x, Ti: 0x%08x, Qi: 0x%08x} # %u\n", v.S, v.T, v.Q,
                         std::bit_cast<u32>(v.S), std::bit_cast<u32>(v.T), std::bit_cast<u32>(v.Q), i);
        }
    }
    const GSVertexTrace& t = m_vt;
    std::fprintf(f.get(), "\nvertex_trace:\n");
    std::fprintf(f.get(), "  min_xyz: {X: %g, Y: %g, Z: %g}\n  max_xyz: {X: %g, Y: %g, Z: %g}\n", t.min.p.x, t.min.p.y,
                 t.min.p.z, t.max.p.x, t.max.p.y, t.max.p.z);
    if (tme && fst)
        std::fprintf(f.get(), "  min_uv: {U: %g, V: %g}\n  max_uv: {U: %g, V: %g}\n", t.min.t.x, t.min.t.y, t.max.t.x,
                     t.max.t.y);
    else if (tme)
        std::fprintf(f.get(), "  min_uvq: {U: %g, V: %g, Q: %g}\n  max_uvq: {U: %g, V: %g, Q: %g}\n", t.min.t.x,
                     t.min.t.y, t.min.t.z, t.max.t.x, t.max.t.y, t.max.t.z);
    std::fprintf(f.get(), "  min_rgba: {R: %u, G: %u, B: %u, A: %u}\n  max_rgba: {R: %u, G: %u, B: %u, A: %u}\n",
                 t.min.c.r, t.min.c.g, t.min.c.b, t.min.c.a, t.max.c.r, t.max.c.g, t.max.c.b, t.max.c.a);
    if (fge) std::fprintf(f.get(), "  min_f: {F: %g}\n  max_f: {F: %g}\n", t.min.p.f, t.max.p.f);
    // Turns the result into 0 or 1 for %d. U and V share the kEqS and kEqT bits with S and T.
    const auto eq = [&t](u32 bits) { return t.equal(bits) ? 1 : 0; };
    std::fprintf(f.get(), "\n  eq_xyz: {X: %d, Y: %d, Z: %d}\n", eq(GSVertexTrace::kEqX), eq(GSVertexTrace::kEqY),
                 eq(GSVertexTrace::kEqZ));
    if (tme && fst) std::fprintf(f.get(), "  eq_uv: {U: %d, V: %d}\n", eq(GSVertexTrace::kEqS), eq(GSVertexTrace::kEqT));
    else if (tme)
        std::fprintf(f.get(), "  eq_uvq: {U: %d, V: %d, Q: %d}\n", eq(GSVertexTrace::kEqS), eq(GSVertexTrace::kEqT),
                     eq(GSVertexTrace::kEqQ));
    std::fprintf(f.get(), "  eq_rgba: {R: %d, G: %d, B: %d, A: %d}\n", eq(GSVertexTrace::kEqR), eq(GSVertexTrace::kEqG),
                 eq(GSVertexTrace::kEqB), eq(GSVertexTrace::kEqA));
    if (fge) std::fprintf(f.get(), "  eq_f: {F: %d}\n", eq(GSVertexTrace::kEqF));
}

// Lists the logged transfers that belong to this draw, in log order. The file is opened at the
// first match, so a draw without transfers leaves no file behind.
void GSState::DumpTransfers(const std::string& path) const {
    File f;
    bool first = true;
    for (const GSTransferLogEntry& e : m_transfer_log) {
        // Entries carry the draw count at the time they were logged. With m_draw_count at 42,
        // those marked 41 are taken.
        if (e.draw + 1 != m_draw_count) continue;
        if (!f) {
            f.reset(std::fopen(path.c_str(), "w"));
            if (!f) return;
        }
        const bool move = e.kind == 1;
        if (!first) std::fprintf(f.get(), "\n");
        first = false;
        std::fprintf(f.get(), "- type: %s\n  BITBLTBUF: {", move ? "GS_to_GS" : e.kind == 3 ? "clear" : "EE_to_GS");
        // Only a move within local memory has a source. SBP, SBW and SPSM sit in the low half of
        // the register, the destination fields at the same places 32 bits higher.
        if (move)
            std::fprintf(f.get(), "SBP: 0x%x, SBW: %u, SPSM: 0x%x, ", gs_bits(e.blit, 0, 14), gs_bits(e.blit, 16, 6),
                         gs_bits(e.blit, 24, 6));
        std::fprintf(f.get(), "DBP: 0x%x, DBW: %u, DPSM: 0x%x} # ", gs_bits(e.blit, 32, 14), gs_bits(e.blit, 48, 6),
                     gs_bits(e.blit, 56, 6));
        if (move) std::fprintf(f.get(), "%s -> ", GSPsmName(gs_bits(e.blit, 24, 6)));
        std::fprintf(f.get(), "%s\n  rect: [%d, %d, %d, %d]\n", GSPsmName(gs_bits(e.blit, 56, 6)), e.rect.left, e.rect.top,
                     e.rect.right, e.rect.bottom);
    }
}

// Saves one picture per matching transfer. The pixels are read from local memory now, not when the
// transfer ran, so an area written again since then shows its newer contents. The index counts
// matches only and so follows the order of the list in DumpTransfers.
void GSState::DumpTransferImages() const {
    int index = 0;
    for (const GSTransferLogEntry& e : m_transfer_log) {
        if (e.draw + 1 != m_draw_count) continue;
        const u32 dbp = gs_bits(e.blit, 32, 14), dbw = gs_bits(e.blit, 48, 6), dpsm = gs_bits(e.blit, 56, 6);
        const long long n = static_cast<long long>(m_draw_count);
        std::string path;
        if (e.kind == 1)
            path = GetDrawDumpPath("%05lld_transfer%02d_GS_to_GS_%04x_%d_%s_%04x_%d_%s_%d_%d_%d_%d.bmp", n, index,
                                   gs_bits(e.blit, 0, 14), gs_bits(e.blit, 16, 6), GSPsmName(gs_bits(e.blit, 24, 6)), dbp,
                                   dbw, GSPsmName(dpsm), e.rect.left, e.rect.top, e.rect.right, e.rect.bottom);
        else
            path = GetDrawDumpPath("%05lld_transfer%02d_%s_%04x_%d_%s_%d_%d_%d_%d.png", n, index,
                                   e.kind == 3 ? "clear" : "EE_to_GS", dbp, dbw, GSPsmName(dpsm), e.rect.left, e.rect.top,
                                   e.rect.right, e.rect.bottom);
        // An empty rectangle saves nothing, but the index still advances.
        GSSaveLocalMemoryImage(m_mem, path, dbp, dbw, dpsm, e.rect.width(), e.rect.height(), e.rect.left, e.rect.top);
        ++index;
    }
}

bool GSSaveLocalMemoryImage(const GSLocalMemory& mem, const std::string& path, u32 bp, u32 bw, u32 psm, int w, int h,
                            int x, int y) {
    // Refused before the size is computed, since a negative width or height would turn into a huge
    // vector.
    if (w <= 0 || h <= 0) return false;
    std::vector<u32> pixels(static_cast<size_t>(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            pixels[static_cast<size_t>(j) * w + i] = mem.ReadPixelOf(psm, (x + i) & 2047, y + j, bp & 0x3FFF, bw & 0x3F);
    // The alpha dump flag adds a grey file of the alpha bytes.
    const int format = GSConfig.SaveAlpha ? GSPng::RGB_A_PNG : GSPng::RGB_PNG;
    // Each pixel is one u32, hence a row pitch of w * 4 bytes.
    return GSPng::Save(format, path, reinterpret_cast<const u8*>(pixels.data()), w, h, w * 4, GSConfig.png_compression_level,
                       false);
}
