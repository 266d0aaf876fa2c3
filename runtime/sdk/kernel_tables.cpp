/*
 * Keeps exit handlers by thread and guest syscall handlers by number, all under one mutex. Lookups
 * use the syscall map alone; the words in guest RDRAM are copies for the game to read, written
 * when a handler is set and again when the kernel words are installed. The set of written offsets
 * lets an install zero the earlier words before it writes the current ones.
 */
#include "runtime/sdk/kernel_tables.h"

#include <cstring>

namespace {

// RDRAM offset of syscall n's vector word, computed in 32 bits, or false outside the mirrored area.
bool vector_offset(uint32_t number, uint32_t& offset) {
    // Syscall 0x40 maps to 0x12080; 0x1B820 is the first number to reach the limit and be refused.
    offset = kSyscallVectorTable + 4u * number;
    return offset < kKernelWordLimit;
}

void put_word(uint8_t* rdram, uint32_t offset, uint32_t value) {
    std::memcpy(rdram + offset, &value, 4);
}

} // namespace

void KernelTables::addThreadExitHandler(int32_t thread, uint32_t function, uint32_t argument) {
    std::lock_guard lock(mutex_);
    // Handlers keep their order of registration, and registering the same pair twice stores it
    // twice.
    exitHandlers_[thread].emplace_back(function, argument);
}

KernelTables::ExitHandlers KernelTables::takeThreadExitHandlers(int32_t thread) {
    std::lock_guard lock(mutex_);
    const auto it = exitHandlers_.find(thread);
    if (it == exitHandlers_.end()) return {};
    // The list is moved out and erased under one lock, so a second take gets an empty list, and
    // the caller can run the handlers without holding the mutex.
    ExitHandlers out = std::move(it->second);
    exitHandlers_.erase(it);
    return out;
}

void KernelTables::clearThreadExitHandlers(int32_t thread) {
    std::lock_guard lock(mutex_);
    exitHandlers_.erase(thread);
}

bool KernelTables::findGuestSyscallHandler(uint32_t number, uint32_t& address) {
    std::lock_guard lock(mutex_);
    const auto it = syscallVectors_.find(number);
    if (it == syscallVectors_.end()) return false;
    address = it->second;
    return true;
}

void KernelTables::setGuestSyscallHandler(uint8_t* rdram, uint32_t number, uint32_t address) {
    std::lock_guard lock(mutex_);
    uint32_t offset;
    // The offset is set only if rdram is non-null, so it may be read only behind the mirrored
    // test.
    const bool mirrored = rdram && vector_offset(number, offset);
    if (address != 0) {
        // The map is updated even when the word cannot be mirrored, so lookups still find the
        // handler.
        syscallVectors_[number] = address;
        if (mirrored) {
            put_word(rdram, offset, address);
            kernelWords_.insert(offset);
        }
    } else {
        syscallVectors_.erase(number);
        if (mirrored) {
            put_word(rdram, offset, 0);
            kernelWords_.erase(offset);
        }
    }
}

void KernelTables::installKernelWords(uint8_t* rdram) {
    if (!rdram) return;
    std::lock_guard lock(mutex_);
    // Old offsets are zeroed first; doing it after the writes below would wipe words that are
    // still in use.
    for (uint32_t offset : kernelWords_)
        put_word(rdram, offset, 0);
    kernelWords_.clear();
    put_word(rdram, 0x2F0, 0x8001);
    put_word(rdram, 0x2F8, 0x1F80);
    kernelWords_.insert(0x2F0);
    kernelWords_.insert(0x2F8);
    for (const auto& [number, address] : syscallVectors_) {
        uint32_t offset;
        if (!vector_offset(number, offset)) continue;
        put_word(rdram, offset, address);
        kernelWords_.insert(offset);
    }
}
