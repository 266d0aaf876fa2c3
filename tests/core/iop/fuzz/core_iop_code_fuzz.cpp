// Random IOP code on the core IOP's interpreter or recompiler: words at 0x1000 and in the hardware page's reach, registers from the input,
// a few bounded slices. Any host fault or a write outside IOP memory is a finding.
#include "core/ee/memory/EeMemory.h"
#include "core/iop/interpreter/IopInterpreter.h"
#include "core/iop/machine/IopMachine.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/recompiler/IopRecompiler.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = IopCoreReset(kIopRamSize);
    if (!ready || size < 128) return 0;
    IopCpuReset();
    u32 regs[32];
    std::memcpy(regs, data, sizeof regs);
    std::memcpy(iopRegs.gpr, regs, sizeof regs);
    iopRegs.gpr[0] = 0;
    iopRegs.cop0[IopCop0Status] = regs[1] & 0x00410F01;
    const size_t words = (size - 128) / 4;
    for (size_t i = 0; i < words && i < 0x4000; ++i) {
        u32 w;
        std::memcpy(&w, data + 128 + 4 * i, 4);
        IopMemWrite32(0x1000 + 4 * static_cast<u32>(i), w);
    }
    // The first byte chooses the CPU: the recompiler's code must stay inside its own area whatever it runs.
    iopCpu = (data[0] & 1) ? &IopRecompilerCpu : &IopInterpreterCpu;
    if (data[0] & 1) iopCpu->Reset();
    iopRegs.pc = 0x1000;
    for (int slice = 0; slice < 8; ++slice) iopCpu->ExecuteBlock(4096);
    return 0;
}
