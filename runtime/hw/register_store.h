// The register page's words as last written, for the words no unit gives behaviour of its own.
#pragma once

#include <cstdint>
#include <unordered_map>

class RegisterStore {
public:
    // 0 for a word never written.
    uint32_t get(uint32_t address) const {
        const auto it = words_.find(address);
        return it == words_.end() ? 0 : it->second;
    }
    void set(uint32_t address, uint32_t value) { words_[address] = value; }
    // The word itself, made as 0 when never written.
    uint32_t& word(uint32_t address) { return words_[address]; }
    // Null for a word never written: a few registers act differently before their first write.
    uint32_t* find(uint32_t address) {
        const auto it = words_.find(address);
        return it == words_.end() ? nullptr : &it->second;
    }
    void clear() { words_.clear(); }

private:
    std::unordered_map<uint32_t, uint32_t> words_;
};
