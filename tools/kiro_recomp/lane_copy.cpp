#include "tools/kiro_recomp/lane_copy.h"

#include "tools/kiro_recomp/lane_chain.h"
#include "tools/kiro_recomp/lane_nest.h"
#include "tools/kiro_recomp/quotient_bounds.h"
#include "tools/kiro_recomp/text_format.h"
#include "tools/kiro_recomp/value_facts.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace kiro {

namespace {

constexpr int kLanes = 4;

// An access of one pass: off base, at offset bytes from the base's value at the pass's head.
struct LaneAccess {
    int base = 0; // -1: gathered, each lane at its own address (at)
    int32_t offset = 0;
    bool store = false;
    size_t order = 0;
    std::string value, guard; // a store's value and the lanes it runs in (empty: all)
    std::string at;           // a gathered access's guest addresses
};

// A forward COP1 branch's skipped instructions run in the lanes its guard names.
struct Region {
    uint32_t end = 0;
    std::string guard;
};

struct Walk {
    const LaneLoop& loop;
    const RegisterForms& forms;
    const LaneFacts* facts = nullptr;
    std::string body; // the lanes' arithmetic
    std::vector<LaneAccess> accesses;
    std::vector<Region> open;
    std::array<int32_t, 32> step{}; // per general register: its step once a pass
    std::array<uint32_t, 32> step_at{};
    uint32_t fpu_written = 0, fpu_defined = 0, fpu_invariant = 0;
    // Registers a pass reads before it writes them; of those, running sums (s = s + x, s = x + s, s = s - x,
    // the pass's only use of s), which the groups add up lane by lane in the passes' order.
    uint32_t carried = 0, summed = 0;
    // Bases whose loads of a pass lie within one 16-byte record from window_lo: each pass's record is one
    // load, its words turned into lanes (lane_columns) at the first of them.
    std::array<int32_t, 32> window_lo{};
    uint32_t windowed = 0, window_loaded = 0;
    struct Sum {
        int reg = 0;
        std::string value;
        bool sub = false;
    };
    std::vector<Sum> sums;
    bool condition_defined = false, compares = false, over_under = false;
    int names = 0;
    // FPU registers that hold a word at this point of the pass (CVT.W.S, MTC1: lk<n>) rather than a value;
    // of those, the ones the pass ever gives a word.
    uint32_t fpu_word = 0, fpu_words = 0;
    // General registers in lanes (li<n>): written by the pass, written so far in it, read and never written
    // (the copy's values), and the integer running sums (rd = rd + x, rd = x + rd, rd = rd - x, the pass's
    // only use of rd), whose four lanes add up in any order.
    uint32_t int_written = 0, int_defined = 0, int_invariant = 0, int_summed = 0, int_carried = 0;
    bool carried_int(int r) const { return (int_carried >> r) & 1; }
    struct IntSum {
        int reg = 0;
        std::string value;
    };
    std::vector<IntSum> int_sums;
    // Registers carried from pass to pass otherwise than as sums, run lane by lane (lane_chain.h); a DIV.S in
    // the pass (a group that commits leaves I and D clear); the instruction being walked.
    LaneChain chain;
    bool divides = false;
    uint32_t place = 0;
    uint32_t copy = 0; // the inner loop's copy the instruction lies in (lane_nest.h)
    // A 32-bit lane holds a register's whole value where that is a sign-extended word: the copy's registers in
    // the word form, and what 32-bit operations give. Others (the copy's wider values, and what AND, OR, XOR
    // and NOR make of them) hold only their low word, which is all that sums, shifts, addresses, stores and
    // MTC1 read; compares, conditional moves and the inner loops' pass counts take whole values only.
    uint32_t copy_words = 0, int_wide = 0;
    bool whole(int r) const {
        if (r == 0) return true;
        if ((int_written >> r) & 1) return !((int_wide >> r) & 1);
        return (copy_words >> r) & 1;
    }
    // Registers the pass set to a register no pass writes (or one that steps) plus a constant: an access off one
    // is an access off that register (root 0: none).
    std::array<int8_t, 32> root{};
    std::array<int32_t, 32> root_off{};
    struct Root {
        int8_t reg = 0;
        int32_t off = 0;
        bool copy = false; // the root's whole value (moves of a register no pass writes, OR with r0)
    };
    uint32_t copied = 0; // registers that hold such a copy
    // What rs plus off is, taken before the instruction writes its result.
    Root root_of(int rs, int32_t off) const {
        if (rs == 0 || chain.holds(rs)) return {};
        if ((int_written >> rs) & 1)
            return root[rs] ? Root{root[rs], root_off[rs] + off, off == 0 && ((copied >> rs) & 1)} : Root{};
        return {static_cast<int8_t>(rs), off + moved(rs, place), off == 0 && !step[rs]};
    }
    // Tests of the copy's registers where the groups are called (an inner loop's pass count that every pass
    // shares), and the copy's forms there.
    std::string call_tests;
    const RegisterForms* copy_forms = nullptr;

    Walk(const LaneLoop& l, const RegisterForms& f) : loop(l), forms(f) {}
    // What the copy's own forms knew at the instruction, where they were recorded.
    const ValueFacts* at(uint32_t a) const {
        if (!facts) return nullptr;
        auto it = facts->find(lane_fact_key(a, copy));
        return it == facts->end() ? nullptr : &it->second;
    }
    // A guest address off a base's value at the head, and its host address (the check found it in RDRAM).
    std::string guest(int base, int32_t offset) const {
        return textf("uint32_t(%s + %du)", register_u32(base, forms).c_str(), static_cast<uint32_t>(offset));
    }
    std::string host(int base, int32_t offset) const {
        return "rdram + uint64_t(" + guest(base, offset) + ")";
    }
    std::string guard() const { return open.empty() ? std::string() : open.back().guard; }
    std::string fresh(const char* stem) { return textf("%s%d", stem, names++); }
    // The lanes an operation runs in.
    std::string lanes() const {
        return open.empty() || open.back().guard.empty() ? "kLaneAll" : open.back().guard;
    }
    bool read(int r) {
        if ((fpu_written >> r) & 1) return (fpu_defined >> r) & 1;
        fpu_invariant |= 1u << r;
        return true;
    }
    // A result into fd: straight where every lane runs it, else chosen by the guard over the pass's value.
    bool write(int fd, const std::string& d) {
        if ((summed >> fd) & 1) return false;
        const std::string g = guard();
        if (g.empty()) {
            body += textf("        ld%d = %s;\n", fd, d.c_str());
            fpu_defined |= 1u << fd;
            fpu_word &= ~(1u << fd);
            return true;
        }
        // The other lanes would keep the last pass's value, which must be of the same kind.
        if (!((fpu_defined >> fd) & 1) || ((fpu_word >> fd) & 1)) return false;
        body += textf("        ld%d = lane_pick(%s, %s, ld%d);\n", fd, g.c_str(), d.c_str(), fd);
        return true;
    }
    // A general register's offset at this point of the pass from its value at the head.
    int32_t moved(int r, uint32_t at) const { return step[r] && step_at[r] < at ? step[r] : 0; }
    // An FPU register's lanes as values (a word in it enters as a loaded one would), or as words.
    bool dval(int r, std::string& v) {
        if (!read(r)) return false;
        if (!((fpu_word >> r) & 1)) {
            v = textf("ld%d", r);
            return true;
        }
        v = fresh("lr");
        body += textf("        const LaneD %s = lane_enter(lk%d, lane_bad_words);\n", v.c_str(), r);
        return true;
    }
    bool wval(int r, std::string& v) {
        if (!read(r)) return false;
        v = (fpu_word >> r) & 1 ? textf("lk%d", r) : textf("lane_bits(ld%d)", r);
        return true;
    }
    // A word result into fd (CVT.W.S, MTC1).
    bool write_word(int fd, const std::string& w) {
        if ((summed >> fd) & 1) return false;
        const std::string g = guard();
        if (g.empty()) {
            body += textf("        lk%d = %s;\n", fd, w.c_str());
            fpu_defined |= 1u << fd;
            fpu_word |= 1u << fd;
            fpu_words |= 1u << fd;
            return true;
        }
        if (!((fpu_defined >> fd) & 1)) return false;
        // Into a register whose other lanes hold values (a clamp's MTC1 of zero): the word as the value it is,
        // a zero in the lanes not chosen.
        if (!((fpu_word >> fd) & 1)) {
            body += textf("        ld%d = lane_pick(%s, lane_enter(lane_pick_w(%s, %s, LaneW{}), lane_bad_words), ld%d);\n",
                          fd, g.c_str(), g.c_str(), w.c_str(), fd);
            return true;
        }
        body += textf("        lk%d = lane_pick_w(%s, %s, lk%d);\n", fd, g.c_str(), w.c_str(), fd);
        return true;
    }
    // A general register's lanes: r0, one the pass wrote before, or one no pass writes (a word of the copy's).
    bool ival(int r, std::string& v) {
        if (r == 0) {
            v = "LaneW{}";
            return true;
        }
        if (chain.holds(r)) return false;
        if ((int_written >> r) & 1) {
            if (!((int_defined >> r) & 1)) return false;
            v = textf("li%d", r);
            return true;
        }
        int_invariant |= 1u << r;
        // A register that steps once a pass: lane k holds its value k steps on.
        if (step[r]) {
            const uint32_t s = static_cast<uint32_t>(step[r]);
            v = textf("(LaneW{0u, 0x%Xu, 0x%Xu, 0x%Xu} + uint32_t(r%d + 0x%Xu))", s, 2 * s, 3 * s, r,
                      static_cast<uint32_t>(moved(r, place)));
            return true;
        }
        v = textf("(LaneW{} + r%d)", r);
        return true;
    }
    bool write_int(int rd, const std::string& e, bool whole_value = true) {
        if (rd == 0) return true;
        if ((int_summed >> rd) & 1) return false;
        chain.overwritten(rd);
        root[rd] = 0;
        copied &= ~(1u << rd);
        const std::string g = guard();
        if (!whole_value || (!g.empty() && ((int_wide >> rd) & 1)))
            int_wide |= 1u << rd;
        else
            int_wide &= ~(1u << rd);
        if (g.empty()) {
            body += textf("        li%d = %s;\n", rd, e.c_str());
            int_defined |= 1u << rd;
            return true;
        }
        if (!((int_defined >> rd) & 1)) return false;
        body += textf("        li%d = lane_pick_w(%s, %s, li%d);\n", rd, g.c_str(), e.c_str(), rd);
        return true;
    }
};

// The lane form of a product or a sum: the form the copy's own instruction took where its facts were
// recorded (a result proven exact or in range needs no range test, a product never short no short test, a
// sum of operands proven near no distance test), else the one with every fast path's test.
std::string product_form(const Walk& w, const Instruction& in, const std::string& a, const std::string& b) {
    const ValueFacts* f = w.at(in.address);
    const std::string g = w.lanes();
    if (f && exact_result(in, *f).known()) return textf("lane_mul_exact(%s, %s)", a.c_str(), b.c_str());
    if (f && bounded_result(in, *f).known) {
        const bool power = ((f->constant >> in.ft()) & 1) && float_range(f->constant_bits[in.ft()]).bits == 1;
        if (power || in.fs() == in.ft()) return textf("lane_mul_bounded(%s, %s)", a.c_str(), b.c_str());
        return textf("lane_mul_short(%s, %s, %s, lane_bad)", a.c_str(), b.c_str(), g.c_str());
    }
    return textf("lane_mul(%s, %s, %s, lane_bad, lane_range)", a.c_str(), b.c_str(), g.c_str());
}
std::string sum_form(const Walk& w, const Instruction& in, const std::string& a, const std::string& b) {
    const ValueFacts* f = w.at(in.address);
    const std::string g = w.lanes();
    const std::string bb = in.op == Op::SUB_S ? "-" + b : b;
    if (f && (exact_result(in, *f).known() ||
              (bounded_result(in, *f).known && (same_sign_sum(in, *f) || near_sum(in, *f)))))
        return textf("lane_add_near(%s, %s)", a.c_str(), bb.c_str());
    if (f && bounded_result(in, *f).known)
        return textf("lane_add_apart(%s, %s, %s, lane_bad)", a.c_str(), bb.c_str(), g.c_str());
    return textf("lane_add(%s, %s, %s, lane_bad, lane_range)", a.c_str(), bb.c_str(), g.c_str());
}

bool arithmetic(Walk& w, const Instruction& in) {
    const int fd = in.fd(), fs = in.fs(), ft = in.ft();
    const std::string g = w.guard();
    auto result = [&](const std::string& e) {
        const std::string r = w.fresh("lr");
        w.body += textf("        const LaneD %s = %s;\n", r.c_str(), e.c_str());
        return w.write(fd, r);
    };
    // A running sum: its operand's lanes kept for the sequential adds after the lanes' arithmetic.
    if ((in.op == Op::ADD_S || in.op == Op::SUB_S) && g.empty() && ((w.carried >> fd) & 1) &&
        !((w.fpu_defined >> fd) & 1) && !((w.summed >> fd) & 1)) {
        const int x = fs == fd && ft != fd ? ft : in.op == Op::ADD_S && ft == fd && fs != fd ? fs : -1;
        std::string xv;
        if (x < 0 || !w.dval(x, xv)) return false;
        const std::string v = w.fresh("lx");
        w.body += textf("        const LaneD %s_d = %s; const LaneW %s = lane_bits(%s_d);\n", v.c_str(), xv.c_str(),
                        v.c_str(), v.c_str());
        w.sums.push_back({fd, v, in.op == Op::SUB_S});
        w.summed |= 1u << fd;
        w.over_under = true;
        return true;
    }
    std::string a, b;
    switch (in.op) {
    case Op::ADD_S:
    case Op::SUB_S:
        if (!w.dval(fs, a) || !w.dval(ft, b)) return false;
        w.over_under = true;
        return result(sum_form(w, in, a, b));
    case Op::MUL_S:
        if (!w.dval(fs, a) || !w.dval(ft, b)) return false;
        w.over_under = true;
        return result(product_form(w, in, a, b));
    // Quotients leave O and U alone; every pass's clears I and D, so only where every lane divides.
    case Op::DIV_S:
        if (!g.empty() || !w.dval(fs, a) || !w.dval(ft, b)) return false;
        w.divides = true;
        return result(lane_quotient_form(in, w.at(in.address), a, b, w.lanes()));
    case Op::ABS_S:
    case Op::NEG_S:
        if (!w.dval(fs, a)) return false;
        w.over_under = true;
        return result(textf("%s(%s)", in.op == Op::ABS_S ? "lane_abs" : "lane_neg", a.c_str()));
    case Op::MOV_S:
        if ((w.fpu_word >> fs) & 1) return w.wval(fs, a) && w.write_word(fd, a);
        return w.dval(fs, a) && w.write(fd, a);
    // CVT.W.S truncates; a value not proven below 2^31 that is not marks its lane (the copy saturates it).
    case Op::CVT_W_S: {
        if (!w.dval(fs, a)) return false;
        const ValueFacts* f = w.at(in.address);
        return w.write_word(fd, f && conversion_in_range(in, *f)
                                    ? textf("lane_cvt_w(%s)", a.c_str())
                                    : textf("lane_cvt_w_tested(%s, %s, lane_bad)", a.c_str(), w.lanes().c_str()));
    }
    case Op::CVT_S_W:
        return w.wval(fs, a) && result(textf("lane_cvt_s(%s)", a.c_str()));
    case Op::C_EQ_S:
    case Op::C_LT_S:
    case Op::C_LE_S: {
        if (!w.dval(fs, a) || !w.dval(ft, b)) return false;
        const char* op = in.op == Op::C_EQ_S ? "==" : in.op == Op::C_LT_S ? "<" : "<=";
        const std::string m = textf("(LaneQ)(%s %s %s)", a.c_str(), op, b.c_str());
        if (g.empty()) {
            w.body += "        lc = " + m + ";\n";
            w.condition_defined = true;
        } else {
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
    auto two = [&](int x, int y) { return w.ival(x, a) && w.ival(y, b); };
    auto imm = [&](uint32_t v) { return textf("(LaneW{} + 0x%Xu)", v); };
    switch (in.op) {
    case Op::MFC1:
        return w.wval(in.fs(), a) && w.write_int(rt, a);
    case Op::MTC1:
        return w.ival(rt, a) && w.write_word(in.fs(), a);
    case Op::ADDU:
    case Op::SUBU: {
        const int x = rs == rd && rt != rd ? rt : in.op == Op::ADDU && rt == rd && rs != rd ? rs : -1;
        if (x >= 0 && w.guard().empty() && ((w.int_written >> rd) & 1) && !((w.int_defined >> rd) & 1) &&
            !((w.int_summed >> rd) & 1) && !w.step[rd] && w.carried_int(rd)) {
            if (!w.ival(x, a)) return false;
            const std::string v = w.fresh("ln");
            w.body += textf("        const LaneW %s = %s%s;\n", v.c_str(), in.op == Op::SUBU ? "-" : "", a.c_str());
            w.int_sums.push_back({rd, v});
            w.int_summed |= 1u << rd;
            return true;
        }
        const Walk::Root r = rt == 0 ? w.root_of(rs, 0) : in.op == Op::ADDU && rs == 0 ? w.root_of(rt, 0) : Walk::Root{};
        if (!two(rs, rt) || !w.write_int(rd, textf("%s %s %s", a.c_str(), in.op == Op::ADDU ? "+" : "-", b.c_str())))
            return false;
        if (rd && w.guard().empty()) w.root[rd] = r.reg, w.root_off[rd] = r.off;
        return true;
    }
    case Op::AND:
    case Op::OR:
    case Op::XOR: {
        // A move (OR with r0) keeps the root form.
        const Walk::Root r = in.op == Op::OR && rt == 0 ? w.root_of(rs, 0) : in.op == Op::OR && rs == 0 ? w.root_of(rt, 0) : Walk::Root{};
        if (!two(rs, rt) || !w.write_int(rd, textf("(%s %s %s)", a.c_str(),
                                                   in.op == Op::AND ? "&" : in.op == Op::OR ? "|" : "^", b.c_str()),
                                         w.whole(rs) && w.whole(rt)))
            return false;
        if (rd && w.guard().empty()) {
            w.root[rd] = r.reg, w.root_off[rd] = r.off;
            if (r.copy && in.op == Op::OR) w.copied |= 1u << rd;
        }
        return true;
    }
    case Op::NOR:
        return two(rs, rt) && w.write_int(rd, textf("~(%s | %s)", a.c_str(), b.c_str()), w.whole(rs) && w.whole(rt));
    case Op::ADDIU: {
        const Walk::Root r = w.root_of(rs, in.simm());
        if (!w.ival(rs, a) || !w.write_int(rt, textf("%s + %s", a.c_str(), imm(static_cast<uint32_t>(in.simm())).c_str())))
            return false;
        if (rt && w.guard().empty()) w.root[rt] = r.reg, w.root_off[rt] = r.off;
        return true;
    }
    case Op::ANDI:
    case Op::ORI:
    case Op::XORI:
        return w.ival(rs, a) && w.write_int(rt, textf("(%s %s %s)", a.c_str(),
                                                      in.op == Op::ANDI ? "&" : in.op == Op::ORI ? "|" : "^",
                                                      imm(in.uimm()).c_str()),
                                            in.op == Op::ANDI || w.whole(rs));
    case Op::LUI:
        return w.write_int(rt, imm(in.uimm() << 16));
    case Op::SLL:
    case Op::SRL:
        return w.ival(rt, a) && w.write_int(rd, textf("(%s %s %d)", a.c_str(), in.op == Op::SLL ? "<<" : ">>", in.sa));
    case Op::SRA:
        return w.ival(rt, a) && w.write_int(rd, textf("(LaneW)((LaneS)%s >> %d)", a.c_str(), in.sa));
    case Op::SLT:
    case Op::SLTU:
        if (!two(rs, rt) || !w.whole(rs) || !w.whole(rt)) return false;
        return w.write_int(rd, in.op == Op::SLT ? textf("lane_less_s(%s, %s)", a.c_str(), b.c_str())
                                                : textf("lane_less_u(%s, %s)", a.c_str(), b.c_str()));
    case Op::SLTI:
    case Op::SLTIU:
        if (!w.ival(rs, a) || !w.whole(rs)) return false;
        b = imm(static_cast<uint32_t>(in.simm()));
        return w.write_int(rt, in.op == Op::SLTI ? textf("lane_less_s(%s, %s)", a.c_str(), b.c_str())
                                                 : textf("lane_less_u(%s, %s)", a.c_str(), b.c_str()));
    case Op::MOVZ:
    case Op::MOVN: {
        std::string old;
        if (!two(rs, rt) || !w.ival(rd, old) || !w.whole(rt)) return false;
        return w.write_int(rd, textf("lane_pick_w(%s(LaneQ)__builtin_convertvector(%s == 0u, LaneQ), %s, %s)",
                                     in.op == Op::MOVZ ? "" : "~", b.c_str(), a.c_str(), old.c_str()),
                           w.whole(rs) && w.whole(rd));
    }
    default:
        return false;
    }
}

bool access(Walk& w, const Instruction& in, uint32_t a, size_t order) {
    // Off a register whose lanes the pass computed otherwise: each lane at its own address, the one its pass
    // accesses, which the check covered (in RDRAM: kept so by the mask where a lane the group then drops holds
    // another word).
    if (((w.int_written >> in.rs) & 1) && !w.root[in.rs]) {
        if (!((w.loop.bases >> in.rs) & 1) || !w.guard().empty()) return false;
        if (in.op != Op::LWC1 && in.op != Op::LW && in.op != Op::SWC1 && in.op != Op::SW) return false;
        std::string v;
        if (!w.ival(in.rs, v)) return false;
        LaneAccess x;
        x.base = -1;
        x.order = order;
        x.at = w.fresh("la");
        w.body += textf("        const LaneW %s = (%s + 0x%Xu) & 0x01FFFFFCu;\n", x.at.c_str(), v.c_str(),
                        static_cast<uint32_t>(in.simm()));
        if (in.op == Op::SWC1 || in.op == Op::SW) {
            if (!(in.op == Op::SW ? w.ival(in.rt, v) : w.wval(in.rt, v))) return false;
            x.store = true;
            x.value = w.fresh("ls");
            w.body += textf("        const LaneW %s = %s;\n", x.value.c_str(), v.c_str());
            w.accesses.push_back(x);
            return true;
        }
        std::string lanes;
        for (int k = 0; k < kLanes; ++k)
            lanes += textf("%sram_at<uint32_t>(rdram + uint64_t(%s[%d]))", k ? ", " : "", x.at.c_str(), k);
        lanes = "LaneW{" + lanes + "}";
        w.accesses.push_back(x);
        if (in.op == Op::LW) return w.write_int(in.rt, lanes);
        const ValueFacts* f = w.at(a);
        const std::string r = w.fresh("lr");
        if (f && ((f->proven_bases >> in.rs) & 1))
            w.body += textf("        const LaneD %s = lane_enter_proven(%s);\n", r.c_str(), lanes.c_str());
        else
            w.body += textf("        const LaneD %s = lane_enter(%s, lane_bad_words);\n", r.c_str(), lanes.c_str());
        return w.write(in.rt, r);
    }
    // Off a register the pass set to a base plus a constant: off that base.
    const bool rooted = ((w.int_written >> in.rs) & 1) && w.root[in.rs] && !w.chain.holds(in.rs);
    const int base = rooted ? w.root[in.rs] : in.rs;
    // The check covered every pass's accesses off the instruction's own register (the lanes compute the same
    // addresses).
    if (!((w.loop.bases >> in.rs) & 1) || base == 0 || ((w.int_written >> base) & 1)) return false;
    if (rooted && ((w.windowed >> base) & 1)) return false;
    LaneAccess x;
    x.base = base;
    x.offset = in.simm() + (rooted ? w.root_off[in.rs] : w.moved(base, a));
    x.order = order;
    // Bytes and halfwords: one load a lane, zero- or sign-extended.
    if (in.op == Op::LBU || in.op == Op::LB || in.op == Op::LHU || in.op == Op::LH) {
        const bool byte = in.op == Op::LBU || in.op == Op::LB, sign = in.op == Op::LB || in.op == Op::LH;
        std::string lanes;
        for (int k = 0; k < kLanes; ++k) {
            const std::string at =
                textf("ram_at<uint%d_t>(%s)", byte ? 8 : 16, w.host(base, x.offset + k * w.step[base]).c_str());
            lanes += textf("%suint32_t(%s)", k ? ", " : "",
                           sign ? textf("int32_t(int%d_t(%s))", byte ? 8 : 16, at.c_str()).c_str() : at.c_str());
        }
        w.accesses.push_back(x);
        return w.write_int(in.rt, "LaneW{" + lanes + "}");
    }
    if (in.op == Op::LWC1 || in.op == Op::LW) {
        std::string lanes;
        // Four consecutive words: one load.
        if (w.step[base] == 4) lanes = "ram_at<LaneW>(" + w.host(base, x.offset) + ")";
        if ((w.windowed >> base) & 1) {
            if (!((w.window_loaded >> base) & 1)) {
                std::string rows;
                for (int k = 0; k < kLanes; ++k)
                    rows += textf("%sram_at<LaneW>(%s)", k ? ", " : "",
                                  w.host(base, w.window_lo[base] + k * w.step[base]).c_str());
                w.body += textf("        LaneW lw%d[4];\n        lane_columns(%s, lw%d);\n", base,
                                rows.c_str(), base);
                w.window_loaded |= 1u << base;
            }
            lanes = textf("lw%d[%d]", base, (x.offset - w.window_lo[base]) / 4);
        }
        for (int k = 0; k < kLanes && w.step[base] != 4 && !((w.windowed >> base) & 1); ++k)
            lanes += textf("%sram_at<uint32_t>(%s)", k ? ", " : "",
                           w.host(base, x.offset + k * w.step[base]).c_str());
        if (w.step[base] != 4 && !((w.windowed >> base) & 1)) lanes = "LaneW{" + lanes + "}";
        w.accesses.push_back(x);
        if (in.op == Op::LW) return w.write_int(in.rt, lanes);
        // A word the proof scanned is canonical; another one that is not marks its lane, and the group then
        // runs pass by pass.
        const ValueFacts* f = w.at(a);
        const std::string r = w.fresh("lr");
        if (f && ((f->proven_bases >> in.rs) & 1))
            w.body += textf("        const LaneD %s = lane_enter_proven(%s);\n", r.c_str(), lanes.c_str());
        else
            w.body +=
                textf("        const LaneD %s = lane_enter(%s, lane_bad_words);\n", r.c_str(), lanes.c_str());
        return w.write(in.rt, r);
    }
    std::string v;
    if (!(in.op == Op::SW ? w.ival(in.rt, v) : w.wval(in.rt, v))) return false;
    x.store = true;
    x.value = w.fresh("ls");
    w.body += textf("        const LaneW %s = %s;\n", x.value.c_str(), v.c_str());
    x.guard = w.guard();
    if (!x.guard.empty()) {
        const std::string g = w.fresh("lsg");
        w.body += textf("        const LaneQ %s = %s;\n", g.c_str(), x.guard.c_str());
        x.guard = g;
    }
    w.accesses.push_back(x);
    return true;
}

// The instructions whose general register results the lanes hold (integer()).
bool writes_word_lanes(Op op) {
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
        return true;
    default:
        return false;
    }
}

bool one(Walk& w, const Instruction& in, uint32_t a, size_t& order) {
    w.place = a;
    if (w.chain.reads(in)) {
        if (!w.guard().empty()) return false;
        return w.chain.take(in, [&](int r, std::string& name) {
            std::string v;
            if (!w.whole(r) || !w.ival(r, v)) return false;
            name = w.fresh("lc");
            w.body += textf("        const LaneW %s = %s;\n", name.c_str(), v.c_str());
            return true;
        });
    }
    if (in.op == Op::LWC1 || in.op == Op::SWC1 || in.op == Op::LW || in.op == Op::SW || in.op == Op::LBU ||
        in.op == Op::LB || in.op == Op::LHU || in.op == Op::LH)
        return access(w, in, a, order++);
    if (in.op == Op::MTC1 || writes_word_lanes(in.op)) return integer(w, in);
    return arithmetic(w, in);
}

// Whether at least four passes of the batch follow the current one: the counter's value at the back branch in
// the current pass against its value at the batch's last (loop_stop).
std::string w_enough(const LaneLoop& loop, const RegisterForms& forms, const Walk& w) {
    const std::string at_test = textf("uint32_t(%s + %du)", register_u32(loop.counter, forms).c_str(),
                                      static_cast<uint32_t>(w.moved(loop.counter, loop.back)));
    return loop.step > 0 ? textf("uint32_t(loop_stop - %s) >= %uu", at_test.c_str(),
                                 static_cast<uint32_t>(kLanes * loop.step))
                         : textf("uint32_t(%s - loop_stop) >= %uu", at_test.c_str(),
                                 static_cast<uint32_t>(-kLanes * loop.step));
}

} // namespace

LaneText lane_group_text(const ProgramAnalysis& analysis, const LaneLoop& loop, const RegisterForms& forms,
                         const std::string& fcr31, char copy, const LaneFacts* facts) {
    if (loop.step == 0 || loop.back + 8 != loop.end || loop.head >= loop.back) return {};
    // Inside the groups' own function every register it names is a word parameter.
    RegisterForms own;
    own.cached = ~uint64_t{1};
    own.word = ~1u;
    Walk w(loop, own);
    w.facts = facts;
    w.copy_words = forms.word;
    w.copy_forms = &forms;
    // The pass as the copy runs it, its inner loops' bodies once a pass of theirs.
    const std::vector<LanePlace> pass = lane_pass_order(loop.head, loop.end, loop.unrolled);
    // The steps (a register whose one write a pass is an ADDIU of itself), and what the FPU registers the body
    // writes are.
    std::array<int, 32> writes{};
    for (const LanePlace& p : pass) {
        const Instruction* in = analysis.instruction_at(p.a);
        if (!in) return {};
        if (p.a == loop.back) continue;
        const uint32_t gw = general_registers(*in, op_facts(in->op).writes) & ~1u;
        for (int r = 1; r < 32; ++r)
            writes[r] += (gw >> r) & 1;
    }
    uint32_t int_written = 0;
    for (const LanePlace& p : pass) {
        const uint32_t a = p.a;
        const Instruction* in = analysis.instruction_at(a);
        if (a == loop.back) continue;
        if (in->op == Op::ADDIU && in->rt == in->rs && in->rt != 0 && writes[in->rt] == 1) {
            int_written |= 1u << in->rt;
            w.step[in->rt] = in->simm();
            w.step_at[in->rt] = a;
            continue;
        }
        const OpFacts& facts = op_facts(in->op);
        const uint32_t gw = general_registers(*in, facts.writes) & ~1u;
        if (gw && !writes_word_lanes(in->op)) return {};
        w.int_written |= gw;
        switch (in->op) {
        case Op::LWC1:
            w.fpu_written |= 1u << in->rt;
            break;
        case Op::MTC1:
            w.fpu_written |= 1u << in->fs();
            break;
        case Op::ADD_S:
        case Op::SUB_S:
        case Op::MUL_S:
        case Op::DIV_S:
        case Op::ABS_S:
        case Op::NEG_S:
        case Op::MOV_S:
        case Op::CVT_W_S:
        case Op::CVT_S_W:
            w.fpu_written |= 1u << in->fd();
            break;
        default:
            break;
        }
    }
    if (w.step[loop.counter] != loop.step || (w.int_written & int_written)) return {};
    // The back branch tests the counter against a register no pass writes.
    if (const Instruction* b = analysis.instruction_at(loop.back);
        !b || (general_registers(*b, op_facts(b->op).reads) & w.int_written))
        return {};
    // The FPU registers a pass reads before writing them, in the order the pass runs (the back branch's slot
    // last, where it stands).
    uint32_t seen = 0;
    for (const LanePlace& p : pass) {
        const Instruction& in = *analysis.instruction_at(p.a);
        const OpFacts& facts = op_facts(in.op);
        uint32_t reads = float_registers(in, facts.reads), written = float_registers(in, facts.writes);
        if (in.op == Op::SWC1) reads |= 1u << in.rt;
        if (in.op == Op::LWC1) written |= 1u << in.rt;
        w.carried |= reads & ~seen & w.fpu_written;
        seen |= reads | written;
    }
    // The same of the general registers: only integer running sums may carry a value from pass to pass.
    seen = 0;
    for (const LanePlace& p : pass) {
        const Instruction& in = *analysis.instruction_at(p.a);
        if (p.a == loop.back) continue;
        const OpFacts& facts = op_facts(in.op);
        const uint32_t reads = general_registers(in, facts.reads), written = general_registers(in, facts.writes);
        w.int_carried |= reads & ~seen & w.int_written;
        seen |= written;
    }
    w.chain.start(analysis, loop.head, loop.end, loop.back, w.int_carried);
    // Records: a base that steps by 16 or more whose loads all lie in 16 bytes from the lowest.
    {
        std::array<int32_t, 32> hi{};
        uint32_t loads = 0;
        for (uint32_t a = loop.head; a < loop.end; a += 4) {
            const Instruction& in = *analysis.instruction_at(a);
            if (in.op != Op::LWC1 && in.op != Op::LW) continue;
            const int32_t off = in.simm() + w.moved(in.rs, a);
            if (!((loads >> in.rs) & 1)) w.window_lo[in.rs] = hi[in.rs] = off;
            w.window_lo[in.rs] = std::min(w.window_lo[in.rs], off);
            hi[in.rs] = std::max(hi[in.rs], off);
            loads |= 1u << in.rs;
        }
        for (int r = 1; r < 32; ++r)
            if (((loads >> r) & 1) && std::abs(w.step[r]) >= 16 && hi[r] - w.window_lo[r] <= 12 &&
                ((hi[r] - w.window_lo[r]) & 3) == 0)
                w.windowed |= 1u << r;
    }
    // Every general register the body reads but the steps is one it never writes: a base.
    size_t order = 0;
    for (size_t i = 0; i < pass.size(); ++i) {
        const uint32_t a = pass[i].a;
        while (!w.open.empty() && w.open.back().end == a)
            w.open.pop_back();
        w.copy = pass[i].copy;
        w.place = a;
        // Each lane's inner loop runs the passes its copies hold.
        if (const UnrolledLoop* u = pass[i].starts) {
            std::string counter, bound = textf("(LaneW{} + 0x%Xu)", static_cast<uint32_t>(u->bound_value));
            if (!w.open.empty()) return {};
            const bool shared = ((w.copied >> u->counter) & 1) && (u->bound < 0 || !(((w.int_written >> u->bound) & 1) ||
                                                                                  w.step[u->bound]));
            if (w.whole(u->counter) && w.whole(u->bound >= 0 ? u->bound : 0)) {
                if (!w.ival(u->counter, counter) || (u->bound >= 0 && !w.ival(u->bound, bound))) return {};
                w.body += lane_inner_count_test(*u, counter, bound);
            } else if (shared) {
                // A copy of a register no pass writes against one too: every pass's count is the count here.
                w.call_tests += " && " + lane_inner_count_shared(*u, register_u64(w.root[u->counter], *w.copy_forms),
                                                                 u->bound < 0 ? textf("uint64_t(int64_t(%d))", u->bound_value)
                                                                              : register_u64(u->bound, *w.copy_forms));
            } else {
                return {};
            }
        }
        const Instruction& in = *analysis.instruction_at(a);
        if (a == loop.back || in.word == 0) continue;
        if (in.op == Op::ADDIU && w.step_at[in.rt] == a) {
            if (!w.open.empty()) return {}; // a step every pass takes
            continue;
        }
        if (in.has_delay_slot()) {
            if (in.op != Op::BC1T && in.op != Op::BC1F && in.op != Op::BC1TL && in.op != Op::BC1FL) return {};
            const Instruction* slot = analysis.instruction_at(a + 4);
            if (!slot || slot->has_delay_slot() || i + 1 >= pass.size() || pass[i + 1].a != a + 4) return {};
            const bool on_true = in.op == Op::BC1T || in.op == Op::BC1TL;
            if (in.target <= a + 4 || in.target > loop.back || !w.condition_defined) return {};
            // Inside an inner loop's copy, only over instructions of that copy.
            for (const UnrolledLoop& u : loop.unrolled)
                if (a >= u.head && a < u.end && in.target >= u.back) return {};
            if (!w.open.empty() && in.target > w.open.back().end) return {};
            // The condition as the branch reads it, before its slot.
            const std::string g = w.guard();
            const std::string taken = w.fresh("lt"), falls = w.fresh("lg");
            const std::string within = g.empty() ? "" : " & " + g;
            w.body +=
                textf("        const LaneQ %s = %slc%s; const LaneQ %s = %slc%s;\n", taken.c_str(),
                      on_true ? "" : "~", within.c_str(), falls.c_str(), on_true ? "~" : "", within.c_str());
            // The skipped instructions where the branch is not taken; the slot where it is (likely) or where
            // the branch runs at all.
            w.open.push_back({in.target, falls});
            w.open.push_back({a + 8, in.likely ? taken : g});
            const uint32_t s = a + 4;
            const Instruction& sl = *slot;
            bool ok = true;
            if (sl.word == 0) {
            } else if (sl.op == Op::ADDIU && w.step_at[sl.rt] == s) {
                ok = w.open.back().guard.empty();
            } else {
                ok = one(w, sl, s, order);
            }
            if (!ok) return {};
            w.open.pop_back();
            ++i;
            continue;
        }
        if (!one(w, in, a, order)) return {};
    }
    if (!w.open.empty() || (w.int_carried & ~w.int_summed & ~w.chain.carried()) || !w.chain.closed()) return {};
    // The proven copy's own bounded forms of FPU arithmetic cost about what the lanes do, and a group that fails
    // leaves the rest of its batch to them: there the lanes take only bodies with word work (conversions, moves,
    // word arithmetic), whose scalar forms cost several times theirs. FPU sums keep the passes' order, so their
    // chain bounds the groups; that copy's own bounded sums run the chain cheaper than the groups' adds.
    if (copy == 'P' && (!w.sums.empty() || (!w.int_written && !w.fpu_words))) return {};
    // The copy's registers that the lanes read: in its locals.
    if (w.int_invariant & ~static_cast<uint32_t>(forms.cached)) return {};
    // (The registers a pass writes need no value from the copy: it writes them before it reads them.)
    // Stores off the same base as a load: a store of one pass reaching a load of a later one (or of its own
    // pass after it) would have to come first.
    std::string apart;
    for (const LaneAccess& s : w.accesses) {
        if (!s.store) continue;
        for (const LaneAccess& l : w.accesses) {
            if (l.store) continue;
            if (l.base != s.base || s.base < 0) continue;
            for (int dk = 0; dk < kLanes; ++dk) {
                if (dk == 0 && l.order < s.order) continue;
                const int64_t d = int64_t(l.offset) + int64_t(dk) * w.step[l.base] - s.offset;
                if (d > -4 && d < 4) return {};
            }
        }
    }
    // Off different bases: the group's bytes of each base's stores against those of each other base's loads.
    auto range = [&](int base, bool store, int32_t& lo, int32_t& hi) {
        bool any = false;
        for (const LaneAccess& x : w.accesses)
            if (x.base == base && x.store == store) {
                const int32_t first = x.offset + std::min(0, (kLanes - 1) * w.step[base]);
                const int32_t last = x.offset + std::max(0, (kLanes - 1) * w.step[base]) + 4;
                lo = any ? std::min(lo, first) : first;
                hi = any ? std::max(hi, last) : last;
                any = true;
            }
        return any;
    };
    for (int sb = 1; sb < 32; ++sb)
        for (int lb = 1; lb < 32; ++lb) {
            int32_t slo = 0, shi = 0, llo = 0, lhi = 0;
            if (sb == lb || !range(sb, true, slo, shi) || !range(lb, false, llo, lhi)) continue;
            apart += textf(" && lane_apart(%s, %s, %s, %s)", w.guest(sb, slo).c_str(),
                           w.guest(sb, shi).c_str(), w.guest(lb, llo).c_str(), w.guest(lb, lhi).c_str());
        }
    // Gathered accesses: their bytes over the group, once the lanes hold their addresses, against the other
    // kind's (lane_nest.h).
    std::vector<std::string> gathered_loads, gathered_stores;
    for (const LaneAccess& x : w.accesses)
        if (x.base < 0) (x.store ? gathered_stores : gathered_loads).push_back(x.at);
    std::string gathered;
    if (!gathered_stores.empty() || !gathered_loads.empty()) {
        std::vector<std::pair<std::string, std::string>> loads, stores; // byte ranges [lo, hi)
        for (int r = 1; r < 32; ++r) {
            int32_t lo = 0, hi = 0;
            if (range(r, false, lo, hi)) loads.emplace_back(w.guest(r, lo), w.guest(r, hi));
            if (range(r, true, lo, hi)) stores.emplace_back(w.guest(r, lo), w.guest(r, hi));
        }
        w.body += lane_gathered_ranges(gathered_loads, gathered_stores, loads, stores, gathered);
    }
    // A record's bytes past its loads must lie inside RDRAM too.
    for (int r = 1; r < 32; ++r)
        if ((w.windowed >> r) & 1)
            apart += textf(" && %s <= 0x01FFFFF0u",
                           w.guest(r, w.window_lo[r] + std::max(0, (kLanes - 1) * w.step[r])).c_str());
    // Registers no pass writes enter as they are: one of exponent 255 has no host double.
    std::string entering;
    for (int r = 0; r < 32; ++r)
        if ((w.fpu_invariant >> r) & 1) {
            apart += textf(" && lane_canonical(f%d)", r);
            entering += textf("        const LaneD ld%d = {d%d, d%d, d%d, d%d};\n", r, r, r, r, r);
        }
    std::string declared;
    for (int r = 0; r < 32; ++r)
        if ((w.fpu_written >> r) & 1) {
            declared += textf("        LaneD ld%d;\n", r);
            if ((w.fpu_words >> r) & 1) declared += textf("        LaneW lk%d;\n", r);
        }
    for (int r = 1; r < 32; ++r)
        if (((w.int_written & ~w.int_summed) >> r) & 1) declared += textf("        LaneW li%d;\n", r);
    const std::string enough = w_enough(loop, w.forms, w);
    // The commit: the stores pass by pass in their order, FCR31's O and U clear and its condition the last
    // compare's, the steps four times.
    std::string commit;
    // A store of four consecutive words that no other store of the group can meet goes as one.
    std::vector<char> whole(w.accesses.size(), 0);
    for (size_t i = 0; i < w.accesses.size(); ++i) {
        const LaneAccess& x = w.accesses[i];
        if (!x.store || !x.guard.empty() || x.base < 0 || w.step[x.base] != 4) continue;
        bool alone = true;
        for (const LaneAccess& y : w.accesses)
            if (&y != &x && y.store)
                for (int k = 0; k < kLanes && alone; ++k) {
                    const int64_t d = y.base < 0 ? 0 : int64_t(y.offset) + int64_t(k) * w.step[y.base] - x.offset;
                    alone = y.base == x.base && (d <= -4 || d >= 4 * kLanes);
                }
        if (!alone) continue;
        whole[i] = 1;
        commit +=
            textf("            ram_put<LaneW>(%s, %s);\n", w.host(x.base, x.offset).c_str(), x.value.c_str());
    }
    for (int k = 0; k < kLanes; ++k)
        for (size_t i = 0; i < w.accesses.size(); ++i) {
            const LaneAccess& x = w.accesses[i];
            if (!x.store || whole[i]) continue;
            const std::string put =
                x.base < 0 ? textf("ram_put<uint32_t>(rdram + uint64_t(%s[%d]), %s[%d]);", x.at.c_str(), k,
                                   x.value.c_str(), k)
                           : textf("ram_put<uint32_t>(%s, %s[%d]);", w.host(x.base, x.offset + k * w.step[x.base]).c_str(),
                                   x.value.c_str(), k);
            commit += x.guard.empty()
                          ? "            " + put + "\n"
                          : textf("            if (%s[%d]) %s\n", x.guard.c_str(), k, put.c_str());
        }
    // The FPU registers need no values: a group always leaves the batch's last pass to the copy, and every
    // register a pass reads it writes first (the condition too).
    std::string adds;
    for (const Walk::Sum& u : w.sums) {
        adds += textf("        uint32_t sum%d = f%d;\n        double sum%d_d = d%d;\n", u.reg, u.reg, u.reg,
                      u.reg);
        adds += textf(
            "        for (int k = 0; k < 4; ++k) {\n            uint32_t r;\n            double t;\n"
            "            if (!fpu_add_fast_value(sum%d, sum%d_d, %s[k]%s, %s%s_d[k], r, t)) goto done;\n"
            "            sum%d = r;\n            sum%d_d = t;\n        }\n",
            u.reg, u.reg, u.value.c_str(), u.sub ? " ^ 0x80000000u" : "", u.sub ? "-" : "", u.value.c_str(),
            u.reg, u.reg);
        commit += textf("            f%d = sum%d;\n            d%d = sum%d_d;\n", u.reg, u.reg, u.reg, u.reg);
    }
    // Integer sums wrap: their lanes add up in any order, so the groups that commit add into one vector each,
    // whose lanes go to the sum once the groups end.
    std::string sums_start, sums_end;
    for (const Walk::IntSum& u : w.int_sums) {
        sums_start += textf("    LaneW isum%d = {};\n", u.reg);
        commit += textf("            isum%d += %s;\n", u.reg, u.value.c_str());
        sums_end += textf("    s%d += (isum%d[0] + isum%d[1]) + (isum%d[2] + isum%d[3]);\n", u.reg, u.reg, u.reg, u.reg,
                          u.reg);
    }
    // The chains, pass by pass in order once the group commits.
    if (!w.chain.text().empty())
        commit += "            for (int k = 0; k < 4; ++k) {\n" + w.chain.text() + "            }\n";
    // O and U clear once any group committed; I and D where every pass divides.
    if (w.over_under) sums_end += "    if (groups) fcr31 &= ~kFpuOverUnder;\n";
    if (w.divides) sums_end += "    if (groups) fcr31 &= ~kFpuInvalidOrDivide;\n";
    if (w.compares) commit += "            set_fpu_condition(fcr31, lc[3] != 0);\n";
    // The general registers the groups read (bases and counter) and those they step, all locals of the copy.
    uint32_t named = 1u << loop.counter;
    for (const LaneAccess& x : w.accesses)
        if (x.base > 0) named |= 1u << x.base;
    for (int r = 1; r < 32; ++r)
        if (w.step[r]) named |= 1u << r;
    named |= w.int_invariant;
    uint32_t int_sum_regs = 0;
    for (const Walk::IntSum& u : w.int_sums)
        int_sum_regs |= 1u << u.reg;
    if ((named | int_sum_regs | w.chain.carried()) & ~static_cast<uint32_t>(forms.cached)) return {};
    if (w.chain.carried() & ~forms.word) return {};
    // The groups run in a function of their own, which the copy calls at the start of each batch (its enough
    // test first, so short loops make no call): in the copy's own code the lanes' registers would crowd out
    // the passes' values. It runs groups while they commit and returns how many did; the copy then steps its
    // registers by as many groups, in the forms they have, and runs the batch's other passes one by one, so a
    // pass that leaves the fast paths runs there.
    std::string params, args;
    for (int r = 1; r < 32; ++r)
        if ((named >> r) & 1) {
            params += textf(", uint32_t r%d", r);
            args += ", " + register_u32(r, forms);
        }
    for (int r = 0; r < 32; ++r)
        if ((w.fpu_invariant >> r) & 1) {
            params += textf(", const uint32_t f%d, const double d%d", r, r);
            // One the copy holds in the context: its bits and their double from there.
            args += (forms.cached >> (32 + r)) & 1 ? textf(", f%d, d%d", r, r)
                                                    : textf(", fbits(c, %d), fpu_value(fbits(c, %d))", r, r);
        }
    std::string sum_in, sum_out;
    for (const Walk::Sum& u : w.sums) {
        params += textf(", uint32_t& f%d, double& d%d", u.reg, u.reg);
        args += textf(", lane_f%d, lane_d%d", u.reg, u.reg);
        sum_in += textf("        uint32_t lane_f%d = f%d;\n        double lane_d%d = d%d;\n", u.reg, u.reg,
                        u.reg, u.reg);
        sum_out += textf("        f%d = lane_f%d;\n        d%d = lane_d%d;\n", u.reg, u.reg, u.reg, u.reg);
    }
    for (const Walk::IntSum& u : w.int_sums) {
        params += textf(", uint32_t& s%d", u.reg);
        args += textf(", lane_s%d", u.reg);
        sum_in += textf("        uint32_t lane_s%d = %s;\n", u.reg, register_u32(u.reg, forms).c_str());
        sum_out += (forms.word >> u.reg) & 1
                       ? textf("        r%d = uint64_t(lane_s%d);\n", u.reg, u.reg)
                       : textf("        r%d = uint64_t(int64_t(int32_t(lane_s%d)));\n", u.reg, u.reg);
    }
    for (int r = 1; r < 32; ++r)
        if ((w.chain.carried() >> r) & 1) {
            params += textf(", uint32_t& c%d", r);
            args += textf(", lane_c%d", r);
            sum_in += textf("        uint32_t lane_c%d = %s;\n", r, register_u32(r, forms).c_str());
            sum_out += textf("        r%d = uint64_t(lane_c%d);\n", r, r);
        }
    std::string steps, back;
    for (int r = 1; r < 32; ++r)
        if (w.step[r]) {
            const uint32_t by = static_cast<uint32_t>(kLanes * w.step[r]);
            steps += textf("        r%d += %uu;\n", r, by);
            back +=
                (forms.word >> r) & 1
                    ? textf("        r%d = uint64_t(uint32_t(uint32_t(r%d) + lane_groups * %uu));\n", r, r,
                            by)
                    : textf("        r%d = uint64_t(int64_t(int32_t(uint32_t(r%d) + lane_groups * %uu)));\n",
                            r, r, by);
        }
    LaneText t;
    t.helper = textf("#if KIRO_PASS_LANES\n[[gnu::noinline]] static uint32_t lanes_%c%08X(uint8_t* __restrict "
                     "rdram, uint32_t& fcr31, "
                     "const uint32_t loop_stop%s) {\n",
                     copy, loop.head, params.c_str());
    t.helper += sums_start + w.chain.locals() + "    uint32_t groups = 0;\n    for (;; ++groups) {\n";
    t.helper += "        if (!(" + enough + apart + ")) break;\n";
    std::string inner = entering + declared +
                        "        LaneQ lane_bad = {}, lc = {};\n        LaneW lane_bad_words = {};\n"
                        "        LaneRange lane_range;\n" +
                        w.body;
    inner +=
        "        (void)lc;\n        if (!lane_fits(lane_range, lane_bad, lane_bad_words)" + gathered + ") break;\n";
    inner += adds;
    for (size_t at = 0; at < inner.size();) {
        const size_t nl = inner.find('\n', at);
        t.helper += "    " + inner.substr(at, nl - at + 1);
        at = nl + 1;
    }
    for (size_t at = 0; at < commit.size();) {
        const size_t nl = commit.find('\n', at);
        t.helper += commit.substr(at + 4, nl - at - 3);
        at = nl + 1;
    }
    t.helper += steps + "    }\n" + (w.sums.empty() ? "" : "done:\n") + sums_end + "    return groups;\n}\n#endif\n";
    const std::string enough_here = w_enough(loop, forms, w);
    t.call = "#if KIRO_PASS_LANES\n    if (KIRO_UNLIKELY((" + enough_here + w.call_tests +
             "))) {\n        uint32_t lane_fcr31 = " + fcr31 + ";\n" + sum_in +
             textf("        const uint32_t lane_groups = lanes_%c%08X(rdram, lane_fcr31, loop_stop%s);\n",
                   copy, loop.head, args.c_str()) +
             "        " + fcr31 + " = lane_fcr31;\n" + sum_out + back + loop.after + "    }\n#endif\n";
    return t;
}

} // namespace kiro
