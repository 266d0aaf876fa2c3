// The per-frame debug files of VSync: the privileged registers with the transfer list, the transfer
// pictures and the statistics since the last such file.
#include "GS/GSRenderer/GSRenderer.h"

#include "GS/GSState/GSConfig.h"
#include "common/FileSystem.h"

#include <cstdio>

namespace {

// Bits lo to hi of v, both included. For bits 9 to 14 the mask is (2 << 5) - 1 = 63, six ones;
// starting from 2 rather than 1 keeps the shift below 64 even for the whole word.
u32 b(u64 v, int lo, int hi) { return static_cast<u32>((v >> lo) & ((u64{2} << (hi - lo)) - 1)); }

// i counts from 0, so DISPFB0 is the hardware's DISPFB1. The base is held in pages and printed in
// blocks, 32 to a page: 70 comes out as 2240, or 0x008c0.
void print_circuit(std::FILE* f, int i, u64 dispfb, u64 display) {
    std::fprintf(f, "DISPFB%d: { BP: 0x%05x, BW: %u, PSM: %u, DBX: %u, DBY: %u }\n", i, b(dispfb, 0, 8) * 32,
                 b(dispfb, 9, 14), b(dispfb, 15, 19), b(dispfb, 32, 42), b(dispfb, 43, 53));
    // The fields are printed as stored: DW and DH hold one less than the size in video clocks and
    // lines.
    std::fprintf(f, "DISPLAY%d: { DX: %u, DY: %u, DW: %u, DH: %u, MAGH: %u, MAGV: %u }\n", i, b(display, 0, 11),
                 b(display, 12, 22), b(display, 32, 43), b(display, 44, 54), b(display, 23, 26), b(display, 27, 28));
}

void print_words(std::FILE* f, const char* name, u64 v) {
    std::fprintf(f, "%s: { U32_0: 0x%08x, U32_1: 0x%08x }\n", name, static_cast<u32>(v), static_cast<u32>(v >> 32));
}

} // namespace

void GSRenderer::WriteRegisterDump(const std::string& path) const {
    const FileSystem::ManagedCFilePtr file = FileSystem::OpenManagedCFile(path.c_str(), "w");
    // When the file cannot be opened the dump is dropped silently; otherwise the managed pointer
    // closes it on return.
    if (std::FILE* f = file.get()) {
        const u64 pmode = PrivReg(0x00), smode1 = PrivReg(0x10), smode2 = PrivReg(0x20), syncv = PrivReg(0x60);
        // Only circuits enabled in PMODE are listed, so a file may hold no DISPFB line at all.
        if (pmode & 1) print_circuit(f, 0, PrivReg(0x70), PrivReg(0x80));
        if (pmode & 2) print_circuit(f, 1, PrivReg(0x90), PrivReg(0xA0));
        std::fprintf(f, "PMODE: { EN1: %u, EN2: %u, CRTMD: %u, MMOD: %u, AMOD: %u, SLBG: %u, ALP: %u }\n", b(pmode, 0, 0),
                     b(pmode, 1, 1), b(pmode, 2, 4), b(pmode, 5, 5), b(pmode, 6, 6), b(pmode, 7, 7), b(pmode, 8, 15));
        // The names run alphabetically, not by bit position, and the arguments below follow the
        // same order, so a new or moved field has to change in both places.
        std::fprintf(f,
                     "SMODE1: { CLKSEL: %u, CMOD: %u, EX: %u, GCONT: %u, LC: %u, NVCK: %u, PCK2: %u, PEHS: %u, PEVS: %u, "
                     "PHS: %u, PRST: %u, PVS: %u, RC: %u, SINT: %u, SLCK: %u, SLCK2: %u, SPML: %u, T1248: %u, "
                     "VCKSEL: %u, VHP: %u, XPCK: %u }\n",
                     b(smode1, 30, 31), b(smode1, 13, 14), b(smode1, 15, 15), b(smode1, 25, 25), b(smode1, 3, 9),
                     b(smode1, 32, 32), b(smode1, 19, 20), b(smode1, 28, 28), b(smode1, 29, 29), b(smode1, 26, 26),
                     b(smode1, 16, 16), b(smode1, 27, 27), b(smode1, 0, 2), b(smode1, 17, 17), b(smode1, 12, 12),
                     b(smode1, 33, 33), b(smode1, 21, 24), b(smode1, 10, 11), b(smode1, 34, 35), b(smode1, 36, 36),
                     b(smode1, 18, 18));
        std::fprintf(f, "SMODE2: { INT: %u, FFMD: %u, DPMS: %u }\n", b(smode2, 0, 0), b(smode2, 1, 1), b(smode2, 2, 3));
        print_words(f, "SRFSH", PrivReg(0x30));
        print_words(f, "SYNCH1", PrivReg(0x40));
        print_words(f, "SYNCH2", PrivReg(0x50));
        std::fprintf(f, "SYNCV: { VBP: %u, VBPE: %u, VDP: %u, VFP: %u, VFPE: %u, VS: %u }\n", b(syncv, 20, 31),
                     b(syncv, 32, 41), b(syncv, 42, 52), b(syncv, 0, 9), b(syncv, 10, 19), b(syncv, 53, 63));
        print_words(f, "CSR", PrivReg(0x1000));
        const u64 bg = PrivReg(0xE0), extbuf = PrivReg(0xB0), extdata = PrivReg(0xC0);
        // Red sits in the lowest byte although blue is printed first.
        std::fprintf(f, "BGCOLOR: { B: %u, G: %u, R: %u }\n", b(bg, 16, 23), b(bg, 8, 15), b(bg, 0, 7));
        // Unlike the display base above, this one is already in blocks and is not multiplied.
        std::fprintf(f, "EXTBUF: { BP: 0x%05x, BW: %u, FBIN: %u, WFFMD: %u, EMODA: %u, EMODC: %u, WDX: %u, WDY: %u }\n",
                     b(extbuf, 0, 13), b(extbuf, 14, 19), b(extbuf, 20, 21), b(extbuf, 22, 22), b(extbuf, 23, 24),
                     b(extbuf, 25, 26), b(extbuf, 32, 42), b(extbuf, 43, 53));
        std::fprintf(f, "EXTDATA: { SX: %u, SY: %u, SMPH: %u, SMPV: %u, WW: %u, WH: %u }\n", b(extdata, 0, 11),
                     b(extdata, 12, 22), b(extdata, 23, 26), b(extdata, 27, 28), b(extdata, 32, 43), b(extdata, 44, 54));
        std::fprintf(f, "EXTWRITE: { EN: %u }\n", b(PrivReg(0xD0), 0, 0));
    }
}

// VSync calls this before it merges and advances m_frame, so the numbers in the names belong to
// the field that just ended: draw 12 of frame 3 gives 00012_f00003_vsync_gs_reg.txt.
void GSRenderer::DumpVSyncFiles() {
    const s32 draw = static_cast<s32>(m_draw_count);
    if (!GSConfig.ShouldDump(draw, m_frame)) return;
    const long long n = static_cast<long long>(m_draw_count), f = m_frame;
    if (GSConfig.SaveInfo) {
        WriteRegisterDump(GetDrawDumpPath("%05lld_f%05lld_vsync_gs_reg.txt", n, f));
        DumpDrawFiles(false, false, true);
    }
    if (GSConfig.SaveTransferImages) DumpTransferImages();
    if (GSConfig.SaveFrameStats) {
        // Counted from a running record, so a frame's reset never makes a negative count.
        const GSPerfCounters running = RunningStats();
        GSPerfCounters::WriteFile(GSPerfCounters::Diff(running, m_stats_written),
                                  GetDrawDumpPath("%05lld_f%05lld_frame_stats.txt", n, f), GSIsHardwareRenderer());
        // Moved on only when a file is written, so the first file after a gap covers the whole
        // gap.
        m_stats_written = running;
    }
}
