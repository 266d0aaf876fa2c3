// Handler indices of pre-decoded block operations; the runner's label table follows this order.
#pragma once

#include <cstdint>

namespace kiro::iop::block_op {

// The list takes a macro and applies it to each name, so the enum below and the runner's label
// table come from one order. The trailing underscore in and_, or_ and xor_ keeps them clear of the
// C++ operator words.
#define QOR_IOP_BLOCK_OPS(X)                                                                                 \
    X(nop)                                                                                                   \
    X(addi) X(addiu) X(slti) X(sltiu) X(andi) X(ori) X(xori) X(lui) X(sll) X(srl) X(sra) X(sllv) X(srlv)     \
        X(srav) X(add) X(addu) X(sub) X(subu) X(and_) X(or_) X(xor_) X(nor) X(slt) X(sltu) X(mfhi) X(mthi)   \
            X(mflo) X(mtlo) X(mult) X(multu) X(div) X(divu) X(lb) X(lbu) X(lh) X(lhu) X(lw) X(lwl) X(lwr)    \
                X(sb) X(sh) X(sw) X(swl) X(swr) X(j) X(jal) X(beq) X(bne) X(blez) X(bgtz) X(jr) X(jalr)      \
                    X(bltz) X(bgez) X(bltzal) X(bgezal) X(end) X(end_delay) X(end_branch)

// count comes after the last name and so equals the number of handlers, which the runner asserts
// against its table.
enum : uint8_t {
#define QOR_IOP_BLOCK_ENUM(name) name,
    QOR_IOP_BLOCK_OPS(QOR_IOP_BLOCK_ENUM)
#undef QOR_IOP_BLOCK_ENUM
        count
};

} // namespace kiro::iop::block_op
