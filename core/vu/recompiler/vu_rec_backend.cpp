/*
 * Forwards the back end's calls to the recompiler's unit functions and holds the unit's state by
 * reference. Its programs are freed both on shutdown and on destruction, so freePrograms can run
 * twice on one state.
 */
#include "core/vu/recompiler/vu_rec_backend.h"

#include "core/vu/recompiler/vu_rec_dispatchers.h"
#include "core/vu/recompiler/vu_rec_program_cache.h"
#include "core/vu/recompiler/vu_rec_unit.h"
#include "core/vu/vu_interpreter.h"

namespace qor::vu::rec {

RecVuBackend::~RecVuBackend() { freePrograms(s_); }

void RecVuBackend::Shutdown() { freePrograms(s_); }

void RecVuBackend::Reset() { resetUnit(s_); }

void RecVuBackend::SetStartPC(u32 startPC) { s_.unit->start_pc = startPC; }

void RecVuBackend::Execute(u32 cycles) {
    // VU0 stops at an M-bit pair; that stop is for this run only.
    if (m_Idx == 0) s_.unit->run_flags &= ~2u;
    executeUnit(s_, cycles);
}

void RecVuBackend::Clear(u32, u32) { clearProgramCache(s_); }

void recVU1::ResumeXGkick() {
    // startFuncXG is the entry of generated code, hence the call through a cast.
    if (s_.unit->vpu_stat() & kVpuVu1Running) reinterpret_cast<VuResumeFunction>(s_.startFuncXG)();
}

}  // namespace qor::vu::rec
