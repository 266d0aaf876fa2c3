// A small host for running generated game modules in tests: guest RAM, the dense function table, the
// host function table and a run loop that continues at pc as the EE scheduler does.
#pragma once

#include "sdk/host/game_module/game_module.h"
#include "tests/tools/kiro_recomp/guarded_memory.h"
#include "tests/tools/kiro_recomp/guest_symbols.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace kiro_test {

class ModuleHarness {
public:
    static constexpr uint32_t kRamSize = 0x02000000;

    ModuleHarness(const std::string& module_path, const std::string& elf_path);
    ~ModuleHarness();
    ModuleHarness(const ModuleHarness&) = delete;
    ModuleHarness& operator=(const ModuleHarness&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // A function's address, else a data object's; throws where the name is neither.
    uint32_t symbol(const std::string& name) const;
    // A function's address; throws, saying so, where the name is only data.
    uint32_t function(const std::string& name) const;
    // Runs the guest function at address with a0-a3 set, until it returns; gives v0 (low doubleword).
    uint64_t call(uint32_t address, std::initializer_list<uint64_t> args = {});
    uint64_t call(const std::string& name, std::initializer_list<uint64_t> args = {}) {
        return call(function(name), args);
    }

    R5900Context& ctx() { return *ctx_; }
    uint8_t* ram() { return ram_.data(); }
    uint8_t* scratchpad() { return scratchpad_.data(); }
    uint32_t read32(uint32_t a) const;
    void write32(uint32_t a, uint32_t v);
    RuntimeStartBlock& block() { return *block_; }
    // The function table's entry for a guest function (a test puts a host function there, as a patch does).
    NativeGuestFunction& slot(uint32_t address) { return table_[address >> 2]; }

    // What the host entries saw.
    std::vector<uint32_t> syscalls;        // encoded numbers
    std::vector<uint32_t> exceptions;      // raised codes
    std::vector<uint32_t> slow_writes;     // addresses written through the host entries
    std::vector<uint32_t> generated_calls; // generated slot numbers called
    std::vector<std::string> named_calls;  // host handlers called by name
    // The DMA controller's registers 0x1000E000-0x1000E0FF (D_CTRL, D_STAT, D_PCR, ...), as plain words.
    std::array<uint32_t, 64> dmac_registers{};
    uint64_t dispatches = 0;
    // With keep_resumptions, the context at each dispatch of a call after its first: what a function that
    // left (at a checkpoint, a call's return) gave the run loop.
    bool keep_resumptions = false;
    std::vector<R5900Context> resumptions;
    std::vector<uint32_t> resumed_at; // the pc of each dispatch of a call after its first, always
    uint64_t checkpoints = 0;
    uint64_t timer_updates = 0; // each sets the countdown to 1000
    std::function<void()> on_timer_update; // what the host does besides, as a DMA into RAM would
    // What a read through the host entries sets off (at its address), as a register read that starts a DMA would.
    std::function<void(uint32_t)> on_slow_read;
    uint64_t iop_flushes = 0;   // each runs the IOP's cycles off
    // Each checkpoint ('c'), timer update ('t'), IOP flush ('i') and exception ('x') with the cycle count it saw.
    std::vector<std::pair<char, uint64_t>> host_acts;
    uint64_t acts_from = 0; // the cycle count where a caller's run began
    // Where a caller sets the host's float mode (MXCSR's control bits) it calls with: the acts that found another
    // (generated code that changes the mode puts it back before the host runs).
    unsigned host_mode = 0;
    bool host_mode_kept = false;
    uint64_t host_mode_changes = 0;

private:
    friend struct HarnessEntries;
    void act(char kind) {
        if (host_acts.size() < 65536) host_acts.emplace_back(kind, block_->cycle_count);
#if defined(__SSE__)
        if (host_mode_kept && (_mm_getcsr() & 0xFFC0u) != host_mode) ++host_mode_changes;
#endif
    }
    std::string error_;
    void* library_ = nullptr;
    GuardedMemory ram_; // a masked lane's load past RAM's end faults, as no heap block's would
    std::array<uint8_t, 0x4000> scratchpad_{};
    std::unique_ptr<R5900Context> ctx_;
    alignas(16) std::array<uint8_t, 4096> runtime_{}; // starts with the RuntimeStartBlock
    RuntimeStartBlock* block_ = nullptr;
    std::vector<NativeGuestFunction> table_;
    HostFunctionTable host_{};
    RuntimeBinding binding_{};
    GuestSymbols symbols_;

    PS2Runtime* runtime() { return reinterpret_cast<PS2Runtime*>(runtime_.data()); }
};

} // namespace kiro_test
