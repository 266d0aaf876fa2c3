// The code emitter's plain instructions, transfers and branches, with the chains of branches in delay slots.
#include "tools/kiro_recomp/carried_ranges.h"
#include "tools/kiro_recomp/code_emitter_scope.h"
#include "tools/kiro_recomp/float_readers.h"
#include "tools/kiro_recomp/condition_liveness.h"
#include "tools/kiro_recomp/leaf_calls.h"
#include "tools/kiro_recomp/shared_multipliers.h"
#include "tools/kiro_recomp/host_mode.h"
#include "tools/kiro_recomp/scan_memo.h"

#include <cctype>

namespace kiro {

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
    // (An inner loop's ticks in such a copy take the same form: the countdown may meet a checkpoint there.)
    const bool ahead = s.ahead && (head == s.fast_head || (s.counted_back && head == s.unrolled_head));
    if (s.proof && s.in_copy(head)) {
        // What the proof rests on in RDRAM holds until the host runs: from there the copy with every test (at
        // the head, or at the label its tail goes back to).
        const RegisterForms here = s.regs;
        const std::string edge = s.edge(head);
        s.regs = here;
        const bool restart = s.counted_back && head == s.fast_head; // a new batch, which knows the held ones
        s.out += textf("%s{\n%s    const uint32_t seen = %s;\n%s    if (seen == kLoopLeave) { c->pc = 0x%08Xu; %s }\n"
                       "%s    if (seen == kLoopHostRan) { %s%s%sgoto %s_%08X; }\n%s}\n",
                       ind.c_str(), ind.c_str(),
                       ahead ? "loop_tick_ahead_seen(rt, passes, &loop_ahead, loop_left)" : "loop_tick_seen(rt, passes)",
                       ind.c_str(), head, s.exit_text(kept).c_str(), ind.c_str(), s.host_ran().c_str(),
                       restart ? "" : s.ahead_settled().c_str(), edge.c_str(), restart ? "R" : "F", head, ind.c_str());
        // A way round past the head meets the test of the registers carried from pass to pass here, as the
        // others meet it at the head (carried_ranges.h).
        if (head != s.fast_head)
            if (const std::string carried = carried_condition(*s.proof, here, s.zero_mode); !carried.empty())
                s.out += textf("%sif (KIRO_UNLIKELY(!(%s))) { %sgoto F_%08X; }\n", ind.c_str(), carried.c_str(),
                               edge.c_str(), head);
        s.loops = true;
        return;
    }
    // Where the function keeps scan memos or the host's mode, a checkpoint that reached the host starts a new era.
    const std::string tick = ahead ? "loop_tick_ahead" + s.tick_noting("(rt, passes, &loop_ahead, loop_left")
                                   : "loop_tick" + s.tick_noting("(rt, passes");
    s.out += textf("%sif (%s) { c->pc = 0x%08Xu; %s }\n", ind.c_str(), tick.c_str(), head, s.exit_text(kept).c_str());
    s.loops = true;
}

void CodeEmitter::emit_transfer(FunctionScope& s, uint32_t from, uint32_t target, bool tick,
                                const std::string& ind) {
    if (tick) emit_tick(s, from, target, ind);
    s.reachable = false;
    if (s.in_function(target)) {
        s.out += ind + s.edge(target) + "goto " + s.target_of(target) + ";\n";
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

// An instruction's text where the function keeps scan memos: a store starts a new era (but in the proven copy
// of the only loop with memos, whose way in found its stores apart from the kept spans or storing proven
// words), a read that goes to the runtime starts one when it does, and any other way to the runtime always.
// Where code of f may first run once one of the loops at heads made a memo: the first of them, or the start of
// a branch back's range around one (the code there runs again after it); the start where a jump through a
// register other than the return may go anywhere.
uint32_t CodeEmitter::memo_zone_of(const GuestFunction& f, const std::set<uint32_t>& heads) const {
    if (heads.empty()) return f.start;
    uint32_t zone = *heads.begin();
    for (bool moved = true; moved;) {
        moved = false;
        for (uint32_t a = f.start; a < f.end; a += 4) {
            const Instruction* in = analysis_.instruction_at(a);
            if (!in) continue;
            if ((in->flow == Flow::JumpRegister && in->rs != kRa) || in->flow == Flow::CallRegister) return f.start;
            if (in->link || (in->flow != Flow::Branch && in->flow != Flow::Jump)) continue;
            if (in->target < zone && in->target >= f.start && a >= zone) {
                zone = in->target;
                moved = true;
            }
        }
    }
    return zone;
}

std::string CodeEmitter::memo_noted(const FunctionScope& s, const Instruction& in, std::string text) const {
    if (in.address < s.memo_zone) return text; // no memo is made yet there
    MemoryAccess m;
    const Access access = op_facts(in.op).access;
    const bool store = (plain_access(in, m) && m.store) || access == Access::Store1 || access == Access::Store2 ||
                       access == Access::Store4 || access == Access::Store8 || access == Access::Store16 ||
                       access == Access::StorePart4 || access == Access::StorePart8 ||
                       access == Access::StoreConditional4;
    if (store) {
        if (s.memo_own_copy()) return text;
        if (!plain_access(in, m) || s.memo_tables.empty()) return text + " " + s.memo_clear();
        // A plain store ends only the memos of the tables it reaches (or all, through a mirror).
        std::string t = textf("{ const uint32_t memo_at = uint32_t(%s + %du);", register_u32(m.base, s.regs).c_str(),
                              static_cast<uint32_t>(m.offset));
        for (const auto& [name, table] : s.memo_tables)
            t += textf(" memo_stored<%d, %d>(%s, memo_at, %uu);", table.lo, table.hi, name.c_str(), m.size);
        return t + " memo_stored_far(scan_era, memo_at); } " + text;
    }
    // Every read of the runtime's takes the form with the era: read<T>(rdram, c, rt, a, v, Site{...}).
    for (size_t at = text.find("read<"); at != std::string::npos; at = text.find("read<", at + 1)) {
        if (at && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
        const size_t site = text.find("Site{", at), close = site == std::string::npos ? site : text.find('}', site);
        if (close == std::string::npos) return text + " " + s.memo_clear();
        text.insert(close + 1, ", scan_era");
        text.replace(at, 5, "read_noting<");
    }
    std::string rest = text;
    for (size_t at = rest.find("read_noting<"); at != std::string::npos; at = rest.find("read_noting<", at + 1)) {
        const size_t end = rest.find("scan_era", at);
        rest.erase(at, end - at);
    }
    return reaches_runtime(rest) ? text + " " + s.memo_clear() : text;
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
    // An access of a partly checked base is direct only where the way in checked it.
    uint32_t direct_here = 0;
    if (MemoryAccess m; s.loop_direct_at.count(in.address) && plain_access(in, m)) direct_here = (1u << m.base) & ~s.regs.direct;
    s.regs.direct |= direct_here;
    for (int r = 0; r < 32; ++r) {
        if ((s.loop_constants >> r) & 1) s.regs.facts.constant_bits[r] = s.loop_constant_bits[r];
        if ((s.loop_index_bases >> r) & 1 && !s.regs.facts.word_bits[r]) s.regs.facts.word_bits[r] = kIndexBaseBits;
        if (s.loop_offset_from[r]) s.regs.facts.offset_from[r] = s.loop_offset_from[r];
    }
    s.regs.facts.constant |= s.loop_constants;
    s.regs.facts.exact_reload = s.proof && s.proof->exact_reloads.count(in.address);
    if (s.proof) {
        // What the way in proved holds anywhere in the copy.
        if (auto it = s.proof->at.find(in.address); it != s.proof->at.end())
            for (int r = 0; r < 32; ++r)
                if (it->second[r].known) s.regs.facts.bound[r] = it->second[r];
        if (auto it = s.proof->acc_at.find(in.address); it != s.proof->acc_at.end()) s.regs.facts.acc = it->second;
        s.regs.facts.proven_bases = s.proof->proven_bases;
        if (s.proof->unproven_reloads.count(in.address)) s.regs.facts.proven_bases &= ~(1u << in.rs);
        s.regs.facts.proven_k = s.proof->k;
        const std::vector<uint32_t>& loads = s.proof->measured_loads;
        s.regs.facts.measured_bases =
            s.measured && std::binary_search(loads.begin(), loads.end(), in.address) ? 1u << in.rs : 0u;
        const std::vector<uint32_t>& sums = s.proof->near.sums;
        s.regs.facts.measured_near = s.measured && std::binary_search(sums.begin(), sums.end(), in.address);
        const std::vector<uint32_t>& writers = s.proof->table_sum_writers;
        s.regs.facts.zeroed_sum = std::binary_search(writers.begin(), writers.end(), in.address);
        if (uint8_t& bits = s.regs.facts.magnitude_bits[s.proof->counter];
            s.proof->counter_bits && (!bits || bits > s.proof->counter_bits))
            bits = s.proof->counter_bits;
    }
    s.regs.facts.zero_sums = s.zero_sums;
    s.regs.facts.round_zero = (s.zero_sums || s.zero_mode) && s.in_copy(in.address);
    s.regs.facts.shared_multiplier = s.regs.facts.round_zero && shares_multiplier(analysis_, in);
    // Not under round toward zero: there the readers take the result as a host float, which its conversion
    // makes in float registers anyway (measured: inverse's zero-mode copy ran 8% slower with the form).
    if ((in.op == Op::DIV_S || in.op == Op::SQRT_S) && !s.regs.facts.round_zero) {
        // A leaf run in place goes on in its own body.
        const bool leaf = in.address >= s.leaf_start && in.address < s.leaf_end;
        s.regs.facts.read_as_float = !branch && read_as_float(analysis_, in.address, in.fd(), leaf ? s.leaf_end : s.f.end);
    }
    // A sum of one sign truncates in float registers the same way, where its readers allow.
    if ((in.op == Op::ADD_S || in.op == Op::SUB_S) && !s.regs.facts.round_zero && same_sign_sum(in, s.regs.facts)) {
        const bool leaf = in.address >= s.leaf_start && in.address < s.leaf_end;
        s.regs.facts.read_as_float =
            !branch && sum_read_as_float(analysis_, in.address, in.fd(), leaf ? s.leaf_end : s.f.end, s.regs.facts);
    }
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
    if (s.lane_facts) record_lane_facts(*s.lane_facts, in,
                                         s.proof ? lane_group_facts(s.proof->lane_tests, s.proof->lane_at, in, s.regs.facts)
                                                 : s.regs.facts,
                                         s.unrolled_pass);
    const bool known = emit_instruction(in, branch, s.regs, text,
                                        {s.fcr31_local,
                                         s.proof_flags ? in.address != s.first_clear : over_under_overwritten(s, in, branch),
                                         s.proof_flags ? std::string() : pass},
                                        s.hilo_at(in.address));
    s.regs.facts.round_zero = false;
    s.regs.facts.read_as_float = false;
    s.regs.facts.measured_near = false;
    s.regs.facts.zeroed_sum = false;
    s.regs.direct &= ~direct_here;
    // The proof's flags rest on every such form being one without a result test (an exact one has none either).
    if (s.proof_flags && writes_over_under(in) && text.find("_bounded<") == std::string::npos &&
        !(s.first_clear && text.find("_exact") != std::string::npos) && in.op != Op::ABS_S && in.op != Op::NEG_S)
        s.proof_broken = true;
    s.regs.word &= static_cast<uint32_t>(s.all); // only the function's own registers carry a form
    if (s.strip & ~s.regs.word) s.strip_broken = true;
    // A running sum held as a float must take that form wherever the copy touches it; else the copy is made
    // again without.
    const OpFacts& touches = op_facts(in.op);
    if (s.zero_sums & (float_registers(in, touches.reads) | float_registers(in, touches.writes)) &&
        text.find("fpu_sum_zero_bounded<") == std::string::npos)
        s.zero_broken = true;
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
    if (s.memos_on) text = memo_noted(s, in, text);
    // Anything that hands the runtime `rt` may run host code, which may set another mode.
    if (s.mode_kept) text = host_noted(text);
    if (s.proof) keep_condition(s, in, branch, text);
    // A system call reads and writes FCR31 in the context too.
    if (in.op == Op::SYSCALL && s.fcr31_function) text = s.fcr31_out() + text + s.fcr31_in();
    if (in.op == Op::BREAK) s.reachable = false;
    if (!text.empty()) s.out += ind + text + "\n";
}

// An access in a loop's checked copy (or a leaf it runs in place) of a base its check found in plain RDRAM:
// it never leaves, so it sees no flag.
bool CodeEmitter::checked_access(const FunctionScope& s, const Instruction& in) const {
    MemoryAccess m;
    if (!(s.leaf_end || s.in_copy(in.address)) || !plain_access(in, m) ||
        !(((s.loop_direct >> m.base) & 1) || s.loop_direct_at.count(in.address)))
        return false;
    RegisterForms forms;
    forms.direct = 1u << m.base;
    std::string text;
    return emit_instruction(in, 0, forms, text) && text.find("kiro_exit") == std::string::npos &&
           text.find("rt,") == std::string::npos && text.find("rt)") == std::string::npos &&
           text.find("return") == std::string::npos;
}

// Whether the O and U flags that the FPU form writes are written again before anything can see them: the
// instructions after it keep FCR31 unseen up to the next form that writes both, or a branch whose delay slot,
// run on every way on, holds that form. Not from a delay slot, whose successor is not the next address.
bool CodeEmitter::over_under_overwritten(const FunctionScope& s, const Instruction& in, uint32_t branch) const {
    if (branch || !writes_over_under(in)) return false;
    // A leaf run in place goes on in its own body; past its end the caller's code is another place.
    const bool leaf = in.address >= s.leaf_start && in.address < s.leaf_end;
    auto inside = [&](uint32_t a) { return leaf ? a < s.leaf_end : s.in_function(a); };
    for (uint32_t a = in.address + 4; inside(a); a += 4) {
        const Instruction* next = analysis_.instruction_at(a);
        if (!next) return false;
        if (next->has_delay_slot()) {
            const Instruction* slot = analysis_.instruction_at(a + 4);
            return !next->likely && inside(a + 4) && slot && !slot->has_delay_slot() &&
                   writes_over_under(*slot);
        }
        if (writes_over_under(*next)) return true;
        if (!keeps_fcr31_unseen(*next) && !(leaf && checked_access(s, *next))) return false;
    }
    return false;
}

// A call: the callee sees and changes the registers in the context.
std::string CodeEmitter::call_text(FunctionScope& s, const std::string& call, uint32_t target) const {
    const std::string out = registers_to_context(s.regs) + s.fcr31_out() + "if (!" + call + ") return; " + s.host_ran();
    // A direct call of the program's own leaf (leaf_calls.h) leaves the locals it never names as they were,
    // where the runtime still holds that function in the slot: those need no load. Only locals in their 64-bit
    // form, which a load would give again where the slot holds another function.
    const GuestFunction* callee = target && target < kTableEnd ? analysis_.function_containing(target) : nullptr;
    uint64_t kept = 0;
    if (callee && callee->start == target &&
        !(callee->shared_name && (host_slot_of(callee->name) >= 0 || !handler_name_of(callee->name).empty())))
        kept = leaf_untouched(analysis_, *callee) & s.regs.cached & ~uint64_t{s.regs.word & ~1u};
    if (!kept) return out + registers_from_context(s.regs) + s.fcr31_in();
    RegisterForms rest = s.regs, same{kept, 0};
    rest.cached &= ~kept;
    const std::string rest_in = registers_from_context(rest), same_in = registers_from_context(same);
    s.regs.word = rest.word;
    s.regs.facts = {};
    return out + textf("if (KIRO_UNLIKELY(slot(rt, 0x%08Xu) != &%s)) {%s }", target, symbol_of(*callee).c_str(),
                       same_in.c_str()) +
           rest_in + s.fcr31_in();
}

void CodeEmitter::emit_branch(FunctionScope& s, const Instruction& in, const Instruction* delay) {
    const uint32_t a = in.address, next = a + 8;
    auto delay_code = [&](const std::string& ind) {
        if (delay) emit_plain(s, *delay, a, ind);
    };
    auto direct_call = [&](uint32_t target) {
        return call_text(s, textf("call(rdram, c, rt, 0x%08Xu, 0x%08Xu, 0x%08Xu)", target, a, next), target);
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
        const std::string cond = condition_of(s, in);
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
                     s.label_of(in.target) + ";\n        }\n";
            const size_t rest = s.out.size();
            s.out += s.zero_leave() +
                     (!s.fcr31_local ? ""
                      : s.pass_writer
                          ? "        c->fcr31 = fpu_fcr31_at_exit(fcr31, fcr31_slow_pass, " +
                                register_u32(s.counted_counter, s.regs) + ");\n"
                          : "        c->fcr31 = fcr31;\n");
            if (s.strip) {
                // The checkpoint comes once the copy's own locals are back (emit_checked_loop), where a group
                // that ran the batch's last pass goes on too (emit_loop_copy completes lane_end).
                s.lane_end = {false, s.zero_sums ? std::string() : cond, s.out.substr(rest), {}};
                s.out += "        loop_again = t;\n    }\n";
                s.reachable = true;
                return;
            }
            s.out += "        if (t) {\n";
            emit_tick(s, a, in.target, "            ");
            s.out += textf("            %sgoto %s;\n        }\n", s.edge(in.target).c_str(),
                           s.restart_label(in.target).c_str());
            s.lane_end = {!s.zero_sums, cond, s.out.substr(rest), s.regs};
            s.out += textf("    }\n/*lane end %c%08X*/", s.copy, s.fast_head);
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
        if (emit_inlined_call(s, in, delay)) return;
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
    const std::string cond = in.flow == Flow::Branch ? condition_of(s, in) : "true";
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
                 textf("if (%s) { c->pc = 0x%08Xu; %sreturn; }\n",
                       ("loop_tick" + s.tick_noting("(rt, passes")).c_str(), origin,
                       s.fcr31_out().c_str()) +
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
        s.out += ind + registers_to_context(s.regs) + s.fcr31_out() + s.host_ran() + "if (kiro_pipeline(rdram, c, rt, " +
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
    s.out += ind + registers_to_context(s.regs) + s.fcr31_out() + s.host_ran() + "if (kiro_pipeline(rdram, c, rt, t1, " + after +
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

// A compare of the proven copy writes its bool (fpu_cc) for the BC1 right after it, and FCR31's condition bit
// inside marks of its own: once the copy is emitted, drop_dead_conditions takes the write out where every way on
// writes the bit again before anything reads it (condition_liveness.h). Every instruction of the copy is noted,
// with those whose text may leave it.
void CodeEmitter::keep_condition(FunctionScope& s, const Instruction& in, uint32_t branch, std::string& text) {
    s.cc_emitted.insert(in.address);
    if (text.find("kiro_exit") != std::string::npos || text.find("return;") != std::string::npos ||
        text.find("fcr31_to_context") != std::string::npos ||
        in.op == Op::SYSCALL)
        s.cc_leaving.insert(in.address);
    if (in.word != 0) s.cc_reader = 0;
    static const std::string kSet = "set_fpu_condition(";
    if (branch || text.rfind(kSet, 0) != 0 || text.size() < kSet.size() + 4 || text.compare(text.size() - 2, 2, ");"))
        return;
    const uint32_t reader = condition_reader(analysis_, in.address, s.labels);
    const size_t comma = text.find(", ");
    if (!reader || comma == std::string::npos) return;
    const std::string fcr31 = text.substr(kSet.size(), comma - kSet.size());
    const std::string value = text.substr(comma + 2, text.size() - comma - 4);
    text = "fpu_cc = " + value + "; " + textf("/*cc %08X*/", in.address) + kSet + fcr31 + ", fpu_cc);/*cc*/";
    s.cc_compare = in.address;
    s.cc_reader = reader;
    s.cc_used = true;
}

// A branch's condition; the BC1 right after a proven copy's compare reads that compare's bool.
std::string CodeEmitter::condition_of(FunctionScope& s, const Instruction& in) {
    if (s.proof && s.cc_reader == in.address) {
        s.cc_reader = 0;
        s.cc_read[s.cc_compare] = in.address;
        return in.op == Op::BC1T || in.op == Op::BC1TL ? "fpu_cc" : "!fpu_cc";
    }
    return branch_condition(in, s.regs);
}

void CodeEmitter::drop_dead_conditions(FunctionScope& s, const LoopCheck& loop) {
    CopyCode copy{loop.head, loop.end, {}, &s.cc_emitted, &s.cc_leaving};
    for (const LoopPlan::Detour& d : loop.detours)
        copy.blocks.emplace_back(d.start, d.end);
    for (size_t at = s.out.find("/*cc "); at != std::string::npos; at = s.out.find("/*cc ", at)) {
        const size_t close = s.out.find("/*cc*/", at);
        if (close == std::string::npos) break;
        const uint32_t compare = static_cast<uint32_t>(std::stoul(s.out.substr(at + 5, 8), nullptr, 16));
        const auto read = s.cc_read.find(compare);
        const bool dead = read != s.cc_read.end() && condition_overwritten(analysis_, read->second, copy);
        const std::string kept = dead ? std::string() : s.out.substr(at + 15, close - at - 15);
        s.out.replace(at, close + 6 - at, kept);
        at += kept.size();
    }
    s.cc_emitted.clear();
    s.cc_leaving.clear();
    s.cc_read.clear();
    s.cc_reader = 0;
}

} // namespace kiro
