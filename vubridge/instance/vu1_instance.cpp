/*
 * Runs VU1 programs on one of two backends, a recompiler or an interpreter, behind one set of
 * calls. open_engine zeroes the memories, binds both VU states and picks the backend; write_micro
 * and set_regs then load code and registers, execute starts a program and continue_run resumes one
 * that used up its budget. The running bit in VU0's VPU_STAT links the runs: execute sets it and
 * running() tests it. Options go through the global EmuConfig, and a changed one resets the
 * recompiler.
 */
#include "vubridge/instance/vu1_instance.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/Config.h"
#include "common/Console.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_unit.h"
#include "core/vu/vu_interpreter.h"

namespace qor::vubridge {

using namespace qor::vu;

namespace {
constexpr uint32_t kVuControlWord = 0xFFC0;  // round toward zero, flush to zero, denormals are zero, masked
constexpr uint32_t kForceStopCycles = 3'000'000;
// What stays free at the end of the recompiler's code area: a run that ends inside it empties the cache.
constexpr uint32_t kCodeAreaMargin = 0x300000;
constexpr uint32_t kGamefixIbitHack = 12, kGamefixXgKickHack = 15, kGamefixVuAddSubHack = 11;

// Switches the thread to the VU's control word for the life of a run and restores the caller's.
class VuControlWord {
public:
    // Reads the word before the switch, so the sink gets the caller's mode and not the VU's.
    explicit VuControlWord(Vu1XgkickSink& sink) : saved_(_mm_getcsr()) {
        sink.save_host_mxcsr(saved_);
        _mm_setcsr(kVuControlWord);
    }
    ~VuControlWord() { _mm_setcsr(saved_); }

private:
    uint32_t saved_;
};
}  // namespace

uint32_t Vu1Glue::gif_packet_size(const uint8_t* mem, uint32_t offset) {
    // The interpreter sends tag by tag: the partial walk.
    return qor::vu::vu1GsPacketSize(0, mem, offset, 0xFFFFFFFF, false, false);
}

void Vu1Glue::wait_vu1_stopped() {
    // VU0 never runs in this library; should it, finish VU1's program on this thread, within a bound.
    vu_execute(*vu1, kForceStopCycles);
}

// The memory pointers stay null until clear_state binds them. The EmuConfig values set here last
// only until fill_config overwrites them on open.
Vu1Instance::Vu1Instance() {
    vu0.Mem = vu0.Micro = nullptr;
    vu1.Mem = vu1.Micro = nullptr;
    // The core's logger stays silent inside this library.
    SetConsoleLogLevel(LogLevel::None);
    SetDebugOutputLogLevel(LogLevel::None);
    auto& rec = EmuConfig.Cpu.Recompiler;
    rec.EnableVU1 = true;
    rec.vu0Overflow = rec.vu1Overflow = true;
    EmuConfig.Speedhacks.vuFlagHack = true;
    EmuConfig.Speedhacks.vu1Instant = true;
    processor = vu1ProbeProcessor();
    sink.save_host_mxcsr(_mm_getcsr());
    glue.sink = &sink;
    glue.vu1 = &vu1;
}

// Leaves total_cycles alone, so the count runs on through a reset() and starts over in
// open_engine.
void Vu1Instance::clear_state() {
    vu_bind(vu0, 0, vu0_data, vu0_micro, &vu1, &glue);
    vu_bind(vu1, 1, vu1_data, vu1_micro, &vu0, &glue);
    ee_cycle = 0;
    glue.top = glue.itop = 0;
    glue.pending_interrupts = 0;
    vif1_stat = 0;
    sink.reset();
}

void Vu1Instance::fill_config() {
    auto& rec = EmuConfig.Cpu.Recompiler;
    rec.EnableVU1 = engine == 0;
    rec.EnableVU0 = false;
    // The clamp levels add up: 1 turns on overflow, 2 adds the extra overflow, 3 adds the sign
    // overflow, and 0 leaves all of them off.
    rec.vu0Overflow = rec.vu1Overflow = clamp_mode > 0;
    rec.vu0ExtraOverflow = rec.vu1ExtraOverflow = clamp_mode >= 2;
    rec.vu0SignOverflow = rec.vu1SignOverflow = clamp_mode > 2;
    rec.vu0Underflow = rec.vu1Underflow = false;
    EmuConfig.Cpu.FPUFPCR.bitmask = EmuConfig.Cpu.FPUDivFPCR.bitmask = kVuControlWord;
    EmuConfig.Cpu.VU0FPCR.bitmask = EmuConfig.Cpu.VU1FPCR.bitmask = kVuControlWord;
    EmuConfig.Speedhacks.vuFlagHack = flag_option;
    EmuConfig.Speedhacks.vuThread = false;
    EmuConfig.Speedhacks.vu1Instant = true;
    EmuConfig.Gamefixes.Set(kGamefixIbitHack, ibit_option);
    EmuConfig.Gamefixes.Set(kGamefixXgKickHack, xgkick_option);
    EmuConfig.Gamefixes.Set(kGamefixVuAddSubHack, false);
}

// Returns 0 on success and 1 on refusal. The refusals all come before the first member is written,
// so a refused call leaves the instance as it was.
int32_t Vu1Instance::open_engine(uint32_t engine_choice, qor_vu1_xgkick_fn callback, uint64_t user) {
    if (open) {
        std::fprintf(stderr, "[qor-vu] a VU1 is already open\n");
        return 1;
    }
    if (engine_choice >= 2) {
        std::fprintf(stderr, "[qor-vu] unknown engine %d\n", int(engine_choice));
        return 1;
    }
    if (engine_choice == kVu1EngineRecompiler && !reserve_code_cache()) return 1;
    engine = int32_t(engine_choice);
    UseVexEncoding = processor.vector_level > 0;
    std::memset(vu0_data, 0, sizeof(vu0_data));
    std::memset(vu0_micro, 0, sizeof(vu0_micro));
    std::memset(vu1_data, 0, sizeof(vu1_data));
    std::memset(vu1_micro, 0, sizeof(vu1_micro));
    clear_state();
    // Reads engine, so it must follow the assignment above, and it must precede start_recompiler,
    // whose reset then sees these options.
    fill_config();
    sink.set_callback(callback, user);
    if (engine == kVu1EngineRecompiler) start_recompiler();
    vu1_backend = engine == kVu1EngineRecompiler ? static_cast<BaseVUmicroCPU*>(&rec_vu1) : &interp_vu1;
    interp_vu1.Reset();
    total_cycles = 0;
    open = true;
    return 0;
}

bool Vu1Instance::reserve_code_cache() {
    const auto anchor = reinterpret_cast<uintptr_t>(&vu0);
    std::string error;
    if (!vu1ReserveCodeCache(anchor, kVu1CodeCacheSize, &error)) {
        std::fprintf(stderr, "[qor-vu] %s\n", error.c_str());
        return false;
    }
    if (!vu1CodeCacheInReach(anchor)) {
        // Generated code reaches the VU state with 32-bit displacements, which would miss it from there.
        vu1FreeCodeCache();
        std::fprintf(stderr, "[qor-vu] the VU recompiler's code cache could not be placed within 1 GiB of the VU state; "
                             "engine 0 is refused\n");
        return false;
    }
    return true;
}

// Needs the code cache that reserve_code_cache set up, and vu1 already bound by clear_state.
void Vu1Instance::start_recompiler() {
    rec.vifTop = &glue.top;
    rec.vifItop = &glue.itop;
    qor::vu::rec::initUnit(rec, 1, &vu1, GetCodePtr(kVu1RecompilerCodeOffset),
                           kVu1RecompilerCodeEnd - kVu1RecompilerCodeOffset, kCodeAreaMargin);
    rec_vu1.Reset();
}

// Shuts the recompiler down before freeing the cache its code lies in, then points the backend at
// the interpreter. A second call does nothing.
void Vu1Instance::close() {
    if (!open) return;
    if (engine == kVu1EngineRecompiler) {
        rec_vu1.Shutdown();
        vu1FreeCodeCache();
    }
    vu1_backend = &interp_vu1;
    sink.set_callback(nullptr, 0);
    open = false;
    engine = -1;
}

void Vu1Instance::reset() {
    if (!open) return;
    clear_state();
    if (engine == kVu1EngineRecompiler) rec_vu1.Reset();
    interp_vu1.Reset();
}

// Returns 1 for an unknown type or a value out of range, storing nothing. On a closed instance the
// value is only kept, and the next open_engine applies it.
int32_t Vu1Instance::set_option(uint32_t type, uint32_t value) {
    bool changed = false;
    switch (type) {
        case kVu1OptionClampMode:
            if (value > 3) return 1;
            changed = clamp_mode != int32_t(value);
            clamp_mode = int32_t(value);
            break;
        case kVu1OptionFlagHack:
        case kVu1OptionIbitHack:
        case kVu1OptionXgkickHack: {
            if (value > 1) return 1;
            bool& option = type == kVu1OptionFlagHack ? flag_option : type == kVu1OptionIbitHack ? ibit_option : xgkick_option;
            changed = option != (value != 0);
            option = value != 0;
            break;
        }
        default: return 1;
    }
    if (!open) return 0;
    fill_config();
    // Compiled code holds the options it was compiled with.
    if (changed && engine == kVu1EngineRecompiler) rec_vu1.Reset();
    return 0;
}

// Code must be written after open_engine, which zeroes the micro memory.
void Vu1Instance::write_micro(uint32_t address, const void* source, uint32_t length) {
    if (!source) return;
    const auto* src = static_cast<const uint8_t*>(source);
    const uint32_t offset = address & (kVu1MemSize - 1);
    // At most one full memory is copied, so the wrapped part ends at or before offset and cannot
    // overwrite the first part.
    length = std::min(length, kVu1MemSize);
    // Splits a write that runs past the end: with 0x4000 bytes of memory, 0x20 bytes at 0x3FF0 put
    // 0x10 at the end and 0x10 at address 0.
    const uint32_t first = std::min(length, kVu1MemSize - offset);
    std::memcpy(vu1_micro + offset, src, first);
    // The backend must hear of each range written, or it could go on running code compiled from
    // the old bytes.
    if (open) vu1_backend->Clear(offset, first);
    if (length > first) {
        std::memcpy(vu1_micro, src + first, length - first);
        if (open) vu1_backend->Clear(0, length - first);
    }
}

void Vu1Instance::set_regs(const float* vf, const VuIntRegs* vi) {
    // Register 0 is skipped, since the VU fixes VF0 at (0, 0, 0, 1); VI0, always zero, is skipped
    // below too.
    if (vf) std::memcpy(&vu1.VF[1], vf + 4, 31 * 16);
    if (!vi) return;
    const uint32_t* w = vi->words;
    for (uint32_t n = 1; n < 16; n++) vu1.VI[n].u[0] = w[n] & 0xFFFF;
    vu1.VI[REG_STATUS_FLAG].u[0] = vu1.statusflag = w[16];
    vu1.VI[REG_MAC_FLAG].u[0] = vu1.macflag = w[17];
    vu1.VI[REG_CLIP_FLAG].u[0] = vu1.clipflag = w[18];
    // Rearranges the status bits for micro_statusflags: bits 0-1 go to 11-12, 2-5 to 16-19, 6-7 to
    // 3-4 and 8-11 to 22-25. A status of 0x41 becomes 0x808.
    const uint32_t status_instance = ((w[16] >> 3) & 0x18) | ((w[16] << 11) & 0x1800) | ((w[16] << 14) & 0x3CF0000);
    // All four instances get the same flags, so the program sees these values whichever instance
    // it reads.
    for (int i = 0; i < 4; i++) {
        vu1.micro_statusflags[i] = status_instance;
        vu1.micro_macflags[i] = w[17];
        vu1.micro_clipflags[i] = w[18];
    }
    vu1.VI[REG_R].u[0] = w[20];
    vu1.VI[REG_I].u[0] = w[21];
    // The pending copy is set too, so no older quotient waits behind the new one; P is treated
    // alike.
    vu1.VI[REG_Q].u[0] = vu1.pending_q.u[0] = w[22];
    vu1.VI[REG_P].u[0] = vu1.pending_p.u[0] = w[23];
    vu1.VI[REG_TPC].u[0] = w[26] & 0x7FF;
}

void Vu1Instance::get_regs(float* vf, VuIntRegs* vi) const {
    if (vf) std::memcpy(vf, vu1.VF, sizeof(vu1.VF));
    if (!vi) return;
    std::memset(vi, 0, sizeof(*vi));
    uint32_t* w = vi->words;
    for (uint32_t n = 0; n < 16; n++) w[n] = vu1.VI[n].u[0] & 0xFFFF;
    // Indices not listed, such as 19 and 24, keep the zero from the memset.
    for (uint32_t n : {16u, 17u, 18u, 20u, 21u, 22u, 23u, 26u, 28u}) w[n] = vu1.VI[n].u[0];
    // VPU_STAT is held among VU0's registers, even for VU1's state. set_regs does not take this
    // word back.
    w[29] = vu0.VI[REG_VPU_STAT].u[0];
}

uint32_t Vu1Instance::run_budget(uint32_t cycles) {
    ee_cycle = vu1.cycle;
    const uint64_t before = vu1.cycle;
    vu1_backend->Execute(cycles);
    // Counts by how far vu1.cycle moved, not by the budget, since a program can end early.
    const auto ran = uint32_t(vu1.cycle - before);
    total_cycles += ran;
    return ran;
}

// Returns the cycles run, including those spent finishing a program that was still running, or 0
// when closed.
uint32_t Vu1Instance::execute(uint32_t address, uint32_t cycles) {
    if (!open) return 0;
    VuControlWord control(sink);
    uint32_t ran = 0;
    uint32_t& vpu_stat = vu0.VI[REG_VPU_STAT].u[0];
    if (vpu_stat & kVpuVu1Running) {
        ran += run_budget(kForceStopCycles);
        if (vpu_stat & kVpuVu1Running) {
            std::fprintf(stderr, "[qor-vu] force-stopping the previous VU1 program, it ran for too long\n");
            // The old program is dropped with its branch and E-bit state, which would otherwise
            // carry over into the new one.
            vpu_stat &= ~kVpuVu1Running;
            vu1.branch = 0;
            vu1.ebit = 0;
        }
    }
    // Clears VU1's byte of the register, bits 8-15, before setting the running bit; VU0's low byte
    // stays.
    vpu_stat = (vpu_stat & ~0xFF00u) | kVpuVu1Running;
    // All ones means start at the current TPC. Otherwise the byte address becomes an index of
    // 8-byte instructions that wraps: 0x4008 gives 0x801, then 1.
    if (address != 0xFFFFFFFF) vu1.VI[REG_TPC].u[0] = (address >> 3) & 0x7FF;
    vu1_backend->SetStartPC(vu1.VI[REG_TPC].u[0] * 8);
    ran += run_budget(cycles);
    return ran;
}

// Resumes where the program stopped, setting no start address; returns 0 when closed or when no
// program is running.
uint32_t Vu1Instance::continue_run(uint32_t cycles) {
    if (!running()) return 0;
    VuControlWord control(sink);
    return run_budget(cycles);
}

bool Vu1Instance::running() const { return open && (vu0.VI[REG_VPU_STAT].u[0] & kVpuVu1Running); }

// Built at the first call. EmuConfig is shared by the whole process, so a second instance would
// overwrite this one's options.
Vu1Instance& vu1_instance() {
    static Vu1Instance instance;
    return instance;
}

}  // namespace qor::vubridge
