#pragma once
// The one VU1 of the library: memories, both unit records, the bits of the machine VU1 code reads, the
// options, and the run entry points the exports call.

#include <cstdint>

#include "core/vu/recompiler/vu_rec_backend.h"
#include "core/vu/recompiler/vu_rec_state.h"
#include "core/vu/vu_backend.h"
#include "core/vu/vu_state.h"
#include "vubridge/qor_vu.h"
#include "vubridge/shim/qor_vu_shims.h"
#include "vubridge/xgkick/vu1_xgkick_sink.h"

namespace qor::vubridge {

using qor::vu::VuState;

class Vu1Glue final : public qor::vu::VuGlue {
public:
    uint32_t top = 0, itop = 0;
    uint32_t pending_interrupts = 0;  // recorded and never read: there is no interrupt controller here
    Vu1XgkickSink* sink = nullptr;
    VuState* vu1 = nullptr;

    uint32_t vif_top() override { return top; }
    uint32_t vif_itop(uint32_t) override { return itop; }
    void raise_interrupt(uint32_t line) override { pending_interrupts |= 1u << (line & 31); }
    uint32_t gif_packet_size(const uint8_t* mem, uint32_t offset) override;
    void gif_send(const uint8_t* data, uint32_t bytes) override { sink->sink(data, bytes); }
    void gif_packet_dropped() override { sink->drop_packet(); }
    void wait_vu1_stopped() override;
};

struct Vu1Instance {
    bool open = false;
    int32_t engine = -1;
    int32_t clamp_mode = 1;
    bool flag_option = true;
    bool ibit_option = false;
    bool xgkick_option = false;
    uint64_t total_cycles = 0;
    uint64_t ee_cycle = 0;
    uint32_t vif1_stat = 0;

    alignas(16) uint8_t vu0_data[qor::vu::kVu0MemSize];
    alignas(16) uint8_t vu0_micro[qor::vu::kVu0MemSize];
    alignas(16) uint8_t vu1_data[qor::vu::kVu1MemSize];
    alignas(16) uint8_t vu1_micro[qor::vu::kVu1MemSize];
    VuState vu0;
    VuState vu1;
    Vu1Glue glue;
    Vu1XgkickSink sink;
    qor::vu::rec::VuRecState rec;  // engine 0's unit, beside the state its generated code addresses
    qor::vu::InterpVU interp_vu1{1, vu1};
    qor::vu::rec::recVU1 rec_vu1{rec};
    qor::vu::BaseVUmicroCPU* vu1_backend = &interp_vu1;  // the engine's
    Vu1ProcessorProbe processor{};  // probed once at load, for the recompiler's encodings

    Vu1Instance();

    int32_t open_engine(uint32_t engine_choice, qor_vu1_xgkick_fn callback, uint64_t user);
    void close();
    void reset();
    int32_t set_option(uint32_t type, uint32_t value);
    void write_micro(uint32_t address, const void* source, uint32_t length);
    void set_regs(const float* vf, const VuIntRegs* vi);
    void get_regs(float* vf, VuIntRegs* vi) const;
    uint32_t execute(uint32_t address, uint32_t cycles);
    uint32_t continue_run(uint32_t cycles);
    bool running() const;

private:
    void clear_state();
    void fill_config();
    bool reserve_code_cache();
    void start_recompiler();
    uint32_t run_budget(uint32_t cycles);
};

// The library's one instance.
Vu1Instance& vu1_instance();

}  // namespace qor::vubridge
