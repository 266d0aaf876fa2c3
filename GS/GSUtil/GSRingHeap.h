#pragma once
// A growing ring allocator for per-draw data: one thread allocates, any thread frees. A ring lives while
// the heap or any block in it holds a reference.

#include "common/Types.h"

#include <atomic>
#include <cstring>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

class GSRingHeap {
public:
    struct alignas(64) Ring {
        std::atomic<u64> refs;  // 1 for the heap plus the bytes of the live blocks
        std::atomic<u64> usage; // four 16-bit counters, one per quarter
        u64 size;
        u64 next;
        s32 shift; // log2 of a quarter's size
    };
    static constexpr u64 kHeaderSize = 64;
    static_assert(sizeof(Ring) == kHeaderSize);

    GSRingHeap();
    ~GSRingHeap();
    GSRingHeap(const GSRingHeap&) = delete;
    GSRingHeap& operator=(const GSRingHeap&) = delete;

    static Ring* Create();
    static void Release(Ring* ring);
    // A block of size bytes aligned to align_mask + 1 (at most 64), with prefix bytes before it; returns the prefix's start.
    void* Allocate(size_t size, size_t align_mask, size_t prefix);
    // size is the prefix plus the block, as allocated.
    static void Free(void* block, size_t size);

    const Ring* current() const { return m_ring; }

    // A counted reference to an object made by make_shared: its block starts with the block size (u32) and
    // the count (s32), and the object follows. The last release destroys the object and frees the block.
    template <class T>
    class SharedPtr {
    public:
        SharedPtr() = default;
        SharedPtr(std::nullptr_t) {}
        SharedPtr(const SharedPtr& o) : m_block(o.m_block), m_ptr(o.m_ptr) { acquire(); }
        SharedPtr(SharedPtr&& o) noexcept : m_block(std::exchange(o.m_block, nullptr)), m_ptr(std::exchange(o.m_ptr, nullptr)) {}
        template <class U>
            requires std::is_convertible_v<U*, T*>
        SharedPtr(const SharedPtr<U>& o) : m_block(o.block()), m_ptr(o.get()) { acquire(); }
        ~SharedPtr() { reset(); }
        SharedPtr& operator=(SharedPtr o) noexcept {
            std::swap(m_block, o.m_block);
            std::swap(m_ptr, o.m_ptr);
            return *this;
        }

        void reset() {
            if (m_block && count().fetch_sub(1, std::memory_order_acq_rel) == 1) {
                u32 size;
                std::memcpy(&size, m_block, 4);
                m_ptr->~T();
                GSRingHeap::Free(m_block, size);
            }
            m_block = nullptr;
            m_ptr = nullptr;
        }
        T* get() const { return m_ptr; }
        T* operator->() const { return m_ptr; }
        T& operator*() const { return *m_ptr; }
        explicit operator bool() const { return m_ptr != nullptr; }
        u8* block() const { return m_block; }
        s32 use_count() const { return m_block ? count().load() : 0; }

    private:
        friend class GSRingHeap;
        SharedPtr(u8* block, T* ptr) : m_block(block), m_ptr(ptr) {}
        std::atomic_ref<s32> count() const { return std::atomic_ref<s32>(*reinterpret_cast<s32*>(m_block + 4)); }
        void acquire() {
            if (m_block) count().fetch_add(1, std::memory_order_relaxed);
        }
        u8* m_block = nullptr;
        T* m_ptr = nullptr;
    };

    template <class T, class... Args>
    SharedPtr<T> make_shared(Args&&... args) {
        static_assert(alignof(T) <= 64);
        constexpr size_t prefix = 8;
        u8* block = static_cast<u8*>(Allocate(sizeof(T), (alignof(T) < 8 ? 8 : alignof(T)) - 1, prefix));
        const u32 size = static_cast<u32>(sizeof(T) + prefix);
        const s32 one = 1;
        std::memcpy(block, &size, 4);
        std::memcpy(block + 4, &one, 4);
        T* obj = new (block + prefix) T(std::forward<Args>(args)...);
        return SharedPtr<T>(block, obj);
    }

private:
    static Ring* CreateRing(s32 shift);
    void* TryAllocate(Ring* q, size_t size, size_t align_mask, size_t prefix);
    Ring* m_ring;
};
