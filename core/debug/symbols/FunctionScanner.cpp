#include "core/debug/symbols/FunctionScanner.h"

#include "common/Console.h"
#include "common/MemoryInterface.h"
#include "common/r5900/r5900_decoder.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr u32 kJrRa = 0x03E00008;
constexpr u32 kLookAheadBytes = 4096;

struct AnalysedFunction {
    u32 start = 0;
    u32 end = 0;
    bool noReturn = false;
};

bool cop2_branch(kiro::Op op) {
    using kiro::Op;
    return op == Op::BC2F || op == Op::BC2T || op == Op::BC2FL || op == Op::BC2TL;
}

// A conditional branch that does not link (COP2's branches are not among them).
std::optional<u32> conditional_target(u32 op, u32 a) {
    const kiro::Instruction in = kiro::decode_instruction(a, op);
    if (in.flow != kiro::Flow::Branch || in.link || cop2_branch(in.op)) return std::nullopt;
    return in.target;
}

bool is_jump(u32 op) {
    return (op >> 26) == 2;
}

std::optional<u32> jump_target(u32 op, u32 a) {
    if (!is_jump(op)) return std::nullopt;
    return (a & 0xF0000000) | ((op & 0x3FFFFFF) << 2);
}

std::optional<u32> branch_or_jump_target(u32 op, u32 a) {
    if (const auto t = conditional_target(op, a)) return t;
    return jump_target(op, a);
}

// Where a plain conditional branch surely goes: taken when its test cannot fail, its fall-through when the
// test cannot hold.
std::optional<u32> sure_target(u32 op, u32 a) {
    using kiro::Op;
    const kiro::Instruction in = kiro::decode_instruction(a, op);
    if (in.flow != kiro::Flow::Branch || in.link) return std::nullopt;
    const bool same = in.rs == in.rt, zero = in.rs == 0;
    switch (in.op) {
    case Op::BEQ:
    case Op::BEQL: return same ? std::optional<u32>(in.target) : std::nullopt;
    case Op::BNE:
    case Op::BNEL: return same ? std::optional<u32>(a + 8) : std::nullopt;
    case Op::BLEZ:
    case Op::BLEZL:
    case Op::BGEZ:
    case Op::BGEZL: return zero ? std::optional<u32>(in.target) : std::nullopt;
    case Op::BGTZ:
    case Op::BGTZL:
    case Op::BLTZ:
    case Op::BLTZL: return zero ? std::optional<u32>(a + 8) : std::nullopt;
    default: return std::nullopt;
    }
}

void record(ccc::SymbolDatabase& database, MemoryInterface& reader, const std::vector<AnalysedFunction>& found,
            bool generateHashes) {
    const ccc::Handle source = database.GetOrCreateSource("Function Scanner");
    std::string error;
    for (const AnalysedFunction& f : found) {
        ccc::Function* symbol = database.FunctionStartingAt(f.start);
        bool hash_wanted = false;
        if (!symbol) {
            std::string name;
            if (const ccc::Label* label = database.FirstLabelAt(f.start)) {
                name = label->name;
            } else {
                char text[16];
                std::snprintf(text, sizeof text, "func_%08x", f.start);
                name = text;
            }
            symbol = database.CreateFunction(std::move(name), f.start, source, ccc::kNoHandle, error);
            if (!symbol) {
                LogError("FunctionScanner: %s", error.c_str());
                return;
            }
            hash_wanted = generateHashes;
        }
        if (symbol->size == 0) symbol->size = f.end - f.start + 4;
        if (hash_wanted)
            if (const auto hash = HashFunction(*symbol, reader)) symbol->hash = hash;
        symbol->noReturn = f.noReturn;
    }
}

} // namespace

u32 ScanAheadForJumpback(u32 target, u32 functionStart, u32 knownEnd, MemoryInterface& reader) {
    if (u64{knownEnd} + 0x20000 < target || target >= 0xFFFFF000) return kNoJumpback;
    u32 result = kNoJumpback;
    u32 closest_target = 0xFFFFFFFF, closest_jump = kNoJumpback;
    for (u32 a = target; a < target + kLookAheadBytes; a += 4) {
        const u32 op = reader.Read32(a);
        if (const auto g = branch_or_jump_target(op, a)) {
            if (functionStart <= *g && *g <= knownEnd) result = a;
            if (*g < target && *g > knownEnd && *g < closest_target) {
                closest_target = *g;
                closest_jump = a;
            }
        }
        if (op == kJrRa) break;
    }
    if (result != kNoJumpback || closest_jump == kNoJumpback) return result;
    for (u32 a = closest_target; a < target; a += 4) {
        const auto g = branch_or_jump_target(reader.Read32(a), a);
        if (g && functionStart <= *g && *g <= knownEnd) return closest_jump;
    }
    return kNoJumpback;
}

std::optional<u32> HashFunction(const ccc::Function& function, MemoryInterface& reader) {
    if (!function.HasAddress() || function.size == 0 || function.size > 0x100000) return std::nullopt;
    u32 hash = 0;
    for (u32 i = 0; i + 4 <= function.size; i += 4) {
        bool valid = false;
        const u32 word = reader.Read32(function.address + i, &valid);
        if (!valid) return std::nullopt;
        hash = hash * 31 + (word >> 26);
    }
    return hash;
}

void ScanForFunctions(ccc::SymbolDatabase& database, MemoryInterface& reader, u32 start, u32 end,
                      bool generateHashes) {
    std::vector<AnalysedFunction> found;
    AnalysedFunction current{start, 0, false};
    u32 furthest = 0;
    bool looking = false;
    // 64-bit so that a range ending at the top of the address space stops.
    u64 a = start;
    const auto known_end = [&](u32 at) { return furthest ? furthest : at; };
    const auto next_function = [&](u64 at) {
        current = AnalysedFunction{static_cast<u32>(at), 0, false};
        furthest = 0;
        looking = false;
    };
    while (a < end) {
        const u32 at = static_cast<u32>(a);
        if (const ccc::Function* known = database.FunctionStartingAt(at); known && known->HasAddress() && known->size) {
            a = u64{known->address} + known->size;
            next_function(a);
            continue;
        }
        bool ending = false;
        const u32 op = reader.Read32(at);
        if (const auto t = conditional_target(op, at)) {
            furthest = std::max(furthest, *t);
            if ((op >> 16) == 0x1000 && *t < at && furthest < at) {
                ending = true;
                current.noReturn = true;
            }
        } else if (const auto t = jump_target(op, at)) {
            const auto tail_call = [&] {
                if (furthest > a) {
                    a += 4;
                    looking = true;
                } else {
                    ending = true;
                }
            };
            if (*t < current.start) {
                tail_call();
            } else if (*t > at && *t > furthest) {
                const u32 known = known_end(at);
                const u32 back = ScanAheadForJumpback(*t, current.start, known, reader);
                if (back != kNoJumpback && back > at && back > known) furthest = back;
                else tail_call();
            }
        }
        if (op == kJrRa) {
            if (furthest > a) {
                a += 4;
                looking = true;
            } else {
                ending = true;
            }
        }
        const u32 here = static_cast<u32>(a);
        if (looking && here >= furthest) {
            const u32 word = reader.Read32(here);
            std::optional<u32> target = sure_target(word, here);
            if (!target && is_jump(op)) target = jump_target(word, here);
            if (target) {
                if (*target < here) {
                    ending = true;
                } else {
                    const u32 known = known_end(here);
                    const u32 back = ScanAheadForJumpback(*target, current.start, known, reader);
                    if (back != kNoJumpback && back > here && back > known) furthest = back;
                }
            }
        }
        const bool symbol_after = database.FunctionStartingAt(here + 8) != nullptr;
        if (ending || symbol_after) {
            if (!symbol_after)
                while ((a + 8) % 16 != 0 && reader.Read32(static_cast<u32>(a + 8)) == 0) a += 4;
            current.end = static_cast<u32>(a + 4);
            found.push_back(current);
            a += 8;
            next_function(a);
            continue;
        }
        a += 4;
    }
    // The last function ends at the last word scanned; an empty rest records nothing.
    if (current.start < a && current.start < end) {
        current.end = static_cast<u32>(a - 4);
        found.push_back(current);
    }
    record(database, reader, found, generateHashes);
}
