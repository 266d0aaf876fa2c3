/*
 * Stands in for the EE and IOP while a GS dump replays. The replayer calls one DumpMachine to load
 * GS state, send path data, post vsyncs and read the FIFO, and these calls end in GS thread
 * commands or writes to the privileged-register page. Control from the VM comes the other way: the
 * executor table forwards reset, step, execute and exit to the interface the replayer supplied
 * through SetCpus. Until that interface is set, those entries do nothing.
 */
#include "core/VMBoot/VMDumpMachine.h"

#include "core/GSPrivRegs/GSPrivRegs.h"
#include "core/Gif/GifUnit.h"
#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMElf.h"
#include "core/VMManager/VMHotkeyNeighbours.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMSpeed.h"
#include "core/ee/gif/EeGif.h"
#include "core/ee/state/R5900.h"

#include "GS/GSDumpReplayer/GSDumpReplayer.h"
#include "common/Host.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr u32 kCsrField = 1u << 13;

class DumpMachine final : public GSDumpReplayerMachine {
public:
    u8* PrivRegs() override { return GSPrivRegs::Page(); }
    bool LoadState(const u8* data, size_t size) override {
        // The freeze structure carries the size as an int, so anything above 0x7FFFFFFF is refused
        // before the cast could turn it negative.
        if (!MTGS::IsOpen() || size > 0x7FFFFFFF) return false;
        GSFreezeData fd{static_cast<int>(size), const_cast<u8*>(data)};
        return MTGS::Freeze(0, &fd) == 0;
    }
    // Each piece waits for the GS thread to be done with the path's buffer, then goes in at its start.
    void SendPacket(u32 path_index, const u8* data, u32 size) override {
        Gif::GifPath& path = EeGifUnit().Path(path_index);
        constexpr u32 kPiece = Gif::GifPath::kBufferSize;
        for (u32 done = 0; done < size;) {
            // A packet of kPiece + 16 bytes goes as two sends, kPiece and then 16; an empty packet
            // sends nothing. Since each piece starts at offset 0, skipping the wait would
            // overwrite bytes still in flight.
            const u32 n = std::min(size - done, kPiece);
            if (path.InFlight().load() != 0) MTGS::WaitGS(false);
            std::memcpy(path.Buffer(), data + done, n);
            MTGS::SendPathPacket(0, n, path_index);
            done += n;
        }
    }
    void SendVsync(u8 field) override {
        u8* csr = GSPrivRegs::Page() + 0x1000;
        u32 v;
        std::memcpy(&v, csr, 4);
        // Only the lowest bit of field counts, so 1 and 3 set the CSR bit while 0 and 2 clear it;
        // the register's other bits keep their values.
        v = (field & 1) ? (v | kCsrField) : (v & ~kCsrField);
        std::memcpy(csr, &v, 4);
        MTGS::PostVsyncStart(true);
    }
    void ReadFifo(u8* dst, u32 qwc) override {
        if (qwc) MTGS::ReadFIFO(dst, qwc);
    }
    float TargetSpeed() override { return VMManager::GetTargetSpeed(); }
    void OnVSyncFrame() override {
        VMManager::OnVSyncFrame();
        VMManager::PollInputOnVSync();
        if (VMManager::ShouldExitExecution()) GSDumpReplayer::ExitExecution();
    }
    // The replay has run its passes: the host is asked to end the VM, which stops meanwhile.
    void RequestShutdown() override {
        HostHooks::RequestShutdown(false, true, false);
        VMManager::SetPaused(true);
        GSDumpReplayer::ExitExecution();
    }
    void ReportError(const std::string& title, const std::string& message) override {
        Host::ReportErrorAsync(title, message);
    }
    void SetCpus(const GSDumpReplayerEEInterface* e, const GSDumpReplayerIOPInterface*) override { ee = e; }

    const GSDumpReplayerEEInterface* ee = nullptr;
};

DumpMachine& machine() {
    static DumpMachine m;
    return m;
}

void ee_nothing() {}
void ee_reset() {
    if (machine().ee) machine().ee->reset();
}
void ee_step() {
    if (machine().ee) machine().ee->step();
}
int ee_execute() {
    if (machine().ee) machine().ee->execute();
    return 0;
}
void ee_exit() {
    if (machine().ee) machine().ee->exit_execution();
}
void ee_clear(u32, u32) {}

// The entries are positional and must follow the order of R5900Cpu's members.
const R5900Cpu kDumpCpu = {ee_nothing, ee_nothing, ee_reset, ee_step, ee_execute, ee_exit, ee_nothing, ee_clear};

} // namespace

bool VMDumpMachineOpen(const std::string& path, Error* error) {
    return GSDumpReplayer::Initialize(path.c_str(), machine(), error);
}

void VMDumpMachineClose() {
    // The check lets a close come when no dump is being replayed.
    if (GSDumpReplayer::IsReplayingDump()) GSDumpReplayer::Shutdown();
}

const R5900Cpu* VMDumpMachineCpu() {
    return &kDumpCpu;
}
