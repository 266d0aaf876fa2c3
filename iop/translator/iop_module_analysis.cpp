/*
 * Finds functions and basic blocks by decoding the whole code range and collecting two sets of
 * addresses, likely function starts and branch targets. The constructor fills the import stubs
 * first, then the sets, then cuts the code into functions at the boundaries. Each function is
 * checked for hazards, and only one without a refusal is split into blocks, which begin at the
 * collected leaders.
 */
#include "iop/translator/iop_module_analysis.h"

#include "iop/translator/iop_hazard_checks.h"

#include <cstring>

namespace kiro::iop {
namespace {

constexpr uint32_t kJrRa = 0x03E00008;

bool in_code(const IopModuleAnalysis& a, uint32_t t) {
    return t % 4 == 0 && t >= a.codeLo && t < a.codeHi;
}

bool is_import_stub(const IopModuleAnalysis& a, uint32_t at) {
    // A stub is two words: a return, and in its delay slot an addiu to register 0 whose low 16
    // bits are free to carry a number.
    return a.readable(at) && a.readable(at + 4) && a.word_at(at) == kJrRa && (a.word_at(at + 4) >> 16) == 0x2400;
}

void add_control_flow(const IopModuleAnalysis& a, const std::vector<IopInstruction>& code, std::set<uint32_t>& calls,
                      std::set<uint32_t>& targets) {
    for (const IopInstruction& in : code) {
        const StaticTarget t = static_branch_target(in);
        if (t.found && in_code(a, t.target)) {
            if (in.op == R3000Op::JAL) calls.insert(t.target);
            targets.insert(t.target);
        }
        // Skips the transfer and its delay slot: for a branch at 0x100, code goes on at 0x108.
        if (is_control_transfer(in)) targets.insert(in.address + 8);
        // Code behind a return is taken as a new function, so one with an early return is cut in
        // two. Addresses past the code are dropped later by the constructor.
        if (in.op == R3000Op::JR && in.rs == 31 && !a.importStubs.count(in.address)) calls.insert(in.address + 8);
        if (in.op == R3000Op::BREAK) targets.insert(in.address + 4);
    }
}

// lui followed within four words by addiu/ori of the same register: an address, maybe of a function.
void add_address_constants(const IopModuleAnalysis& a, const std::vector<IopInstruction>& code,
                           std::set<uint32_t>& calls) {
    for (size_t j = 0; j < code.size(); ++j) {
        const IopInstruction& lui = code[j];
        if (lui.op != R3000Op::LUI) continue;
        for (size_t k = j + 1; k <= j + 4 && k < code.size(); ++k) {
            const IopInstruction& low = code[k];
            if ((low.op != R3000Op::ADDIU && low.op != R3000Op::ORI) || low.rs != lui.rt) continue;
            // addiu sign-extends its half and ori does not: lui 2 with addiu -0x8000 gives
            // 0x18000, with ori 0x8000 it gives 0x28000.
            const uint32_t v = (lui.uimm << 16) + (low.op == R3000Op::ADDIU ? uint32_t(low.simm) : low.uimm);
            if (is_plausible_function_start(a, v)) calls.insert(v);
            // Only the first matching low half is paired with this lui, whether or not its value
            // was accepted.
            break;
        }
    }
}

// Runs of code addresses in the data: function pointers, or jump tables when three or more.
void add_code_pointers(const IopModuleAnalysis& a, std::set<uint32_t>& calls, std::set<uint32_t>& targets) {
    const uint64_t end = uint64_t(a.base) + (a.image.size() / 4) * 4;
    uint64_t at = a.codeHi;
    // Each pass gathers one run, possibly empty, and then steps over the word that ended it, so
    // the scan always advances.
    while (at < end) {
        std::vector<uint32_t> run;
        while (at < end && a.readable(uint32_t(at)) && in_code(a, a.word_at(uint32_t(at)))) {
            run.push_back(a.word_at(uint32_t(at)));
            at += 4;
        }
        for (const uint32_t v : run) {
            if (is_plausible_function_start(a, v))
                calls.insert(v);
            else if (run.size() >= 3)
                targets.insert(v);
        }
        at += 4;
    }
}

} // namespace

IopModuleAnalysis::IopModuleAnalysis(std::vector<uint8_t> image_, uint32_t base_, uint32_t codeLo_,
                                     uint32_t codeHi_)
    : image(std::move(image_)), base(base_), codeLo(codeLo_), codeHi(codeHi_) {
    std::vector<IopInstruction> code;
    for (uint64_t a = codeLo; a < codeHi; a += 4) code.push_back(decode_instruction(uint32_t(a), word_at(uint32_t(a))));
    // The stubs must be complete before the control flow is read, which asks whether a return
    // belongs to one.
    for (uint64_t a = codeLo; a < codeHi; a += 4)
        if (is_import_stub(*this, uint32_t(a))) importStubs.insert(uint32_t(a));

    std::set<uint32_t> calls{codeLo}, targets{codeLo};
    add_control_flow(*this, code, calls, targets);
    add_address_constants(*this, code, calls);
    add_code_pointers(*this, calls, targets);

    for (const uint32_t c : calls)
        if (c >= codeLo && c < codeHi) functionStarts.insert(c);
    for (const uint32_t t : targets)
        if (t >= codeLo && t < codeHi && !importStubs.count(t)) leaders.insert(t);
    for (const uint32_t f : functionStarts)
        if (!importStubs.count(f)) leaders.insert(f);
    std::set<uint32_t> boundaries = functionStarts;
    // A stub ends the function before it, and the code 8 bytes on starts another, so no function
    // runs across a stub.
    for (const uint32_t s : importStubs) {
        boundaries.insert(s);
        if (uint64_t(s) + 8 < codeHi) {
            leaders.insert(s + 8);
            boundaries.insert(s + 8);
        }
    }

    std::vector<uint32_t> edges(boundaries.begin(), boundaries.end());
    // The end of the code closes the last function: starts 0x100 and 0x140 with codeHi 0x200 give
    // 0x100 to 0x140 and 0x140 to 0x200.
    edges.push_back(codeHi);
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        if (importStubs.count(edges[i])) continue;
        IopFunction f;
        f.start = edges[i];
        f.end = edges[i + 1];
        // This object is still being built here, but the image, stubs and leaders that the check
        // and the block builder read are final.
        check_function_hazards(*this, f);
        if (!f.refusal) f.blocks = build_function_blocks(*this, f);
        functions.push_back(std::move(f));
    }
}

bool IopModuleAnalysis::readable(uint32_t a) const {
    // The subtraction is reached only when a is not below base, and the 64-bit sum cannot wrap
    // near the top of the address space.
    return a >= base && a % 4 == 0 && uint64_t(a - base) + 4 <= image.size();
}

uint32_t IopModuleAnalysis::word_at(uint32_t a) const {
    if (!readable(a)) return 0xFFFFFFFFu;
    uint32_t v;
    std::memcpy(&v, image.data() + (a - base), 4);
    return v;
}

bool is_plausible_function_start(const IopModuleAnalysis& analysis, uint32_t a) {
    if (!in_code(analysis, a)) return false;
    if (a == analysis.codeLo) return true;
    // A function that ends in an unconditional jump has it two words before the next start, with
    // the delay slot between.
    const IopInstruction before = decode_instruction(a - 8, analysis.word_at(a - 8));
    return before.op == R3000Op::J || before.op == R3000Op::JR;
}

std::vector<IopBlock> build_function_blocks(const IopModuleAnalysis& analysis, const IopFunction& function) {
    std::vector<IopBlock> blocks;
    for (auto t = analysis.leaders.lower_bound(function.start); t != analysis.leaders.end() && *t < function.end;
         ++t) {
        IopBlock block;
        block.start = *t;
        uint32_t a = *t;
        for (;;) {
            const IopInstruction in = decode_instruction(a, analysis.word_at(a));
            block.instructions.push_back(in);
            if (is_control_transfer(in)) {
                // The delay slot belongs to the block even when it is itself a leader, in which
                // case it also starts a block of its own.
                block.instructions.push_back(decode_instruction(a + 4, analysis.word_at(a + 4)));
                break;
            }
            if (in.op == R3000Op::BREAK) {
                block.endsInBreak = true;
                break;
            }
            const uint32_t n = a + 4;
            // A load into a real register runs on through a leader, so the instruction in its
            // delay stays in the same block. With a load at 0x10C and a leader at 0x110, the word
            // at 0x110 is then in both blocks.
            const bool goOn = !analysis.leaders.count(n) || (is_load(in) && in.rt != 0);
            if (!goOn || n >= function.end) {
                block.successor = n;
                break;
            }
            a = n;
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

} // namespace kiro::iop
