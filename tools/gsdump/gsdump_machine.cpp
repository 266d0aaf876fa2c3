/*
 * Passes a dump's replay on to the graphics library and collects what comes back. Packets, state
 * and FIFO reads are handed straight to the library's exports, while the privileged registers
 * gather in a local block that SendVsync packs and sends with the field. After each vsync it may
 * print performance figures and save a picture, and failures are remembered for the exit code
 * rather than stopping the replay.
 */
#include "tools/gsdump/gsdump_machine.h"

#include "common/image/Image.h"
#include "gsbridge/qor_gs_exports.h"

#include <cstdio>
#include <cstring>

namespace {

// Byte offsets into the register block, in the slot order of GSBridgePrivRegs; slot 15, for
// example, is read from 0x1000.
constexpr u32 kPrivOffsets[19] = {0x0000, 0x0010, 0x0020, 0x0030, 0x0040, 0x0050, 0x0060, 0x0070, 0x0080, 0x0090,
                                  0x00A0, 0x00B0, 0x00C0, 0x00D0, 0x00E0, 0x1000, 0x1010, 0x1040, 0x1080};

} // namespace

// The register block gets its full size here and is not resized later, so the pointer from
// PrivRegs stays valid.
GsDumpLibraryMachine::GsDumpLibraryMachine(GsDumpRunOptions options)
    : m_options(std::move(options)), m_regs(kGSDumpRegsSize) {}

bool GsDumpLibraryMachine::LoadState(const u8* data, size_t size) {
    // A size beyond 32 bits is refused, since the cast would cut it short.
    return size <= 0xFFFFFFFFu && qor_gs_load_state(data, static_cast<uint32_t>(size)) == 0;
}

void GsDumpLibraryMachine::SendPacket(u32 path_index, const u8* data, u32 size) {
    m_bytes += size;
    qor_gs_gif_transfer(path_index + 1, data, size);
}

void GsDumpLibraryMachine::SendVsync(u8 field) {
    GSBridgePrivRegs regs;
    for (int i = 0; i < 19; ++i) std::memcpy(&regs.regs[i], m_regs.data() + kPrivOffsets[i], 8);
    // The library turns the host's field bit into the GS's own, the one a dump records.
    qor_gs_vsync(&regs, (field & 1) ^ 1);
    // Counted before the file is named, so the first vsync's picture is frame_00001.png; a vsync
    // without a picture leaves a gap in the numbers.
    ++m_vsyncs;
    if (m_options.stats) PrintStats();
    if (m_options.png_dir.empty()) return;
    u32 w = 0, h = 0;
    // The null buffer asks for the size alone, which the second call's buffer is then made to fit.
    if (qor_gs_snapshot_rgba(nullptr, &w, &h, 0) == -2 || w == 0 || h == 0) return;
    m_picture.resize(static_cast<size_t>(w) * h * 4);
    if (qor_gs_snapshot_rgba(m_picture.data(), &w, &h, static_cast<int32_t>(m_picture.size())) != 0) return;
    std::vector<u32> pixels(static_cast<size_t>(w) * h);
    std::memcpy(pixels.data(), m_picture.data(), m_picture.size());
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%05llu.png", static_cast<unsigned long long>(m_vsyncs));
    const std::string path = m_options.png_dir + name;
    if (ImageSaveToFile(RGBA8Image(w, h, std::move(pixels)), path.c_str())) ++m_pictures;
    else {
        std::fprintf(stderr, "[qor-gsdump] cannot write %s\n", path.c_str());
        m_failed = true;
    }
}

void GsDumpLibraryMachine::PrintStats() {
    GSBridgePerformance now{};
    // Without a new sample the old sums stay, which also keeps the division below from dividing by
    // zero. If samples go from 3 to 5 and vps from 100 to 220, the line shows 60.
    if (qor_gs_performance(1, &now) != 0 || now.samples <= m_stats.samples) return;
    // The sums grew by one publication's figures.
    const double n = static_cast<double>(now.samples - m_stats.samples);
    std::printf("stats: %.2f vsyncs/s, %.2f frames/s, GS thread %.1f%% %.3f ms, GPU %.3f ms %.1f%%\n",
                (now.vps - m_stats.vps) / n, (now.internal_fps - m_stats.internal_fps) / n,
                (now.gs_usage - m_stats.gs_usage) / n, (now.gs_time - m_stats.gs_time) / n,
                (now.gpu_time - m_stats.gpu_time) / n, (now.gpu_usage - m_stats.gpu_usage) / n);
    std::fflush(stdout);
    m_stats = now;
}

void GsDumpLibraryMachine::ReadFifo(u8* dst, u32 qwc) {
    if (qwc) qor_gs_read_fifo(dst, qwc * 16);
}

void GsDumpLibraryMachine::ReportError(const std::string& title, const std::string& message) {
    std::fprintf(stderr, "[qor-gsdump] %s: %s\n", title.c_str(), message.c_str());
    m_failed = true;
}

void GsDumpLibraryMachine::SetCpus(const GSDumpReplayerEEInterface* ee, const GSDumpReplayerIOPInterface*) { m_ee = ee; }
