#include "core/vu_glue/VuRecompilers.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/HostSys.h"
#include "common/emitter/Emitter.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/state/R5900.h"
#include "core/vu/recompiler/vu_rec_backend.h"
#include "core/vu/recompiler/vu_rec_freeze.h"
#include "core/vu/recompiler/vu_rec_host_call.h"
#include "core/vu/recompiler/vu_rec_program_cache.h"
#include "core/vu/recompiler/vu_rec_unit.h"
#include "core/vu_glue/VuExec.h"

#include <algorithm>
#include <memory>

namespace qor::vu {

namespace {

constexpr u32 kVif0Top = 0x10003800 + 0xE0, kVif0Itop = 0x10003800 + 0xD0;
constexpr u32 kVif1Top = 0x10003C00 + 0xE0, kVif1Itop = 0x10003C00 + 0xD0;
constexpr size_t kVu0CodeBytes = 32u << 20, kVu1CodeBytes = 64u << 20;
// What stays free at the end of a unit's area: a run that reaches it empties that unit's cache.
constexpr size_t kCodeMargin = 0x300000;
constexpr u64 kCycleSkipCap = 3000;
// Every byte of the area lies this close to VU0's register file, and the program's other static data lies
// within the same distance of it, so that any two are less than 2 GiB apart.
constexpr size_t kReach = size_t(1) << 30;

// The executable area and its one mapping, released together.
struct CodeArea {
    std::unique_ptr<SharedMemoryMappingArea> area;
    u8* base = nullptr;
    bool refused = false;
    ~CodeArea() {
        if (base) area->Unmap(base, area->Size(), false);
    }
    bool reserve() {
        if (base) return true;
        if (refused) return false;
        area = SharedMemoryMappingArea::CreateNear(kVu0CodeBytes + kVu1CodeBytes, &vu0Regs, kReach);
        if (area) base = area->Map(kNoSharedMemory, 0, area->BasePointer(), area->Size(), PageProtection{1, 1, 1});
        if (!base) {
            area.reset();
            refused = true;
            LogError("The VU recompiler's code area cannot be placed near the VU state; the VUs run on the interpreter.");
        }
        return base != nullptr;
    }
};

// The EE recompiler leaves its base register's anchor in the emitter: VU code, which keeps guest registers
// in that register, is emitted without it, and the EE's emitter state comes back afterwards.
class EmitterStateScope {
public:
    EmitterStateScope() : write_(GetWritePointer()), base_(GetBaseAddress()) { SetBaseAddress(nullptr); }
    ~EmitterStateScope() {
        SetWritePointer(write_);
        SetBaseAddress(base_);
    }
    EmitterStateScope(const EmitterStateScope&) = delete;
    EmitterStateScope& operator=(const EmitterStateScope&) = delete;

private:
    u8* write_;
    const u8* base_;
};

// The recompiler of one unit as the glue runs it.
class GlueRecVU final : public BaseVUmicroCPU {
public:
    GlueRecVU(u32 index, BaseVUmicroCPU& rec) : BaseVUmicroCPU(index, false), rec_(rec) {}
    const char* GetShortName() const override { return rec_.GetShortName(); }
    const char* GetLongName() const override { return rec_.GetLongName(); }
    void Shutdown() override { rec_.Shutdown(); }
    void Reset() override {
        EmitterStateScope scope;
        rec_.Reset();
    }
    void SetStartPC(u32 startPC) override { rec_.SetStartPC(startPC); }
    void Execute(u32 cycles) override {
        VuRegisterFile& unit = m_Idx ? vu1Regs : vu0Regs;
        const u64 start = unit.cycle;
        {
            EmitterStateScope scope;
            rec_.Execute(cycles);
        }
        // The cycle-skip speed hack moves the EE (and VU0 with it) on by a share of each run, capped;
        // VU1 on its own thread books its time through the thread's busy estimate instead.
        const u32 skip = EmuConfig.Speedhacks.EECycleSkip;
        if (skip == 0 || (m_Idx == 1 && Vu1ThreadActive())) return;
        const u64 k = std::min<u64>(unit.cycle - start, kCycleSkipCap) * skip;
        cpuRegs.cycle += k;
        vu0Regs.cycle += k;
    }
    void Step() override {}
    void Clear(u32 address, u32 size) override { rec_.Clear(address, size); }
    void ResumeXGkick() override {
        EmitterStateScope scope;
        rec_.ResumeXGkick();
    }

private:
    BaseVUmicroCPU& rec_;
};

// VU0's reads of VU1's registers wait for the VU1 thread's work, as the interpreter's do.
QOR_VU_REC_HOST_ABI void wait_vu1_thread() {
    if (!Vu1ThreadActive()) return;
    Vu1Thread().wait();
    Vu1Thread().get_changes();
}

CodeArea g_code;
rec::VuRecState g_state[2];
rec::recVU0 g_rec0(g_state[0]);
rec::recVU1 g_rec1(g_state[1]);
GlueRecVU g_glue0(0, g_rec0), g_glue1(1, g_rec1);
bool g_bound[2] = {};

} // namespace

BaseVUmicroCPU* RecompilerVU(u32 unit) {
    unit &= 1;
    if (!g_code.reserve()) return nullptr;
    rec::VuRecState& s = g_state[unit];
    if (!g_bound[unit]) {
        if (unit && !s.vifTop) VuRecSetVif1Registers(nullptr, nullptr);
        // VIF0 has no TOP: VU0's XTOP compiles to nothing, and its slot reads as zero.
        if (!unit) {
            s.vifTop = &DmacHw32(kVif0Top);
            s.vifItop = &DmacHw32(kVif0Itop);
            s.vu1ThreadWait = reinterpret_cast<const void*>(&wait_vu1_thread);
        }
        u8* const area = g_code.base + (unit ? kVu0CodeBytes : 0);
        rec::initUnit(s, unit, unit ? &vu1Regs : &vu0Regs, area, unit ? kVu1CodeBytes : kVu0CodeBytes, kCodeMargin);
        g_bound[unit] = true;
    }
    return unit ? static_cast<BaseVUmicroCPU*>(&g_glue1) : &g_glue0;
}

void VuRecSetVif1Registers(const u32* top, const u32* itop) {
    rec::VuRecState& s = g_state[1];
    top = top ? top : &DmacHw32(kVif1Top);
    itop = itop ? itop : &DmacHw32(kVif1Itop);
    if (s.vifTop == top && s.vifItop == itop) return;
    s.vifTop = top;
    s.vifItop = itop;
    // Compiled programs read the old places.
    if (g_bound[1]) rec::freePrograms(s);
}

bool VuRecFreezePipelineStates(SaveStateBase& state) {
    return rec::freezePipelineStates(state, g_state[0], g_state[1]);
}

} // namespace qor::vu
