#pragma once
// The EE (R5900) and the IOP (R3000) as the debugger sees them: live registers and memory, no state of
// their own. One global object each.

#include "core/debug/interfaces/DebugInterface.h"

class R5900DebugInterface final : public DebugInterface {
public:
    // Register categories.
    enum Category : int { Gpr, Cp0, Fpr, Fcr, Vu0f, Vu0i, Gs, CategoryCount };
    // Indexes after the 32 general registers of the GPR category.
    static constexpr int kPc = 32, kHi = 33, kLo = 34;

    u8 Read8(u32 address, bool* valid = nullptr) override;
    u16 Read16(u32 address, bool* valid = nullptr) override;
    u32 Read32(u32 address, bool* valid = nullptr) override;
    u64 Read64(u32 address, bool* valid = nullptr) override;
    u128 Read128(u32 address, bool* valid = nullptr) override;
    bool ReadBytes(u32 address, void* dest, u32 size) override;
    bool Write8(u32 address, u8 value) override;
    bool Write16(u32 address, u16 value) override;
    bool Write32(u32 address, u32 value) override;
    bool Write64(u32 address, u64 value) override;
    bool Write128(u32 address, u128 value) override;
    bool WriteBytes(u32 address, const void* src, u32 size) override;
    bool CompareBytes(u32 address, const void* src, u32 size) override;

    int GetRegisterCategoryCount() const override { return CategoryCount; }
    const char* GetRegisterCategoryName(int category) const override;
    int GetRegisterSize(int category) const override;
    int GetRegisterCount(int category) const override;
    bool IsFloatRegisterCategory(int category) const override { return category == Fpr || category == Vu0f; }
    const char* GetRegisterName(int category, int index) const override;
    u128 GetRegister(int category, int index) override;
    std::string GetRegisterString(int category, int index) override;
    u128 GetHI() override;
    u128 GetLO() override;
    u32 GetPC() override;
    bool AllDmaChannelsDone() override;
    void SetPC(u32 pc) override;
    void SetRegister(int category, int index, u128 value) override;
    std::string Disassemble(u32 address, bool simplify) override;
    bool IsValidAddress(u32 address) override;
    u32 GetCycles() override;
    DebugCpu GetCpuType() const override { return DebugCpu::Ee; }
    SymbolGuardian& GetSymbolGuardian() override;
    SymbolImporter* GetSymbolImporter() override;
    std::vector<std::unique_ptr<BiosThread>> GetThreadList() override;
    std::vector<IopModuleInfo> GetModuleList() override { return {}; }
    std::vector<CallStackFrame> GetStackFrames(const BiosThread& thread) override;
};

class R3000DebugInterface final : public DebugInterface {
public:
    static constexpr int kPc = 32, kHi = 33, kLo = 34;

    u8 Read8(u32 address, bool* valid = nullptr) override;
    u16 Read16(u32 address, bool* valid = nullptr) override;
    u32 Read32(u32 address, bool* valid = nullptr) override;
    // The IOP has no 64- or 128-bit reads: they always fail.
    u64 Read64(u32 address, bool* valid = nullptr) override;
    u128 Read128(u32 address, bool* valid = nullptr) override;
    bool ReadBytes(u32 address, void* dest, u32 size) override;
    bool Write8(u32 address, u8 value) override;
    bool Write16(u32 address, u16 value) override;
    bool Write32(u32 address, u32 value) override;
    // Wider writes go as words, lowest first.
    bool Write64(u32 address, u64 value) override;
    bool Write128(u32 address, u128 value) override;
    bool WriteBytes(u32 address, const void* src, u32 size) override;
    bool CompareBytes(u32 address, const void* src, u32 size) override;

    int GetRegisterCategoryCount() const override { return 1; }
    const char* GetRegisterCategoryName(int category) const override;
    int GetRegisterSize(int category) const override { return category == 0 ? 32 : 0; }
    int GetRegisterCount(int category) const override { return category == 0 ? 35 : 0; }
    bool IsFloatRegisterCategory(int) const override { return false; }
    const char* GetRegisterName(int category, int index) const override;
    u128 GetRegister(int category, int index) override;
    std::string GetRegisterString(int category, int index) override;
    u128 GetHI() override;
    u128 GetLO() override;
    u32 GetPC() override;
    bool AllDmaChannelsDone() override { return false; }
    void SetPC(u32 pc) override;
    void SetRegister(int category, int index, u128 value) override;
    std::string Disassemble(u32 address, bool simplify) override;
    bool IsValidAddress(u32 address) override;
    u32 GetCycles() override;
    DebugCpu GetCpuType() const override { return DebugCpu::Iop; }
    SymbolGuardian& GetSymbolGuardian() override;
    SymbolImporter* GetSymbolImporter() override { return nullptr; }
    std::vector<std::unique_ptr<BiosThread>> GetThreadList() override;
    std::vector<IopModuleInfo> GetModuleList() override;
    std::vector<CallStackFrame> GetStackFrames(const BiosThread& thread) override;
};

extern R5900DebugInterface r5900DebugInterface;
extern R3000DebugInterface r3000DebugInterface;
