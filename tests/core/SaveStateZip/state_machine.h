#pragma once
// The machine a save state is taken of in the tests and the benchmark: a reset EE machine and IOP, and the GS
// thread (software renderer) reading the EE's privileged register page, with no GIF traffic.

#include "core/MTGS/MTGS.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/counters/IopCounters.h"
#include "core/iop/machine/IopMachine.h"

#include "common/Config.h"

#include <atomic>
#include <vector>

namespace save_state_test {

class StateMachine {
public:
    // False when the EE memory or the GS thread cannot be had.
    bool Start(bool extended_ram = false) {
        if (!EeMachineReset(extended_ram)) return false;
        if (!IopCoreReset(extended_ram ? kIopRamSizeExtended : kIopRamSize)) return false;
        // A load brings the counters back as of their update; a machine saved there saves again the same.
        IopCountersUpdate();
        EmuConfig = ZamrixConfig();
        EmuConfig.GS.Renderer = 13;
        MTGS::Machine m;
        for (u32 i = 0; i < 3; ++i) {
            m.path_buffer[i] = m_unused_path.data();
            m.path_in_flight[i] = &m_in_flight[i];
        }
        m.priv_regs = MemoryGsPrivileged();
        MTGS::SetMachine(m);
        return m_started = MTGS::StartThread();
    }
    ~StateMachine() {
        if (m_started) MTGS::ShutdownThread();
    }

private:
    std::vector<u8> m_unused_path = std::vector<u8>(1 << 16);
    InFlightCount m_in_flight[3];
    bool m_started = false;
};

} // namespace save_state_test
