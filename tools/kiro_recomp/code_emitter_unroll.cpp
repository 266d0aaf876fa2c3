// The code emitter's inner loops run as copies of their bodies inside a loop's checked copy (inner_unroll.h).
#include "tools/kiro_recomp/code_emitter_scope.h"

namespace kiro {

namespace {

// Whether a text leaves the function or goes to another.
bool reaches_exit(const std::string& text) {
    return text.find("kiro_exit") != std::string::npos || text.find("return") != std::string::npos ||
           text.find("jump_foreign") != std::string::npos;
}

} // namespace

std::string CodeEmitter::counted_ticks_back(const FunctionScope& s, uint32_t at) const {
    // In a copy that counts its passes, the batch's passes after this one took their back branch's ticks at
    // its start: the loop's own copy ticks them again.
    if (!s.counted_back) return "";
    const bool step_ahead = s.counted_step_at > at && s.counted_step_at < s.counted_back;
    const std::string counter = register_u32(s.counted_counter, s.regs);
    const std::string at_test =
        step_ahead ? textf("uint32_t(%s + %uu)", counter.c_str(), static_cast<uint32_t>(s.counted_step)) : counter;
    return s.counted_step > 0 ? textf("passes += uint32_t(loop_stop - %s) / %uu; ", at_test.c_str(),
                                      static_cast<uint32_t>(s.counted_step))
                              : textf("passes += uint32_t(%s - loop_stop) / %uu; ", at_test.c_str(),
                                      static_cast<uint32_t>(-int64_t(s.counted_step)));
}

// At the inner loop's head: where its counter and bound give another pass count than the one planned, the
// loop's own copy runs it (and the rest of the enclosing loop). Otherwise the bodies follow one another, the
// passes' ticks between them as the back branch has them; the address past the inner loop.
uint32_t CodeEmitter::emit_unrolled(FunctionScope& s, const UnrolledLoop& inner, const std::vector<UnrolledLoop>& all) {
    // The loop's own copy of the inner loop, through its own check where it has one.
    const std::string own = s.inner_checks.count(inner.head) ? textf("I_%08X", inner.head) : label(inner.head);
    const bool words =
        sign_extended_word(inner.counter, s.regs) && (inner.bound < 0 || sign_extended_word(inner.bound, s.regs));
    const std::string bound = inner.bound < 0 ? textf("uint64_t(int64_t(%d))", inner.bound_value)
                                              : register_u64(inner.bound, s.regs);
    {
        const std::string ticks = counted_ticks_back(s, inner.head);
        const RegisterForms here = s.regs;
        const std::string edge = s.edge(inner.head);
        s.regs = here;
        s.out += textf("    if (KIRO_UNLIKELY((loop_passes<%s, %s, %d, %s%s>(%s, %s) != %uu))) { %s%s%sgoto %s; }\n",
                       loop_test_name(inner.test), inner.is_unsigned ? "true" : "false", inner.step,
                       inner.late ? "true" : "false", words ? ", true" : "",
                       register_u64(inner.counter, s.regs).c_str(), bound.c_str(), inner.passes, ticks.c_str(),
                       s.ahead_settled().c_str(), edge.c_str(), own.c_str());
    }
    const Instruction& slot = *analysis_.instruction_at(inner.back + 4);
    s.unrolled_head = inner.head;
    s.unrolled_end = inner.end;
    // The copies of a loop inside another's copy are named apart from each copy of that one.
    const uint32_t outer_pass = s.unrolled_pass;
    for (uint32_t pass = 1; pass <= inner.passes; ++pass) {
        s.unrolled_pass = outer_pass * 10 + pass;
        const size_t copy_at = s.out.size();
        for (uint32_t a = inner.head; a && a < inner.back;) {
            // A loop of its own run as copies: its copies in this one, under labels of this copy's own.
            auto nested = std::find_if(all.begin(), all.end(), [&](const UnrolledLoop& u) {
                return inner.holds && u.head == a && a != inner.head && u.end <= inner.end;
            });
            if (nested != all.end()) {
                a = emit_unrolled(s, *nested, {});
                s.unrolled_head = inner.head;
                s.unrolled_end = inner.end;
                s.unrolled_pass = outer_pass * 10 + pass;
                continue;
            }
            if (a != inner.head && s.labels.count(a)) place_label(s, a);
            a = emit_step(s, a);
        }
        // Branches of the pass may go to its back branch (to the step and test in its slot).
        if (s.labels.count(inner.back)) place_label(s, inner.back);
        ++s.count; // the back branch
        // A quiet pass's inner copies leave only by branches (an exit would miss the ticks before it).
        if (s.quiet_ticks && pass > 1 && reaches_exit(s.out.substr(copy_at))) s.quiet_broken = true;
        if (pass == inner.passes && inner.likely) break; // its slot runs only where it goes round
        emit_plain(s, slot, inner.back, "    ");
        if (s.quiet_ticks && pass > 1 && reaches_exit(s.out.substr(copy_at))) s.quiet_broken = true;
        if (pass == inner.passes) break;
        if (!s.proof) {
            emit_tick(s, inner.back, inner.head, "    ");
            continue;
        }
        // In a pass whose countdown cannot reach a checkpoint before its back branch, the ticks are counted
        // where the copies are left (FunctionScope::edge, and past the last one below).
        if (s.quiet_ticks) continue;
        // Once the host ran, RDRAM may have changed under the proof: on in the loop's own copy.
        const uint64_t read = s.live_at(inner.head) | s.borrowed_at(inner.back);
        const RegisterForms kept{s.regs.cached & read, s.regs.word & static_cast<uint32_t>(read)};
        const RegisterForms here = s.regs;
        const std::string edge = s.edge(inner.head);
        s.regs = here;
        // A copy that skips free checkpoints skips them at inner ticks too (its countdown may meet one there).
        s.out += textf("    {\n        const uint32_t seen = %s;\n"
                       "        if (seen == kLoopLeave) { c->pc = 0x%08Xu; %s }\n"
                       "        if (seen == kLoopHostRan) { %s%s%sgoto %s; }\n    }\n",
                       s.ahead ? "loop_tick_ahead_seen(rt, passes, &loop_ahead, loop_left)" : "loop_tick_seen(rt, passes)",
                       inner.head, s.exit_text(kept).c_str(), s.host_ran().c_str(), s.ahead_settled().c_str(),
                       edge.c_str(), own.c_str());
        s.loops = true;
    }
    s.unrolled_head = s.unrolled_end = s.unrolled_pass = 0;
    if (s.quiet_ticks && s.reachable && inner.passes > 1)
        s.out += textf("    loop_quiet_ticks(rt, passes, %uu);\n", inner.passes - 1);
    return inner.end;
}

} // namespace kiro
