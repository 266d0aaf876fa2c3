/*
 * Feeds a recorded dump to a software renderer installed in the library's globals. RecordedDump
 * reads the file or keeps the error text, and DumpReplay sets up configuration, device and
 * renderer in that order before restoring the saved state. Play can then be called repeatedly,
 * each pass going on from the state the last one left. The dump is held by reference and must
 * outlive the replay, and since the globals are replaced, only one replay can be in place at a
 * time.
 */
#include "tests/GS/bench/dump_replay.h"

#include "GS/GS/GS.h"
#include "GS/GSState/GSConfig.h"

#include <algorithm>
#include <chrono>
#include <cstring>

RecordedDump::RecordedDump(const std::string& path) {
    Error e;
    file = GSDumpFile::OpenGSDump(path.c_str(), &e);
    if (!file || !file->ReadFile(&e)) {
        error = path + ": " + e.GetDescription();
        file.reset();
    }
}

DumpReplay::DumpReplay(const GSDumpFile& dump, std::unique_ptr<IRasterizer> rasterizer)
    : m_dump(dump), m_regs(GSAllocateAligned(kGSDumpRegsSize)), m_staging(GSAllocateAligned(16)) {
    GSConfig = ZamrixConfig::GSOptions();
    g_gs_device = std::make_unique<GSDevice>();
    g_gs_device->Create(0, false);
    std::memcpy(m_regs.get(), dump.GetRegsData().data(), std::min<size_t>(kGSDumpRegsSize, dump.GetRegsData().size()));
    auto renderer = std::make_unique<GSRendererSW>(std::move(rasterizer));
    // Ownership goes to the global, so a plain pointer is kept for the calls that need the
    // software renderer's own type.
    m_sw = renderer.get();
    g_gs_renderer = std::move(renderer);
    g_gs_renderer->SetRegsMem(m_regs.get());
    const std::vector<u8>& blob = dump.GetStateData();
    const GSFreezeData fd{static_cast<s32>(blob.size()), const_cast<u8*>(blob.data())};
    g_gs_renderer->Defrost(&fd);
}

DumpReplay::~DumpReplay() {
    g_gs_renderer->Destroy();
    g_gs_renderer.reset();
    g_gs_device.reset();
}

DumpReplay::Pass DumpReplay::Play(bool present) {
    Pass pass;
    for (const GSDumpPacket& p : m_dump.GetPackets()) {
        switch (p.id) {
        case GSDumpPacketType::Transfer:
            if (p.length < 16) break;
            if (p.length > m_staging_size) {
                m_staging = GSAllocateAligned(p.length);
                m_staging_size = p.length;
            }
            std::memcpy(m_staging.get(), p.data, p.length);
            // The length is passed in 16-byte units, so a tail is dropped: 40 bytes send 2 units.
            m_sw->Transfer(m_staging.get(), p.length / 16);
            pass.bytes += p.length;
            break;
        case GSDumpPacketType::VSync:
            m_sw->Flush(GSFlushVSync);
            m_sw->Sync(0);
            if (present) {
                const auto start = std::chrono::steady_clock::now();
                GSvsync((p.data ? p.data[0] : 0) & 1, true);
                pass.present_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            } else {
                m_sw->TextureCache().IncAge();
            }
            ++pass.fields;
            break;
        case GSDumpPacketType::Registers:
            // Overwrites the block the renderer was given in the constructor, so no new SetRegsMem
            // call is needed.
            std::memcpy(m_regs.get(), p.data, std::min<size_t>(kGSDumpRegsSize, p.length));
            break;
        default: break;
        }
    }
    return pass;
}
