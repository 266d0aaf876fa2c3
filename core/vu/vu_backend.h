#pragma once
// The back end that runs a VU's micro programs: the interpreter here, the VU recompiler in recompiler/.

#include "common/Types.h"
#include "core/vu/vu_state.h"

namespace qor::vu {

class BaseVUmicroCPU {
public:
    BaseVUmicroCPU(u32 index, bool interpreter) : m_Idx(index), IsInterpreter(interpreter) {}
    virtual ~BaseVUmicroCPU() = default;
    BaseVUmicroCPU(const BaseVUmicroCPU&) = delete;
    BaseVUmicroCPU& operator=(const BaseVUmicroCPU&) = delete;

    virtual const char* GetShortName() const = 0;
    virtual const char* GetLongName() const = 0;
    virtual u32 ZeroQuery() const { return 0; }
    virtual void Shutdown() = 0;
    virtual void Reset() = 0;
    // The start PC in bytes.
    virtual void SetStartPC(u32 startPC) = 0;
    // While the unit is busy, at most `cycles`, the cycles run added to the unit's cycle counter.
    virtual void Execute(u32 cycles) = 0;
    virtual void Step() = 0;
    // Micro memory [address, address + size) was written.
    virtual void Clear(u32 address, u32 size) = 0;
    virtual void ResumeXGkick() = 0;

    const u32 m_Idx;
    const bool IsInterpreter;
};

// The interpreter's back end of one unit.
class InterpVU final : public BaseVUmicroCPU {
public:
    InterpVU(u32 index, VuState& unit) : BaseVUmicroCPU(index, true), unit_(unit) {}
    const char* GetShortName() const override { return m_Idx ? "intVU1" : "intVU0"; }
    const char* GetLongName() const override { return m_Idx ? "VU1 Interpreter" : "VU0 Interpreter"; }
    void Shutdown() override {}
    void Reset() override;
    void SetStartPC(u32 startPC) override { unit_.start_pc = startPC; }
    void Execute(u32 cycles) override;
    void Step() override;
    void Clear(u32, u32) override {}
    void ResumeXGkick() override {}

private:
    VuState& unit_;
};

}  // namespace qor::vu
