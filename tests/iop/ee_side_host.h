// The console host with 2 MiB of EE memory behind it and the SIF commands it was sent.
#pragma once

#include "tests/iop/console_iop_host.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace kiro::iop::testing {

class EeSideHost : public ConsoleIopHost {
public:
    // Filled with 0xEE, so memory that was cleared can be told from memory nobody touched.
    std::vector<uint8_t> ee = std::vector<uint8_t>(2 << 20, 0xEE);
    std::vector<std::vector<uint8_t>> commands;

    // The address is checked first, so the subtraction cannot wrap, and a large n cannot overflow
    // a sum. An empty range right at the end is accepted.
    bool in(uint32_t a, uint64_t n) const { return a <= ee.size() && n <= ee.size() - a; }
    bool readGuest(uint32_t a, void* d, uint64_t n) override {
        if (!in(a, n)) return false;
        std::memcpy(d, ee.data() + a, n);
        return true;
    }
    bool writeGuest(uint32_t a, const void* s, uint64_t n) override {
        if (!in(a, n)) return false;
        std::memcpy(ee.data() + a, s, n);
        return true;
    }
    bool clearGuest(uint32_t a, uint64_t n) override {
        if (!in(a, n)) return false;
        std::memset(ee.data() + a, 0, n);
        return true;
    }
    bool sendSifCommand(int32_t, const void* data, uint64_t length) override {
        const auto* p = static_cast<const uint8_t*>(data);
        // Copies the bytes, so a test can look at a command after the sender has reused its
        // buffer.
        commands.emplace_back(p, p + length);
        return true;
    }
    // Unlike the overrides above, word and put check no bounds: the caller keeps the four bytes of
    // each word inside ee.
    uint32_t word(uint32_t a) const {
        uint32_t w;
        std::memcpy(&w, ee.data() + a, 4);
        return w;
    }
    void put(uint32_t a, std::initializer_list<uint32_t> ws) {
        for (uint32_t w : ws) {
            std::memcpy(ee.data() + a, &w, 4);
            a += 4;
        }
    }
};

} // namespace kiro::iop::testing
