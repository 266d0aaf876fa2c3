#include "core/vu/recompiler/vu_rec_unit.h"

#include "common/Console.h"
#include "common/emitter/Emitter.h"
#include "core/vu/recompiler/vu_rec_dispatchers.h"
#include "core/vu/recompiler/vu_rec_program_cache.h"
#include "core/vu/recompiler/vu_rec_program_end.h"

namespace qor::vu::rec {

void initUnit(VuRecState& s, u32 index, VuState* unit, u8* area, size_t bytes, size_t margin) {
    freePrograms(s);
    s.vuIndex = index;
    s.isCop2 = 0;
    s.unit = unit;
    s.dataMemBytes = s.microMemBytes = index ? 0x4000 : 0x1000;
    s.microMemWords = s.microMemBytes / 4;
    s.microWordMask = s.microMemWords - 1;
    s.dispatchArea = area;
    s.cacheBytes = u32(bytes);
    s.prog.codeStart = s.prog.codeWrite = area;
    s.prog.codeEnd = area + bytes - margin;
    s.regAlloc = std::make_unique<VuRegAllocator>(s32(index), VuRegHome{unit, &s.viBackup});
    s.regAlloc->resetAllocator(false);
}

void resetUnit(VuRecState& s) {
    SetWritePointer(s.dispatchArea);
    emitDispatchers(s);
    s.copyPipelineState = emitCopyPipelineState(s);
    s.unit->next_block_cycles = 0;
    s.prog.codeStart = GetWritePointer();
    freePrograms(s);
}

}  // namespace qor::vu::rec
