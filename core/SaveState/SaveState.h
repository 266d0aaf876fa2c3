#pragma once
// The flat save-state stream of the machine's internal structures: one object writes or reads a byte vector,
// each unit calls the same sequence in both directions, and 32-byte section tags guard the sections.

#include "common/Types.h"

#include <string>
#include <type_traits>
#include <vector>

// Upper 16 bits the major version, lower 16 the minor one.
constexpr u32 SaveStateVersion = 0x9A590000;

class SaveStateBase {
public:
    static constexpr u32 TAG_SIZE = 32;

    virtual ~SaveStateBase();

    virtual void FreezeMem(void* data, s32 size) = 0;
    virtual bool IsSaving() const = 0;
    bool IsLoading() const { return !IsSaving(); }
    bool HasError() const { return m_error; }
    u32 GetVersion() const { return m_version; }
    s32 GetPosition() const { return m_position; }
    std::vector<u8>& Memory() { return *m_memory; }

    template <typename T>
    requires(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>) void Freeze(T& value) {
        FreezeMem(&value, static_cast<s32>(sizeof(T)));
    }

    // Grows a saving buffer to hold `size` more bytes, or checks that a loading one does.
    void PrepBlock(u32 size);
    u8* GetBlockPtr() { return m_memory->data() + m_position; }
    void CommitBlock(u32 size) { m_position += static_cast<s32>(size); }

    bool FreezeTag(const char* name);
    void FreezeString(std::string& value);

protected:
    SaveStateBase(std::vector<u8>& memory) : m_memory(&memory) {}

    std::vector<u8>* m_memory;
    u32 m_version = SaveStateVersion;
    s32 m_position = 0;
    bool m_error = false;
};

class memSavingState final : public SaveStateBase {
public:
    explicit memSavingState(std::vector<u8>& memory) : SaveStateBase(memory) {}
    void FreezeMem(void* data, s32 size) override;
    bool IsSaving() const override { return true; }
};

class memLoadingState final : public SaveStateBase {
public:
    explicit memLoadingState(std::vector<u8>& memory) : SaveStateBase(memory) {}
    void FreezeMem(void* data, s32 size) override;
    bool IsSaving() const override { return false; }
};
