// Guest symbols found by name, functions first: a unit's static data object may bear the name of another
// unit's function, and its local symbol comes first in the table.
#pragma once

#include "tools/kiro_recomp/elf_image.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kiro_test {

struct SymbolFound {
    uint32_t address = 0;
    std::string error; // empty where found
};

class GuestSymbols {
public:
    static constexpr uint8_t kFunction = 2; // STT_FUNC

    GuestSymbols() = default;
    explicit GuestSymbols(std::vector<kiro::ElfSymbol> symbols) : symbols_(std::move(symbols)) {}

    // A function of that name (a shared one before a unit's own); the error says where the name is only data.
    SymbolFound function(const std::string& name) const {
        const kiro::ElfSymbol* own = nullptr;
        const kiro::ElfSymbol* data = nullptr;
        unsigned owners = 0;
        for (const kiro::ElfSymbol& s : symbols_) {
            if (s.name != name) continue;
            if (s.type != kFunction) {
                if (!data) data = &s;
            } else if (!s.local) {
                return {s.value, {}};
            } else if (owners++ == 0) {
                own = &s;
            }
        }
        if (owners == 1) return {own->value, {}};
        if (owners > 1) return {0, name + " names " + std::to_string(owners) + " static functions of different units"};
        if (data) return {0, name + " is only a data object (at 0x" + hex(data->value) + "), no function"};
        return {0, "no symbol " + name};
    }

    // A function of that name, else a data object's address.
    SymbolFound any(const std::string& name) const {
        SymbolFound f = function(name);
        if (f.error.empty()) return f;
        for (const kiro::ElfSymbol& s : symbols_)
            if (s.name == name) return {s.value, {}};
        return f;
    }

    // The name of a symbol at that address, or empty.
    std::string name_at(uint32_t address) const {
        for (const kiro::ElfSymbol& s : symbols_)
            if (s.value == address && !s.name.empty()) return s.name;
        return {};
    }

    static std::string hex(uint32_t v) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (int shift = 28; shift >= 0; shift -= 4) out += digits[(v >> shift) & 15];
        return out;
    }

private:
    std::vector<kiro::ElfSymbol> symbols_;
};

} // namespace kiro_test
