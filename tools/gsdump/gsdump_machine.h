#pragma once
// The replayer's machine over the graphics library's exports: GS packets, vsyncs, FIFO reads and the
// state load go to the library headless; the EE and IOP are the replayer's stand-ins.

#include "GS/GSDumpReplayer/GSDumpReplayer.h"
#include "gsbridge/qor_gs_exports.h"

#include <string>
#include <vector>

struct GsDumpRunOptions {
    std::string png_dir;    // a PNG per vsync when the renderer gives a picture; empty: none
    float speed = 0.0f;     // 0 unlimited, 1 the console's 60 fields a second
    bool stats = false;     // a line per half-second publication of the library's performance figures
};

class GsDumpLibraryMachine final : public GSDumpReplayerMachine {
public:
    explicit GsDumpLibraryMachine(GsDumpRunOptions options);

    u8* PrivRegs() override { return m_regs.data(); }
    bool LoadState(const u8* data, size_t size) override;
    void SendPacket(u32 path_index, const u8* data, u32 size) override;
    void SendVsync(u8 field) override;
    void ReadFifo(u8* dst, u32 qwc) override;
    float TargetSpeed() override { return m_options.speed; }
    void RequestShutdown() override { m_shutdown = true; }
    void ReportError(const std::string& title, const std::string& message) override;
    // The performance sums so far (with --stats).
    const GSBridgePerformance& Stats() const { return m_stats; }
    void SetCpus(const GSDumpReplayerEEInterface* ee, const GSDumpReplayerIOPInterface* iop) override;

    const GSDumpReplayerEEInterface* Ee() const { return m_ee; }
    bool ShutdownRequested() const { return m_shutdown; }
    u64 Vsyncs() const { return m_vsyncs; }
    u64 Pictures() const { return m_pictures; }
    u64 Bytes() const { return m_bytes; }
    bool Failed() const { return m_failed; }

private:
    void PrintStats();

    GsDumpRunOptions m_options;
    std::vector<u8> m_regs;
    std::vector<u8> m_picture;
    const GSDumpReplayerEEInterface* m_ee = nullptr;
    bool m_shutdown = false;
    bool m_failed = false;
    u64 m_vsyncs = 0, m_pictures = 0, m_bytes = 0;
    GSBridgePerformance m_stats{};
};
