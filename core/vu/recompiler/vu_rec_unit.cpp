/*
 * Prepares a vector unit's recompiler state, regenerates its helper code and runs its programs.
 * initUnit records the code area that resetUnit then fills from the start, so it has to come
 * first; program code begins where the helpers end. executeUnit enters generated code through
 * startFunc and enters it again while a run ends with prog.roomExit set.
 */
#include "core/vu/recompiler/vu_rec_unit.h"

#include <algorithm>

#include "common/Console.h"
#include "common/emitter/Emitter.h"
#include "core/vu/recompiler/vu_rec_dispatchers.h"
#include "core/vu/recompiler/vu_rec_program_cache.h"
#include "core/vu/recompiler/vu_rec_program_end.h"
#include "core/vu/vu_interpreter.h"

namespace qor::vu::rec {

void initUnit(VuRecState& s, u32 index, VuState* unit, u8* area, size_t bytes, size_t margin) {
    freePrograms(s);
    s.vuIndex = index;
    s.isCop2 = 0;
    s.unit = unit;
    s.dataMemBytes = s.microMemBytes = index ? 0x4000 : 0x1000;
    s.microMemWords = s.microMemBytes / 4;
    // The mask relies on a power-of-two word count: 0x400 words give 0x3FF.
    s.microWordMask = s.microMemWords - 1;
    s.dispatchArea = area;
    s.cacheBytes = u32(bytes);
    s.prog.codeStart = s.prog.codeWrite = area;
    s.prog.codeEnd = area + bytes - margin;
    s.prog.areaEnd = area + bytes;
    s.regAlloc = std::make_unique<VuRegAllocator>(s32(index), VuRegHome{unit, &s.viBackup});
    s.regAlloc->resetAllocator(false);
}

void resetUnit(VuRecState& s) {
    SetWritePointer(s.dispatchArea);
    emitDispatchers(s);
    s.copyPipelineState = emitCopyPipelineState(s);
    s.roomExitFunc = emitRoomExit(s);
    s.waitVu1Thread = s.vu1ThreadWait ? emitWaitVu1Thread(s) : nullptr;
    s.unit->next_block_cycles = 0;
    s.prog.codeStart = GetWritePointer();
    freePrograms(s);
}

void executeUnit(VuRecState& s, u32 cycles) {
    VuState& vu = *s.unit;
    if (!(vu.vpu_stat() & (s.vuIndex ? kVpuVu1Running : kVpuVu0Running))) return;
    const auto start = reinterpret_cast<VuStartFunction>(s.startFunc);
    u32 pc = vu.VI[REG_TPC].u[0] << 3, left = cycles;
    for (;;) {
        start(pc, left);
        if (!s.prog.roomExit) break;
        // The run left where the code area was full, which is empty now: it goes on from there.
        left -= std::min(left, u32(s.cyclesLeft));
        // After a run TPC counts bytes, so no shift is needed here; the conversion back to 8-byte
        // pairs waits until the loop is done.
        pc = vu.VI[REG_TPC].u[0];
    }
    vu.VI[REG_TPC].u[0] >>= 3;
    if (vu.run_flags & kRunStopInterrupt) {
        // Cleared before the raise, so that one request raises one interrupt.
        vu.run_flags &= ~kRunStopInterrupt;
        if (vu.glue) vu.glue->raise_interrupt(s.vuIndex ? 7 : 6);
    }
}

}  // namespace qor::vu::rec
