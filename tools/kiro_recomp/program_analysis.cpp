#include "tools/kiro_recomp/program_analysis.h"

#include "tools/kiro_recomp/function_pieces.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace kiro {

namespace {

constexpr uint32_t kShfExecinstr = 4;
constexpr uint32_t kShfAlloc = 2;
constexpr uint32_t kPfX = 1;
constexpr uint8_t kSttFunc = 2;
constexpr uint8_t kRa = 31;

std::vector<CodeRange> find_code_ranges(const ElfImage& elf) {
    std::vector<CodeRange> ranges;
    auto covered = [&](uint32_t addr, uint32_t size) {
        for (const ElfSegment& s : elf.segments())
            if (addr >= s.vaddr && uint64_t(addr) + size <= uint64_t(s.vaddr) + s.file_size) return true;
        return false;
    };
    for (const ElfSection& s : elf.sections())
        if ((s.flags & kShfExecinstr) && (s.flags & kShfAlloc) && s.size >= 4 &&
            covered(s.addr, s.size & ~3u))
            ranges.push_back({s.addr & ~3u, (s.addr & ~3u) + (s.size & ~3u)});
    if (ranges.empty())
        for (const ElfSegment& s : elf.segments())
            if ((s.flags & kPfX) && s.file_size >= 4)
                ranges.push_back({s.vaddr, s.vaddr + (s.file_size & ~3u)});
    std::sort(ranges.begin(), ranges.end(), [](auto& a, auto& b) { return a.begin < b.begin; });
    // Merge overlapping or touching ranges so that every code word is listed once.
    std::vector<CodeRange> merged;
    for (const CodeRange& r : ranges) {
        if (!merged.empty() && r.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    }
    return merged;
}

// The runtime's rule for its code regions: every executable segment, from its address over its file bytes.
std::vector<CodeRange> find_code_regions(const ElfImage& elf) {
    std::vector<CodeRange> regions;
    for (const ElfSegment& s : elf.segments())
        if ((s.flags & kPfX) && s.file_size > 0 && uint64_t(s.vaddr) + s.file_size <= 0xFFFFFFFFu)
            regions.push_back({s.vaddr, s.vaddr + s.file_size});
    return regions;
}

bool is_jr_ra(const Instruction& in) {
    return in.op == Op::JR && in.rs == kRa;
}

// The constant that reg holds as the instruction at index runs, where the straight code before it builds one
// (lui, addiu, ori, moves). It follows only the way in by falling through; another way in may bring another
// value, which the caller must allow for. reach: the most instructions it looks back.
std::optional<uint32_t> constant_before(const std::vector<Instruction>& code, size_t index, uint8_t reg,
                                        size_t reach = 32) {
    if (reg == 0) return 0u;
    for (size_t k = index; k-- > 0 && index - k <= reach;) {
        const Instruction& in = code[k];
        if (in.address + 4 != code[k + 1].address) return std::nullopt;
        if (const Instruction* branch = k > 0 ? &code[k - 1] : nullptr;
            branch && branch->has_delay_slot() && branch->address + 4 == in.address) {
            // After a jump's slot nothing falls through; after a call's the callee ran. Falling through a
            // likely branch skips its slot.
            if (branch->flow != Flow::Branch || branch->link) return std::nullopt;
            if (branch->likely) continue;
        }
        if (!((general_registers(in, op_facts(in.op).writes) >> reg) & 1)) continue;
        auto from = [&](uint8_t r) { return constant_before(code, k, r, reach); };
        switch (in.op) {
        case Op::LUI:
            return in.uimm() << 16;
        case Op::ADDIU:
        case Op::DADDIU:
            if (auto v = from(in.rs)) return *v + static_cast<uint32_t>(in.simm());
            return std::nullopt;
        case Op::ORI:
            if (auto v = from(in.rs)) return *v | in.uimm();
            return std::nullopt;
        case Op::ADDU:
        case Op::DADDU:
        case Op::OR:
            if (in.rt == 0) return from(in.rs);
            if (in.rs == 0) return from(in.rt);
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Data that no section of the file may write.
bool read_only_word(const ElfImage& elf, uint32_t address, uint32_t& word) {
    constexpr uint32_t kShfWrite = 1;
    for (const ElfSection& s : elf.sections())
        if ((s.flags & kShfAlloc) && !(s.flags & kShfWrite) && address >= s.addr &&
            uint64_t(address) + 4 <= uint64_t(s.addr) + s.size)
            return (address & 3) == 0 && elf.read_word(address, word);
    return false;
}

// The bits that each LWC1 of read-only data and each MTC1 of a constant built before it writes. gcc builds the
// data's address once for several loads set up around a loop nest, so the base is looked for further back than
// a jump's target (the loops' way in tests the bits anyway).
constexpr size_t kConstantBaseReach = 160;
std::map<uint32_t, uint32_t> find_fpu_constant_writes(const ElfImage& elf, const std::vector<Instruction>& code) {
    std::map<uint32_t, uint32_t> writes;
    for (size_t i = 0; i < code.size(); ++i) {
        const Instruction& in = code[i];
        uint32_t word = 0;
        if (in.op == Op::LWC1) {
            if (const auto base = constant_before(code, i, in.rs, kConstantBaseReach);
                base && read_only_word(elf, *base + static_cast<uint32_t>(in.simm()), word))
                writes[in.address] = word;
        } else if (in.op == Op::MTC1) {
            if (const auto value = constant_before(code, i, in.rt)) writes[in.address] = *value;
        }
    }
    return writes;
}

// The words of each data section no part of the file may write.
std::vector<ReadOnlyWords> read_only_words(const ElfImage& elf) {
    constexpr uint32_t kShfWrite = 1;
    std::vector<ReadOnlyWords> all;
    for (const ElfSection& sec : elf.sections()) {
        if (!(sec.flags & kShfAlloc) || (sec.flags & kShfWrite) || (sec.flags & kShfExecinstr)) continue;
        ReadOnlyWords r{sec.addr & ~3u, {}};
        const uint64_t end = uint64_t(sec.addr) + sec.size;
        for (uint32_t at = r.addr, word = 0; at + uint64_t{4} <= end && elf.read_word(at, word); at += 4)
            r.words.push_back(word);
        if (!r.words.empty()) all.push_back(std::move(r));
    }
    return all;
}

// A register's value, known only as the program runs (odd, so never a code address).
constexpr uint32_t kRegisterTarget = 1;

struct PipelineState {
    uint32_t pc, next;
    bool cop1;
    auto operator<=>(const PipelineState&) const = default;
};

// The pipeline after a branch whose slot, or whose slot's target, is known only as it runs: pc is the next
// instruction and next the one after it; cop1 says that pc is in a taken COP1 branch's slot. Until the two
// are side by side again each instruction runs through the step table (a step); where they are, native code
// goes on (an entry), except at native, where the code that started the pipeline goes on by itself. A
// register's value is one of the code pointers found, or some other place, where whatever runs is taken for
// a plain instruction.
void walk_pipeline(const ProgramAnalysis& a, std::vector<PipelineState> work, const std::set<uint32_t>& pointers,
                   uint32_t native, std::set<uint32_t>& steps, std::set<uint32_t>& straight) {
    constexpr size_t kMostStates = 1u << 16;
    std::set<PipelineState> seen;
    // Straight from at, or from past it: at a register's own value native code goes on through the dispatch,
    // which serves every entry.
    auto straight_from = [&](uint32_t at, uint32_t skip) {
        if (at != kRegisterTarget)
            work.push_back({at + skip, at + skip + 4, false});
        else if (skip)
            for (uint32_t u : pointers) work.push_back({u + skip, u + skip + 4, false});
    };
    while (!work.empty() && seen.size() < kMostStates) {
        const PipelineState state = work.back();
        const auto [pc, next, cop1] = state;
        work.pop_back();
        if (!seen.insert(state).second) continue;
        if (pc == kRegisterTarget) {
            for (uint32_t u : pointers) work.push_back({u, next, cop1});
            straight_from(next, 0);
            continue;
        }
        if (next == pc + 4) {
            if (pc != native && a.instruction_at(pc)) straight.insert(pc);
            continue;
        }
        // The step table runs nothing where there is no code, nor an ERET: the pipeline only moves on.
        const Instruction* in = a.instruction_at(pc);
        if (in && in->flow != Flow::Eret) steps.insert(pc);
        const uint32_t to = in && jumps_by_register(*in) ? kRegisterTarget : in ? in->target : 0;
        if (!in || !in->has_delay_slot()) {
            straight_from(next, 0);
        } else if (cop1 && goes_on_as_own_branch(a, *in)) {
            work.push_back({pc + 4, to, false});
            if (in->flow == Flow::Branch) straight_from(next, 0);
        } else {
            work.push_back({next, to, is_cop1_branch(*in)});
            if (in->flow == Flow::Branch) straight_from(next, in->likely ? 4 : 0);
        }
    }
}

} // namespace

std::optional<uint32_t> built_constant(const ProgramAnalysis& analysis, uint32_t address, uint8_t reg, size_t reach) {
    const auto it = std::lower_bound(analysis.instructions.begin(), analysis.instructions.end(), address,
                                     [](const Instruction& in, uint32_t a) { return in.address < a; });
    if (it == analysis.instructions.end() || it->address != address) return std::nullopt;
    return constant_before(analysis.instructions, static_cast<size_t>(it - analysis.instructions.begin()), reg, reach);
}

std::optional<uint32_t> read_only_data_word(const ProgramAnalysis& analysis, uint32_t address) {
    if (address & 3) return std::nullopt;
    for (const ReadOnlyWords& r : analysis.read_only)
        if (address >= r.addr && (address - r.addr) / 4 < r.words.size()) return r.words[(address - r.addr) / 4];
    return std::nullopt;
}

bool is_cop1_branch(const Instruction& in) {
    return in.op == Op::BC1F || in.op == Op::BC1T || in.op == Op::BC1FL || in.op == Op::BC1TL;
}

bool goes_on_as_own_branch(const ProgramAnalysis& analysis, const Instruction& branch) {
    const Instruction* after = analysis.instruction_at(branch.address + 4);
    return after && !after->has_delay_slot() && after->flow != Flow::Eret;
}

SlotChain slot_chain(const ProgramAnalysis& analysis, const Instruction& first) {
    SlotChain chain;
    if (first.flow != Flow::Branch && first.flow != Flow::Jump && first.flow != Flow::Call) return chain;
    const Instruction* branch = analysis.instruction_at(first.address + 4);
    uint32_t slot_at = first.target;
    std::map<std::pair<uint32_t, uint32_t>, int> seen;
    while (branch && branch->has_delay_slot()) {
        const auto [at, fresh] =
            seen.emplace(std::pair{branch->address, slot_at}, static_cast<int>(chain.levels.size()));
        if (!fresh) {
            chain.loops_to = at->second;
            break;
        }
        chain.levels.push_back({branch, slot_at});
        if (jumps_by_register(*branch)) break;
        const Instruction* next = analysis.instruction_at(slot_at);
        slot_at = branch->target;
        branch = next;
    }
    return chain;
}

const Instruction* ProgramAnalysis::instruction_at(uint32_t address) const {
    // The words of one code range lie side by side, so the offset from the first is a good guess.
    if (!instructions.empty() && address >= instructions.front().address) {
        const size_t guess = (address - instructions.front().address) / 4;
        if (guess < instructions.size() && instructions[guess].address == address)
            return &instructions[guess];
    }
    auto it = std::lower_bound(instructions.begin(), instructions.end(), address,
                               [](const Instruction& in, uint32_t a) { return in.address < a; });
    return it != instructions.end() && it->address == address ? &*it : nullptr;
}

const GuestFunction* ProgramAnalysis::function_containing(uint32_t address) const {
    auto it = std::upper_bound(functions.begin(), functions.end(), address,
                               [](uint32_t a, const GuestFunction& f) { return a < f.start; });
    if (it == functions.begin()) return nullptr;
    --it;
    return address < it->end ? &*it : nullptr;
}

const GuestFunction* ProgramAnalysis::function_at(uint32_t start) const {
    const GuestFunction* f = function_containing(start);
    return f && f->start == start ? f : nullptr;
}

ProgramAnalysis analyze_program(const ElfImage& elf, const RecompConfig& config) {
    ProgramAnalysis a;
    a.chain_forms = config.chain_forms;
    a.code = find_code_ranges(elf);
    a.code_regions = find_code_regions(elf);
    for (const CodeRange& r : a.code)
        for (uint32_t addr = r.begin; addr < r.end; addr += 4) {
            uint32_t word = 0;
            elf.read_word(addr, word);
            a.instructions.push_back(decode_instruction(addr, word));
        }
    auto in_code = [&](uint32_t addr) {
        if (addr & 3) return false;
        for (const CodeRange& r : a.code)
            if (addr >= r.begin && addr < r.end) return true;
        return false;
    };
    auto word_at = [&](uint32_t addr) -> const Instruction* { return a.instruction_at(addr); };
    // A pointer into code that follows a return is taken as a function of its own.
    auto follows_return = [&](uint32_t addr) {
        const Instruction* before = word_at(addr - 8);
        return before && is_jr_ra(*before);
    };

    std::set<uint32_t> starts;
    std::set<uint32_t> entries;
    std::set<uint32_t> foreign; // entries for other reasons than a loop of their own function
    if (in_code(elf.entry())) starts.insert(elf.entry());
    for (const ElfSymbol& s : elf.symbols())
        if (s.type == kSttFunc && in_code(s.value)) starts.insert(s.value);
    for (uint32_t e : config.entries)
        if (in_code(e)) starts.insert(e);
    for (const auto& [addr, name] : config.names)
        if (in_code(addr)) starts.insert(addr);
    for (uint32_t addr : config.stub_addresses)
        if (in_code(addr)) starts.insert(addr);
    for (uint32_t addr : config.skip_addresses)
        if (in_code(addr)) starts.insert(addr);
    for (const CodeRange& r : a.code)
        starts.insert(r.begin);

    std::set<uint32_t> pointers; // every code address found in registers and data
    auto code_pointer = [&](uint32_t target) {
        if (!in_code(target)) return;
        pointers.insert(target);
        if (follows_return(target)) {
            starts.insert(target);
        } else {
            entries.insert(target);
            foreign.insert(target);
        }
    };
    // Calls, returns into callers, loop heads and code addresses built in registers.
    for (size_t i = 0; i < a.instructions.size(); ++i) {
        const Instruction& in = a.instructions[i];
        if (in.flow == Flow::Call && in_code(in.target)) starts.insert(in.target);
        auto entry = [&](uint32_t e) {
            entries.insert(e);
            foreign.insert(e);
        };
        if (in.flow == Flow::Call || in.flow == Flow::CallRegister || in.link) entry(in.address + 8);
        if (in.flow == Flow::Branch && in.link && in_code(in.target)) entry(in.target); // a call by bal
        if (in.op == Op::SYSCALL) entry(in.address + 4);
        if ((in.flow == Flow::Branch || in.flow == Flow::Jump) && in.target <= in.address &&
            in_code(in.target))
            entries.insert(in.target);
        if (in.op == Op::LUI) {
            for (size_t k = i + 1; k < a.instructions.size() && k <= i + 8; ++k) {
                const Instruction& lo = a.instructions[k];
                if ((lo.op == Op::ADDIU || lo.op == Op::ORI) && lo.rs == in.rt) {
                    const uint32_t hi = in.uimm() << 16;
                    code_pointer(lo.op == Op::ADDIU ? hi + static_cast<uint32_t>(lo.simm()) : hi | lo.uimm());
                    break;
                }
                if (lo.rt == in.rt && lo.op == Op::LUI) break;
            }
        }
    }
    // Code pointers in data: function pointers, vtables and jump tables.
    for (const ElfSegment& seg : elf.segments())
        for (uint32_t off = (4 - (seg.vaddr & 3)) & 3; off + 4 <= seg.file_size; off += 4) {
            const uint32_t addr = seg.vaddr + off;
            if (in_code(addr)) continue;
            const uint8_t* p = seg.bytes.data() + off;
            code_pointer(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
        }
    // A register jump with a branch in its slot: taken, that branch runs the target's instruction through the
    // step table; not taken, the jump goes on at the target, past it for a likely branch. Each place it may
    // go on at is an entry: the target built before the jump, or else every code pointer found.
    std::vector<std::pair<size_t, std::optional<uint32_t>>> jumps; // each such jump's slot and known target
    for (size_t i = 0; i + 1 < a.instructions.size(); ++i) {
        const Instruction& in = a.instructions[i];
        const Instruction& slot = a.instructions[i + 1];
        if (!jumps_by_register(in) || !slot.has_delay_slot() || slot.address != in.address + 4) continue;
        std::vector<uint32_t> targets;
        const std::optional<uint32_t> known = constant_before(a.instructions, i, in.rs);
        if (known) {
            code_pointer(*known);
            targets.push_back(*known);
        } else {
            targets.assign(pointers.begin(), pointers.end());
        }
        if (slot.likely)
            for (uint32_t t : targets)
                if (in_code(t + 4)) {
                    entries.insert(t + 4);
                    foreign.insert(t + 4);
                }
        jumps.push_back({i + 1, known});
    }
    // Taken, the slot's branch leaves the pipeline at the jump's target with its own target after it.
    std::set<uint32_t> steps, straight;
    for (const auto& [i, known] : jumps) {
        const Instruction& slot = a.instructions[i];
        const uint32_t after = jumps_by_register(slot) ? kRegisterTarget : slot.target;
        walk_pipeline(a, {{known ? *known : kRegisterTarget, after, is_cop1_branch(slot)}}, pointers, after, steps,
                      straight);
    }
    for (const Instruction& in : a.instructions) {
        if (!in.has_delay_slot()) continue;
        const SlotChain chain = slot_chain(a, in);
        // A chain of branches in each other's slots that comes back to itself goes round as a loop; when the
        // scheduler takes the thread there, it resumes at the chain's first branch.
        if (chain.loops_to >= 0) {
            entries.insert(in.address);
            foreign.insert(in.address);
        }
        // A chain that ends in a register jump whose slot holds a branch: that branch's slot is the jump's
        // target.
        if (chain.levels.empty() || chain.loops_to >= 0 || !jumps_by_register(*chain.levels.back().branch))
            continue;
        const uint32_t at = chain.levels.back().slot_at;
        if (const Instruction* branch = a.instruction_at(at); branch && branch->has_delay_slot())
            walk_pipeline(a, {{at, kRegisterTarget, false}}, pointers, kRegisterTarget, steps, straight);
    }
    for (uint32_t e : straight) {
        entries.insert(e);
        foreign.insert(e);
    }
    a.steps.assign(steps.begin(), steps.end());
    // A stripped program: a return that no earlier branch of the function jumps over ends the function.
    {
        uint32_t reach = 0; // the farthest forward branch target of the current function
        for (size_t i = 0; i < a.instructions.size(); ++i) {
            const Instruction& in = a.instructions[i];
            if (starts.count(in.address)) reach = in.address;
            if (in.flow == Flow::Branch && in.target > in.address) reach = std::max(reach, in.target);
            if (!is_jr_ra(in) || i + 2 > a.instructions.size()) continue;
            size_t next = i + 2;
            while (next < a.instructions.size() && a.instructions[next].word == 0 &&
                   !entries.count(a.instructions[next].address) && a.instructions[next].address > reach)
                ++next;
            if (next < a.instructions.size() && a.instructions[next].address > reach &&
                in_code(a.instructions[next].address) &&
                a.instructions[next].address ==
                    a.instructions[i].address + 4 * static_cast<uint32_t>(next - i))
                starts.insert(a.instructions[next].address);
        }
    }

    // Functions: from each start to the next start or the end of its code range.
    std::map<uint32_t, std::pair<std::string, bool>> names; // the name and whether it is shared
    for (const ElfSymbol& s : elf.symbols())
        if (s.type == kSttFunc && starts.count(s.value) && !names.count(s.value))
            names[s.value] = {s.name, !s.local};
    for (const auto& [addr, name] : config.names)
        names[addr] = {name, true};
    for (const CodeRange& r : a.code) {
        auto it = starts.lower_bound(r.begin);
        while (it != starts.end() && *it < r.end) {
            GuestFunction f;
            f.start = *it;
            ++it;
            f.end = (it != starts.end() && *it < r.end) ? *it : r.end;
            if (auto n = names.find(f.start); n != names.end()) {
                f.name = n->second.first;
                f.shared_name = n->second.second;
            }
            a.functions.push_back(std::move(f));
        }
    }
    auto listed = [](const std::vector<std::string>& list, const std::string& name) {
        return !name.empty() && std::find(list.begin(), list.end(), name) != list.end();
    };
    for (GuestFunction& f : a.functions) {
        if (listed(config.skip_names, f.name) ||
            std::count(config.skip_addresses.begin(), config.skip_addresses.end(), f.start))
            f.kind = FunctionKind::Skipped;
        else if (listed(config.stub_names, f.name) ||
                 std::count(config.stub_addresses.begin(), config.stub_addresses.end(), f.start))
            f.kind = FunctionKind::Stub;
    }
    a.functions = cut_long_functions(a, config.max_function_instructions);
    // Branch targets in another function are entries of that function.
    for (const Instruction& in : a.instructions) {
        if (in.flow != Flow::Branch && in.flow != Flow::Jump) continue;
        const GuestFunction* self = a.function_containing(in.address);
        const GuestFunction* other = a.function_containing(in.target);
        if (other && other != self) {
            entries.insert(in.target);
            foreign.insert(in.target);
        }
    }
    for (uint32_t e : entries) {
        auto* f = const_cast<GuestFunction*>(a.function_containing(e));
        if (!f || e == f->start) continue;
        f->entries.push_back(e); // the set keeps them sorted
        if (!foreign.count(e)) f->loop_heads.push_back(e);
    }
    a.fpu_constant_writes = find_fpu_constant_writes(elf, a.instructions);
    a.read_only = read_only_words(elf);
    return a;
}

} // namespace kiro
