// Memory between two inaccessible pages: an access past either end faults, where a heap block would let it
// read its neighbours' bytes unseen.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace kiro_test {

class GuardedMemory {
public:
    static constexpr size_t kGuard = size_t{1} << 20;

    explicit GuardedMemory(size_t size) : size_(size) {
        void* m = mmap(nullptr, size + 2 * kGuard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::runtime_error("no memory for the guest's RAM");
        base_ = static_cast<uint8_t*>(m);
        if (mprotect(base_ + kGuard, size, PROT_READ | PROT_WRITE) != 0) {
            munmap(base_, size + 2 * kGuard);
            throw std::runtime_error("the guest's RAM cannot be opened");
        }
    }
    ~GuardedMemory() { munmap(base_, size_ + 2 * kGuard); }
    GuardedMemory(const GuardedMemory&) = delete;
    GuardedMemory& operator=(const GuardedMemory&) = delete;

    uint8_t* data() { return base_ + kGuard; }
    const uint8_t* data() const { return base_ + kGuard; }
    size_t size() const { return size_; }

private:
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
};

} // namespace kiro_test
