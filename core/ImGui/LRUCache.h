#pragma once
// A small cache that forgets the least recently used entry; eviction scans linearly, which is cheap at the
// few dozen or hundred entries it holds.

#include "common/Types.h"

#include <map>
#include <string>

template <typename V>
class LRUCache {
public:
    explicit LRUCache(size_t capacity) : m_capacity(capacity) {}

    size_t Size() const { return m_items.size(); }
    size_t Capacity() const { return m_capacity; }

    // Stamps a hit.
    V* Lookup(const std::string& key) {
        const auto it = m_items.find(key);
        if (it == m_items.end()) return nullptr;
        it->second.stamp = ++m_counter;
        return &it->second.value;
    }

    // A full cache gives up its oldest entries first, also when the key is already present.
    V& Insert(const std::string& key, V value) {
        if (m_items.size() >= m_capacity) Evict(m_items.size() - m_capacity + 1);
        auto [it, inserted] = m_items.try_emplace(key);
        it->second.value = std::move(value);
        it->second.stamp = ++m_counter;
        return it->second.value;
    }

    bool Remove(const std::string& key) { return m_items.erase(key) > 0; }

    // Back down to the capacity.
    void Trim() {
        if (m_items.size() > m_capacity) Evict(m_items.size() - m_capacity);
    }

    void Evict(size_t count) {
        for (size_t n = 0; n < count && !m_items.empty(); ++n) {
            auto oldest = m_items.begin();
            for (auto it = m_items.begin(); it != m_items.end(); ++it)
                if (it->second.stamp < oldest->second.stamp) oldest = it;
            m_items.erase(oldest);
        }
    }

    void Clear() { m_items.clear(); }
    bool Contains(const std::string& key) const { return m_items.contains(key); }

private:
    struct Item {
        V value{};
        u64 stamp = 0;
    };
    std::map<std::string, Item> m_items;
    u64 m_counter = 0;
    size_t m_capacity;
};
