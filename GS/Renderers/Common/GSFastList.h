#pragma once
// A doubly linked list whose nodes and free indices share one 64-byte-aligned block: a walk touches
// contiguous memory, nothing is allocated per element, and an element's 16-bit index stays valid until
// it is erased (the texture caches keep it to erase in constant time).

#include "common/Console.h"
#include "common/Types.h"

#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <cstring>
#include <new>
#include <type_traits>

template <typename T>
class GSFastList {
    static_assert(std::is_trivially_copyable_v<T>, "nodes are moved with memcpy when the list grows");

public:
    struct Node {
        T data;
        u16 next;
        u16 prev;
    };

    static constexpr u16 kInitialCapacity = 4;
    static constexpr u16 kMaxCapacity = 65535;
    // The prev link of a slot that holds no element (no index reaches it: the largest is 65534).
    static constexpr u16 kFreeSlot = 0xFFFF;

    GSFastList() { Build(kInitialCapacity); }
    ~GSFastList() { release_block(m_buffer); }
    GSFastList(const GSFastList&) = delete;
    GSFastList& operator=(const GSFastList&) = delete;

    u16 size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    u16 capacity() const { return m_capacity; }

    // The index the element keeps while it is in the list; 0 (nothing inserted, one error line) when the list
    // is full and cannot grow.
    u16 InsertFront(const T& data) {
        if (m_size == m_capacity - 1 && !Grow()) return 0;
        const u16 index = m_free[m_size++];
        Node& n = m_buffer[index];
        n.data = data;
        n.prev = 0;
        n.next = m_buffer[0].next;
        m_buffer[n.next].prev = index;
        m_buffer[0].next = index;
        return index;
    }

    void EraseIndex(u16 index) {
        Node& n = m_buffer[index];
        m_buffer[n.prev].next = n.next;
        m_buffer[n.next].prev = n.prev;
        n.prev = kFreeSlot;
        m_free[--m_size] = index;
    }

    // Every element in the order of its slot, not of the list: no load waits on the one before, for walks
    // whose order does not matter. f(index, element) may erase the element it is given, and nothing else.
    template <typename F>
    void ForEachUnordered(F&& f) {
        for (u32 i = 1; i < m_capacity; ++i)
            if (m_buffer[i].prev != kFreeSlot) f(static_cast<u16>(i), m_buffer[i].data);
    }

    void Clear() {
        release_block(m_buffer);
        Build(kInitialCapacity);
    }
    // Empties the list and keeps its block: filled again to its old size, it allocates nothing.
    void ClearKeepingRoom() { Reset(); }

    T& Front() { return m_buffer[m_buffer[0].next].data; }
    T& Back() { return m_buffer[m_buffer[0].prev].data; }
    u16 FrontIndex() const { return m_buffer[0].next; }
    u16 BackIndex() const { return m_buffer[0].prev; }
    T& At(u16 index) { return m_buffer[index].data; }

    class iterator {
    public:
        iterator(Node* nodes, u16 index) : m_nodes(nodes), m_index(index) {}
        T& operator*() const { return m_nodes[m_index].data; }
        iterator& operator++() {
            m_index = m_nodes[m_index].next;
            return *this;
        }
        bool operator!=(const iterator& o) const { return m_index != o.m_index; }
        u16 Index() const { return m_index; }

    private:
        Node* m_nodes;
        u16 m_index;
    };
    iterator begin() { return {m_buffer, m_buffer[0].next}; }
    iterator end() { return {m_buffer, 0}; }

private:
    static size_t BlockBytes(u16 capacity) {
        const size_t bytes = sizeof(Node) * capacity + sizeof(u16) * (capacity - 1u);
        return (bytes + 63) & ~size_t{63};
    }

    static void release_block(void* p) {
#ifdef _WIN32
        _aligned_free(p);
#else
        std::free(p);
#endif
    }

    static Node* Allocate(u16 capacity) {
#ifdef _WIN32
        // Windows' C library has no aligned_alloc; its aligned blocks need their own free.
        void* p = _aligned_malloc(BlockBytes(capacity), 64);
#else
        void* p = std::aligned_alloc(64, BlockBytes(capacity));
#endif
        if (!p) throw std::bad_alloc();
        return static_cast<Node*>(p);
    }

    void Build(u16 capacity) {
        m_buffer = Allocate(capacity);
        m_capacity = capacity;
        m_free = reinterpret_cast<u16*>(m_buffer + capacity);
        Reset();
    }

    // Every slot free, in index order.
    void Reset() {
        m_size = 0;
        m_buffer[0].next = m_buffer[0].prev = 0;
        for (u16 i = 0; i + 1u < m_capacity; ++i) {
            m_free[i] = static_cast<u16>(i + 1);
            m_buffer[i + 1].prev = kFreeSlot;
        }
    }

    bool Grow() {
        if (m_capacity == kMaxCapacity) {
            // A game's draws can reach this: the insertion is refused, never the process ended.
            LogError("FastList size maxed out at USHRT_MAX (65535) elements, cannot grow futhermore.");
            return false;
        }
        const u16 old = m_capacity;
        const u16 capacity = old >= 32768 ? kMaxCapacity : static_cast<u16>(old * 2);
        Node* block = Allocate(capacity);
        u16* free_stack = reinterpret_cast<u16*>(block + capacity);
        std::memcpy(static_cast<void*>(block), m_buffer, sizeof(Node) * old);
        std::memcpy(free_stack, m_free, sizeof(u16) * (old - 1u));
        for (u32 i = old; i < capacity; ++i) {
            free_stack[i - 1] = static_cast<u16>(i);
            block[i].prev = kFreeSlot;
        }
        release_block(m_buffer);
        m_buffer = block;
        m_free = free_stack;
        m_capacity = capacity;
        return true;
    }

    Node* m_buffer = nullptr;
    u16 m_capacity = 0;
    u16 m_size = 0;
    u16* m_free = nullptr;
};
