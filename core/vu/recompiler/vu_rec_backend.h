#pragma once
// The VU recompiler's back ends of VU0 and VU1 over a unit's recompiler state, initialised by its owner
// (initUnit) before the first Reset.

#include "core/vu/recompiler/vu_rec_state.h"
#include "core/vu/vu_backend.h"

namespace qor::vu::rec {

class RecVuBackend : public BaseVUmicroCPU {
public:
    RecVuBackend(u32 index, VuRecState& state) : BaseVUmicroCPU(index, false), s_(state) {}
    ~RecVuBackend() override;
    void Shutdown() override;
    void Reset() override;
    void SetStartPC(u32 startPC) override;
    void Execute(u32 cycles) override;
    void Step() override {}
    // The range is not used: every program is looked up by its micro code again.
    void Clear(u32 address, u32 size) override;

protected:
    VuRecState& s_;
};

class recVU0 final : public RecVuBackend {
public:
    explicit recVU0(VuRecState& state) : RecVuBackend(0, state) {}
    const char* GetShortName() const override { return "vuRec0"; }
    const char* GetLongName() const override { return "VU0 Recompiler"; }
    void ResumeXGkick() override {}
};

class recVU1 final : public RecVuBackend {
public:
    explicit recVU1(VuRecState& state) : RecVuBackend(1, state) {}
    const char* GetShortName() const override { return "vuRec1"; }
    const char* GetLongName() const override { return "VU1 Recompiler"; }
    // A program suspended for a timed XGKICK goes on while VU1 is busy.
    void ResumeXGkick() override;
};

}  // namespace qor::vu::rec
