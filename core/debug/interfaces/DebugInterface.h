#pragma once
// One view of a guest CPU for the debugger's parts: its memory (MemoryInterface), its registers by
// category, its program counter and cycle count, the disassembly of an instruction. The EE's and the IOP's
// implementations keep no state of their own; every operation reads or writes the emulated CPU.

#include "core/debug/interfaces/BiosThread.h"
#include "core/debug/interfaces/CallStackFrame.h"

#include "common/MemoryInterface.h"
#include "common/Types.h"

#include <memory>
#include <string>
#include <vector>

// Which CPU a breakpoint or a symbol table belongs to; breakpoint operations take Both as a mask.
class SymbolGuardian;
class SymbolImporter;

enum class DebugCpu : u32 {
    Ee = 1,
    Iop = 2,
    Both = 3,
};

class DebugInterface : public MemoryInterface {
public:
    virtual int GetRegisterCategoryCount() const = 0;
    virtual const char* GetRegisterCategoryName(int category) const = 0;
    // Bits of one register of the category; 0 for a category the CPU has not.
    virtual int GetRegisterSize(int category) const = 0;
    virtual int GetRegisterCount(int category) const = 0;
    virtual bool IsFloatRegisterCategory(int category) const = 0;
    virtual const char* GetRegisterName(int category, int index) const = 0;
    virtual u128 GetRegister(int category, int index) = 0;
    virtual std::string GetRegisterString(int category, int index) = 0;
    virtual u128 GetHI() = 0;
    virtual u128 GetLO() = 0;
    virtual u32 GetPC() = 0;
    virtual bool AllDmaChannelsDone() = 0;
    virtual void SetPC(u32 pc) = 0;
    virtual void SetRegister(int category, int index, u128 value) = 0;
    virtual std::string Disassemble(u32 address, bool simplify) = 0;
    virtual bool IsValidAddress(u32 address) = 0;
    virtual u32 GetCycles() = 0;
    virtual DebugCpu GetCpuType() const = 0;
    virtual SymbolGuardian& GetSymbolGuardian() = 0;
    // The EE's importer; the IOP has none.
    virtual SymbolImporter* GetSymbolImporter() = 0;
    // The guest kernel's threads and (the IOP's) loaded modules, read at the call.
    virtual std::vector<std::unique_ptr<BiosThread>> GetThreadList() = 0;
    virtual std::vector<IopModuleInfo> GetModuleList() = 0;
    // The thread's call stack: the running thread's from the live registers, another's from its saved
    // context.
    virtual std::vector<CallStackFrame> GetStackFrames(const BiosThread& thread) = 0;

    // The machine's pause, which both CPUs share (through debugVmHooks).
    static bool IsCpuPaused();
    static void PauseCpu();
    static void ResumeCpu();
};

// The VM manager's state and pause as the debugger reaches them: the machine's owner installs them when it
// assembles the machine (VMBoot), as the cores rank below the VM manager's life. Without them (a tool, a
// test of one core) the machine counts as running and a stop only leaves the running code.
struct DebugVmHooks {
    bool (*is_paused)() = nullptr;
    void (*set_paused)(bool paused) = nullptr;
};
extern DebugVmHooks debugVmHooks;

// The all-ones value a failed read returns, with the valid flag cleared when asked.
template <typename T> T DebugReadFailed(bool* valid) {
    if (valid) *valid = false;
    return static_cast<T>(~T{});
}
inline u128 DebugReadFailed128(bool* valid) {
    if (valid) *valid = false;
    return u128{~0ull, ~0ull};
}
