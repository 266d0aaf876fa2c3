#include "core/SaveState/SaveState.h"

#include "common/Console.h"

#include <algorithm>
#include <cstring>

SaveStateBase::~SaveStateBase() = default;

namespace {

// The end of a block, formed wide: a huge size read from a file must not wrap past the buffer.
u64 block_end(s32 position, u64 size) {
    return static_cast<u64>(static_cast<u32>(position)) + size;
}

} // namespace

void memSavingState::FreezeMem(void* data, s32 size) {
    if (size <= 0) return;
    const u64 end = block_end(m_position, static_cast<u64>(size));
    if (m_memory->size() < end) m_memory->resize(end);
    std::memcpy(m_memory->data() + m_position, data, static_cast<size_t>(size));
    m_position += size;
}

void memLoadingState::FreezeMem(void* data, s32 size) {
    if (size <= 0) return;
    if (m_memory->size() < block_end(m_position, static_cast<u64>(size))) m_error = true;
    if (m_error) {
        std::memset(data, 0, static_cast<size_t>(size));
        return;
    }
    std::memcpy(data, m_memory->data() + m_position, static_cast<size_t>(size));
    m_position += size;
}

void SaveStateBase::PrepBlock(u32 size) {
    if (m_error) return;
    const u64 end = block_end(m_position, size);
    if (IsSaving()) {
        if (m_memory->size() < end) m_memory->resize(end);
        return;
    }
    if (m_memory->size() < end) {
        LogError("(SaveStateBase) Buffer overflow in PrepBlock(), expected %llu got %zu",
                 static_cast<unsigned long long>(end), m_memory->size());
        m_error = true;
    }
}

bool SaveStateBase::FreezeTag(const char* name) {
    if (m_error) return false;
    char tag[TAG_SIZE] = {};
    std::strncpy(tag, name, TAG_SIZE - 1);
    FreezeMem(tag, TAG_SIZE);
    // A name of 32 characters or more never matches its truncated tag, even when saving.
    if (std::strncmp(tag, name, TAG_SIZE) == 0 && std::strlen(name) < TAG_SIZE) return true;
    LogError("Savestate data corruption detected while reading tag: %s", name);
    m_error = true;
    return false;
}

void SaveStateBase::FreezeString(std::string& value) {
    u32 length = static_cast<u32>(value.size());
    Freeze(length);
    if (IsLoading()) {
        // A length beyond what the buffer holds is damage, not a size to allocate.
        if (m_error || m_memory->size() < block_end(m_position, length)) {
            m_error = true;
            value.clear();
            return;
        }
        value.assign(length, '\0');
    }
    if (!value.empty()) FreezeMem(value.data(), static_cast<s32>(value.size()));
}
