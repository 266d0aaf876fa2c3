// Generated VU recompiler code run in process: executable memory in reach of the unit's state and the
// recompiler's constants, a frame that keeps the caller's registers, and a VU1 state to work on.
#pragma once

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/Config.h"
#include "common/emitter/Emitter.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_program_end.h"
#include "core/vu/recompiler/vu_rec_state.h"
#include "core/vu/vu_state.h"
#include "vubridge/shim/qor_vu_shims.h"

namespace vu_rec_test {

using namespace qor::vu;
using namespace qor::vu::rec;

// Room for the largest block the compiler can emit on VU1, and more.
inline constexpr uintptr_t kCodeBytes = 8 << 20;

// Kept beside the code so that generated code reaches them with 32-bit displacements.
struct alignas(16) Operands {
    u32 in[8][4];
    u32 out[8][4];
};

class RecHarness {
public:
    RecHarness() : saved_config_(EmuConfig.Cpu.Recompiler.bitset), saved_fixes_(EmuConfig.Gamefixes.bitset) {
        static VuState anchor_state;  // static storage lies beside the constants of this program
        vu_ = &anchor_state;
        std::memset(vu_, 0, sizeof(*vu_));
        vu_->unit = 1;
        vu_->VF[0].f[3] = 1.0f;
        const auto anchor = reinterpret_cast<uintptr_t>(vu_);
        for (uintptr_t hint : qor::vubridge::vu1CodeCacheHints(anchor, kCodeBytes)) {
            void* p = qor::vubridge::vu1AllocExecutable(hint, kCodeBytes, nullptr);
            if (!p) continue;
            const intptr_t distance = intptr_t(reinterpret_cast<uintptr_t>(p) - anchor);
            if (distance > -0x40000000 && distance < 0x40000000) {
                code_ = static_cast<u8*>(p);
                break;
            }
            qor::vubridge::vu1FreeExecutable(p, kCodeBytes);
        }
        // The recompiler's cells (viBackup, divFlag, the flag instances) are addressed like the state.
        static VuRecState rec_state;
        rec_state.~VuRecState();
        state_ = new (&rec_state) VuRecState();
        state_->vuIndex = 1;
        state_->unit = vu_;
        state_->microMemBytes = kVu1MemSize;
        state_->microMemWords = kVu1MemSize / 4;
        state_->microWordMask = kVu1MemSize / 4 - 1;
        state_->prog.codeStart = code_;
        state_->prog.areaEnd = code_ + kCodeBytes - 512;  // the routines of prepare_runs() lie beyond
        static u32 micro[kVu1MemSize / 4];
        vu_->Micro = reinterpret_cast<u8*>(micro);
        alignas(16) static u8 data[kVu1MemSize];
        vu_->Mem = data;
        state_->regAlloc = std::make_unique<VuRegAllocator>(1, VuRegHome{vu_, &state_->viBackup});
        static Operands operands;
        ops_ = &operands;
        std::memset(ops_, 0, sizeof(*ops_));
    }
    ~RecHarness() {
        if (code_) qor::vubridge::vu1FreeExecutable(code_, kCodeBytes);
        state_->regAlloc.reset();
        EmuConfig.Cpu.Recompiler.bitset = saved_config_;
        EmuConfig.Gamefixes.bitset = saved_fixes_;
    }

    bool ok() const { return code_ != nullptr; }
    VuState& vu() { return *vu_; }
    VuRecState& state() { return *state_; }
    VuRegAllocator& alloc() { return *state_->regAlloc; }
    Operands& ops() { return *ops_; }
    u8* code() { return code_; }

    // Micro memory cleared and holding the (lower, upper) pairs from pair 0.
    void load_micro(const std::vector<std::pair<u32, u32>>& pairs) {
        u32* micro = reinterpret_cast<u32*>(vu_->Micro);
        std::memset(micro, 0, kVu1MemSize);
        for (size_t k = 0; k < pairs.size(); k++) {
            micro[2 * k] = pairs[k].first;
            micro[2 * k + 1] = pairs[k].second;
        }
    }

    // Starts a function: the registers the SysV caller keeps are pushed.
    void begin() {
        SetWritePointer(code_);
        alloc().resetAllocator(false);
        for (const auto& r : kSaved) EmitPushReg(r);
    }
    // Ends it and runs it; code compiled while it runs goes on at `code_end` when given.
    void run(u8* code_end = nullptr) {
        for (int i = int(std::size(kSaved)) - 1; i >= 0; i--) EmitPopReg(kSaved[i]);
        EmitRet();
        if (code_end) SetWritePointer(code_end);
        reinterpret_cast<void (*)()>(code_)();
    }

    // What a whole run needs: a VU0 beside the unit (it holds FBRST and VPU-STAT), the routine a program
    // end jumps to (it closes the frame of begin() and returns to the test) and the routine that keeps
    // a block's entry state. Both are made at the end of the code area, away from what begin() writes.
    void prepare_runs() {
        static VuState vu0;
        vu0 = VuState{};
        vu_->other = &vu0;
        u8* const resume = GetWritePointer();
        SetWritePointer(code_ + kCodeBytes - 256);
        state_->exitFunc = GetWritePointer();
        for (int i = int(std::size(kSaved)) - 1; i >= 0; i--) EmitPopReg(kSaved[i]);
        EmitRet();
        SetWritePointer(code_ + kCodeBytes - 512);
        state_->copyPipelineState = emitCopyPipelineState(*state_);
        SetWritePointer(resume);
    }

    // One lower instruction at word index `pc`, analysed and, unless analysis made it a no-op, compiled
    // with the registers flushed and run. Micro memory holds `running` (the word itself when 0).
    bool compile_one(VuRecEmitter emit, u32 word, u32 pc = 8, u32 running = 0) {
        VuRecState& s = state();
        s.prog.ctx.curPC = pc;
        s.currentWord = word;
        reinterpret_cast<u32*>(vu_->Micro)[pc] = running ? running : word;
        currentInfo(s) = InstructionInfo{};
        s.prog.ctx.scratch = CycleScratch{};
        emit(s, kPassAnalyse);
        if (currentInfo(s).lower.isNop) return false;
        begin();
        emit(s, kPassEmit);
        alloc().flushAll();
        run();
        return true;
    }

private:
    static constexpr EmitterRegister kSaved[] = {x86::RBX, x86::RBP, x86::R12, x86::R13, x86::R14, x86::R15,
                                                 x86::RAX};  // rax keeps the stack 16-byte aligned
    u32 saved_config_;
    u32 saved_fixes_;
    VuState* vu_ = nullptr;
    u8* code_ = nullptr;
    VuRecState* state_ = nullptr;
    Operands* ops_ = nullptr;
};

}  // namespace vu_rec_test
