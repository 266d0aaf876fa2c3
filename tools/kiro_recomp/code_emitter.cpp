#include "tools/kiro_recomp/code_emitter.h"

#include "tools/kiro_recomp/dot_nest.h"
#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/loop_plan.h"
#include "tools/kiro_recomp/register_liveness.h"
#include "tools/kiro_recomp/text_format.h"

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <set>

namespace kiro {

namespace {

constexpr uint8_t kRa = 31;
constexpr uint32_t kFirstGeneratedSlot = 20;
constexpr uint32_t kTableEnd = 0x01000000;

std::string label(uint32_t a) {
    return textf("L_%08X", a);
}

std::string sanitize(const std::string& name) {
    std::string s;
    for (char ch : name)
        s.push_back((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ? ch
                                                                                                     : '_');
    return s.substr(0, 64);
}

// An instruction after which the next address is never reached by falling through.
bool ends_flow(const Instruction* in) {
    if (!in) return false;
    switch (in->flow) {
    case Flow::Jump:
    case Flow::JumpRegister:
    case Flow::Eret:
        return true;
    case Flow::Branch:
        return !in->link && branch_condition(*in, RegisterForms{}) == "true";
    default:
        return in->op == Op::BREAK;
    }
}

bool links(const Instruction& in) {
    return in.link || in.flow == Flow::Call || in.flow == Flow::CallRegister;
}

// The label where a chain of branches that comes back to itself goes round again.
std::string chain_label(uint32_t origin, size_t level) {
    return textf("C_%08X_%zu", origin, level);
}

} // namespace

// Bits of a value at most RDRAM's end (32 MiB).
constexpr uint8_t kIndexBaseBits = 26;

// One function's text, and the forms of its registers along the way. Inside a loop only the registers that
// the loop names live in locals (the others wait in the context), so that the loop's values keep the host's
// registers; outside loops none do. The word forms at each label come from a fixed point over the passes: a
// register is in the word form at a label only if it is on every edge into it.
struct CodeEmitter::FunctionScope {
    const GuestFunction& f;
    std::set<uint32_t> labels;
    std::set<uint32_t> resumes;              // loop heads: entered from outside only to resume the loop
    std::map<uint32_t, uint32_t> label_word; // the word forms assumed at each label in this pass
    std::map<uint32_t, uint32_t> incoming;   // what the edges into each label gave in this pass
    std::vector<uint64_t> resident;          // per instruction: the registers in locals there
    std::vector<uint64_t> borrowed;          // of those, the ones held only for the loops around
    std::vector<uint64_t> live;              // per instruction: the registers read from there on
    uint64_t all = 0;                        // every register the function holds in locals somewhere
    std::map<std::pair<uint64_t, uint32_t>, uint32_t> exit_blocks; // forms -> number of their exit block
    RegisterForms regs;
    bool reachable = true; // the current point has an edge into it
    std::string out;
    bool dispatch = false; // an indirect jump needs the entry switch at the end
    size_t count = 0;
    const Instruction* last = nullptr; // the last instruction emitted in address order
    bool exit_used = false;            // some path leaves through kiro_exit
    bool loops = false;                // a backward branch counts loop passes
    uint32_t fast_head = 0, fast_end = 0; // the body of the loop whose checked copy is being emitted
    std::vector<LoopPlan::Detour> fast_detours; // and the blocks past it that copy holds
    uint32_t loop_direct = 0;          // the bases that copy's check found in plain RDRAM for every pass
    uint32_t loop_index_bases = 0;     // registers that check found at most RDRAM's end (kIndexBaseBits)
    std::array<uint8_t, 32> loop_offset_from{}; // per base built from one of those: that register
    uint32_t loop_rising = 0;          // bases stepping up that check found inside RDRAM for every pass
    uint32_t loop_constants = 0;       // FPU registers that check found holding loop_constant_bits
    std::array<uint32_t, 32> loop_constant_bits{};
    // In a checked copy that counts its own passes (loop_left, loop_stop): its back branch and counter.
    uint32_t counted_back = 0;
    int counted_counter = 0;
    int32_t counted_step = 0;
    bool ahead = false; // that copy reaches the host only at its checkpoints: they may skip free batches
    // Registers that copy writes, held in 32-bit locals of its own between checkpoints (so the host compiler
    // sees plain 32-bit counters and sums it can vectorise); broken: one of them left the word form.
    uint32_t strip = 0;
    bool strip_broken = false;
    bool counts = false; // some checked copy counts its own passes
    // The checked copy being emitted holds FCR31 in the local fcr31, which every way out of it stores.
    bool fcr31_local = false;
    bool fcr31_used = false; // some copy does
    // In a quiet copy that holds it, the form that writes O and U last in every pass (see Fcr31Use::pass);
    // 0: none, every form clears them itself.
    uint32_t pass_writer = 0;
    bool pass_used = false; // some copy has one
    // The function holds FCR31 in the local fcr31_f from its start (it has FPU instructions): every way out of
    // it, and every call that runs other code on the context, stores it first, and the calls load it again.
    // (A checked copy's own local fcr31 comes from it and goes back to it as it would to the context.)
    bool fcr31_function = false;
    std::string fcr31_out() const { return fcr31_function ? "fcr31_to_context(c, fcr31_f); " : ""; }
    std::string fcr31_in() const { return fcr31_function ? " fcr31_f = fcr31_of(c);" : ""; }
    // A dot-product nest whose run as a whole was emitted at its head: the forms it leaves, met at its end.
    DotNest nest;
    RegisterForms nest_forms;
    bool nest_open = false;
    std::vector<Diagnostic> diagnostics;

    FunctionScope(const GuestFunction& fn, const std::set<uint32_t>& at, const std::set<uint32_t>& heads,
                  const std::map<uint32_t, uint32_t>& words, const std::vector<uint64_t>& in_locals,
                  const std::vector<uint64_t>& lent, const std::vector<uint64_t>& read_on, uint64_t cached)
        : f(fn), labels(at), resumes(heads), label_word(words), resident(in_locals), borrowed(lent),
          live(read_on), all(cached) {
        regs.cached = resident_at(fn.start);
    }
    uint64_t resident_at(uint32_t a) const {
        const size_t i = (a - f.start) / 4;
        return a >= f.start && i < resident.size() ? resident[i] : all;
    }
    bool in_function(uint32_t a) const { return a >= f.start && a < f.end; }
    // What an exit from here writes back besides what is read on: the outer loops' locals, as the context
    // would hold them had this loop's entry stored them.
    uint64_t borrowed_at(uint32_t a) const {
        const size_t i = (a - f.start) / 4;
        return in_function(a) && i < borrowed.size() ? borrowed[i] : 0;
    }
    // Inside the checked copy, its own labels.
    std::string label_of(uint32_t a) const {
        bool fast = a >= fast_head && a < fast_end;
        for (const LoopPlan::Detour& d : fast_detours)
            fast = fast || (a >= d.start && a < d.end);
        return fast ? textf("F_%08X", a) : label(a);
    }
    uint64_t live_at(uint32_t a) const {
        const size_t i = (a - f.start) / 4;
        return in_function(a) && i < live.size() ? live[i] : kEveryRegister;
    }

    uint32_t assumed(uint32_t label) const {
        auto it = label_word.find(label);
        return it == label_word.end() ? 0 : it->second;
    }
    // The statements that bring the registers from here to the given forms: locals that leave go to the
    // context, locals that come are loaded (as words where both sides know them to be), words that must be
    // full are extended.
    std::string move_to(uint64_t cached, uint32_t word) {
        const uint64_t leaving = regs.cached & ~cached, coming = cached & ~regs.cached;
        const uint32_t kept = static_cast<uint32_t>(cached & ~coming);
        std::string t = store_registers(regs, leaving) + load_registers(coming, regs.word & word) +
                        widen_registers(regs.word & kept & ~word);
        regs = {cached, word};
        return t;
    }
    // An edge from here into a label.
    std::string edge(uint32_t label) {
        auto [it, fresh] = incoming.emplace(label, regs.word);
        if (!fresh) it->second &= regs.word;
        const RegisterForms here = regs;
        std::string t = move_to(resident_at(label), assumed(label));
        regs = here;
        return t;
    }
    // Leaving the function: the exit writes every local back in its 64-bit form.
    std::string exit_text(const RegisterForms& forms) {
        if (!forms.cached) return fcr31_function ? "{ " + fcr31_out() + "return; }" : "return;";
        exit_used = true;
        if (!forms.word && forms.cached == all) return "goto kiro_exit;";
        auto it =
            exit_blocks
                .emplace(std::pair{forms.cached, forms.word}, static_cast<uint32_t>(exit_blocks.size() + 1))
                .first;
        return textf("goto kiro_exit_%u;", it->second);
    }
    std::string exit_text() { return exit_text(regs); }
};

CodeEmitter::CodeEmitter(const ProgramAnalysis& analysis, std::vector<std::string> host_names,
                         const std::vector<std::string>& handler_names)
    : analysis_(analysis), host_names_(std::move(host_names)),
      handler_names_(handler_names.begin(), handler_names.end()) {}

std::string CodeEmitter::symbol_of(const GuestFunction& f) {
    const std::string symbol = textf("fn_%08X", f.start);
    return f.name.empty() ? symbol : symbol + "_" + sanitize(f.name);
}

int CodeEmitter::host_slot_of(const std::string& name) const {
    if (name.empty()) return -1;
    for (size_t i = 0; i < host_names_.size(); ++i)
        if (!host_names_[i].empty() &&
            (host_names_[i] == name || (name[0] == '_' && host_names_[i] == name.substr(1)) ||
             ("_" + name) == host_names_[i]))
            return static_cast<int>(kFirstGeneratedSlot + i);
    return -1;
}

// The handler's name as the host lists it; as the host looks names up, one leading underscore may be added
// or removed.
std::string CodeEmitter::handler_name_of(const std::string& name) const {
    if (name.empty()) return {};
    if (handler_names_.count(name)) return name;
    const std::string other = name[0] == '_' ? name.substr(1) : "_" + name;
    return handler_names_.count(other) ? other : std::string();
}

void CodeEmitter::place_label(FunctionScope& s, uint32_t a) {
    if (s.reachable) s.out += "    " + s.edge(a) + "\n";
    s.out += s.label_of(a) + ":;\n";
    s.regs = {s.resident_at(a), s.assumed(a)};
    s.reachable = true;
    if (s.strip & ~s.regs.word) s.strip_broken = true;
}

// The loop resumes at its head: the context needs only what is read from there on.
void CodeEmitter::emit_tick(FunctionScope& s, uint32_t from, uint32_t head, const std::string& ind) {
    const uint64_t read = s.live_at(head) | s.borrowed_at(from);
    const RegisterForms kept{s.regs.cached & read, s.regs.word & static_cast<uint32_t>(read)};
    const bool ahead = s.ahead && head == s.fast_head;
    s.out += textf("%sif (%s) { c->pc = 0x%08Xu; %s }\n", ind.c_str(),
                   ahead ? "loop_tick_ahead(rt, passes, &loop_ahead, loop_left)" : "loop_tick(rt, passes)", head,
                   s.exit_text(kept).c_str());
    s.loops = true;
}

void CodeEmitter::emit_transfer(FunctionScope& s, uint32_t from, uint32_t target, bool tick,
                                const std::string& ind) {
    if (tick) emit_tick(s, from, target, ind);
    s.reachable = false;
    if (s.in_function(target)) {
        s.out += ind + s.edge(target) + "goto " + s.label_of(target) + ";\n";
        return;
    }
    const std::string sync = registers_to_context(s.regs) + s.fcr31_out();
    const GuestFunction* other = analysis_.function_containing(target);
    s.out += ind + "{ " + sync;
    if (other && other->kind != FunctionKind::Skipped && target < kTableEnd) {
        const std::string sym = symbol_of(*other);
        s.out += textf("const NativeGuestFunction f = slot(rt, 0x%08Xu); c->pc = 0x%08Xu; if (f == &%s) "
                       "[[clang::musttail]] return %s(rdram, c, rt); jump_foreign(rdram, c, rt, f, 0x%08Xu, "
                       "0x%08Xu); return; }\n",
                       target, target, sym.c_str(), sym.c_str(), target, from);
    } else {
        s.out += textf("jump_foreign(rdram, c, rt, slot(rt, 0x%08Xu), 0x%08Xu, 0x%08Xu); return; }\n", target,
                       target, from);
    }
}

void CodeEmitter::emit_plain(FunctionScope& s, const Instruction& in, uint32_t branch,
                             const std::string& ind) {
    ++s.count;
    if (in.has_delay_slot() || in.flow == Flow::Eret) {
        // A branch in a delay slot: the common compiler output never has one; it runs as a no-op.
        s.diagnostics.push_back({in.address, in.word, "branch in a delay slot runs as a no-op"});
        return;
    }
    s.regs.direct |= s.loop_direct;
    for (int r = 0; r < 32; ++r) {
        if ((s.loop_constants >> r) & 1) s.regs.facts.constant_bits[r] = s.loop_constant_bits[r];
        if ((s.loop_index_bases >> r) & 1 && !s.regs.facts.word_bits[r]) s.regs.facts.word_bits[r] = kIndexBaseBits;
        if (s.loop_offset_from[r]) s.regs.facts.offset_from[r] = s.loop_offset_from[r];
    }
    s.regs.facts.constant |= s.loop_constants;
    // A rising base holds a checked pass's value or that plus one step, below RDRAM's end plus 2^24 plus a
    // step: in a 64-bit local of its own its step never wraps.
    s.regs.rising = s.loop_rising & s.strip;
    const RegisterForms before = s.regs;
    std::string text;
    std::string pass;
    if (in.address == s.pass_writer) {
        // The counter's value at the pass's end: past its step, if that comes later in the pass.
        pass = register_u32(s.counted_counter, s.regs);
        for (uint32_t a = in.address + 4; a < s.fast_end; a += 4) {
            bool member = false;
            const Instruction* later = analysis_.instruction_at(a);
            if (later && (run_member_writes(*later, member) >> s.counted_counter) & 1) {
                pass = textf("(%s + %uu)", pass.c_str(), static_cast<uint32_t>(s.counted_step));
                break;
            }
        }
    }
    const bool known = emit_instruction(in, branch, s.regs, text,
                                        {s.fcr31_local, over_under_overwritten(s, in, branch), pass});
    s.regs.word &= static_cast<uint32_t>(s.all); // only the function's own registers carry a form
    if (s.strip & ~s.regs.word) s.strip_broken = true;
    if (!known) {
        s.diagnostics.push_back({in.address, in.word, "unknown instruction"});
        text = "reserved_instruction(c, " + site_text(in, branch) + "); goto kiro_exit;";
        s.reachable = false;
    }
    // A faulting instruction leaves before its result is written, with what a resumption at it (at the
    // branch, in a delay slot) would read and what the runtime reads of a fault.
    static const std::string kExit = "goto kiro_exit;";
    if (text.find(kExit) != std::string::npos) {
        const uint32_t at = branch ? branch : in.address;
        const uint64_t keep = s.live_at(at) | kFaultReads | s.borrowed_at(at);
        std::string exit = s.exit_text({before.cached & keep, before.word & static_cast<uint32_t>(keep)});
        if (s.fcr31_local) exit = "{ c->fcr31 = fcr31; " + exit + " }";
        for (size_t at = text.find(kExit); at != std::string::npos; at = text.find(kExit, at + exit.size()))
            text.replace(at, kExit.size(), exit);
    }
    // A system call reads and writes FCR31 in the context too.
    if (in.op == Op::SYSCALL && s.fcr31_function) text = s.fcr31_out() + text + s.fcr31_in();
    if (in.op == Op::BREAK) s.reachable = false;
    if (!text.empty()) s.out += ind + text + "\n";
}

// Whether the O and U flags that the FPU form writes are written again before anything can see them: the
// instructions after it keep FCR31 unseen up to the next form that writes both, or a branch whose delay slot,
// run on every way on, holds that form. Not from a delay slot, whose successor is not the next address.
bool CodeEmitter::over_under_overwritten(const FunctionScope& s, const Instruction& in, uint32_t branch) const {
    if (branch || !writes_over_under(in)) return false;
    for (uint32_t a = in.address + 4; s.in_function(a); a += 4) {
        const Instruction* next = analysis_.instruction_at(a);
        if (!next) return false;
        if (next->has_delay_slot()) {
            const Instruction* slot = analysis_.instruction_at(a + 4);
            return !next->likely && s.in_function(a + 4) && slot && !slot->has_delay_slot() &&
                   writes_over_under(*slot);
        }
        if (writes_over_under(*next)) return true;
        if (!keeps_fcr31_unseen(*next)) return false;
    }
    return false;
}

// A call: the callee sees and changes the registers in the context.
std::string CodeEmitter::call_text(FunctionScope& s, const std::string& call) const {
    const std::string out = registers_to_context(s.regs) + s.fcr31_out() + "if (!" + call + ") return;";
    return out + registers_from_context(s.regs) + s.fcr31_in();
}

void CodeEmitter::emit_branch(FunctionScope& s, const Instruction& in, const Instruction* delay) {
    const uint32_t a = in.address, next = a + 8;
    auto delay_code = [&](const std::string& ind) {
        if (delay) emit_plain(s, *delay, a, ind);
    };
    auto direct_call = [&](uint32_t target) {
        return call_text(s, textf("call(rdram, c, rt, 0x%08Xu, 0x%08Xu, 0x%08Xu)", target, a, next));
    };
    auto link = [&] {
        const std::string t = set_register_s32(31, hex32(next), s.regs);
        s.regs.word &= static_cast<uint32_t>(s.all);
        return t;
    };
    if (jumps_by_register(in) && delay && delay->has_delay_slot()) {
        emit_register_jump_with_branch_in_slot(s, in, *delay);
        return;
    }
    ++s.count;
    switch (in.flow) {
    case Flow::Branch: {
        const std::string cond = branch_condition(in, s.regs);
        const bool back = in.target <= a;
        if (in.link) {
            // A taken linking branch is a call; the link is written either way. Both paths leave the
            // registers in their 64-bit form.
            s.out += "    {\n        const bool t = " + cond + ";\n        " + link() + "\n";
            const RegisterForms before = s.regs;
            s.out += in.likely ? "        if (t) {\n" : "";
            delay_code(in.likely ? "            " : "        ");
            const uint32_t skipped =
                (in.likely ? before.word : s.regs.word) & static_cast<uint32_t>(s.regs.cached);
            if (!in.likely) s.out += "        if (t) {\n";
            s.out += "            " + direct_call(in.target) + "\n        } else {\n            " +
                     widen_registers(skipped) + "\n        }\n    }\n";
            return;
        }
        if (in.likely) {
            const RegisterForms before = s.regs;
            s.out += "    if (" + cond + ") {\n";
            delay_code("        ");
            emit_transfer(s, a, in.target, back, "        ");
            s.out += "    }\n";
            s.regs = before; // the slot ran only on the taken path
            s.reachable = true;
        } else if (cond == "true") {
            delay_code("    ");
            emit_transfer(s, a, in.target, back, "    ");
        } else if (a == s.counted_back) {
            // The back branch of a copy that counts its passes: it goes round until the counter meets the
            // value it has at the next checkpoint or at the last pass, where the loop's own test decides.
            s.out += "    {\n        const bool t = " + cond + ";\n        const bool go = " +
                     register_u32(s.counted_counter, s.regs) + " != loop_stop;\n";
            delay_code("        ");
            s.out += "        if (KIRO_LIKELY(go)) {\n            " + s.edge(in.target) + "goto " +
                     s.label_of(in.target) + ";\n        }\n" +
                     (!s.fcr31_local ? ""
                      : s.pass_writer
                          ? "        c->fcr31 = fpu_fcr31_at_exit(fcr31, fcr31_slow_pass, " +
                                register_u32(s.counted_counter, s.regs) + ");\n"
                          : "        c->fcr31 = fcr31;\n");
            if (s.strip) {
                // The checkpoint comes once the copy's own locals are back (emit_checked_loop).
                s.out += "        loop_again = t;\n    }\n";
                s.reachable = true;
                return;
            }
            s.out += "        if (t) {\n";
            emit_tick(s, a, in.target, "            ");
            s.out += textf("            %sgoto R_%08X;\n        }\n    }\n", s.edge(in.target).c_str(), in.target);
            s.reachable = true;
        } else {
            s.out += "    {\n        const bool t = " + cond + ";\n";
            delay_code("        ");
            s.out += "        if (t) {\n";
            emit_transfer(s, a, in.target, back, "            ");
            s.out += "        }\n    }\n";
            s.reachable = true;
        }
        return;
    }
    case Flow::Jump:
        delay_code("    ");
        emit_transfer(s, a, in.target, in.target <= a, "    ");
        return;
    case Flow::Call:
        s.out += "    " + link() + "\n";
        delay_code("    ");
        s.out += "    " + direct_call(in.target) + "\n";
        return;
    case Flow::JumpRegister:
        s.out += "    {\n        const uint32_t t = " + register_u32(in.rs, s.regs) + ";\n";
        delay_code("        ");
        if (in.rs == kRa) {
            s.out += "        c->pc = t;\n        " + s.exit_text() + "\n    }\n";
        } else {
            s.out += textf("        c->pc = t;\n        source = 0x%08Xu;\n", a);
            s.out += "        " + s.move_to(0, 0) + "goto dispatch;\n    }\n";
            s.dispatch = true;
        }
        s.exit_used = true;
        s.reachable = false;
        return;
    case Flow::CallRegister:
        s.out += "    {\n        const uint32_t t = " + register_u32(in.rs, s.regs) + ";\n";
        if (in.rd) s.out += "        " + set_register_s32(in.rd, hex32(next), s.regs) + "\n";
        s.regs.word &= static_cast<uint32_t>(s.all);
        delay_code("        ");
        s.out += "        " +
                 call_text(s, textf("call_indirect(rdram, c, rt, t, 0x%08Xu, 0x%08Xu)", a, next)) +
                 "\n    }\n";
        return;
    case Flow::Eret:
        s.out += "    eret(c);\n    " + s.exit_text() + "\n";
        s.reachable = false;
        return;
    case Flow::None:
        return;
    }
}

// The first branch taken, the second runs in its slot; the one instruction at the first target then runs
// in the second one's slot, and control goes on at the second target, or after the first target when the
// second is not taken (a likely one then skips that instruction too). Not taken, the first falls through to
// the second as to any branch (a likely one skips it).
void CodeEmitter::emit_branch_in_slot(FunctionScope& s, const Instruction& in, const SlotChain& chain) {
    const uint32_t a = in.address;
    const std::string ind = "        ";
    ++s.count;
    const RegisterForms before = s.regs;
    const std::string cond = in.flow == Flow::Branch ? branch_condition(in, s.regs) : "true";
    s.out += "    if (" + cond + ") {\n";
    if (links(in)) {
        s.out += ind + set_register_s32(31, hex32(a + 8), s.regs) + "\n";
        s.regs.word &= static_cast<uint32_t>(s.all);
    }
    const Instruction& second = *chain.levels[0].branch;
    if (is_cop1_branch(in) && goes_on_as_own_branch(analysis_, second)) {
        // A taken COP1 branch lets the branch in its slot go on as a branch of its own, with its slot the
        // instruction after it; where that branch is not taken, the COP1 branch's target follows.
        const std::string cond2 = emit_branch_operands(s, second, "t2", ind);
        if (cond2 != "true") {
            s.out += ind + "if (!t2) {\n";
            emit_transfer(s, second.address, in.target, in.target <= a, ind + "    ");
            s.out += ind + "}\n";
        }
        emit_plain(s, *analysis_.instruction_at(second.address + 4), second.address, ind);
        emit_taken_after_slot(s, second, "t2", a, ind);
    } else {
        emit_chain_level(s, chain, 0, a, ind);
    }
    s.out += "    }\n";
    s.regs = before;
    if (cond == "true") {
        s.reachable = false;
    } else if (in.likely) {
        s.out += "    else {\n";
        emit_transfer(s, a, a + 8, false, ind);
        s.out += "    }\n";
        s.reachable = true;
    } else {
        s.reachable = true;
    }
}

// One level of a chain: its branch runs with its delay slot where the level says (the target of the branch
// before it). When the instruction there is the next level's branch, that one runs in this one's slot in
// turn; origin is the chain's first branch. A chain that comes back to an earlier level goes round again
// from there, as the console would, for as long as its branches are taken.
void CodeEmitter::emit_chain_level(FunctionScope& s, const SlotChain& chain, size_t level, uint32_t origin,
                                   const std::string& ind) {
    const Instruction& second = *chain.levels[level].branch;
    const uint32_t slot_at = chain.levels[level].slot_at;
    if (chain.loops_to == static_cast<int>(level)) {
        // Both ways in, from the level before and from the chain's end, hold every register in the context.
        const std::string moves = s.move_to(0, 0);
        s.out += (moves.empty() ? "" : ind + moves + "\n") + chain_label(origin, level) + ":;\n";
    }
    const uint32_t b = second.address;
    const std::string t = textf("t%zu", level + 2);
    const std::string cond2 = emit_branch_operands(s, second, t, ind);
    if (cond2 != "true") {
        const uint32_t on = second.likely ? slot_at + 4 : slot_at;
        s.out += ind + "if (!" + t + ") {\n";
        emit_transfer(s, b, on, on <= origin, ind + "    ");
        s.out += ind + "}\n";
    }
    if (level + 1 < chain.levels.size()) {
        emit_chain_level(s, chain, level + 1, origin, ind);
        return;
    }
    if (chain.loops_to >= 0) {
        // The slot holds the branch of the level that the chain comes back to, with its slot where it was.
        s.out += ind + s.move_to(0, 0) +
                 textf("if (loop_tick(rt, passes)) { c->pc = 0x%08Xu; %sreturn; }\n", origin, s.fcr31_out().c_str()) +
                 ind + "goto " +
                 chain_label(origin, static_cast<size_t>(chain.loops_to)) + ";\n";
        s.loops = true;
        s.reachable = false;
        return;
    }
    const Instruction* slot = analysis_.instruction_at(slot_at);
    if (slot && slot->has_delay_slot() && jumps_by_register(second)) {
        // A branch in a register jump's slot: its own slot is the jump's target, so the pipeline runs on
        // through the step table until it is straight again, and control goes there.
        s.out += ind + registers_to_context(s.regs) + s.fcr31_out() + "if (kiro_pipeline(rdram, c, rt, " +
                 hex32(slot_at) + ", " + t + ", false) < 0) return;\n" + ind + s.fcr31_in() +
                 textf("source = 0x%08Xu;\n", b) + ind + "goto dispatch;\n";
        ++s.count;
        s.reachable = false;
        s.dispatch = true;
        s.exit_used = true;
        steps_ = true;
        return;
    }
    if (slot) emit_plain(s, *slot, b, ind);
    emit_taken_after_slot(s, second, t, origin, ind);
}

// A branch in another one's slot reads its operands, and writes its link, before the instruction in its own
// slot runs: t holds a register jump's target or the condition, which this gives back ("true" when none).
std::string CodeEmitter::emit_branch_operands(FunctionScope& s, const Instruction& second,
                                              const std::string& t, const std::string& ind) {
    if (jumps_by_register(second))
        s.out += ind + "const uint32_t " + t + " = " + register_u32(second.rs, s.regs) + ";\n";
    const std::string cond = second.flow == Flow::Branch ? branch_condition(second, s.regs) : "true";
    if (cond != "true") s.out += ind + "const bool " + t + " = " + cond + ";\n";
    if (links(second)) {
        const int r = second.flow == Flow::CallRegister ? second.rd : 31;
        if (r) s.out += ind + set_register_s32(r, hex32(second.address + 8), s.regs) + "\n";
        s.regs.word &= static_cast<uint32_t>(s.all);
    }
    return cond;
}

// Where a taken branch goes once its slot has run; t holds a register jump's target.
void CodeEmitter::emit_taken_after_slot(FunctionScope& s, const Instruction& second, const std::string& t,
                                        uint32_t origin, const std::string& ind) {
    const uint32_t b = second.address;
    if (second.flow == Flow::JumpRegister) {
        s.out += ind + textf("c->pc = %s;\n%ssource = 0x%08Xu;\n", t.c_str(), ind.c_str(), b) + ind +
                 s.move_to(0, 0) + "goto dispatch;\n";
        s.dispatch = true;
        s.exit_used = true;
    } else if (links(second)) {
        const std::string call =
            jumps_by_register(second)
                ? textf("call_indirect(rdram, c, rt, %s, 0x%08Xu, 0x%08Xu)", t.c_str(), b, b + 8)
                : textf("call(rdram, c, rt, 0x%08Xu, 0x%08Xu, 0x%08Xu)", second.target, b, b + 8);
        s.out += ind + call_text(s, call) + "\n";
        emit_transfer(s, b, b + 8, false, ind);
    } else {
        emit_transfer(s, b, second.target, second.target <= origin, ind);
    }
}

// A register jump with a branch in its slot: the branch runs there with its own slot at the jump's target,
// known only as the jump runs. Taken, the pipeline runs on from the jump's target through the program's step
// table, the branch's target after it, until it is straight again; when that is at the branch's target, the
// branch goes on as it would after its own slot, elsewhere control goes there. Not taken, the jump goes on at
// its target (past it for a likely branch).
void CodeEmitter::emit_register_jump_with_branch_in_slot(FunctionScope& s, const Instruction& in,
                                                         const Instruction& second) {
    const uint32_t a = in.address;
    const std::string ind = "        ";
    ++s.count;
    s.out += "    {\n" + ind + "const uint32_t t1 = " + register_u32(in.rs, s.regs) + ";\n";
    if (in.flow == Flow::CallRegister && in.rd) {
        s.out += ind + set_register_s32(in.rd, hex32(a + 8), s.regs) + "\n";
        s.regs.word &= static_cast<uint32_t>(s.all);
    }
    const std::string cond2 = emit_branch_operands(s, second, "t2", ind);
    const RegisterForms taken = s.regs;
    if (cond2 != "true") {
        s.out += ind +
                 textf("if (!t2) {\n%s    c->pc = %s;\n%s    source = 0x%08Xu;\n", ind.c_str(),
                       second.likely ? "t1 + 4u" : "t1", ind.c_str(), a) +
                 ind + "    " + s.move_to(0, 0) + "goto dispatch;\n" + ind + "}\n";
        s.regs = taken;
    }
    const bool by_register = jumps_by_register(second);
    const std::string after = by_register ? "t2" : hex32(second.target);
    // A fault in a step leaves with it raised, as a call that faults does. Straight elsewhere, the context
    // holds every register, as the dispatch wants it.
    s.out += ind + registers_to_context(s.regs) + s.fcr31_out() + "if (kiro_pipeline(rdram, c, rt, t1, " + after +
             (is_cop1_branch(second) ? ", true" : ", false") + ") < 0) return;\n" + ind + s.fcr31_in() +
             "if (c->pc != " + after +
             textf(") {\n%s    source = 0x%08Xu;\n%s    goto dispatch;\n%s}\n", ind.c_str(), a, ind.c_str(),
                   ind.c_str());
    if (const std::string loads = registers_from_context(s.regs); !loads.empty()) s.out += ind + loads + "\n";
    emit_taken_after_slot(s, second, "t2", a, ind);
    s.out += "    }\n";
    s.dispatch = true;
    s.exit_used = true;
    s.reachable = false;
    steps_ = true;
}

// A straight run from a: plain instructions without labels, branches or calls. Its accesses off a base that
// nothing in the run writes before them are checked once, before the run; the run is worth it when that
// check saves at least two of the accesses' own.
struct CodeEmitter::CheckedRun {
    uint32_t end = 0;
    std::string condition;
    uint32_t bases = 0;
};

bool CodeEmitter::plan_run(const FunctionScope& s, uint32_t a, CheckedRun& run) const {
    struct Span {
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        uint32_t align = 1, count = 0;
        bool wide_store = false, usable = true;
    };
    std::map<int, Span> spans;
    uint32_t written = 0, end = a;
    for (uint32_t b = a; b < s.f.end; b += 4) {
        if (b != a && s.labels.count(b)) break;
        if (s.resident_at(b) != s.resident_at(a)) break;
        const Instruction* in = analysis_.instruction_at(b);
        if (!in) break;
        bool member = false;
        const uint32_t writes = run_member_writes(*in, member);
        if (!member) break;
        MemoryAccess m;
        const bool access = plain_access(*in, m) && m.base != 0;
        // A new value of a base that the run has used ends the run before it (a load into its own base is
        // still the run's last access); the next run checks the new value.
        bool ends = false;
        for (const auto& [base, sp] : spans)
            if ((writes >> base) & 1 && !(access && m.base == base)) ends = true;
        if (ends) break;
        if (access) {
            Span& sp = spans[m.base];
            if ((written >> m.base) & 1 || m.offset % static_cast<int32_t>(m.size) != 0) sp.usable = false;
            sp.lo = std::min(sp.lo, m.offset);
            sp.hi = std::max(sp.hi, m.offset + static_cast<int32_t>(m.size));
            sp.align = std::max(sp.align, m.size);
            sp.wide_store |= m.store && m.size >= 4;
            ++sp.count;
        }
        written |= writes;
        end = b + 4;
        if (access && (writes >> m.base) & 1) break;
    }
    run = {};
    run.end = end;
    uint32_t saved = 0;
    for (const auto& [base, sp] : spans) {
        if (!sp.usable || sp.count < 2 || (s.loop_direct >> base) & 1) continue;
        run.condition +=
            textf("%sspan_direct<%uu, %d, %d, %s>(%s)", run.condition.empty() ? "" : " && ", sp.align, sp.lo,
                  sp.hi, sp.wide_store ? "true" : "false", register_u32(base, s.regs).c_str());
        run.bases |= 1u << base;
        saved += sp.count - 1;
    }
    // What follows the last checked access runs once, after the two copies.
    for (uint32_t b = a; b < end; b += 4) {
        MemoryAccess m;
        if (plain_access(*analysis_.instruction_at(b), m) && (run.bases >> m.base) & 1) run.end = b + 4;
    }
    return saved >= 2 || (saved >= 1 && spans.size() == 1);
}

void CodeEmitter::emit_run(FunctionScope& s, uint32_t a, const CheckedRun& run) {
    const RegisterForms before = s.regs;
    const size_t count = s.count;
    s.out += "    if (KIRO_LIKELY((" + run.condition + "))) {\n";
    s.regs.direct = run.bases;
    for (uint32_t b = a; b < run.end; b += 4)
        emit_plain(s, *analysis_.instruction_at(b), 0, "        ");
    s.regs.direct = 0;
    const RegisterForms fast = s.regs;
    const bool reachable = s.reachable;
    s.out += "    } else {\n";
    s.regs = before;
    s.reachable = true;
    const size_t diagnostics = s.diagnostics.size();
    for (uint32_t b = a; b < run.end; b += 4)
        emit_plain(s, *analysis_.instruction_at(b), 0, "        ");
    s.diagnostics.resize(diagnostics); // each instruction reports once
    s.count = count + (run.end - a) / 4;
    s.out += "    }\n";
    // Both copies run the same instructions, so the forms agree where they join.
    s.regs.word &= fast.word;
    s.reachable = s.reachable || reachable;
}

namespace {
const char* loop_test_name(LoopWhile w) {
    static const char* const kTests[] = {"kLoopWhileNe", "kLoopWhileEq", "kLoopWhileLt",
                                         "kLoopWhileLe", "kLoopWhileGt", "kLoopWhileGe"};
    return kTests[static_cast<int>(w)];
}
} // namespace

// A loop whose body runs forward to one branch back to its head, with a test that bounds its passes or bases
// that need none (plan_loop in loop_plan.cpp): the accesses it covers are checked once on the way in, for all
// passes, and a second copy of the loop runs them in place. The loop's own copy stays for every other way in
// (a resumption after a checkpoint) and for a check that fails, so a fault happens at the same instruction
// with the same registers either way.
struct CodeEmitter::LoopCheck {
    uint32_t head = 0, end = 0; // end: past the back branch's delay slot
    std::string condition;      // statements that go to the checked copy
    uint32_t bases = 0;
    uint32_t index_bases = 0;   // registers that no pass writes, to which an index of known range is added
    std::array<uint8_t, 32> offset_from{}; // per base so built: that register
    uint32_t rising = 0;        // bases that step up by a constant, checked over every pass
    uint32_t fpu_constants = 0; // FPU registers the check found holding these bits, which no pass writes
    std::array<uint32_t, 32> fpu_constant_bits{};
    // A copy that counts its own passes: from n on the way in, in place of a countdown at every back edge.
    uint32_t back = 0; // its back branch; 0: it ticks as the loop's own copy does
    int counter = 0;
    int32_t step = 0;
    bool late = false;
    bool quiet = false; // no instruction of the body reaches the host
    uint32_t written = 0; // the general registers the body writes
    std::vector<LoopPlan::Detour> detours;
};

// The ADD.S, SUB.S, MUL.S, ABS.S or NEG.S that writes O and U last in every pass of a counted copy: after it
// to the body's end no other form writes them, no branch comes in and none but the back branch (not a likely
// one, whose slot runs on every pass) leaves, so the flags at the copy's way out are the ones it gave in the
// last pass. 0 where there is none (the ACC forms' slow paths note no pass).
uint32_t CodeEmitter::last_over_under_writer(const FunctionScope& s, const LoopCheck& loop) const {
    uint32_t last = 0;
    for (uint32_t a = loop.head; a < loop.end; a += 4) {
        const Instruction* in = analysis_.instruction_at(a);
        if (!in) return 0;
        if (writes_over_under(*in)) last = a;
    }
    if (!last) return 0;
    switch (analysis_.instruction_at(last)->op) {
    case Op::ADD_S:
    case Op::SUB_S:
    case Op::MUL_S:
    case Op::ABS_S:
    case Op::NEG_S:
        break;
    default:
        return 0;
    }
    const Instruction* before = last > loop.head ? analysis_.instruction_at(last - 4) : nullptr;
    if (before && before->has_delay_slot() && last - 4 != loop.back) return 0;
    for (uint32_t a = last; a < loop.end; a += 4) {
        if (a != last && s.labels.count(a)) return 0;
        if (analysis_.instruction_at(a)->has_delay_slot() && a != loop.back) return 0;
    }
    return last;
}

bool CodeEmitter::plan_loop(const FunctionScope& s, uint32_t head, LoopCheck& loop) const {
    LoopPlan plan;
    if (!kiro::plan_loop(analysis_, s.f, s.labels, s.resident, head, plan)) return false;
    std::string checks;
    bool passes = false;
    for (const LoopSpan& sp : plan.spans) {
        checks += textf(" && loop_span<%uu, %d, %d, %s, %d>(%s, %s)", sp.align, sp.lo, sp.hi,
                        sp.store ? "true" : "false", sp.step, sp.by < 0 ? "0u" : register_u32(sp.by, s.regs).c_str(),
                        sp.step ? "n" : "1u");
        passes |= sp.step != 0;
    }
    loop = {};
    // The check puts a base plus an index that reaches no lower than 0 inside RDRAM: the base is below its end.
    // Not a base that steps down: its last step may take it below 0, where its word has all 32 bits.
    for (const LoopSpan& sp : plan.spans)
        if (sp.by > 0 && sp.hi >= 0 && sp.step >= 0) {
            loop.index_bases |= 1u << sp.by;
            loop.offset_from[sp.base] = static_cast<uint8_t>(sp.by);
        }
    for (const LoopSpan& sp : plan.spans)
        if (sp.step > 0) loop.rising |= 1u << sp.base;
    loop.fpu_constants = loop_fpu_constants(analysis_, s.f, head, plan.end, loop.fpu_constant_bits);
    for (const LoopPlan::Detour& d : plan.detours)
        for (uint32_t a = d.start; a < d.end; a += 4) {
            const Instruction* in = analysis_.instruction_at(a);
            loop.fpu_constants &= ~float_registers(*in, op_facts(in->op).writes);
        }
    loop.detours = plan.detours;
    for (int r = 0; r < 32; ++r)
        if ((loop.fpu_constants >> r) & 1)
            checks += textf(" && %s == 0x%08Xu", register_f32(r, s.regs).c_str(), loop.fpu_constant_bits[r]);
    loop.head = head;
    loop.end = plan.end;
    loop.bases = plan.bases;
    loop.condition = "    {\n";
    if (passes) {
        const std::string bound = plan.bound < 0 ? textf("uint64_t(int64_t(%d))", plan.bound_value)
                                                 : register_u64(plan.bound, s.regs);
        const bool words = sign_extended_word(plan.counter, s.regs) &&
                           (plan.bound < 0 || sign_extended_word(plan.bound, s.regs));
        loop.condition += textf("        const uint32_t n = loop_passes<%s, %s, %d, %s%s>(%s, %s);\n",
                                loop_test_name(plan.test), plan.is_unsigned ? "true" : "false",
                                plan.step, plan.late ? "true" : "false", words ? ", true" : "",
                                register_u64(plan.counter, s.regs).c_str(), bound.c_str());
    }
    const Instruction* back = analysis_.instruction_at(plan.back);
    if (passes && plan.counted_at_back && !back->likely) {
        loop.back = plan.back;
        loop.counter = plan.counter;
        loop.step = plan.step;
        loop.late = plan.late;
        loop.quiet = true;
        for (uint32_t a = head; a < plan.end && loop.quiet; a += 4) {
            const Instruction* in = analysis_.instruction_at(a);
            if (in->has_delay_slot()) continue;
            RegisterForms forms{s.all, 0};
            forms.direct = plan.bases;
            std::string text;
            emit_instruction(*in, 0, forms, text);
            loop.quiet = text.find("kiro_exit") == std::string::npos;
            bool member = false;
            loop.written |= run_member_writes(*in, member) & ~1u;
        }
        loop.condition += textf("        if (KIRO_LIKELY((n%s))) {\n            loop_left = n;\n            goto R_%08X;\n"
                                "        }\n    }\n",
                                checks.c_str(), head);
        return true;
    }
    loop.condition += textf("        if (KIRO_LIKELY((%s%s))) goto F_%08X;\n    }\n", passes ? "n" : "true",
                            checks.c_str(), head);
    return true;
}

// The loop's checked copy, after its own copy; both go on at the same place with the same forms.
void CodeEmitter::emit_checked_loop(FunctionScope& s, const LoopCheck& loop) {
    const RegisterForms own = s.regs;
    const bool own_reachable = s.reachable;
    const size_t count = s.count, diagnostics = s.diagnostics.size();
    const Instruction* last = s.last;
    std::string text;
    std::swap(text, s.out);
    s.regs = {s.resident_at(loop.head), s.assumed(loop.head)};
    s.reachable = true;
    s.fast_head = loop.head;
    s.fast_end = loop.end;
    s.fast_detours = loop.detours;
    s.loop_direct = loop.bases;
    s.loop_constants = loop.fpu_constants;
    s.loop_index_bases = loop.index_bases;
    s.loop_offset_from = loop.offset_from;
    s.loop_rising = loop.rising;
    s.loop_constant_bits = loop.fpu_constant_bits;
    if (loop.back) {
        // Up to the next checkpoint or the last pass, whichever comes first: the countdown moves on by
        // those passes at once, and loop_stop is the counter's value at that pass's test.
        s.counted_back = loop.back;
        s.counted_counter = loop.counter;
        s.ahead = loop.quiet;
        s.counts = true;
        s.out += textf("R_%08X:;\n    {\n        const uint32_t k = loop_left < passes ? loop_left : passes;\n"
                       "        loop_left -= k;\n        passes -= k - 1u;\n"
                       "        loop_stop = %s + (k%s) * uint32_t(%d);\n    }\n",
                       loop.head, register_u32(loop.counter, s.regs).c_str(), loop.late ? " - 1u" : "", loop.step);
        // A copy whose instructions reach FCR31 only as their FPU forms' argument keeps it in a local, which
        // the ways out (past the back branch, a fault) store: the flags then cost no access to the context.
        bool by_argument = true, named = false;
        for (uint32_t a = loop.head; a < loop.end && by_argument; a += 4) {
            const Instruction* in = analysis_.instruction_at(a);
            by_argument = in && fcr31_by_argument(*in);
            named = named || (in && ((op_facts(in->op).reads | op_facts(in->op).writes) & operand::Fcr));
        }
        if (by_argument && named) {
            s.fcr31_local = s.fcr31_used = true;
            s.out += "    fcr31 = c->fcr31;\n";
            // A quiet copy leaves only past its back branch, where the pass's last O and U writer decides.
            s.pass_writer = loop.quiet ? last_over_under_writer(s, loop) : 0;
            if (s.pass_writer) {
                s.pass_used = true;
                s.counted_step = loop.step;
                // The counter's value at the end of the pass before: no pass of this batch ends with it.
                s.out += "    fcr31_slow_pass = " + register_u32(loop.counter, s.regs) + ";\n";
            }
        }
    }
    // A quiet copy's written registers, all words at its head, go to locals of its own for its passes; if
    // one leaves the word form the copy is made again without them.
    const uint32_t strip = loop.back && loop.quiet ? loop.written & s.regs.word & static_cast<uint32_t>(s.regs.cached) : 0;
    // Of those, the bases the check covers take 64-bit locals: a rising base's steps and an indexed base's
    // sum never wrap there, so the host folds them into its addresses (a word local would be truncated and
    // zero-extended again for every access). Their words go back at the same places as the others'.
    uint32_t wide = loop.rising;
    for (int r = 1; r < 32; ++r)
        if (loop.offset_from[r] && loop.offset_from[r] != r) wide |= 1u << r;
    const std::string before = s.out;
    const auto incoming = s.incoming;
    const auto exit_blocks = s.exit_blocks;
    const bool exit_used = s.exit_used;
    const RegisterForms at_head = s.regs;
    for (uint32_t shadow : {strip, 0u}) {
        s.strip = shadow;
        s.strip_broken = false;
        std::string open, in, out, back;
        for (int r = 1; r < 32; ++r)
            if ((shadow >> r) & 1) {
                const bool w = (wide >> r) & 1;
                open += textf(" uint32_t loop_w%d = uint32_t(r%d);", r, r);
                in += textf(" %s r%d = loop_w%d;", w ? "uint64_t" : "uint32_t", r, r);
                out += textf(w ? " loop_w%d = uint32_t(r%d);" : " loop_w%d = r%d;", r, r);
                back += textf(" r%d = loop_w%d;", r, r);
            }
        if (shadow) s.out += "    {\n       " + open + "\n        bool loop_again;\n        {\n           " + in + "\n";
        s.out += textf("F_%08X:;\n", loop.head);
        for (uint32_t a = loop.head; a && a < loop.end;) {
            if (a != loop.head && s.labels.count(a)) place_label(s, a);
            a = emit_step(s, a);
        }
        // The detours, after the copy's way out past its back branch.
        if (!loop.detours.empty()) {
            const RegisterForms out_forms = s.regs;
            const bool falls = s.reachable;
            const std::string past = textf("V_%08X", loop.head);
            if (falls) s.out += "    goto " + past + ";\n";
            for (const LoopPlan::Detour& d : loop.detours) {
                s.reachable = false;
                place_label(s, d.start);
                for (uint32_t a = d.start; a && a < d.end;)
                    a = emit_step(s, a);
            }
            s.out += past + ":;\n";
            s.regs = out_forms;
            s.reachable = falls;
        }
        if (shadow && !s.strip_broken) {
            s.out += "           " + out + "\n        }\n       " + back + "\n        if (loop_again) {\n";
            s.strip = 0;
            emit_tick(s, loop.back, loop.head, "            ");
            s.out += textf("            %sgoto R_%08X;\n        }\n    }\n", s.edge(loop.head).c_str(), loop.head);
            s.reachable = true;
        }
        s.strip = 0;
        if (!shadow || !s.strip_broken) break;
        s.out = before;
        s.incoming = incoming;
        s.exit_blocks = exit_blocks;
        s.exit_used = exit_used;
        s.regs = at_head;
        s.reachable = true;
        s.count = count;
        s.diagnostics.resize(diagnostics);
    }
    s.fast_head = s.fast_end = s.counted_back = 0;
    s.fast_detours.clear();
    s.fcr31_local = false;
    s.pass_writer = 0;
    s.ahead = false;
    s.loop_direct = s.loop_constants = s.loop_index_bases = s.loop_rising = 0;
    s.loop_offset_from = {};
    s.regs.direct = 0;
    s.regs.facts = {};
    std::swap(text, s.out);
    const RegisterForms checked = s.regs;
    const bool checked_reachable = s.reachable;
    const uint32_t word = own_reachable && checked_reachable ? own.word & checked.word
                          : own_reachable                    ? own.word
                                                             : checked.word;
    const std::string join = textf("J_%08X", loop.head);
    if (own_reachable) s.out += "    " + widen_registers(own.word & ~word) + "goto " + join + ";\n";
    s.out += text;
    if (checked_reachable) {
        s.regs = checked;
        s.out += "    " + s.move_to(own_reachable ? own.cached : checked.cached, word) + "\n";
    }
    s.out += join + ":;\n";
    s.regs = {own_reachable ? own.cached : checked.cached, word};
    s.reachable = own_reachable || checked_reachable;
    s.count = count;
    s.diagnostics.resize(diagnostics);
    s.last = last;
}

// A dot-product nest run whole (see dot_nest.h): on success the registers it writes take the values its
// plain loops would leave, and the code goes on past the lane loop; otherwise the loops run as they are.
void CodeEmitter::emit_dot_nest(FunctionScope& s) {
    const DotNest& n = s.nest;
    const RegisterForms before = s.regs;
    auto counted = [&](LoopWhile test, int32_t step, bool late, int counter, int bound) {
        const bool words = sign_extended_word(counter, s.regs) && sign_extended_word(bound, s.regs);
        return textf("loop_passes<%s, false, %d, %s%s>(%s, %s)", loop_test_name(test), step, late ? "true" : "false",
                     words ? ", true" : "", register_u64(counter, s.regs).c_str(), register_u64(bound, s.regs).c_str());
    };
    auto word = [&](int r) { return register_u32(r, s.regs); };
    std::string t = "    {\n";
    t += "        const uint32_t nest_lanes = " + counted(n.test, n.step, n.late, n.counter, n.bound) + ";\n";
    t += "        const uint32_t nest_k = " + counted(n.inner_test, n.a_step, n.inner_late, n.a_from, n.inner_bound) + ";\n";
    t += "        DotLast nest_last;\n";
    t += textf("        if (KIRO_LIKELY((nest_lanes && nest_k && fpu_dot_nest<%d, %d, %s>(rdram, rt, passes, "
               "%s + %du, %s + %du, "
               "%s + %du, nest_k, nest_lanes, nest_last)))) {\n",
               n.a_step, n.b_step, n.a_is_ft ? "true" : "false", word(n.a_from).c_str(), n.a_offset,
               word(n.b_from).c_str(), n.b_offset, word(n.out).c_str(), n.out_offset);
    // Every new value from the old ones first.
    std::vector<std::pair<int, std::string>> values = {
        {n.a, textf("%s + nest_k * %du", word(n.a_from).c_str(), n.a_step)},
        {n.b, textf("%s + (nest_lanes - 1u) * 4u + nest_k * %du", word(n.b_from).c_str(), n.b_step)}};
    for (const auto& [r, by] : n.steps)
        values.emplace_back(r, textf("%s + nest_lanes * %du", word(r).c_str(), by));
    for (const auto& [r, v] : values)
        t += textf("            const uint32_t nest_r%d = %s;\n", r, v.c_str());
    t += "            ";
    for (const auto& [r, v] : values)
        t += set_register_s32(r, textf("nest_r%d", r), s.regs) + " ";
    t += "\n";
    const std::pair<int, const char*> fpu[] = {{n.fa, "a"}, {n.fb, "b"}, {n.product, "product"}, {n.sum, "sum"}};
    for (const auto& [r, field] : fpu)
        t += textf("            f%d = nest_last.%s; d%d = fpu_value(f%d);\n", r, field, r, r);
    t += "            c->fcr31 &= ~kFpuOverUnder;\n";
    t += textf("            @N_%08X@goto N_%08X;\n        }\n    }\n", n.head, n.head);
    s.out += t;
    s.nest_forms = {s.regs.cached, s.regs.word};
    s.nest_open = true;
    s.regs = before;
}

// Past the lane loop, where its plain loops and the nest run whole meet with the same forms.
void CodeEmitter::join_dot_nest(FunctionScope& s) {
    const RegisterForms whole = s.nest_forms;
    const uint32_t word = s.reachable ? s.regs.word & whole.word : whole.word;
    if (s.reachable) s.out += "    " + s.move_to(whole.cached, word) + "\n";
    const std::string token = textf("@N_%08X@", s.nest.head);
    s.out.replace(s.out.find(token), token.size(), widen_registers(whole.word & ~word));
    s.out += textf("N_%08X:;\n", s.nest.head);
    s.regs = {whole.cached, word};
    s.reachable = true;
    s.nest_open = false;
}

void CodeEmitter::emit_body(FunctionScope& s) {
    const GuestFunction& f = s.f;
    uint32_t a = f.start;
    LoopCheck loop;
    while (a && a < f.end) {
        if (loop.head && a == loop.end) {
            emit_checked_loop(s, loop);
            loop = {};
        }
        if (s.nest_open && a == s.nest.end) join_dot_nest(s);
        if (s.labels.count(a)) {
            LoopCheck planned;
            if (!loop.head && plan_loop(s, a, planned)) {
                // A head that nothing falls into (gcc's side block before the loop's test, reached only by
                // branches) takes the check behind its label, so every branch to it may enter the copy.
                const bool behind = !s.reachable;
                if (behind) {
                    place_label(s, a);
                } else {
                    s.out += "    " + s.edge(a) + "\n";
                    s.regs = {s.resident_at(a), s.assumed(a)};
                }
                LoopCheck checked;
                plan_loop(s, a, checked); // the check reads the registers in the forms at the head
                s.out += checked.condition;
                loop = checked;
                if (behind) {
                    a = emit_step(s, a);
                    continue;
                }
                s.reachable = false;
            } else if (!loop.head && !s.nest_open && s.reachable &&
                       plan_dot_nest(analysis_, f, s.labels, s.resident, a, s.nest)) {
                // Only the way in from before tries the whole nest: a lane's branch back comes from one that
                // could not be run whole.
                s.out += "    " + s.edge(a) + "\n";
                s.regs = {s.resident_at(a), s.assumed(a)};
                emit_dot_nest(s);
            }
            place_label(s, a);
        }
        a = emit_step(s, a);
    }
    if (loop.head && a == loop.end) emit_checked_loop(s, loop);
    // Falling off the end continues in the next function, unless the last instruction left for good.
    if (a >= f.end && !ends_flow(s.last)) emit_transfer(s, a - 4, f.end, false, "    ");
}

// One instruction (a branch with its slot, a checked run) from a; the address after it, 0 at the end.
uint32_t CodeEmitter::emit_step(FunctionScope& s, uint32_t a) {
    const GuestFunction& f = s.f;
    if (s.reachable && s.regs.cached != s.resident_at(a))
        s.out += "    " + s.move_to(s.resident_at(a), s.regs.word) + "\n";
    const Instruction* in = analysis_.instruction_at(a);
    if (!in) return 0;
    if (!(in->word == 0 && ends_flow(s.last))) s.last = in; // padding after a return is never reached
    if (in->has_delay_slot() || in->flow == Flow::Eret) {
        const Instruction* delay = in->flow == Flow::Eret ? nullptr : analysis_.instruction_at(a + 4);
        if (const SlotChain chain = in->flow == Flow::Eret ? SlotChain{} : slot_chain(analysis_, *in);
            !chain.levels.empty()) {
            emit_branch_in_slot(s, *in, chain);
            return a + 4; // the second branch comes next, with its own slot
        }
        emit_branch(s, *in, delay);
        if (delay && s.labels.count(a + 4)) {
            // A branch that may fall through skips the slot's own copy.
            if (!ends_flow(in) && a + 8 < f.end) {
                s.out += "    " + s.edge(a + 8) + "goto " + s.label_of(a + 8) + ";\n";
                s.reachable = false;
            } else if (!ends_flow(in)) {
                emit_transfer(s, a, a + 8, false, "    ");
            }
            s.reachable = false;
            place_label(s, a + 4);
            emit_plain(s, *delay, 0, "    ");
            s.last = delay;
        }
        return a + (in->flow == Flow::Eret ? 4 : 8);
    }
    CheckedRun run;
    MemoryAccess first; // a run starts at an access: what comes before it needs no copy
    if (s.reachable && plain_access(*in, first) && plan_run(s, a, run) && run.end > a + 4) {
        emit_run(s, a, run);
        s.last = analysis_.instruction_at(run.end - 4);
        return run.end;
    }
    emit_plain(s, *in, 0, "    ");
    return a + 4;
}

// Registers that loops of the function use may live in locals (which ones where: registers_in_locals).
uint64_t CodeEmitter::registers_to_cache(const GuestFunction& f) const {
    uint64_t in_loops = 0, context = 0;
    std::vector<char> in_body((f.end - f.start) / 4, 0);
    for (uint32_t a = f.start; a < f.end; a += 4) {
        const Instruction* in = analysis_.instruction_at(a);
        if (!in) continue;
        context |= registers_in_context(*in);
        const bool back = (in->flow == Flow::Branch || in->flow == Flow::Jump) && !in->link &&
                          in->target <= a && in->target >= f.start;
        if (!back) continue;
        for (uint32_t b = in->target; b <= a + 4 && b < f.end; b += 4)
            in_body[(b - f.start) / 4] = 1;
    }
    for (size_t i = 0; i < in_body.size(); ++i)
        if (const Instruction* in =
                in_body[i] ? analysis_.instruction_at(f.start + 4 * uint32_t(i)) : nullptr)
            in_loops |= registers_named(*in);
    return in_loops & ~context;
}

// Per instruction, the registers in locals: in a loop, those that the innermost loop around it names, unless
// that loop mostly calls (every call copies the locals out and back); outside loops none, since code that
// runs once gains nothing from loading registers first. A loop without calls inside another keeps the outer
// loop's locals too while both together fit the host's registers (borrowed: those it keeps only for the
// outer loop), so entering and leaving it moves nothing; its exits write those back as the entry would have.
std::vector<uint64_t> CodeEmitter::registers_in_locals(const GuestFunction& f, uint64_t cached,
                                                       std::vector<uint64_t>& borrowed) const {
    constexpr uint32_t kInstructionsPerCall = 24;
    struct Loop {
        uint32_t head, end;
        uint64_t named = 0, held = 0;
        uint32_t calls = 0;
    };
    std::vector<Loop> loops; // [head, end) of each backward branch
    for (uint32_t a = f.start; a < f.end; a += 4) {
        const Instruction* in = analysis_.instruction_at(a);
        if (in && (in->flow == Flow::Branch || in->flow == Flow::Jump) && !in->link && in->target <= a &&
            in->target >= f.start)
            loops.push_back({in->target, std::min(a + 8, f.end)});
    }
    // Code that a compiler placed past a loop's end and that jumps back into its body makes a backward
    // branch whose range crosses the loop's end without being a loop of its own: the two ranges join, so
    // that such a side path keeps the loop's locals instead of storing and reloading them on every pass.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < loops.size() && !joined; ++i)
            for (size_t j = 0; j < loops.size() && !joined; ++j) {
                Loop& li = loops[i];
                const Loop lj = loops[j];
                if (li.head < lj.head && lj.head < li.end && li.end < lj.end) {
                    li.end = lj.end;
                    loops.erase(loops.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                }
            }
    }
    for (Loop& l : loops)
        for (uint32_t b = l.head; b < l.end; b += 4)
            if (const Instruction* i = analysis_.instruction_at(b)) {
                l.named |= registers_named(*i);
                l.calls +=
                    i->flow == Flow::Call || i->flow == Flow::CallRegister || i->link || i->op == Op::SYSCALL;
            }
    // Outer loops first, so that each one's locals are known before the loops inside it.
    std::stable_sort(loops.begin(), loops.end(),
                     [](const Loop& x, const Loop& y) { return x.end - x.head > y.end - y.head; });
    auto fits = [](uint64_t held) {
        constexpr int kGeneral = 12, kFloat = 12; // x86-64: 16 general and 16 vector registers
        return std::popcount(held & 0xFFFFFFFFull) <= kGeneral && std::popcount(held >> 32) <= kFloat;
    };
    std::vector<uint64_t> resident((f.end - f.start) / 4, 0);
    borrowed.assign(resident.size(), 0);
    std::vector<uint32_t> span(resident.size(), UINT32_MAX); // length of the innermost loop seen so far
    for (size_t i = 0; i < loops.size(); ++i) {
        Loop& l = loops[i];
        const bool calling = l.calls * kInstructionsPerCall > (l.end - l.head) / 4;
        l.held = calling ? 0 : cached & l.named;
        uint64_t lent = 0;
        // The innermost loop that holds this one: the last larger one before it that spans it.
        for (size_t j = i; j-- > 0;) {
            const Loop& around = loops[j];
            if (around.head <= l.head && l.end <= around.end && around.end - around.head > l.end - l.head) {
                if (!l.calls && around.held && fits(l.held | around.held)) lent = around.held & ~l.held;
                break;
            }
        }
        l.held |= lent;
        for (uint32_t b = l.head; b < l.end; b += 4) {
            const size_t k = (b - f.start) / 4;
            if (l.end - l.head < span[k]) {
                span[k] = l.end - l.head;
                resident[k] = l.held;
                borrowed[k] = lent;
            }
        }
    }
    return resident;
}

EmittedFunction CodeEmitter::emit(const GuestFunction& f) {
    EmittedFunction e;
    e.start = f.start;
    e.symbol = symbol_of(f);
    e.text = textf("// 0x%08X%s%s\n", f.start, f.name.empty() ? "" : " ", f.name.c_str());
    e.text +=
        "void " + e.symbol + "(uint8_t* __restrict rdram, R5900Context* __restrict c, PS2Runtime* rt) {\n";
    // A static function's name is its file's own, whatever it says.
    const bool shared = f.kind == FunctionKind::Translated && f.shared_name;
    const int host = shared ? host_slot_of(f.name) : -1;
    if (f.kind == FunctionKind::Stub) {
        e.text += "    c->r[2].ud[0] = 0;\n    c->r[2].ud[1] = 0;\n    c->pc = c->r[31].uw[0];\n}\n";
        return e;
    }
    if (host >= 0) {
        e.text += textf("    host_handler(rdram, c, rt, %d, 0x%08Xu);\n}\n", host, f.start);
        return e;
    }
    // Named like another of the host's handlers: the host's handler runs where it has one, else the
    // program's own code.
    if (const std::string handler = shared ? handler_name_of(f.name) : std::string(); !handler.empty()) {
        e.text += textf("    if (c->pc == 0x%08Xu && named_handler(rdram, c, rt, \"%s\", 0x%08Xu)) return;\n",
                        f.start, handler.c_str(), f.start);
    }
    const uint64_t cached = registers_to_cache(f);
    // Labels: branch targets inside the function and its entries.
    std::set<uint32_t> labels(f.entries.begin(), f.entries.end());
    for (uint32_t a = f.start; a < f.end; a += 4) {
        const Instruction* in = analysis_.instruction_at(a);
        if (in && (in->flow == Flow::Branch || in->flow == Flow::Jump) && !in->link &&
            in->target >= f.start && in->target < f.end)
            labels.insert(in->target);
    }
    // Where a branch in a delay slot goes on: after the first target, the second target and its return,
    // past both for a likely first branch that is not taken; along a chain, the same for each level.
    for (uint32_t a = f.start; a < f.end; a += 4) {
        const Instruction* in = analysis_.instruction_at(a);
        if (!in || !in->has_delay_slot()) continue;
        const SlotChain chain = slot_chain(analysis_, *in);
        if (chain.levels.empty()) continue;
        std::vector<uint32_t> to;
        if (in->likely) to.push_back(a + 8);
        for (const SlotChainLevel& level : chain.levels) {
            to.push_back(level.slot_at);
            to.push_back(level.slot_at + 4);
            if (links(*level.branch)) to.push_back(level.branch->address + 8);
            if (!jumps_by_register(*level.branch)) to.push_back(level.branch->target);
        }
        for (uint32_t t : to)
            if (t >= f.start && t < f.end) labels.insert(t);
    }
    // A delay slot that is also a target runs on its own there; the branch path skips over it. Such a slot
    // can itself be a branch whose slot is a target, so this runs to a fixed point.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t a = f.start; a < f.end; a += 4) {
            const Instruction* in = analysis_.instruction_at(a);
            if (in && in->has_delay_slot() && labels.count(a + 4) && !labels.count(a + 8))
                changed = labels.insert(a + 8).second || changed;
        }
    }
    const std::set<uint32_t> resumes(f.loop_heads.begin(), f.loop_heads.end());
    std::vector<uint64_t> borrowed;
    const std::vector<uint64_t> resident = registers_in_locals(f, cached, borrowed);
    const std::vector<uint64_t> live = live_registers(analysis_, f);
    const uint32_t words = static_cast<uint32_t>(cached) & ~1u;
    bool fpu = false;
    for (uint32_t a = f.start; a < f.end && !fpu; a += 4) {
        const Instruction* in = analysis_.instruction_at(a);
        fpu = in && ((op_facts(in->op).reads | op_facts(in->op).writes) & operand::Fcr);
    }

    // The forms at the labels start from "every cached register is a word" and only shrink from pass to
    // pass, so the passes end; a function that would take too many keeps every register in 64 bits.
    constexpr int kMaxPasses = 24;
    std::map<uint32_t, uint32_t> assumed;
    for (uint32_t l : labels)
        assumed[l] = words;
    std::unique_ptr<FunctionScope> done;
    for (int pass = 0; pass <= kMaxPasses && !done; ++pass) {
        if (pass == kMaxPasses)
            for (auto& [l, w] : assumed)
                w = 0;
        auto s = std::make_unique<FunctionScope>(f, labels, resumes, assumed, resident, borrowed, live, cached);
        s->fcr31_function = fpu;
        // Entering through the switch: at a loop head the context holds what the loop's own exit wrote,
        // sign-extended words included; any other entry may bring any 64-bit value.
        for (uint32_t entry : f.entries)
            if (!resumes.count(entry)) s->incoming[entry] = 0;
        emit_body(*s);
        std::map<uint32_t, uint32_t> next = assumed;
        // A register dead at a label may take the word form there whatever the edges bring: nothing reads
        // its value, so no edge need extend it.
        for (auto& [l, w] : next) {
            auto it = s->incoming.find(l);
            w = it == s->incoming.end() ? 0 : ((it->second | ~static_cast<uint32_t>(s->live_at(l))) & words);
        }
        if (next == assumed || pass == kMaxPasses)
            done = std::move(s);
        else
            assumed = std::move(next);
    }
    FunctionScope& s = *done;
    diagnostics_.insert(diagnostics_.end(), s.diagnostics.begin(), s.diagnostics.end());

    std::string prologue;
    if (s.dispatch) prologue += "    uint32_t source = 0;\n";
    if (s.loops) prologue += "    uint32_t passes = kLoopBatch;\n";
    if (s.counts) prologue += "    uint32_t loop_left = 0, loop_stop = 0, loop_ahead = 0;\n";
    if (s.fcr31_used) prologue += "    uint32_t fcr31 = 0;\n";
    // FCR31 in the function's own local: what its text names c->fcr31 is that local.
    if (s.fcr31_function) {
        prologue += "    uint32_t fcr31_f = fcr31_of(c);\n";
        for (size_t at = s.out.find("c->fcr31"); at != std::string::npos; at = s.out.find("c->fcr31", at))
            s.out.replace(at, 8, "fcr31_f");
    }
    if (s.pass_used) prologue += "    uint32_t fcr31_slow_pass = 0;\n";
    // The locals start empty; each way in loads what the code there holds.
    for (int r = 1; r < 32; ++r)
        if ((cached >> r) & 1) {
            prologue += textf("    uint64_t r%d = 0;\n", r);
        }
    if (cached & 1) prologue += "    uint64_t lo0 = 0, hi0 = 0;\n";
    for (int r = 0; r < 32; ++r)
        if ((cached >> (32 + r)) & 1) {
            prologue += textf("    uint32_t f%d = 0;\n    double d%d = 0;\n", r, r);
        }
    std::string cases, dispatch_cases;
    for (uint32_t entry : f.entries) {
        const uint64_t held = s.resident_at(entry);
        // At a loop head the context holds what the loop's own exit wrote, its words included.
        const uint32_t words_in = resumes.count(entry) ? s.assumed(entry) : 0;
        cases += "    case " + hex32(entry) + ":" + load_registers(held, words_in) + " goto " + label(entry) +
                 ";\n";
        // An indirect jump never targets a loop head of its own function (no code pointer names one).
        if (!resumes.count(entry))
            dispatch_cases +=
                "    case " + hex32(entry) + ":" + load_registers(held, 0) + " goto " + label(entry) + ";\n";
    }
    if (!cases.empty()) prologue += "    switch (c->pc) {\n" + cases + "    default: break;\n    }\n";
    const std::string start_loads = load_registers(s.resident_at(f.start), 0);
    if (!start_loads.empty()) prologue += "   " + start_loads + "\n";
    e.text += prologue + s.out;
    const RegisterForms wide{cached, 0};
    if (s.dispatch) {
        e.text += "dispatch:\n";
        if (!dispatch_cases.empty())
            e.text += "    switch (c->pc) {\n" + dispatch_cases + "    default: break;\n    }\n";
        e.text += "    " + s.fcr31_out() + "jump_indirect(rdram, c, rt, c->pc, source);\n    return;\n";
    }
    std::vector<std::pair<uint32_t, RegisterForms>> blocks; // by number, for a stable text
    for (const auto& [forms, n] : s.exit_blocks)
        blocks.push_back({n, RegisterForms{forms.first, forms.second}});
    std::sort(blocks.begin(), blocks.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [n, forms] : blocks) {
        e.text += textf("kiro_exit_%u:;\n    ", n) + registers_to_context(forms) + s.fcr31_out() + "return;\n";
    }
    if (s.exit_used) e.text += "kiro_exit:;\n    " + registers_to_context(wide) + s.fcr31_out() + "\n";
    e.text += "}\n";
    e.instructions = s.count;
    return e;
}

std::string CodeEmitter::program_header() const {
    uint32_t lo = 0xFFFFFFFF, hi = 0;
    for (const CodeRange& r : analysis_.code_regions) {
        lo = std::min(lo, r.begin);
        hi = std::max(hi, r.end);
    }
    if (lo > hi) lo = hi = 0;
    std::string h = "// Generated by kiro_recomp: the span of the program's code regions and its "
                    "functions.\n#pragma once\n\n"
                    "#include <stdint.h>\n\nnamespace kiro_program {\n";
    h += textf("constexpr uint32_t kCodeBegin = 0x%08Xu;\nconstexpr uint32_t kCodeEnd = 0x%08Xu;\n", lo, hi);
    h += "} // namespace kiro_program\n\n#include \"kiro_guest.h\"\n\nusing namespace kiro_guest;\n\n";
    for (const GuestFunction& f : analysis_.functions)
        if (f.kind != FunctionKind::Skipped)
            h += "void " + symbol_of(f) + "(uint8_t* rdram, R5900Context* c, PS2Runtime* rt);\n";
    if (steps_)
        h += "// Runs the pipeline from pc, with next after it, until the two are side by side: c->pc then "
             "holds where\n// native code goes on. -1 when an instruction left (a fault, a system call). cop1: "
             "pc is in a taken\n// COP1 branch's slot.\n"
             "int kiro_pipeline(uint8_t* rdram, R5900Context* c, PS2Runtime* rt, uint32_t pc, uint32_t "
             "next, bool cop1);\n";
    return h;
}

// The instruction at each function entry and return point and at each step the analysis found, each on its
// own, on the registers in the context: where a branch runs with its slot at a place known only as the
// program runs. Each moves the pipeline on: pc to next, and next to what follows (a taken branch's target).
// An address that is none of these runs nothing (the translator cannot know it) and only moves it on.
std::string CodeEmitter::step_table() const {
    std::set<uint32_t> at(analysis_.steps.begin(), analysis_.steps.end());
    for (const GuestFunction& f : analysis_.functions) {
        if (f.kind == FunctionKind::Skipped) continue;
        at.insert(f.start);
        at.insert(f.entries.begin(), f.entries.end());
    }
    // cop1: pc is in a taken COP1 branch's slot, where a branch goes on as a branch of its own.
    std::string t = "\nnamespace {\n\nint kiro_step(uint8_t* rdram, R5900Context* c, PS2Runtime* rt, uint32_t& pc, "
                    "uint32_t& next, bool& cop1) {\n    (void)rdram;\n    (void)rt;\n    const bool in_cop1_slot = "
                    "cop1;\n    (void)in_cop1_slot;\n    cop1 = false;\n    switch (pc) {\n";
    static const std::string kExit = "goto kiro_exit;";
    const std::string on = "pc = next; next += 4;";
    for (uint32_t a : at) {
        const Instruction* in = analysis_.instruction_at(a);
        if (!in || in->flow == Flow::Eret) continue;
        RegisterForms none;
        std::string text;
        if (in->has_delay_slot()) {
            // Operands and the link first, as for any branch; a likely one not taken skips its slot.
            if (jumps_by_register(*in)) text = "const uint32_t to = " + register_u32(in->rs, none) + "; ";
            const std::string cond = in->flow == Flow::Branch ? branch_condition(*in, none) : "true";
            if (cond != "true") text += "const bool taken = " + cond + "; ";
            if (const int r = in->flow == Flow::CallRegister ? in->rd : 31; links(*in) && r)
                text += set_register_s32(r, hex32(a + 8), none) + " ";
            const std::string to = jumps_by_register(*in) ? "to" : hex32(in->target);
            // Taken, a COP1 branch's slot may hold a branch that goes on as its own; in such a slot this one
            // does, where the instruction after it is no branch: that one is its slot, and not taken, the
            // COP1 branch's target (at next) follows.
            const std::string slot =
                goes_on_as_own_branch(analysis_, *in) ? "in_cop1_slot ? " + hex32(a + 4) + " : next" : "next";
            const std::string taken_text =
                "pc = " + slot + "; next = " + to + ";" + (is_cop1_branch(*in) ? " cop1 = true;" : "");
            if (cond == "true")
                text += taken_text;
            else if (slot == "next")
                text += "if (taken) { " + taken_text + " } else { pc = next" + (in->likely ? " + 4u" : "") +
                        "; next = pc + 4u; }";
            else
                text += "if (taken) { " + taken_text + " } else { pc = next" +
                        (in->likely ? " + (in_cop1_slot ? 0u : 4u)" : "") + "; next = pc + 4u; }";
        } else {
            if (!emit_instruction(*in, 0, none, text)) continue;
            // A fault, or a system call that leaves the thread, leaves the caller too.
            for (const std::string& leave : {kExit, std::string("return;")})
                for (size_t p = text.find(leave); p != std::string::npos; p = text.find(leave, p + 10))
                    text.replace(p, leave.size(), "return -1;");
            text += (text.empty() ? "" : " ") + on;
        }
        t += "    case " + hex32(a) + ": { " + text + " } return 1;\n";
    }
    return t + "    default:\n        " + on +
           "\n        return 0;\n    }\n}\n\n} // namespace\n\n"
           "int kiro_pipeline(uint8_t* rdram, R5900Context* c, PS2Runtime* rt, uint32_t pc, uint32_t next, bool "
           "cop1) {\n"
           "    while (next != pc + 4u)\n"
           "        if (kiro_step(rdram, c, rt, pc, next, cop1) < 0) return -1;\n"
           "    c->pc = pc;\n    return 1;\n}\n";
}

std::string CodeEmitter::module_source(bool emit_abi, const std::string& program_sha256) const {
    std::string s = "// Generated by kiro_recomp: the module's function table";
    s += emit_abi ? " and its export.\n" : ".\n";
    s += "#include \"kiro_program.h\"\n\nvoid* kiro_runtime_slot = nullptr;\n\n"
         "namespace {\n\nconst GameFunctionEntry kEntries[] = {\n";
    size_t count = 0;
    for (const GuestFunction& f : analysis_.functions) {
        if (f.kind == FunctionKind::Skipped || f.start >= kTableEnd) continue;
        std::vector<uint32_t> all{f.start};
        all.insert(all.end(), f.entries.begin(), f.entries.end());
        for (uint32_t a : all) {
            if (a >= kTableEnd) continue;
            s += textf("    {0x%08Xu, 0, &%s},\n", a, symbol_of(f).c_str());
            ++count;
        }
    }
    if (count == 0) s += "    {0, 0, nullptr},\n";
    s += "};\n\n} // namespace\n\n";
    s += textf("extern const GameFunctionTable kiro_function_table = {kEntries, %zuu, 0};\n", count);
    if (steps_) s += step_table();
    if (emit_abi) {
        // The sdk's entry source defines the IOP function only when the prepare translated the IOP module.
        s += "\nextern \"C\" const IopNativeDescriptor* kiro_iop_native_module() __attribute__((weak, visibility(\"hidden\")));\n"
             "\nnamespace {\nGameModuleEntry kModuleEntry = {kGameModuleAbiVersion, "
             "sizeof(GameModuleEntry), "
             "&kiro_function_table, &kiro_runtime_slot, nullptr};\n} // namespace\n\n"
             "extern \"C\" __attribute__((visibility(\"default\"))) const GameModuleEntry* "
             "qor_game_module_v1() {\n"
             "    if (kiro_iop_native_module) kModuleEntry.iop_native = kiro_iop_native_module();\n"
             "    return &kModuleEntry;\n}\n";
        // Beside the entry, not in it: the entry's layout is the ABI that the host checks.
        s += "\nextern \"C\" __attribute__((visibility(\"default\"))) const char* "
             "qor_game_module_program_sha256() {\n    return \"" +
             program_sha256 + "\";\n}\n";
    }
    return s;
}

} // namespace kiro
