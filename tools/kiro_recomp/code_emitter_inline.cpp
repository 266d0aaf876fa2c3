// A call of a small leaf run in place (leaf_inline.h): its body on the caller's locals, while the runtime's
// slot still holds the module's own function; where it holds another, the call as any other (and from a
// loop's checked copy, on in the loop's own copy).
#include "tools/kiro_recomp/code_emitter_scope.h"
#include "tools/kiro_recomp/leaf_inline.h"

namespace kiro {

bool CodeEmitter::runs_in_place(const Instruction& in, InlineLeaf& leaf) const {
    const auto it = in.flow == Flow::Call ? in_place_.find(in.target) : in_place_.end();
    if (it == in_place_.end()) return false;
    leaf = it->second;
    return true;
}

bool CodeEmitter::emit_inlined_call(FunctionScope& s, const Instruction& in, const Instruction* delay) {
    InlineLeaf leaf;
    // Only where the caller holds locals (in its loops): elsewhere the call moves nothing anyway.
    if (!s.regs.cached || !runs_in_place(in, leaf)) return false;
    const GuestFunction& callee = *leaf.f;
    const uint32_t a = in.address, next = a + 8;
    s.out += "    " + set_register_s32(31, hex32(next), s.regs) + "\n";
    s.regs.word &= static_cast<uint32_t>(s.all);
    if (delay) emit_plain(s, *delay, a, "    ");
    const RegisterForms at_call = s.regs;
    const uint64_t cached = at_call.cached;
    const size_t count = s.count; // the callee's instructions count where it is translated
    const uint32_t id = s.inlined++;
    // The body's labels take every local in its 64-bit form.
    auto name = [&](uint32_t at) { return textf("N%u_%08X", id, at); };
    auto jump = [&](uint32_t to) {
        const RegisterForms here = s.regs;
        std::string t = s.move_to(cached, 0) + "goto " + name(to) + ";";
        s.regs = here;
        return t;
    };
    const std::string ind = "        ";
    // Its tail calls' slots too: each body runs in place only while its slot holds it.
    std::string own = textf("slot(rt, 0x%08Xu) == &%s", in.target, symbol_of(callee).c_str());
    for (const GuestFunction* t : leaf.tails)
        own += textf(" && slot(rt, 0x%08Xu) == &%s", t->start, symbol_of(*t).c_str());
    s.out += "    if (KIRO_LIKELY(" + own + ")) {\n";
    s.reachable = true;
    s.leaf_start = callee.start;
    s.leaf_end = leaf.end;
    for (size_t r = 0; r < leaf.order.size(); ++r) {
        const auto [from, until] = leaf.order[r];
        // A run the one before does not fall into starts only at its label.
        if (r && leaf.order[r - 1].second != from) s.reachable = false;
        for (uint32_t x = from; x < until;) {
            const Instruction& op = *analysis_.instruction_at(x);
            if (leaf.targets.count(x)) {
                if (s.reachable) s.out += ind + s.move_to(cached, 0) + "\n";
                s.out += name(x) + ":;\n";
                s.regs = {cached, 0};
                s.reachable = true;
                // Another way in may come from past a compare's bool: a BC1 here reads FCR31.
                s.cc_reader = 0;
            }
            if (!op.has_delay_slot()) {
                if (s.reachable) emit_plain(s, op, 0, ind);
                x += 4;
                continue;
            }
            const Instruction& slot = *analysis_.instruction_at(x + 4);
            if (s.reachable) {
                ++s.count;
                const std::string cond = op.flow == Flow::Branch ? condition_of(s, op) : "true";
                const uint32_t to = op.flow == Flow::JumpRegister ? leaf.end : op.target;
                if (cond == "true") {
                    emit_plain(s, slot, x, ind);
                    s.out += ind + jump(to) + "\n";
                    s.reachable = false;
                } else if (op.likely) {
                    const RegisterForms before = s.regs;
                    s.out += ind + "if (" + cond + ") {\n";
                    emit_plain(s, slot, x, ind + "    ");
                    s.out += ind + "    " + jump(to) + "\n" + ind + "}\n";
                    s.regs = before; // the slot ran only on the taken way
                } else {
                    s.out += ind + "{\n" + ind + "    const bool t = " + cond + ";\n";
                    emit_plain(s, slot, x, ind + "    ");
                    s.out += ind + "    if (t) { " + jump(to) + " }\n" + ind + "}\n";
                }
            }
            x += 8;
        }
        // Falling through to a place the order puts elsewhere.
        if (s.reachable && r + 1 < leaf.order.size() && leaf.order[r + 1].first != until) {
            s.out += ind + jump(until) + "\n";
            s.reachable = false;
        }
    }
    if (s.reachable) s.out += ind + s.move_to(cached, 0) + "\n";
    s.leaf_start = s.leaf_end = 0;
    s.out += name(leaf.end) + ":;\n    } else {\n";
    s.regs = at_call;
    // Out of a copy that counts its passes (its slot ran): the flags its passes' end would decide, as its
    // back branch gives them.
    if (s.counted_back && s.in_copy(a) && s.fcr31_local)
        s.out += s.pass_writer ? "        c->fcr31 = fpu_fcr31_at_exit(fcr31, fcr31_slow_pass, " +
                                     register_u32(s.counted_counter, s.regs) + ");\n"
                               : "        c->fcr31 = fcr31;\n";
    s.out += "        " + call_text(s, textf("call(rdram, c, rt, 0x%08Xu, 0x%08Xu, 0x%08Xu)", in.target, a, next)) + "\n";
    s.out += "        " + s.move_to(cached, 0) + "\n";
    // In a loop's checked copy what its way in found may not hold past another function: the loop's own copy
    // goes on past the call.
    if (s.in_copy(a))
        s.out += "        " + counted_ticks_back(s, a + 4) + s.ahead_settled() + s.edge(next) + "goto " + label(next) + ";\n";
    s.out += "    }\n";
    s.regs = {cached, 0};
    s.reachable = true;
    s.count = count;
    return true;
}

} // namespace kiro
