// Small helpers for the IOP tests: instruction encoders and an emulator with a console host.
#pragma once

#include "tests/iop/console_iop_host.h"
#include "iop/emulator/iop_emulator_impl.h"

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace kiro::iop::testing {

// Register fields are not masked, so a number above 31 would spill into the field beside it.
constexpr uint32_t enc_r(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
// The mask keeps a negative immediate out of the upper fields: -1 becomes 0xFFFF instead of
// setting all 32 bits.
constexpr uint32_t enc_i(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
// Also fills the delay slot after a jump or branch, which executes before the target does.
constexpr uint32_t kNop = 0;
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) {
    return enc_i(9, rs, rt, uint32_t(imm));
}
constexpr uint32_t lw(uint32_t rt, uint32_t base, int32_t off) {
    return enc_i(35, base, rt, uint32_t(off));
}
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) {
    return enc_r(rs, rt, rd, 0, 33);
}
// Unlike addu, this one traps on signed overflow.
constexpr uint32_t add(uint32_t rd, uint32_t rs, uint32_t rt) {
    return enc_r(rs, rt, rd, 0, 32);
}
constexpr uint32_t sw(uint32_t rt, uint32_t base, int32_t off) {
    return enc_i(43, base, rt, uint32_t(off));
}
// Pairs with lwr to load an unaligned word; in little-endian order lwr takes the address and lwl
// the address + 3.
constexpr uint32_t lwl(uint32_t rt, uint32_t base, int32_t off) {
    return enc_i(34, base, rt, uint32_t(off));
}
constexpr uint32_t lwr(uint32_t rt, uint32_t base, int32_t off) {
    return enc_i(38, base, rt, uint32_t(off));
}
// Branches count words from the delay slot.
constexpr uint32_t beq(uint32_t rs, uint32_t rt, int32_t words) {
    // 0 words leads to the delay slot and -1 back to the branch itself.
    return enc_i(4, rs, rt, uint32_t(words));
}
constexpr uint32_t bne(uint32_t rs, uint32_t rt, int32_t words) {
    return enc_i(5, rs, rt, uint32_t(words));
}
// The field holds a word index, 0x6000 becoming 0x1800. The top four address bits are lost and
// come from the program counter at run time.
constexpr uint32_t j_to(uint32_t address) {
    return (2u << 26) | ((address >> 2) & 0x03FFFFFF);
}
constexpr uint32_t jal_to(uint32_t address) {
    return (3u << 26) | ((address >> 2) & 0x03FFFFFF);
}
constexpr uint32_t jr(uint32_t rs) {
    return enc_r(rs, 0, 0, 0, 8);
}
// rd receives the return address, rs holds the target.
constexpr uint32_t jalr(uint32_t rd, uint32_t rs) {
    return enc_r(rs, 0, rd, 0, 9);
}

// The host comes before the emulator because create() is given it, and it is destroyed after the
// emulator.
struct EmulatorFixture {
    ConsoleIopHost host;
    std::unique_ptr<detail::IopEmulator> emulator = detail::IopEmulator::create(host);
    detail::IopEmulator::Impl& impl() { return emulator->impl(); }
    IopMemory& memory() { return emulator->memory(); }

    void place(uint32_t address, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            memory().write32(address, w);
            address += 4;
        }
    }
};

} // namespace kiro::iop::testing
