/*
 * Writes C++ vector code for one FPU or word instruction at a time, so that several loop passes
 * run side by side in lanes. Each case asks the Walk for its operands as text, builds an
 * expression from them, and hands that to write, write_word or write_int, which take the
 * destination register. A false return means the instruction gets no lane form here. The facts
 * recorded at the instruction's address decide how many run-time tests the expression carries, and
 * lane_bad and lane_range are passed along only where tests remain. Multiply, sum, compare and
 * register state all live in the shared Walk, so instructions must be handled in program order.
 */
#include "tools/kiro_recomp/lane_walk.h"

#include "tools/kiro_recomp/lane_chain.h"
#include "tools/kiro_recomp/lane_roots.h"
#include "tools/kiro_recomp/quotient_bounds.h"
#include "tools/kiro_recomp/value_facts.h"

namespace kiro::lane_walk {

namespace {

// The lane form of a product or a sum: the form the copy's own instruction took where its facts were
// recorded (a result proven exact or in range needs no range test, a product never short no short test, a
// sum of operands proven near no distance test), else the one with every fast path's test.
// In the measured groups, where both operands have bounds: the forms without tests, their rules proven at run
// time (lane_measured), or, where the copy's own facts decided them, with the bound only carried (lane_spare).
bool measured_free(const ValueFacts* f, const Instruction& in) {
    // Without facts this is false; with facts but no bounded result, only an exact result counts
    // as free. Otherwise a product must be never short, and a sum must have like signs or near
    // operands.
    if (!f || !bounded_result(in, *f).known) return f && exact_result(in, *f).known();
    return in.op == Op::MUL_S ? never_short(in, *f) : same_sign_sum(in, *f) || near_sum(in, *f);
}
// Returns the expression only; the caller emits it and writes the register. In measured groups it
// also leaves the result's bound in next_bound, but only if both factors have one. A free product
// then falls through to the choices below, which give it the exact or the bounded form, both
// without tests.
std::string product_form(Walk& w, const Instruction& in, const std::string& a, const std::string& b) {
    const ValueFacts* f = w.at(in.address);
    const std::string g = w.lanes();
    if (w.measured) {
        const std::string ba = w.bound_of(in.fs()), bb = w.bound_of(in.ft());
        if (!ba.empty() && !bb.empty()) {
            const bool free = measured_free(f, in);
            // The third argument tells that both factors are the same register, so the product is
            // a square. The last names where the bound's outcome goes: lane_measured when the
            // test-free form depends on it, lane_spare when the facts already settled the matter.
            w.next_bound = w.new_bound(textf("lane_bound_mul(%s, %s, %s, %s)", ba.c_str(), bb.c_str(),
                                             in.fs() == in.ft() ? "true" : "false",
                                             free ? "lane_spare" : "lane_measured"));
            if (!free) {
                ++w.measured_ops;
                // Counts the tests avoided: 1 where a known bound would have left just the short
                // test, 2 where the short and range tests would both have run.
                w.measured_saved += f && bounded_result(in, *f).known ? 1 : 2;
                return textf("lane_mul_bounded(%s, %s)", a.c_str(), b.c_str());
            }
        }
    }
    // The forms are tried from the strongest fact to the weakest. An exact result needs nothing
    // else known, and a null f drops through to the fully tested form at the end.
    if (f && exact_result(in, *f).known()) return textf("lane_mul_exact(%s, %s)", a.c_str(), b.c_str());
    if (f && bounded_result(in, *f).known) {
        if (never_short(in, *f)) return textf("lane_mul_bounded(%s, %s)", a.c_str(), b.c_str());
        return textf("lane_mul_short(%s, %s, %s, lane_bad)", a.c_str(), b.c_str(), g.c_str());
    }
    return textf("lane_mul(%s, %s, %s, lane_bad, lane_range)", a.c_str(), b.c_str(), g.c_str());
}
// A difference is emitted as a sum with the second operand negated, so each form below is an
// addition. The operand's bound has to be negated along with it, or next_bound would describe a +
// b instead of a - b.
std::string sum_form(Walk& w, const Instruction& in, const std::string& a, const std::string& b) {
    const ValueFacts* f = w.at(in.address);
    const std::string g = w.lanes();
    const std::string bb = in.op == Op::SUB_S ? "-" + b : b;
    if (w.measured) {
        const std::string ba = w.bound_of(in.fs()), bt = w.bound_of(in.ft());
        if (!ba.empty() && !bt.empty()) {
            const bool free = measured_free(f, in);
            // The "true" flag marks x + x, where both operands are one register. SUB.S never sets
            // it, because x - x cancels instead of doubling.
            w.next_bound = w.new_bound(textf("lane_bound_add(%s, %s, %s, %s)", ba.c_str(),
                                             in.op == Op::SUB_S ? textf("lane_bound_neg(%s)", bt.c_str()).c_str()
                                                                : bt.c_str(),
                                             in.op == Op::ADD_S && in.fs() == in.ft() ? "true" : "false",
                                             free ? "lane_spare" : "lane_measured"));
            if (!free) {
                ++w.measured_ops;
                w.measured_saved += f && bounded_result(in, *f).known ? 1 : 2;
                return textf("lane_add_near(%s%s, %s)", w.nearest ? "kLaneNearest, " : "", a.c_str(), bb.c_str());
            }
        }
    }
    if (f && (exact_result(in, *f).known() ||
              (bounded_result(in, *f).known && (same_sign_sum(in, *f) || near_sum(in, *f)))))
        return textf("lane_add_near(%s%s, %s)", w.nearest ? "kLaneNearest, " : "", a.c_str(), bb.c_str());
    // The range is proven here but not the distance between the operands, so only the test that
    // reports to lane_bad stays.
    if (f && bounded_result(in, *f).known)
        return textf("lane_add_apart(%s%s, %s, %s, lane_bad)", w.nearest ? "kLaneNearest, " : "", a.c_str(),
                     bb.c_str(), g.c_str());
    return textf("lane_add(%s, %s, %s, lane_bad, lane_range)", a.c_str(), bb.c_str(), g.c_str());
}

} // namespace

bool arithmetic(Walk& w, const Instruction& in) {
    const int fd = in.fd(), fs = in.fs(), ft = in.ft();
    const std::string g = w.guard();
    // Binds the expression to a fresh constant before the write, so later uses repeat a name and
    // not the computation.
    auto result = [&](const std::string& e) {
        const std::string r = w.fresh("lr");
        w.body += textf("        const LaneD %s = %s;\n", r.c_str(), e.c_str());
        return w.write(fd, r);
    };
    // A running sum: its operand's lanes kept for the sequential adds after the lanes' arithmetic.
    if ((in.op == Op::ADD_S || in.op == Op::SUB_S) && g.empty() && ((w.carried >> fd) & 1) &&
        !((w.fpu_defined >> fd) & 1) && !((w.summed >> fd) & 1)) {
        // Picks the operand added to the running value, or -1. With fd = 4, f4 + f6 and f6 + f4
        // both give 6, and f4 - f6 gives 6 too. f6 - f4 gives -1 because it flips the sign of the
        // running value, and so does f4 + f4, which has no separate operand. A -1 refuses the
        // instruction, since no lane holds the value carried in from the pass before.
        const int x = fs == fd && ft != fd ? ft : in.op == Op::ADD_S && ft == fd && fs != fd ? fs : -1;
        std::string xv;
        if (x < 0 || !w.dval(x, xv)) return false;
        const std::string v = w.fresh("lx");
        // Two constants come out of one operand: the LaneD value under the name with _d, and its
        // word bits under the plain name, which is the one recorded in sums.
        w.body += textf("        const LaneD %s_d = %s; const LaneW %s = lane_bits(%s_d);\n", v.c_str(), xv.c_str(),
                        v.c_str(), v.c_str());
        w.sums.push_back({fd, v, in.op == Op::SUB_S});
        // Marks fd as taken, so a second sum into it does not enter this branch again.
        w.summed |= 1u << fd;
        w.note_over_under();
        return true;
    }
    if (accumulator_form(in)) return accumulator(w, in);
    std::string a, b;
    switch (in.op) {
    case Op::ADD_S:
    case Op::SUB_S:
        if (!w.dval(fs, a) || !w.dval(ft, b)) return false;
        w.note_over_under();
        return result(sum_form(w, in, a, b));
    case Op::MUL_S:
        if (!w.dval(fs, a) || !w.dval(ft, b)) return false;
        w.note_over_under();
        return result(product_form(w, in, a, b));
    // Quotients and roots leave O and U alone; each pass's clears I and D.
    case Op::DIV_S:
    case Op::SQRT_S: {
        // DIV.S needs both operands, while SQRT.S reads ft alone and leaves a empty.
        if (in.op == Op::DIV_S ? !w.dval(fs, a) || !w.dval(ft, b) : !w.dval(ft, b)) return false;
        w.note_invalid_divide();
        const std::string e = in.op == Op::DIV_S ? lane_quotient_form(in, w.at(in.address), a, b, w.lanes())
                                                 : lane_root_form(in, w.at(in.address), b, w.lanes());
        // Under a choice, lane_rare_text supplies the whole statement that defines r, so result()
        // must not declare it as well.
        if (g.empty()) return result(e);
        const std::string r = w.fresh("lr");
        w.body += lane_rare_text(r, g, e);
        return w.write(fd, r);
    }
    case Op::ABS_S:
    case Op::NEG_S: {
        if (!w.dval(fs, a)) return false;
        w.note_over_under();
        const std::string bs = w.measured ? w.bound_of(fs) : std::string();
        // The bound follows the value through the sign change, and is set before result() performs
        // the write.
        if (!bs.empty())
            w.next_bound = w.new_bound(textf("%s(%s)", in.op == Op::ABS_S ? "lane_bound_abs" : "lane_bound_neg", bs.c_str()));
        return result(textf("%s(%s)", in.op == Op::ABS_S ? "lane_abs" : "lane_neg", a.c_str()));
    }
    case Op::MOV_S:
        if (w.measured) w.next_bound = w.bound_of(fs);
        // A register marked in fpu_word is copied as a word, so its bits are not turned into a
        // LaneD on the way.
        if ((w.fpu_word >> fs) & 1) return w.wval(fs, a) && w.write_word(fd, a);
        if (!w.dval(fs, a)) return false;
        return w.write(fd, a);
    // CVT.W.S truncates; a value not proven below 2^31 that is not marks its lane (the copy saturates it).
    case Op::CVT_W_S: {
        if (!w.dval(fs, a)) return false;
        const ValueFacts* f = w.at(in.address);
        return w.write_word(fd,
                            f && conversion_in_range(in, *f)
                                ? textf("lane_cvt_w(%s)", a.c_str())
                                : textf("lane_cvt_w_tested(%s, %s, lane_bad)", a.c_str(), w.lanes().c_str()),
                            true);
    }
    case Op::CVT_S_W:
        return w.wval(fs, a) && result(textf("lane_cvt_s(%s)", a.c_str()));
    case Op::RSQRT_S:
        return reciprocal_root(w, in);
    case Op::C_EQ_S:
    case Op::C_LT_S:
    case Op::C_LE_S: {
        if (!w.dval(fs, a) || !w.dval(ft, b)) return false;
        const char* op = in.op == Op::C_EQ_S ? "==" : in.op == Op::C_LT_S ? "<" : "<=";
        // A vector comparison gives all ones in a lane where it holds and zero elsewhere, so the
        // result serves directly as a mask.
        const std::string m = textf("(LaneQ)(%s %s %s)", a.c_str(), op, b.c_str());
        if (g.empty()) {
            w.body += "        lc = " + m + ";\n";
            w.condition_defined = true;
        } else {
            // The merge below reads the old lc, so an earlier compare must have set it. If g
            // selects lanes 0 and 1, those take the new mask while lanes 2 and 3 keep their former
            // condition.
            if (!w.condition_defined) return false;
            w.body += textf("        lc = (%s & %s) | (lc & ~%s);\n", m.c_str(), g.c_str(), g.c_str());
        }
        w.compares = true;
        return true;
    }
    default:
        return false;
    }
}

// Word arithmetic on general registers that hold sign-extended words (so that 32-bit lanes give their whole
// values), the moves between them and the FPU registers, and the integer running sums.
bool integer(Walk& w, const Instruction& in) {
    const int rs = in.rs, rt = in.rt, rd = in.rd;
    std::string a, b;
    // Passing full as false suits operations whose low 32 bits depend only on the operands' low 32
    // bits, such as ADDU. SLT and MOVZ look at the whole register, so they keep the default.
    auto two = [&](int x, int y, bool full = true) { return w.ival(x, a, full) && w.ival(y, b, full); };
    // Adding a scalar to a zero vector copies the constant into every lane.
    auto imm = [&](uint32_t v) { return textf("(LaneW{} + 0x%Xu)", v); };
    switch (in.op) {
    case Op::MFC1:
        return w.wval(in.fs(), a) && w.write_int(rt, a);
    case Op::MTC1:
        // Register 0 always reads as zero, so the bound of this move is known without looking at a
        // lane.
        if (w.measured && rt == 0) w.next_bound = w.new_bound("lane_bound_of(0u)");
        return w.ival(rt, a, false) && w.write_word(in.fs(), a);
    case Op::ADDU:
    case Op::SUBU: {
        // Finds the operand added to a running integer sum, as for the FPU sums above, but a
        // mismatch is no refusal: it goes on to the plain sum below. A register with a step also
        // goes there, as its value in each lane follows from that step.
        const int x = rs == rd && rt != rd ? rt : in.op == Op::ADDU && rt == rd && rs != rd ? rs : -1;
        if (x >= 0 && w.guard().empty() && ((w.int_written >> rd) & 1) && !((w.int_defined >> rd) & 1) &&
            !((w.int_summed >> rd) & 1) && !w.step[rd] && w.carried_int(rd)) {
            if (!w.ival(x, a, false)) return false;
            const std::string v = w.fresh("ln");
            // Subtraction is stored as adding the negated operand, which is exact modulo 2^32: for
            // 10 - 3 the lane holds 0xFFFFFFFD, and 10 plus that wraps to 7. An int_sums entry
            // therefore needs no sign, unlike one in sums.
            w.body += textf("        const LaneW %s = %s%s;\n", v.c_str(), in.op == Op::SUBU ? "-" : "", a.c_str());
            w.int_sums.push_back({rd, v});
            w.int_summed |= 1u << rd;
            return true;
        }
        return two(rs, rt, false) &&
               w.write_int(rd, textf("%s %s %s", a.c_str(), in.op == Op::ADDU ? "+" : "-", b.c_str()));
    }
    // Logical operations keep each bit: a sign-extended word where both operands are.
    case Op::AND:
    case Op::OR:
    case Op::XOR:
        return two(rs, rt, false) &&
               w.write_int(rd, textf("(%s %s %s)", a.c_str(), in.op == Op::AND ? "&" : in.op == Op::OR ? "|" : "^",
                                     b.c_str()),
                           w.is_word(rs) && w.is_word(rt));
    case Op::NOR:
        return two(rs, rt, false) &&
               w.write_int(rd, textf("~(%s | %s)", a.c_str(), b.c_str()), w.is_word(rs) && w.is_word(rt));
    case Op::ADDIU:
        return w.ival(rs, a, false) &&
               w.write_int(rt, textf("%s + %s", a.c_str(), imm(static_cast<uint32_t>(in.simm())).c_str()));
    // ANDI keeps only the low 16 bits: a word whatever the operand's upper half.
    case Op::ANDI:
        return w.ival(rs, a, false) && w.write_int(rt, textf("(%s & %s)", a.c_str(), imm(in.uimm()).c_str()));
    case Op::ORI:
    case Op::XORI:
        // The zero-extended immediate leaves the upper half of rs unchanged, so rs is asked for in
        // full.
        return w.ival(rs, a) && w.write_int(rt, textf("(%s %s %s)", a.c_str(),
                                                      in.op == Op::ANDI ? "&" : in.op == Op::ORI ? "|" : "^",
                                                      imm(in.uimm()).c_str()));
    case Op::LUI:
        return w.write_int(rt, imm(in.uimm() << 16));
    case Op::SLL:
    case Op::SRL:
        return w.ival(rt, a, false) &&
               w.write_int(rd, textf("(%s %s %d)", a.c_str(), in.op == Op::SLL ? "<<" : ">>", in.sa));
    case Op::SRA:
        // The signed cast makes the shift copy the sign bit: 0x80000000 shifted by 4 gives
        // 0xF8000000, where SRL gives 0x08000000.
        return w.ival(rt, a, false) && w.write_int(rd, textf("(LaneW)((LaneS)%s >> %d)", a.c_str(), in.sa));
    case Op::SLT:
    case Op::SLTU:
        if (!two(rs, rt)) return false;
        return w.write_int(rd, in.op == Op::SLT ? textf("lane_less_s(%s, %s)", a.c_str(), b.c_str())
                                                : textf("lane_less_u(%s, %s)", a.c_str(), b.c_str()));
    case Op::SLTI:
    case Op::SLTIU:
        if (!w.ival(rs, a)) return false;
        // The immediate is sign-extended for SLTIU too and only then compared as unsigned, so -1
        // becomes 0xFFFFFFFF.
        b = imm(static_cast<uint32_t>(in.simm()));
        return w.write_int(rt, in.op == Op::SLTI ? textf("lane_less_s(%s, %s)", a.c_str(), b.c_str())
                                                 : textf("lane_less_u(%s, %s)", a.c_str(), b.c_str()));
    case Op::MULT:
    case Op::MULTU:
    case Op::MFHI:
    case Op::MFLO:
        return product(w, in);
    case Op::MOVZ:
    case Op::MOVN: {
        std::string old;
        // The old rd is an operand as well, because lanes that fail the condition keep it.
        if (!two(rs, rt) || !w.ival(rd, old)) return false;
        // The word comparison yields 32-bit masks, which the conversion widens to LaneQ with all
        // ones preserved. With rt lanes 0, 5, 0, 1, MOVZ takes rs in lanes 0 and 2, and MOVN,
        // through the inverted mask, in lanes 1 and 3.
        return w.write_int(rd, textf("lane_pick_w(%s(LaneQ)__builtin_convertvector(%s == 0u, LaneQ), %s, %s)",
                                     in.op == Op::MOVZ ? "" : "~", b.c_str(), a.c_str(), old.c_str()));
    }
    default:
        return false;
    }
}

// The instructions whose general register results the lanes hold (integer()).
bool writes_word_lanes(Op op) {
    // Must stay in step with the cases of integer() and with the integer loads that access()
    // passes to write_int. MTC1 is absent because its result goes to an FPU register.
    switch (op) {
    case Op::MFC1:
    case Op::LW:
    case Op::LBU:
    case Op::LB:
    case Op::LHU:
    case Op::LH:
    case Op::ADDU:
    case Op::SUBU:
    case Op::AND:
    case Op::OR:
    case Op::XOR:
    case Op::NOR:
    case Op::ADDIU:
    case Op::ANDI:
    case Op::ORI:
    case Op::XORI:
    case Op::LUI:
    case Op::SLL:
    case Op::SRL:
    case Op::SRA:
    case Op::SLT:
    case Op::SLTU:
    case Op::SLTI:
    case Op::SLTIU:
    case Op::MOVZ:
    case Op::MOVN:
    case Op::MULT:
    case Op::MULTU:
    case Op::MFHI:
    case Op::MFLO:
        return true;
    default:
        return false;
    }
}

} // namespace kiro::lane_walk
