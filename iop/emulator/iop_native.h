// The game's IOP sound module translated into native code: the host-side record of it that the emulator
// runs in place of the interpreter, and the emulator's state of that module.
#pragma once

#include "iop/cpu/iop_context.h"
#include "iop/cpu/iop_memory.h"

#include <cstdint>
#include <vector>

namespace kiro::iop {

struct IopNativeDescriptor {
    const char* name = nullptr;
    uint32_t codeBase = 0;
    uint32_t codeSize = 0;
    uint64_t codeHash = 0;
    const uint32_t* entries = nullptr;
    uint32_t entryCount = 0;
    // Runs from ctx.pc for at most budget instructions; the count it ran (0: none).
    uint32_t (*run)(IopContext& ctx, IopMemory& memory, uint32_t budget) = nullptr;
    bool (*codeWasWritten)() = nullptr;
    void (*reset)() = nullptr;
};

// Bound for the process by the game-module binding; null when the module has no translated IOP code.
void set_iop_native_descriptor(const IopNativeDescriptor* descriptor);
const IopNativeDescriptor* iop_native_descriptor_bound();

// 64-bit FNV-1a, one byte at a time.
uint64_t iop_native_code_hash(const uint8_t* bytes, uint64_t length);

struct IopNativeState {
    const IopNativeDescriptor* descriptor = nullptr;
    std::vector<uint8_t> entryMap; // one byte per code word, 1 at an entry point
    bool hashChecked = false;
    bool verify = false;
    bool active = false;
    std::vector<uint8_t> ramBefore, ramNative;
    uint64_t calls = 0, instructions = 0, differences = 0;
};

enum NativeOffer : int { kNativeNotRun = 0, kNativeRan = 1, kNativeInterrupt = 2 };

constexpr uint32_t kNativeReportLimit = 20;
constexpr uint64_t kNativeSummaryEvery = 0x10000;

} // namespace kiro::iop
