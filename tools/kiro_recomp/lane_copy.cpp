#include "tools/kiro_recomp/lane_copy.h"

#include "tools/kiro_recomp/lane_batches.h"
#include "tools/kiro_recomp/lane_bounds.h"
#include "tools/kiro_recomp/lane_chain.h"
#include "tools/kiro_recomp/lane_floats.h"
#include "tools/kiro_recomp/lane_gather.h"
#include "tools/kiro_recomp/lane_roots.h"
#include "tools/kiro_recomp/quotient_bounds.h"
#include "tools/kiro_recomp/text_format.h"
#include "tools/kiro_recomp/value_facts.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <vector>

namespace kiro {

namespace {

constexpr int kLanes = 4;

// An access of one pass: off base (-1: none; from 32 on, two registers' sum, base_key), at offset bytes from
// the base's value at the group's first pass, plus lane bytes a lane; a gathered one (extent) anywhere up to
// extent bytes past that, by lane.
struct LaneAccess {
    int base = 0;
    int32_t offset = 0;
    int32_t lane = 0;
    int32_t extent = 0;
    bool store = false;
    uint32_t size = 4; // a store's bytes (SB, SH: 1, 2)
    size_t order = 0;
    std::string value, guard; // a store's value and the lanes it runs in (empty: all)
    int block = -1;           // in a rotated pass: its block
    bool gone = false;        // a store another one of the same word makes (merged)
    bool forwarded = false;   // a load that takes the same pass's earlier stores of its word
    std::string at;           // kDynamic: the lanes' guest addresses, whose bytes the group tests as it runs
};
// An access of each lane at an address the pass computed in a way no form follows (a sum of three registers),
// or a gathered store: its bytes over the group come from the lanes themselves (lane_chain.h).
constexpr int kDynamic = -2;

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
    // Per register (general ones, then FPU ones from 32): where in body its last write so far ends.
    std::array<size_t, 64> last_at{};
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
    // Bases that step by 12 whose loads of a pass are the three words from window_lo: the group's four records
    // are three loads (lane_triples).
    uint32_t tripled = 0;
    // Bases that step by 8 whose words load as every other word of 32 bytes (lane_evens): the highest offset
    // so loaded, whose bytes past the last lane's word must lie inside RDRAM too.
    uint32_t paired = 0;
    std::array<int32_t, 32> paired_hi{};
    struct Sum {
        int reg = 0;
        std::string value;
        bool sub = false;
    };
    std::vector<Sum> sums;
    bool condition_defined = false, compares = false;
    // An O and U writer every pass runs; one only some lanes run (their lanes gathered in lane_ou): a group
    // in which no lane ran one leaves O and U as they came.
    bool over_under = false, over_under_some = false;
    void note_over_under() {
        const std::string g = guard();
        if (g.empty()) {
            over_under = true;
            return;
        }
        body += "        lane_ou |= " + g + ";\n";
        over_under_some = true;
    }
    int names = 0;
    int block = -1; // the rotated pass's block being walked
    // FPU registers that hold a word at this point of the pass (CVT.W.S, MTC1: lk<n>) rather than a value;
    // of those, the ones the pass ever gives a word.
    uint32_t fpu_word = 0, fpu_words = 0;
    // General registers in lanes (li<n>): written by the pass, written so far in it, read and never written
    // (the copy's values), and the integer running sums (rd = rd + x, rd = x + rd, rd = rd - x, the pass's
    // only use of rd), whose four lanes add up in any order.
    uint32_t int_written = 0, int_defined = 0, int_invariant = 0, int_summed = 0, int_carried = 0;
    // Of the copy's words the lanes read, those read only for their low 32 bits (sums, shifts, addresses, stored
    // words), which need not be sign-extended words in the copy's locals.
    uint32_t int_low = 0;
    // The copy is entered only while the host rounds to nearest (the proven one's way in tests it).
    bool nearest = false;
    // The copy's registers that are sign-extended words in its locals, and the lane registers whose whole
    // values are (every result but a logical operation's on a register that is not).
    uint32_t copy_word = 0, int_word = 0;
    bool is_word(int r) const {
        if (r == 0) return true;
        return (int_written >> r) & 1 ? (int_word >> r) & 1 : (copy_word >> r) & 1;
    }
    bool carried_int(int r) const { return (int_carried >> r) & 1; }
    struct IntSum {
        int reg = 0;
        std::string value;
    };
    std::vector<IntSum> int_sums;
    LaneWork work;
    // Registers carried from pass to pass otherwise than as sums, run lane by lane (lane_chain.h); a DIV.S in
    // the pass (a group that commits leaves I and D clear).
    LaneChain chain;
    bool divides = false;
    // A DIV.S or SQRT.S only some lanes run (their lanes gathered in lane_id): a group in which none ran one
    // leaves I and D as they came.
    bool divides_some = false;
    void note_invalid_divide() {
        const std::string g = guard();
        if (g.empty()) {
            divides = true;
            return;
        }
        body += "        lane_id |= " + g + ";\n";
        divides_some = true;
    }
    // In a rotated pass, FPU registers that only some ways write (their lanes gathered in lane_w<r>), and of
    // those the ones every way to this point of the pass wrote (a read must find one of those).
    uint32_t fpu_partial = 0, fpu_here = 0;
    // A rotated pass's side blocks run only where some lane takes them: names they give that the rest of the
    // group reads (a store's value and lanes, none where the block did not run) are declared at the group's
    // start (hoisted); declares: the block declared another such name, so it runs in every group.
    std::string hoisted;
    bool hoisting = false, declares = false;

    // The pass in the order the copy runs it (lane_gather.h), the step being walked, and what each general
    // register the pass wrote holds as an address, with the number of writes so far (gathered rows are loaded
    // once per value of their base).
    const ProgramAnalysis* analysis = nullptr;
    std::vector<LaneStep> order;
    size_t at_step = 0;
    std::array<LaneForm, 32> form{};
    std::array<int, 32> version{};
    std::map<std::pair<int, int>, int32_t> rows; // per register and write: the lowest offset of its row

    // Bounds measured at run time (lane_bounds.h). In the walk that makes the measured groups: each FPU
    // register's bound here (its name; empty: none), the statements that compute them, the bound the next
    // write() gives its register, and the invariant registers' bounds read. In both walks: the loads so far
    // (each one's record and bound by its number); recording: the walk of the groups that record them.
    bool measured = false, recording = false;
    std::array<std::string, 32> lb{};
    std::string bounds, next_bound;
    uint32_t bound_invariant = 0;
    int measured_ops = 0, bound_names = 0, loads = 0;
    std::vector<bool> shared_loads; // per load: its address is every pass's (no lane step)
    std::string bound_of(int r) {
        if ((fpu_written >> r) & 1) return (fpu_word >> r) & 1 ? std::string() : lb[r];
        bound_invariant |= 1u << r;
        return textf("lbf%d", r);
    }
    std::string new_bound(const std::string& e) {
        const std::string name = textf("lb%d", bound_names++);
        bounds += textf("const LaneBound %s = %s;\n", name.c_str(), e.c_str());
        return name;
    }

    Walk(const LaneLoop& l, const RegisterForms& f) : loop(l), forms(f) {}
    // What the copy's own forms knew at the instruction, where they were recorded.
    const ValueFacts* at(uint32_t a) const {
        if (!facts) return nullptr;
        auto it = facts->find(a);
        return it == facts->end() ? nullptr : &it->second;
    }
    // A guest address off a base's value at the head, and its host address (the check found it in RDRAM).
    std::string guest(int base, int32_t offset) const {
        if (base < 0) return textf("uint32_t(%uu)", static_cast<uint32_t>(offset));
        if (base >= 1024)
            return textf("uint32_t(%s + %s + %s + %du)", register_u32(base % 32, forms).c_str(),
                         register_u32(base / 32 % 32, forms).c_str(), register_u32(base / 1024, forms).c_str(),
                         static_cast<uint32_t>(offset));
        if (base >= 32)
            return textf("uint32_t(%s + %s + %du)", register_u32(base % 32, forms).c_str(),
                         register_u32(base / 32, forms).c_str(), static_cast<uint32_t>(offset));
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
        if ((fpu_written >> r) & 1) return ((fpu_defined | fpu_here) >> r) & 1;
        fpu_invariant |= 1u << r;
        return true;
    }
    // A result into fd: straight where every lane runs it, else chosen by the guard over the pass's value.
    bool write(int fd, const std::string& d) {
        if ((summed >> fd) & 1) return false;
        const std::string g = guard();
        std::string nb;
        nb.swap(next_bound);
        if (g.empty()) lb[fd] = nb;
        else if (!lb[fd].empty()) lb[fd] = nb.empty() ? std::string() : new_bound(textf("lane_bound_join(%s, %s)", lb[fd].c_str(), nb.c_str()));
        if (g.empty()) {
            body += textf("        ld%d = %s;\n", fd, d.c_str());
            if ((fpu_partial >> fd) & 1) body += textf("        lane_w%d = kLaneAll;\n", fd);
            last_at[32 + fd] = body.size();
            fpu_defined |= 1u << fd;
            fpu_word &= ~(1u << fd);
            return true;
        }
        // A rotated pass's register that the ways before did not all write: its lanes' values are those of the
        // lanes that wrote it, and reads must lie where every way wrote it.
        if (loop.rotated && !((fpu_defined >> fd) & 1) && !((fpu_word >> fd) & 1) && !((fpu_words >> fd) & 1)) {
            body += textf("        ld%d = lane_pick(%s, %s, ld%d);\n        lane_w%d |= %s;\n", fd, g.c_str(),
                          d.c_str(), fd, fd, g.c_str());
            fpu_partial |= 1u << fd;
            fpu_here |= 1u << fd;
            return true;
        }
        // A word (a clamp's zero) whose lanes a value replaces in some of them: the word's lanes enter as the
        // values they are first, so that the others keep their value.
        if (((fpu_defined & fpu_word) >> fd) & 1) {
            body += textf("        ld%d = lane_enter(lk%d, lane_bad_words);\n", fd, fd);
            fpu_word &= ~(1u << fd);
        }
        // The other lanes would keep the last pass's value, which must be of the same kind.
        if (!((fpu_defined >> fd) & 1)) return false;
        body += textf("        ld%d = lane_pick(%s, %s, ld%d);\n", fd, g.c_str(), d.c_str(), fd);
        if ((fpu_partial >> fd) & 1) body += textf("        lane_w%d |= %s;\n", fd, g.c_str());
        last_at[32 + fd] = body.size();
        return true;
    }
    // A general register's offset at this point of the pass from its value at the head.
    int32_t moved(int r, uint32_t at) const {
        if (stepped) {
            const auto it = stepped->find(at);
            return it != stepped->end() && ((it->second >> r) & 1) ? step[r] : 0;
        }
        return step[r] && step_at[r] < at ? step[r] : 0;
    }
    // A rotated pass's steps: per instruction, the registers stepped before it on its ways.
    const std::map<uint32_t, uint32_t>* stepped = nullptr;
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
    // bits: a word read as a word next (a conversion's), which a register of values takes as bits in all lanes.
    bool write_word(int fd, const std::string& w, bool bits = false) {
        if ((summed >> fd) & 1) return false;
        lb[fd].clear();
        next_bound.clear();
        const std::string g = guard();
        if (g.empty()) {
            body += textf("        lk%d = %s;\n", fd, w.c_str());
            last_at[32 + fd] = body.size();
            fpu_defined |= 1u << fd;
            fpu_word |= 1u << fd;
            fpu_words |= 1u << fd;
            return true;
        }
        if (!((fpu_defined >> fd) & 1)) return false;
        // A conversion's word into a register whose other lanes hold values: every lane as its bits, so that
        // no integer is entered as a float.
        if (bits && !((fpu_word >> fd) & 1) && !((fpu_partial >> fd) & 1)) {
            body += textf("        lk%d = lane_pick_w(%s, %s, lane_bits(ld%d));\n", fd, g.c_str(), w.c_str(), fd);
            last_at[32 + fd] = body.size();
            fpu_word |= 1u << fd;
            fpu_words |= 1u << fd;
            return true;
        }
        // Into a register whose other lanes hold values (a clamp's MTC1 of zero): the word as the value it is,
        // a zero in the lanes not chosen.
        if (!((fpu_word >> fd) & 1)) {
            body += textf("        ld%d = lane_pick(%s, lane_enter(lane_pick_w(%s, %s, LaneW{}), lane_bad_words), ld%d);\n",
                          fd, g.c_str(), g.c_str(), w.c_str(), fd);
            last_at[32 + fd] = body.size();
            return true;
        }
        body += textf("        lk%d = lane_pick_w(%s, %s, lk%d);\n", fd, g.c_str(), w.c_str(), fd);
        last_at[32 + fd] = body.size();
        return true;
    }
    // A general register's lanes: r0, one the pass wrote before, or one no pass writes (a word of the copy's).
    // full: the instruction reads all 64 bits (a compare, a logical operation, a choice); otherwise only the
    // low word, and its result is a sign-extended word whatever the rest.
    bool ival(int r, std::string& v, bool full = true) {
        if (r == 0) {
            v = "LaneW{}";
            return true;
        }
        if (chain.holds(r)) return false;
        if ((int_written >> r) & 1) {
            if (!((int_defined >> r) & 1) || (full && !((int_word >> r) & 1))) return false;
            v = textf("li%d", r);
            return true;
        }
        if (!((forms.word >> r) & 1)) return false;
        (full ? int_invariant : int_low) |= 1u << r;
        if (step[r]) {
            // A register that steps once a pass: its value in each lane's pass.
            const uint32_t by = static_cast<uint32_t>(step[r]);
            v = textf("(LaneW{0u, %uu, %uu, %uu} + uint32_t(r%d + %uu))", by, 2 * by, 3 * by, r,
                      static_cast<uint32_t>(moved(r, here())));
            return true;
        }
        v = textf("(LaneW{} + r%d)", r);
        return true;
    }
    uint32_t here() const { return at_step < order.size() ? order[at_step].a : 0; }
    // What a general register holds as an address at a, where known.
    LaneForm form_of(int r, uint32_t a) const {
        if ((int_written >> r) & 1) return (int_defined >> r) & 1 ? form[r] : LaneForm{};
        return lane_form_of_register(r, moved(r, a), step[r]);
    }
    // The lowest of the offsets of the loads off r from here to its next write, where they are the four words
    // of 16 bytes: each lane's row is one load then.
    bool row_of(int r, int32_t& lo) const {
        uint32_t words = 0;
        int32_t low = INT32_MAX;
        std::vector<int32_t> offsets;
        for (size_t i = at_step; i < order.size(); ++i) {
            const Instruction* in = analysis->instruction_at(order[i].a);
            if (!in || order[i].inner_back) continue;
            if ((in->op == Op::LWC1 || in->op == Op::LW) && in->rs == r) {
                offsets.push_back(in->simm());
                low = std::min<int32_t>(low, in->simm());
            }
            if ((general_registers(*in, op_facts(in->op).writes) >> r) & 1) break;
        }
        for (int32_t o : offsets) {
            const int32_t d = o - low;
            if (d < 0 || d > 12 || (d & 3)) return false;
            words |= 1u << (d / 4);
        }
        lo = low;
        return words == 0xF;
    }
    bool write_int(int rd, const std::string& e, bool word = true) {
        if (rd == 0) return true;
        if ((int_summed >> rd) & 1) return false;
        chain.overwritten(rd);
        const std::string g = guard();
        if (g.empty()) {
            body += textf("        li%d = %s;\n", rd, e.c_str());
            last_at[rd] = body.size();
            int_defined |= 1u << rd;
            int_word = word ? int_word | 1u << rd : int_word & ~(1u << rd);
            return true;
        }
        if (!((int_defined >> rd) & 1)) return false;
        body += textf("        li%d = lane_pick_w(%s, %s, li%d);\n", rd, g.c_str(), e.c_str(), rd);
        last_at[rd] = body.size();
        if (!word) int_word &= ~(1u << rd);
        return true;
    }
};

// The lane form of a product or a sum: the form the copy's own instruction took where its facts were
// recorded (a result proven exact or in range needs no range test, a product never short no short test, a
// sum of operands proven near no distance test), else the one with every fast path's test.
// In the measured groups, where both operands have bounds: the forms without tests, their rules proven at run
// time (lane_measured), or, where the copy's own facts decided them, with the bound only carried (lane_spare).
bool measured_free(const ValueFacts* f, const Instruction& in) {
    if (!f || !bounded_result(in, *f).known) return f && exact_result(in, *f).known();
    return in.op == Op::MUL_S ? never_short(in, *f) : same_sign_sum(in, *f) || near_sum(in, *f);
}
std::string product_form(Walk& w, const Instruction& in, const std::string& a, const std::string& b) {
    const ValueFacts* f = w.at(in.address);
    const std::string g = w.lanes();
    if (w.measured) {
        const std::string ba = w.bound_of(in.fs()), bb = w.bound_of(in.ft());
        if (!ba.empty() && !bb.empty()) {
            const bool free = measured_free(f, in);
            w.next_bound = w.new_bound(textf("lane_bound_mul(%s, %s, %s, %s)", ba.c_str(), bb.c_str(),
                                             in.fs() == in.ft() ? "true" : "false",
                                             free ? "lane_spare" : "lane_measured"));
            if (!free) {
                ++w.measured_ops;
                return textf("lane_mul_bounded(%s, %s)", a.c_str(), b.c_str());
            }
        }
    }
    if (f && exact_result(in, *f).known()) return textf("lane_mul_exact(%s, %s)", a.c_str(), b.c_str());
    if (f && bounded_result(in, *f).known) {
        if (never_short(in, *f)) return textf("lane_mul_bounded(%s, %s)", a.c_str(), b.c_str());
        return textf("lane_mul_short(%s, %s, %s, lane_bad)", a.c_str(), b.c_str(), g.c_str());
    }
    return textf("lane_mul(%s, %s, %s, lane_bad, lane_range)", a.c_str(), b.c_str(), g.c_str());
}
std::string sum_form(Walk& w, const Instruction& in, const std::string& a, const std::string& b) {
    const ValueFacts* f = w.at(in.address);
    const std::string g = w.lanes();
    const std::string bb = in.op == Op::SUB_S ? "-" + b : b;
    if (w.measured) {
        const std::string ba = w.bound_of(in.fs()), bt = w.bound_of(in.ft());
        if (!ba.empty() && !bt.empty()) {
            const bool free = measured_free(f, in);
            w.next_bound = w.new_bound(textf("lane_bound_add(%s, %s, %s, %s)", ba.c_str(),
                                             in.op == Op::SUB_S ? textf("lane_bound_neg(%s)", bt.c_str()).c_str()
                                                                : bt.c_str(),
                                             in.op == Op::ADD_S && in.fs() == in.ft() ? "true" : "false",
                                             free ? "lane_spare" : "lane_measured"));
            if (!free) {
                ++w.measured_ops;
                return textf("lane_add_near(%s%s, %s)", w.nearest ? "kLaneNearest, " : "", a.c_str(), bb.c_str());
            }
        }
    }
    if (f && (exact_result(in, *f).known() ||
              (bounded_result(in, *f).known && (same_sign_sum(in, *f) || near_sum(in, *f)))))
        return textf("lane_add_near(%s%s, %s)", w.nearest ? "kLaneNearest, " : "", a.c_str(), bb.c_str());
    if (f && bounded_result(in, *f).known)
        return textf("lane_add_apart(%s%s, %s, %s, lane_bad)", w.nearest ? "kLaneNearest, " : "", a.c_str(),
                     bb.c_str(), g.c_str());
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
        w.note_over_under();
        return true;
    }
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
        if (in.op == Op::DIV_S ? !w.dval(fs, a) || !w.dval(ft, b) : !w.dval(ft, b)) return false;
        w.note_invalid_divide();
        const std::string e = in.op == Op::DIV_S ? lane_quotient_form(in, w.at(in.address), a, b, w.lanes())
                                                 : lane_root_form(in, w.at(in.address), b, w.lanes());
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
        if (!bs.empty())
            w.next_bound = w.new_bound(textf("%s(%s)", in.op == Op::ABS_S ? "lane_bound_abs" : "lane_bound_neg", bs.c_str()));
        return result(textf("%s(%s)", in.op == Op::ABS_S ? "lane_abs" : "lane_neg", a.c_str()));
    }
    case Op::MOV_S:
        if ((w.fpu_word >> fs) & 1) return w.wval(fs, a) && w.write_word(fd, a);
        if (!w.dval(fs, a)) return false;
        if (w.measured) w.next_bound = w.bound_of(fs);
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
    auto two = [&](int x, int y, bool full = true) { return w.ival(x, a, full) && w.ival(y, b, full); };
    auto imm = [&](uint32_t v) { return textf("(LaneW{} + 0x%Xu)", v); };
    switch (in.op) {
    case Op::MFC1:
        return w.wval(in.fs(), a) && w.write_int(rt, a);
    case Op::MTC1:
        return w.ival(rt, a, false) && w.write_word(in.fs(), a);
    case Op::ADDU:
    case Op::SUBU: {
        const int x = rs == rd && rt != rd ? rt : in.op == Op::ADDU && rt == rd && rs != rd ? rs : -1;
        if (x >= 0 && w.guard().empty() && ((w.int_written >> rd) & 1) && !((w.int_defined >> rd) & 1) &&
            !((w.int_summed >> rd) & 1) && !w.step[rd] && w.carried_int(rd)) {
            if (!w.ival(x, a, false)) return false;
            const std::string v = w.fresh("ln");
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
    // ANDI's result is its low 16 bits whatever the operand's high word holds; ORI and XORI keep that word.
    case Op::ANDI:
    case Op::ORI:
    case Op::XORI:
        return w.ival(rs, a, false) && w.write_int(rt, textf("(%s %s %s)", a.c_str(),
                                                             in.op == Op::ANDI ? "&" : in.op == Op::ORI ? "|" : "^",
                                                             imm(in.uimm()).c_str()),
                                                   in.op == Op::ANDI || w.is_word(rs));
    case Op::LUI:
        return w.write_int(rt, imm(in.uimm() << 16));
    case Op::SLL:
    case Op::SRL:
        return w.ival(rt, a, false) &&
               w.write_int(rd, textf("(%s %s %d)", a.c_str(), in.op == Op::SLL ? "<<" : ">>", in.sa));
    case Op::SRA:
        return w.ival(rt, a, false) && w.write_int(rd, textf("(LaneW)((LaneS)%s >> %d)", a.c_str(), in.sa));
    case Op::SLT:
    case Op::SLTU:
        if (!two(rs, rt)) return false;
        return w.write_int(rd, in.op == Op::SLT ? textf("lane_less_s(%s, %s)", a.c_str(), b.c_str())
                                                : textf("lane_less_u(%s, %s)", a.c_str(), b.c_str()));
    case Op::SLTI:
    case Op::SLTIU:
        if (!w.ival(rs, a)) return false;
        b = imm(static_cast<uint32_t>(in.simm()));
        return w.write_int(rt, in.op == Op::SLTI ? textf("lane_less_s(%s, %s)", a.c_str(), b.c_str())
                                                 : textf("lane_less_u(%s, %s)", a.c_str(), b.c_str()));
    case Op::MOVZ:
    case Op::MOVN: {
        std::string old;
        if (!two(rs, rt) || !w.ival(rd, old)) return false;
        return w.write_int(rd, textf("lane_pick_w(%s(LaneQ)__builtin_convertvector(%s == 0u, LaneQ), %s, %s)",
                                     in.op == Op::MOVZ ? "" : "~", b.c_str(), a.c_str(), old.c_str()));
    }
    default:
        return false;
    }
}

bool access(Walk& w, const Instruction& in, uint32_t a, size_t order) {
    const int reg = in.rs;
    if (!((w.loop.bases >> reg) & 1) || reg == 0) return false;
    // The address's form: a register that steps or stays, or one the pass computes (lane_gather.h). The way in
    // checked every pass's access off reg, so each lane's address, that of its own pass, lies in plain RDRAM.
    const LaneForm f = w.form_of(reg, a);
    const bool word = in.op == Op::LWC1 || in.op == Op::LW || in.op == Op::SWC1 || in.op == Op::SW;
    const bool stored = in.op == Op::SWC1 || in.op == Op::SW;
    if (word && !w.loop.rotated && ((w.int_written >> reg) & 1) && w.guard().empty() &&
        (!f.known || (stored && !f.exact()))) {
        std::string by, v;
        if (!w.ival(reg, by, false)) return false;
        LaneAccess x;
        x.base = kDynamic;
        x.order = order;
        x.at = w.fresh("la");
        w.body += lane_dynamic_address(x.at, by, in.simm());
        if (stored) {
            if (!(in.op == Op::SW ? w.ival(in.rt, v, false) : w.wval(in.rt, v))) return false;
            x.store = true;
            x.value = w.fresh("ls");
            w.body += textf("        const LaneW %s = %s;\n", x.value.c_str(), v.c_str());
            w.accesses.push_back(x);
            return true;
        }
        w.accesses.push_back(x);
        const std::string lanes = lane_dynamic_load(x.at);
        if (in.op == Op::LW) return w.write_int(in.rt, lanes);
        const ValueFacts* facts = w.at(a);
        const std::string r = w.fresh("lr");
        w.body += textf(facts && ((facts->proven_bases >> reg) & 1) ? "        const LaneD %s = lane_enter_proven(%s);\n"
                                                                   : "        const LaneD %s = lane_enter(%s, lane_bad_words);\n",
                        r.c_str(), lanes.c_str());
        return w.write(in.rt, r);
    }
    // A gathered reach of at most 16 MB keeps the group's byte ranges far from where 32-bit offsets wrap.
    if (!f.known || f.hi - f.lo > (int64_t{1} << 24)) return false;
    LaneAccess x;
    x.base = f.key();
    x.offset = static_cast<int32_t>(f.lo + in.simm());
    x.lane = f.lane;
    x.extent = static_cast<int32_t>(f.hi - f.lo);
    x.order = order;
    const int base = x.base;
    // Gathered: each lane's address from the lanes of reg; stores only where the form gives them.
    const bool gathered = !f.exact();
    const bool own = base == reg && !((w.int_written >> reg) & 1);
    std::string by;
    if (gathered && !w.ival(reg, by, false)) return false;
    auto lane_at = [&](int k, const char* type) {
        if (gathered)
            return textf("ram_at<%s>(rdram + uint64_t(uint32_t(%s[%d] + %uu)))", type, by.c_str(), k,
                         static_cast<uint32_t>(in.simm()));
        return textf("ram_at<%s>(%s)", type, w.host(base, x.offset + k * x.lane).c_str());
    };
    // Bytes and halfwords: one load a lane, zero- or sign-extended.
    if (in.op == Op::LBU || in.op == Op::LB || in.op == Op::LHU || in.op == Op::LH) {
        const bool byte = in.op == Op::LBU || in.op == Op::LB, sign = in.op == Op::LB || in.op == Op::LH;
        std::string lanes;
        for (int k = 0; k < kLanes; ++k) {
            const std::string at = lane_at(k, byte ? "uint8_t" : "uint16_t");
            lanes += textf("%suint32_t(%s)", k ? ", " : "",
                           sign ? textf("int32_t(int%d_t(%s))", byte ? 8 : 16, at.c_str()).c_str() : at.c_str());
        }
        w.accesses.push_back(x);
        return w.write_int(in.rt, "LaneW{" + lanes + "}");
    }
    if (gathered && in.op != Op::LWC1 && in.op != Op::LW) return false;
    if (in.op == Op::LWC1 || in.op == Op::LW) {
        std::string lanes;
        int32_t row = 0;
        const auto key = std::pair{reg, w.version[reg]};
        const auto loaded = w.rows.find(key);
        if (gathered && (loaded != w.rows.end() || w.row_of(reg, row))) {
            // Each lane's 16 bytes in one load, turned into lanes at the first of their loads.
            const std::string name = textf("lg%d_%d", reg, w.version[reg]);
            if (loaded != w.rows.end()) {
                row = loaded->second;
            } else {
                std::string rows;
                for (int k = 0; k < kLanes; ++k)
                    rows += textf("%sram_at<LaneW>(rdram + uint64_t(uint32_t(%s[%d] + %uu)))", k ? ", " : "",
                                  by.c_str(), k, static_cast<uint32_t>(row));
                w.declares = true;
                w.body += textf("        LaneW %s[4];\n        lane_columns(%s, %s);\n", name.c_str(), rows.c_str(),
                                name.c_str());
                w.rows[key] = row;
            }
            lanes = textf("%s[%d]", name.c_str(), (in.simm() - row) / 4);
        } else if (gathered) {
            for (int k = 0; k < kLanes; ++k)
                lanes += textf("%s%s", k ? ", " : "", lane_at(k, "uint32_t").c_str());
            lanes = "LaneW{" + lanes + "}";
        }
        // Four consecutive words: one load. One word every lane reads (off registers no pass writes): one load
        // for all.
        if (!gathered && x.lane == 4) lanes = "ram_at<LaneW>(" + w.host(base, x.offset) + ")";
        if (!gathered && x.lane == 0) lanes = "(LaneW{} + ram_at<uint32_t>(" + w.host(base, x.offset) + "))";
        if (own && ((w.windowed >> base) & 1)) {
            if (!((w.window_loaded >> base) & 1)) {
                std::string rows;
                for (int k = 0; k < kLanes; ++k)
                    rows += textf("%sram_at<LaneW>(%s)", k ? ", " : "",
                                  w.host(base, w.window_lo[base] + k * w.step[base]).c_str());
                w.declares = true;
                w.body += textf("        LaneW lw%d[4];\n        lane_columns(%s, lw%d);\n", base,
                                rows.c_str(), base);
                w.window_loaded |= 1u << base;
            }
            lanes = textf("lw%d[%d]", base, (x.offset - w.window_lo[base]) / 4);
        }
        if (own && ((w.tripled >> base) & 1)) {
            if (!((w.window_loaded >> base) & 1)) {
                const int32_t lo = w.window_lo[base];
                w.hoisted += textf("        LaneW lw%d[3];\n        lane_triples(ram_at<LaneW>(%s), ram_at<LaneW>(%s), "
                                "ram_at<LaneW>(%s), lw%d);\n",
                                base, w.host(base, lo).c_str(), w.host(base, lo + 16).c_str(),
                                w.host(base, lo + 32).c_str(), base);
                w.window_loaded |= 1u << base;
            }
            lanes = textf("lw%d[%d]", base, (x.offset - w.window_lo[base]) / 4);
        }
        // Two words a pass: the even words of the 32 bytes from the first lane's.
        const bool paired = !gathered && own && x.lane == 8 && !((w.windowed >> base) & 1);
        if (paired) {
            lanes = "lane_evens(ram_at<LaneW8>(" + w.host(base, x.offset) + "))";
            w.paired_hi[base] = (w.paired >> base) & 1 ? std::max(w.paired_hi[base], x.offset) : x.offset;
            w.paired |= 1u << base;
        }
        const bool each = !gathered && !paired && x.lane != 4 && x.lane != 0 &&
                          !(own && (((w.windowed | w.tripled) >> base) & 1));
        for (int k = 0; k < kLanes && each; ++k)
            lanes += textf("%s%s", k ? ", " : "", lane_at(k, "uint32_t").c_str());
        if (each) lanes = "LaneW{" + lanes + "}";
        // The word a store of the same pass wrote before, in the lanes whose ways ran it: memory holds it only
        // once the group commits.
        for (const LaneAccess& st : w.accesses)
            if (!gathered && st.store && st.size == 4 && st.base == x.base && st.base != kDynamic && !st.extent &&
                st.offset == x.offset && st.lane == x.lane) {
                lanes = lane_forwarded(lanes, st.value, st.guard);
                x.forwarded = true;
            }
        w.accesses.push_back(x);
        if (in.op == Op::LW) return w.write_int(in.rt, lanes);
        // A word the proof scanned is canonical; another one that is not marks its lane, and the group then
        // runs pass by pass. In the measured groups the stretch's scan found it so.
        const ValueFacts* facts = w.at(a);
        const std::string r = w.fresh("lr");
        const int load = w.loads++;
        w.shared_loads.push_back(x.lane == 0 && !gathered);
        if (w.measured) {
            // Its words as the batch's first group recorded them, which the test by lane keeps.
            w.next_bound = textf("lgb%d", load);
            w.body += textf("        const LaneD %s = lane_enter_proven(%s);\n", r.c_str(), lanes.c_str());
            w.body += textf("        lane_within(%s, %s, lgs%d, lgt%d, lgm%d, %s, lane_bad);\n", lanes.c_str(), r.c_str(), load,
                            load, load, w.lanes().c_str());
            return w.write(in.rt, r);
        }
        if (w.recording) w.body += textf("        if (!lane_recorded) lane_record(%s, lrec%d);\n", lanes.c_str(), load);
        if (facts && ((facts->proven_bases >> reg) & 1) && !x.forwarded)
            w.body += textf("        const LaneD %s = lane_enter_proven(%s);\n", r.c_str(), lanes.c_str());
        else
            w.body +=
                textf("        const LaneD %s = lane_enter(%s, lane_bad_words);\n", r.c_str(), lanes.c_str());
        return w.write(in.rt, r);
    }
    std::string v;
    const bool narrow = in.op == Op::SB || in.op == Op::SH;
    if (gathered || !(in.op == Op::SW || narrow ? w.ival(in.rt, v, false) : w.wval(in.rt, v))) return false;
    x.store = true;
    x.size = in.op == Op::SB ? 1 : in.op == Op::SH ? 2 : 4;
    x.value = w.fresh("ls");
    x.guard = w.guard();
    x.block = w.block;
    const bool hoist = w.hoisting && !x.guard.empty();
    if (hoist) w.hoisted += textf("        LaneW %s = {};\n", x.value.c_str());
    w.body += textf(hoist ? "        %s = %s;\n" : "        const LaneW %s = %s;\n", x.value.c_str(), v.c_str());
    if (!x.guard.empty()) {
        const std::string g = w.fresh("lsg");
        if (hoist) w.hoisted += textf("        LaneQ %s = {};\n", g.c_str());
        w.body += textf(hoist ? "        %s = %s;\n" : "        const LaneQ %s = %s;\n", g.c_str(), x.guard.c_str());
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

bool one_form(Walk& w, const Instruction& in, uint32_t a, size_t& order) {
    if (in.op == Op::LWC1 || in.op == Op::SWC1 || in.op == Op::LW || in.op == Op::SW || in.op == Op::LBU ||
        in.op == Op::LB || in.op == Op::LHU || in.op == Op::LH || in.op == Op::SB || in.op == Op::SH)
        return access(w, in, a, order++);
    if (in.op == Op::MTC1 || writes_word_lanes(in.op)) return integer(w, in);
    return arithmetic(w, in);
}
// The instruction's lanes, and what its general register result then holds as an address (none where only
// some lanes take it).
bool one(Walk& w, const Instruction& in, uint32_t a, size_t& order) {
    const uint32_t gw = general_registers(in, op_facts(in.op).writes) & ~1u;
    // An instruction that reads a carried chain's value joins the chain, its operands' lanes as they are here.
    if (w.chain.reads(in)) {
        const bool taken = w.guard().empty() && w.chain.take(in, [&](int r, std::string& name) {
            std::string v;
            if (!w.ival(r, v, true)) return false;
            name = w.fresh("lc");
            w.body += textf("        const LaneW %s = %s;\n", name.c_str(), v.c_str());
            return true;
        });
        for (int r = 1; r < 32; ++r)
            if ((gw >> r) & 1) {
                w.form[r] = LaneForm{};
                ++w.version[r];
            }
        return taken;
    }
    const LaneForm f = gw ? lane_result_form(in, w.form_of(in.rs, a), w.form_of(in.rt, a)) : LaneForm{};
    const bool all = w.guard().empty();
    if (!one_form(w, in, a, order)) return false;
    for (int r = 1; r < 32; ++r)
        if ((gw >> r) & 1) {
            w.form[r] = all ? f : LaneForm{};
            ++w.version[r];
        }
    return true;
}
// An inner loop's back branch in copy copy: every lane's pass goes round it as the copies do (taken in each copy
// but the last), else the lane is bad and the passes run one by one (where the copy takes the loop's own copy).
bool inner_test(Walk& w, const Instruction& in, const UnrolledLoop& u, uint32_t copy) {
    if (!w.open.empty() || in.likely || (in.op != Op::BNE && in.op != Op::BEQ)) return false;
    std::string a, b;
    if (!w.ival(in.rs, a) || !w.ival(in.rt, b)) return false;
    const bool bad_if_equal = (in.op == Op::BNE) != (copy == u.passes);
    w.body += textf("        lane_bad_words |= (LaneW)(%s %s %s);\n", a.c_str(), bad_if_equal ? "==" : "!=", b.c_str());
    return true;
}

// Whether at least four passes of the batch follow the current one: the counter's value at the back branch in
// the current pass against its value at the batch's last (loop_stop).
std::string at_back(const LaneLoop& loop, const RegisterForms& forms, const Walk& w) {
    return textf("uint32_t(%s + %du)", register_u32(loop.counter, forms).c_str(),
                 static_cast<uint32_t>(w.moved(loop.counter, loop.back)));
}
// after: the passes that must follow the current one (4; 3 where a group may end the batch, and then "==" its
// last group's test).
std::string w_enough(const LaneLoop& loop, const RegisterForms& forms, const Walk& w, const std::string& stop,
                     int after = kLanes, const char* test = ">=") {
    const std::vector<int32_t> at =
        loop.rotated ? loop.rotated->tested : std::vector<int32_t>{w.moved(loop.counter, loop.back)};
    std::string t;
    for (const int32_t m : at) {
        const std::string at_test = textf("uint32_t(%s + %du)", register_u32(loop.counter, forms).c_str(),
                                          static_cast<uint32_t>(m));
        t += (t.empty() ? "" : " && ") +
             (loop.step > 0 ? textf("uint32_t(%s - %s) %s %uu", stop.c_str(), at_test.c_str(), test,
                                    static_cast<uint32_t>(after * loop.step))
                            : textf("uint32_t(%s - %s) %s %uu", at_test.c_str(), stop.c_str(), test,
                                    static_cast<uint32_t>(-after * loop.step)));
    }
    return t;
}

// A rotated pass's blocks in their order, each under the mask of the lanes that run it (none where every lane
// does), the ways' masks from the closing branches' conditions: a lane that leaves the copy marks the group
// bad, the counter's test never leaves in a group (its enough test), and each branch back counts a tick in
// the lanes that take it.
bool walk_rotated(Walk& w, const ProgramAnalysis& analysis, const RotatedPass& pass, size_t& order) {
    std::vector<std::vector<std::string>> into(pass.blocks.size());
    // A group clears O and U where it commits: every way back to the entry must run some form that writes them
    // (a block's, or its slot's where that runs on both ways).
    bool over_under = false;
    std::vector<int> writers;
    auto note = [&](const Instruction& in, int block) {
        if (!writes_over_under(in)) return;
        over_under = true;
        if (block >= 0 && (writers.empty() || writers.back() != block)) writers.push_back(block);
    };
    auto both = [](const std::string& a, const std::string& b) {
        return a.empty() ? b : b.empty() ? a : "(" + a + " & " + b + ")";
    };
    // Where each instruction stands in the pass's order (Walk::here).
    std::map<uint32_t, size_t> step_of;
    for (size_t i = 0; i < w.order.size(); ++i)
        step_of[w.order[i].a] = i;
    // The registers that only some ways write which every way into each block wrote.
    std::vector<uint32_t> here_in(pass.blocks.size(), ~0u);
    here_in[0] = 0;
    for (size_t b = 0; b < pass.blocks.size(); ++b) {
        const RotatedBlock& k = pass.blocks[b];
        w.fpu_here = here_in[b];
        std::string mask;
        if (!k.every) {
            if (into[b].empty()) return false;
            std::string join;
            for (const std::string& m : into[b])
                join += (join.empty() ? "" : " | ") + (m.empty() ? std::string("kLaneAll") : m);
            mask = w.fresh("lb");
            w.body += textf("        const LaneQ %s = %s;\n", mask.c_str(), join.c_str());
        }
        w.open.push_back({0, mask});
        w.block = static_cast<int>(b);
        const uint32_t last = k.branch ? k.branch : k.end;
        const size_t opened = w.body.size();
        w.hoisting = !mask.empty();
        w.declares = false;
        int work = 0;
        for (uint32_t a = k.start; a < last; a += 4) {
            const Instruction& in = *analysis.instruction_at(a);
            if (in.word == 0 || pass.is_step_site(a)) continue;
            w.at_step = step_of.at(a);
            if (!one(w, in, a, order)) return false;
            note(in, static_cast<int>(b));
            work += lane_work_of(in);
        }
        w.hoisting = false;
        // Each of its writes keeps the lanes it does not run in as they were, so a group in which no lane
        // takes the block need not run it: worth a test where the block holds enough arithmetic.
        if (!mask.empty() && work >= kLaneSkipWork && !w.declares) {
            w.body.insert(opened, "        if (lane_any(" + mask + ")) {\n");
            w.body += "        }\n";
        }
        // A block that falls into the next one passes its own mask on.
        std::string taken = mask, falls = mask;
        uint32_t here_falls = 0;
        bool likely = false;
        if (k.branch) {
            const Instruction& br = *analysis.instruction_at(k.branch);
            const bool exit_test = std::any_of(k.ways.begin(), k.ways.end(),
                                               [](const RotatedWay& x) { return x.kind == RotatedWay::Exit; });
            if (br.op == Op::BC1T || br.op == Op::BC1F || br.op == Op::BC1TL || br.op == Op::BC1FL) {
                if (!w.condition_defined) return false;
                const bool on_true = br.op == Op::BC1T || br.op == Op::BC1TL;
                taken = w.fresh("lt");
                falls = w.fresh("lg");
                w.body += textf("        const LaneQ %s = %s; const LaneQ %s = %s;\n", taken.c_str(),
                                both(on_true ? "lc" : "~lc", mask).c_str(), falls.c_str(),
                                both(on_true ? "~lc" : "lc", mask).c_str());
            } else if (br.op == Op::BEQ || br.op == Op::BNE) {
                if (!exit_test && br.rs != br.rt) {
                    std::string x, y;
                    w.at_step = step_of.at(k.branch);
                    if (!w.ival(br.rs, x) || !w.ival(br.rt, y)) return false;
                    const std::string eq = textf("__builtin_convertvector((LaneS)(%s == %s), LaneQ)", x.c_str(), y.c_str());
                    taken = w.fresh("lt");
                    falls = w.fresh("lg");
                    w.body += textf("        const LaneQ %s = %s; const LaneQ %s = %s;\n", taken.c_str(),
                                    both(br.op == Op::BEQ ? eq : "~" + eq, mask).c_str(), falls.c_str(),
                                    both(br.op == Op::BEQ ? "~" + eq : eq, mask).c_str());
                } else if (br.op == Op::BNE && !exit_test) {
                    return false; // never taken
                } else {
                    falls = mask; // the test's way on, or a branch that always goes
                }
            } else if (br.flow != Flow::Jump) {
                return false;
            }
            // The slot: where the branch runs, or (likely) where it is taken.
            likely = br.likely;
            here_falls = w.fpu_here;
            const uint32_t s = k.branch + 4;
            const Instruction& sl = *analysis.instruction_at(s);
            if (sl.word != 0 && !pass.is_step_site(s)) {
                w.open.push_back({0, br.likely ? taken : mask});
                w.at_step = step_of.at(s);
                const bool ok = one(w, sl, s, order);
                w.open.pop_back();
                if (!ok) return false;
                note(sl, br.likely ? -1 : static_cast<int>(b));
            }
        }
        w.open.pop_back();
        for (const RotatedWay& x : k.ways) {
            const std::string m = x.taken ? taken : falls;
            if (x.kind == RotatedWay::Exit) continue;
            if (x.tick) w.body += "        lane_ticks -= " + (m.empty() ? std::string("kLaneAll") : m) + ";\n";
            if (x.kind == RotatedWay::Block) {
                into[x.to].push_back(m);
                here_in[x.to] &= x.taken || !likely ? w.fpu_here : here_falls;
            }
            if (x.kind == RotatedWay::Leave) w.body += "        lane_bad |= " + (m.empty() ? std::string("kLaneAll") : m) + ";\n";
        }
    }
    return !over_under || pass.covers(writers);
}


} // namespace

std::string lane_facts_key(const Instruction& in, const ValueFacts& f) {
    switch (in.op) {
    case Op::MUL_S:
    case Op::ADD_S:
    case Op::SUB_S:
        return textf("%d%d%d%d%d", exact_result(in, f).known(), bounded_result(in, f).known ? 1 : 0,
                     in.op == Op::MUL_S ? never_short(in, f) : same_sign_sum(in, f), in.op != Op::MUL_S && near_sum(in, f),
                     0);
    case Op::CVT_W_S:
        return conversion_in_range(in, f) ? "c" : "-";
    case Op::LWC1:
        return (f.proven_bases >> in.rs) & 1 ? "p" : "-";
    default:
        return {};
    }
}

void record_lane_facts(LaneFacts& facts, const Instruction& in, const ValueFacts& here, uint32_t copy) {
    auto it = facts.find(in.address);
    if (copy <= 1 || it == facts.end()) {
        facts[in.address] = here;
        return;
    }
    if (lane_facts_key(in, it->second) != lane_facts_key(in, here)) it->second = ValueFacts{};
}

namespace {

// The groups that may run before the counter's test ends the batch (w_enough's bound).
std::string w_groups_left(const LaneLoop& loop, const RegisterForms& forms, const Walk& w, const std::string& stop) {
    const std::vector<int32_t> at =
        loop.rotated ? loop.rotated->tested : std::vector<int32_t>{w.moved(loop.counter, loop.back)};
    std::string t;
    for (const int32_t m : at) {
        const std::string at_test = textf("uint32_t(%s + %du)", register_u32(loop.counter, forms).c_str(),
                                          static_cast<uint32_t>(m));
        const std::string left =
            loop.step > 0 ? textf("(uint32_t(%s - %s) / %uu)", stop.c_str(), at_test.c_str(),
                                  static_cast<uint32_t>(kLanes * loop.step))
                          : textf("(uint32_t(%s - %s) / %uu)", at_test.c_str(), stop.c_str(),
                                  static_cast<uint32_t>(-kLanes * loop.step));
        t = t.empty() ? left : textf("(%s < %s ? %s : %s)", t.c_str(), left.c_str(), t.c_str(), left.c_str());
    }
    return t;
}

// The measured groups of a walk (lane_bounds.h): the helper's records and bounds, their evaluation once the first
// group committed, and one measured group's text.
struct MeasuredGroups {
    std::string declare, evaluate, group;
};

// measured: the walk that makes the measured groups (into *made); alt: those groups, which the helper runs while
// a stretch's bounds hold, this walk's groups elsewhere.
LaneText group_text(const ProgramAnalysis& analysis, const LaneLoop& loop, const RegisterForms& forms,
                    const std::string& fcr31, char copy, const LaneFacts* facts, bool measured,
                    const MeasuredGroups* alt, MeasuredGroups* made) {
    const RotatedPass* rotated = loop.rotated;
    if (loop.step == 0 || (!rotated && (loop.back + 8 != loop.end || loop.head >= loop.back))) return {};
    // Inside the groups' own function every register it names is a word parameter.
    RegisterForms own;
    own.cached = ~uint64_t{1};
    own.word = ~1u;
    Walk w(loop, own);
    w.facts = facts;
    w.measured = measured;
    w.recording = alt != nullptr;
    w.copy_word = forms.word & static_cast<uint32_t>(forms.cached);
    w.nearest = copy == 'P';
    // The steps, and what the FPU registers the body writes are. A register that steps once a pass has no
    // other write in it (and none inside an inner loop, whose copies run it several times); an ADDIU of
    // another register onto itself is word arithmetic in the lanes.
    // The pass's instructions in the order it runs them (a rotated pass: its blocks').
    std::vector<uint32_t> body;
    for (uint32_t a = loop.head; !rotated && a < loop.end; a += 4)
        body.push_back(a);
    for (size_t b = 0; rotated && b < rotated->blocks.size(); ++b)
        for (uint32_t a = rotated->blocks[b].start; a < rotated->blocks[b].end; a += 4)
            body.push_back(a);
    std::array<int, 32> writes{};
    for (const uint32_t a : body) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in) return {};
        if (a == loop.back && !rotated) continue;
        const uint32_t gw = general_registers(*in, op_facts(in->op).writes);
        for (int r = 1; r < 32; ++r)
            writes[r] += (gw >> r) & 1;
    }
    uint32_t int_written = 0;
    if (rotated) {
        w.step = rotated->step;
        w.stepped = &rotated->stepped;
        for (int r = 1; r < 32; ++r)
            if (w.step[r]) int_written |= 1u << r;
    }
    for (const uint32_t a : body) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in) return {};
        if (a == loop.back && !rotated) continue;
        if (rotated && rotated->is_step_site(a)) continue;
        const bool inner = std::any_of(loop.inner.begin(), loop.inner.end(),
                                       [&](const UnrolledLoop& u) { return a >= u.head && a < u.end; });
        if (!rotated && in->op == Op::ADDIU && in->rt == in->rs && in->rt != 0 && !inner && writes[in->rt] == 1) {
            if ((int_written >> in->rt) & 1) return {};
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
        case Op::SQRT_S:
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
    if (rotated) {
        if ((1u << rotated->bound) & ~1u & (w.int_written | int_written)) return {};
    } else if (const Instruction* b = analysis.instruction_at(loop.back);
               !b || (general_registers(*b, op_facts(b->op).reads) & w.int_written)) {
        return {};
    }
    // The FPU registers a pass reads before writing them, in the order the pass runs (the back branch's slot
    // last, where it stands).
    uint32_t seen = 0;
    for (const uint32_t a : body) {
        const Instruction& in = *analysis.instruction_at(a);
        const OpFacts& facts = op_facts(in.op);
        uint32_t reads = float_registers(in, facts.reads), writes = float_registers(in, facts.writes);
        if (in.op == Op::SWC1) reads |= 1u << in.rt;
        if (in.op == Op::LWC1) writes |= 1u << in.rt;
        w.carried |= reads & ~seen & w.fpu_written;
        seen |= reads | writes;
    }
    // The same of the general registers: only integer running sums may carry a value from pass to pass.
    seen = 0;
    for (const uint32_t a : body) {
        const Instruction& in = *analysis.instruction_at(a);
        if (a == loop.back && !rotated) continue;
        const OpFacts& facts = op_facts(in.op);
        const uint32_t reads = general_registers(in, facts.reads), writes = general_registers(in, facts.writes);
        w.int_carried |= reads & ~seen & w.int_written;
        seen |= writes;
    }
    w.chain.start(analysis, loop.head, loop.end, loop.back, w.int_carried);
    // Records: a base that steps by 16 or more whose loads all lie in 16 bytes from the lowest.
    {
        std::array<int32_t, 32> hi{};
        uint32_t loads = 0;
        for (const uint32_t a : body) {
            const Instruction& in = *analysis.instruction_at(a);
            if ((in.op != Op::LWC1 && in.op != Op::LW) || ((w.int_written >> in.rs) & 1)) continue;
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
        // Records of three words: every word of each loaded (so that the 48 bytes are the passes' own).
        std::array<uint32_t, 32> words{};
        for (const uint32_t a : body) {
            const Instruction& in = *analysis.instruction_at(a);
            if ((in.op != Op::LWC1 && in.op != Op::LW) || ((w.int_written >> in.rs) & 1)) continue;
            const int32_t d = in.simm() + w.moved(in.rs, a) - w.window_lo[in.rs];
            words[in.rs] |= d >= 0 && d <= 8 && !(d & 3) ? 1u << (d / 4) : 0x80u;
        }
        for (int r = 1; r < 32; ++r)
            if (((loads >> r) & 1) && w.step[r] == 12 && words[r] == 7) w.tripled |= 1u << r;
    }
    // Every general register the body reads but the steps is one it never writes: a base.
    // The pass in the order the copy runs it: an inner loop's body once per copy.
    w.analysis = &analysis;
    if (rotated) {
        for (const uint32_t a : body)
            w.order.push_back({a, nullptr, 0, false});
    } else {
        w.order = lane_pass_order(loop.head, loop.back, loop.end, loop.inner);
    }
    size_t order = 0;
    if (rotated && !walk_rotated(w, analysis, *rotated, order)) return {};
    for (size_t i = 0; !rotated && i < w.order.size(); ++i) {
        const LaneStep& step = w.order[i];
        const uint32_t a = step.a;
        w.at_step = i;
        while (!w.open.empty() && w.open.back().end == a)
            w.open.pop_back();
        const Instruction& in = *analysis.instruction_at(a);
        if (step.inner_back) {
            if (!inner_test(w, in, *step.inner, step.copy)) return {};
            continue;
        }
        if (in.word == 0) continue;
        if (in.op == Op::ADDIU && w.step_at[in.rt] == a) {
            if (!w.open.empty()) return {}; // a step every pass takes
            continue;
        }
        if (in.has_delay_slot()) {
            if (in.op != Op::BC1T && in.op != Op::BC1F && in.op != Op::BC1TL && in.op != Op::BC1FL) return {};
            const Instruction* slot = analysis.instruction_at(a + 4);
            if (!slot || slot->has_delay_slot()) return {};
            const bool on_true = in.op == Op::BC1T || in.op == Op::BC1TL;
            // Inside an inner loop's copy, only to a place in the same copy.
            const uint32_t last = step.inner ? step.inner->back : loop.back;
            if (in.target <= a + 4 || in.target > last || !w.condition_defined || i + 1 >= w.order.size() ||
                w.order[i + 1].a != a + 4)
                return {};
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
                w.at_step = i + 1;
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
    // What a way out leaves unwritten the groups give back: only FPU registers that some ways write.
    if (rotated && (rotated->unwritten & ~(uint64_t{w.fpu_partial} << 32))) return {};
    w.work.word_work = w.int_written || w.fpu_words;
    w.work.fpu_sums = !w.sums.empty();
    // A rotated pass's side paths run as choices, where its passes took unpredictable branches. Groups that
    // take every test may not pay where measured ones do: those then run alone.
    const bool pays = rotated ? !(copy == 'P' && w.work.fpu_sums) : lanes_pay(copy, w.work);
    if (!pays && !measured && !alt) return {};
    if (measured && (w.measured_ops == 0 || !w.sums.empty() || !w.chain.text().empty())) return {};
    // The copy's words that the lanes read as values: sign-extended words in its locals.
    if (w.int_invariant & ~(forms.word & static_cast<uint32_t>(forms.cached))) return {};
    if (w.int_low & ~static_cast<uint32_t>(forms.cached)) return {};
    for (int r = 0; r < 32; ++r)
        if ((((w.fpu_written | w.fpu_invariant) >> r) & 1) && !((forms.cached >> (32 + r)) & 1)) return {};
    // Stores off the same base as a load: a store of one pass reaching a load of a later one (or of its own
    // pass after it) would have to come first.
    std::string apart;
    for (const LaneAccess& s : w.accesses) {
        if (!s.store) continue;
        for (const LaneAccess& l : w.accesses) {
            if (l.store) continue;
            if (l.base != s.base || s.base == kDynamic) continue;
            // Lane i's store against lane j's load (a gathered one anywhere in its extent).
            for (int i = 0; i < kLanes; ++i)
                for (int j = i; j < kLanes; ++j) {
                    if (j == i && l.order < s.order) continue;
                    if (j == i && l.forwarded && l.offset == s.offset && l.lane == s.lane && !s.extent) continue;
                    const int64_t d = int64_t(l.offset) + int64_t(j) * l.lane - (int64_t(s.offset) + int64_t(i) * s.lane);
                    if (d < 4 && d + l.extent > -4) return {};
                }
        }
    }
    // Off different bases: the group's bytes of each base's stores against those of each other base's loads.
    auto range = [&](int base, bool store, int32_t& lo, int32_t& hi) {
        bool any = false;
        for (const LaneAccess& x : w.accesses)
            if (x.base == base && x.store == store) {
                const int32_t first = x.offset + std::min(0, (kLanes - 1) * x.lane);
                const int32_t last = x.offset + x.extent + std::max(0, (kLanes - 1) * x.lane) + 4;
                lo = any ? std::min(lo, first) : first;
                hi = any ? std::max(hi, last) : last;
                any = true;
            }
        return any;
    };
    std::set<int> keys;
    for (const LaneAccess& x : w.accesses)
        if (x.base != kDynamic) keys.insert(x.base);
    // The dynamic accesses' bytes against the others', once the lanes hold their addresses.
    std::vector<std::string> dynamic_loads, dynamic_stores;
    for (const LaneAccess& x : w.accesses)
        if (x.base == kDynamic) (x.store ? dynamic_stores : dynamic_loads).push_back(x.at);
    std::string dynamic;
    if (measured && (!dynamic_loads.empty() || !dynamic_stores.empty())) return {};
    if (!dynamic_loads.empty() || !dynamic_stores.empty()) {
        // Such an access costs a group four scalar accesses and a test of their bytes: worth it only beside FPU
        // work the lanes share (a body of word moves alone ran slower so).
        if (!w.fpu_written) return {};
        std::vector<std::pair<std::string, std::string>> loads, stores;
        for (int k : keys) {
            int32_t lo = 0, hi = 0;
            if (range(k, false, lo, hi)) loads.emplace_back(w.guest(k, lo), w.guest(k, hi));
            if (range(k, true, lo, hi)) stores.emplace_back(w.guest(k, lo), w.guest(k, hi));
        }
        w.body += lane_dynamic_ranges(dynamic_loads, dynamic_stores, loads, stores, dynamic);
    }
    for (int sb : keys)
        for (int lb : keys) {
            int32_t slo = 0, shi = 0, llo = 0, lhi = 0;
            if (sb == lb || !range(sb, true, slo, shi) || !range(lb, false, llo, lhi)) continue;
            apart += textf(" && lane_apart(%s, %s, %s, %s)", w.guest(sb, slo).c_str(),
                           w.guest(sb, shi).c_str(), w.guest(lb, llo).c_str(), w.guest(lb, lhi).c_str());
        }
    // A gathered range's bytes in address order: its ends do not wrap round (its accesses lie in RDRAM).
    std::map<int, std::pair<int32_t, int32_t>> ordered;
    for (const LaneAccess& x : w.accesses)
        if (x.extent) {
            const int32_t first = x.offset + std::min(0, (kLanes - 1) * x.lane);
            const int32_t last = x.offset + x.extent + std::max(0, (kLanes - 1) * x.lane);
            auto [it, fresh] = ordered.emplace(x.base, std::pair{first, last});
            it->second = {std::min(it->second.first, first), std::max(it->second.second, last)};
        }
    for (const auto& [base, ends] : ordered)
        apart += textf(" && %s <= %s", w.guest(base, ends.first).c_str(), w.guest(base, ends.second).c_str());
    // A record's bytes past its loads must lie inside RDRAM too, and so must the 32 bytes of a paired load.
    for (int r = 1; r < 32; ++r)
        if ((w.paired >> r) & 1) apart += textf(" && %s <= 0x01FFFFF0u", w.guest(r, w.paired_hi[r] + 16).c_str());
    for (int r = 1; r < 32; ++r)
        if ((w.windowed >> r) & 1)
            apart += textf(" && %s <= 0x01FFFFF0u",
                           w.guest(r, w.window_lo[r] + std::max(0, (kLanes - 1) * w.step[r])).c_str());
    // The lanes as host floats where every form the pass takes has a float twin.
    // (Not where the commit gives back a register only some ways write or may store three-word records' rows by
    // masks: those take doubles and their masks. Three-word rows of words alone are the same in both.)
    const bool threes = std::any_of(w.accesses.begin(), w.accesses.end(),
                                    [](const LaneAccess& x) { return x.store && x.lane == 12 && !x.guard.empty(); });
    const bool floats = !w.fpu_partial && !threes && lane_floats_take(w.body + w.chain.text());
    const LaneFloatsText ft = lane_floats_text(floats);
    // Registers no pass writes enter as they are: one of exponent 255 has no host double.
    // (With float lanes, tested once before the groups: the compiler kept each test's flag for the loop.)
    std::string entering, canonical;
    for (int r = 0; r < 32; ++r)
        if ((w.fpu_invariant >> r) & 1) {
            (floats ? canonical : apart) += textf(" && lane_canonical(f%d)", r);
            entering += floats ? textf("        const LaneD ld%d = lane_splat(f%d);\n", r, r)
                               : textf("        const LaneD ld%d = {d%d, d%d, d%d, d%d};\n", r, r, r, r, r);
        }
    std::string declared;
    for (int r = 0; r < 32; ++r)
        if ((w.fpu_partial >> r) & 1) {
            declared += textf("        LaneD ld%d = {};\n        LaneQ lane_w%d = {};\n", r, r);
            if ((w.fpu_words >> r) & 1) declared += textf("        LaneW lk%d;\n", r);
        } else if ((w.fpu_written >> r) & 1) {
            declared += textf("        LaneD ld%d;\n", r);
            if ((w.fpu_words >> r) & 1) declared += textf("        LaneW lk%d;\n", r);
        }
    for (int r = 1; r < 32; ++r)
        if (((w.int_written & ~w.int_summed) >> r) & 1) declared += textf("        LaneW li%d;\n", r);
    // A group may run the batch's last pass where the copy goes on past its back branch from the call and the
    // lanes hold every register the pass leaves: each a word in the copy's locals (a step, a sum or a carried
    // chain the call gives back already). The counter steps before the back branch, whose test the copy then
    // makes as its slot left the registers.
    const uint32_t left_int = w.int_written & ~w.int_summed & ~w.chain.carried();
    bool ends = loop.may_end && !rotated && !measured && !alt && w.step_at[loop.counter] < loop.back &&
                !(left_int & ~static_cast<uint32_t>(forms.cached));
    for (int r = 1; r < 32 && ends; ++r)
        if (((left_int >> r) & 1) && !w.chain.holds(r)) ends = ((w.int_defined >> r) & 1) && w.is_word(r);
    const int after = ends ? kLanes - 1 : kLanes;
    // The commit: the stores pass by pass in their order, FCR31's O and U clear and its condition the last
    // compare's, the steps four times.
    std::string commit;
    // In a rotated pass, stores of one word on ways that exclude one another and together make every way back to
    // the entry are one store of the word each lane's way gives.
    for (size_t i = 0; rotated && i < w.accesses.size(); ++i) {
        LaneAccess& x = w.accesses[i];
        if (!x.store || x.guard.empty() || x.gone) continue;
        std::vector<size_t> same;
        for (size_t j = i; j < w.accesses.size(); ++j)
            if (w.accesses[j].store && !w.accesses[j].gone && w.accesses[j].base == x.base &&
                w.accesses[j].offset == x.offset && w.accesses[j].size == x.size)
                same.push_back(j);
        std::vector<int> blocks;
        for (const size_t j : same)
            blocks.push_back(w.accesses[j].block);
        if (same.size() < 2 || !rotated->once(blocks)) continue;
        std::string v = w.accesses[same.back()].value;
        for (size_t j = same.size() - 1; j-- > 0;)
            v = textf("lane_pick_w(%s, %s, %s)", w.accesses[same[j]].guard.c_str(), w.accesses[same[j]].value.c_str(),
                      v.c_str());
        x.value = w.fresh("lsm");
        w.body += textf("        const LaneW %s = %s;\n", x.value.c_str(), v.c_str());
        x.guard.clear();
        for (size_t j = 1; j < same.size(); ++j)
            w.accesses[same[j]].gone = true;
    }
    // Stores of one word in a pass: memory sees only the last of them in each lane once the group commits, so
    // they are one store of each lane's last value, in the lanes any of them ran in. That moves it against the
    // other bases' stores, whose bytes over the group must then lie apart from its base's.
    std::set<int> folded;
    for (size_t i = 0; dynamic_stores.empty() && i < w.accesses.size(); ++i) {
        LaneAccess& x = w.accesses[i];
        if (!x.store || x.gone || x.extent) continue;
        std::string v = x.value, g = x.guard;
        bool more = false;
        for (size_t j = i + 1; j < w.accesses.size(); ++j) {
            LaneAccess& y = w.accesses[j];
            if (!y.store || y.gone || y.extent || y.base != x.base || y.offset != x.offset || y.lane != x.lane ||
                y.size != x.size)
                continue;
            v = lane_forwarded(v, y.value, y.guard);
            g = y.guard.empty() || g.empty() ? std::string() : "(" + g + " | " + y.guard + ")";
            y.gone = more = true;
        }
        if (!more) continue;
        x.value = w.fresh("lsf");
        w.body += textf("        const LaneW %s = %s;\n", x.value.c_str(), v.c_str());
        x.guard = g.empty() ? g : w.fresh("lsg");
        if (!g.empty()) w.body += textf("        const LaneQ %s = %s;\n", x.guard.c_str(), g.c_str());
        folded.insert(x.base);
    }
    for (const int f : folded)
        for (const int b : keys) {
            int32_t flo = 0, fhi = 0, blo = 0, bhi = 0;
            if (b != f && range(f, true, flo, fhi) && range(b, true, blo, bhi))
                apart += textf(" && lane_apart(%s, %s, %s, %s)", w.guest(f, flo).c_str(), w.guest(f, fhi).c_str(),
                               w.guest(b, blo).c_str(), w.guest(b, bhi).c_str());
        }
    // Where a base's only stores are every word of a pass's record (16 bytes, or 8 where the lanes lie 8 apart),
    // in every lane: the lanes' words turned into records, a store a record (a pair of records at once), the
    // group's bytes of those stores apart from every other base's.
    std::vector<char> whole(w.accesses.size(), 0);
    for (const int r : keys) {
        std::vector<size_t> mine;
        bool plain = true, guarded = false;
        int32_t by = 0;
        for (size_t i = 0; i < w.accesses.size(); ++i)
            if (w.accesses[i].store && !w.accesses[i].gone && w.accesses[i].base == r) {
                const LaneAccess& x = w.accesses[i];
                plain = plain && !x.extent && x.size == 4 && (mine.empty() || x.lane == by);
                guarded = guarded || !x.guard.empty();
                by = x.lane;
                mine.push_back(i);
            }
        // Records of three words (12 bytes apart) store as three rows, each word where its lanes ran a store.
        if (guarded && by != 12) continue;
        if (!plain || (by != 8 && by != 12 && by != 16) || mine.size() != static_cast<size_t>(by / 4)) continue;
        int32_t lo = w.accesses[mine[0]].offset;
        for (const size_t i : mine)
            lo = std::min(lo, w.accesses[i].offset);
        std::vector<std::string> words(mine.size());
        for (const size_t i : mine) {
            const int32_t d = w.accesses[i].offset - lo;
            if (d % 4 || d / 4 >= static_cast<int32_t>(words.size()) || !words[d / 4].empty()) plain = false;
            else words[d / 4] = w.accesses[i].value;
        }
        if (!plain) continue;
        int32_t slo = 0, shi = 0;
        for (const int b : keys)
            if (b != r && range(b, true, slo, shi))
                apart += textf(" && lane_apart(%s, %s, %s, %s)", w.guest(r, lo).c_str(),
                               w.guest(r, lo + kLanes * by).c_str(), w.guest(b, slo).c_str(), w.guest(b, shi).c_str());
        for (const size_t i : mine)
            whole[i] = 1;
        if (by == 12) {
            std::string masks;
            for (const std::string& word : words)
                for (const size_t i : mine)
                    if (w.accesses[i].value == word)
                        masks += ", " + (w.accesses[i].guard.empty() ? std::string("kLaneAll") : w.accesses[i].guard);
            commit += textf("            lane_put_triples(%s, %s, %s, %s%s);\n", w.host(r, lo).c_str(), words[0].c_str(),
                            words[1].c_str(), words[2].c_str(), guarded ? masks.c_str() : "");
            continue;
        }
        if (by == 8) {
            commit += textf("            ram_put<LaneW8>(%s, lane_pairs(%s, %s));\n", w.host(r, lo).c_str(),
                            words[0].c_str(), words[1].c_str());
            continue;
        }
        commit += textf("            {\n                LaneW rows[4];\n                lane_columns(%s, %s, %s, %s, rows);\n",
                        words[0].c_str(), words[1].c_str(), words[2].c_str(), words[3].c_str());
        for (int k = 0; k < kLanes; ++k)
            commit += textf("                ram_put<LaneW>(%s, rows[%d]);\n", w.host(r, lo + k * by).c_str(), k);
        commit += "            }\n";
    }
    // A store of four consecutive words that no other store of the group can meet goes as one.
    for (size_t i = 0; i < w.accesses.size(); ++i) {
        const LaneAccess& x = w.accesses[i];
        if (!x.store || x.gone || whole[i] || !x.guard.empty() || x.lane != 4 || x.size != 4 || x.base == kDynamic)
            continue;
        bool alone = true;
        for (const LaneAccess& y : w.accesses)
            if (&y != &x && y.store)
                for (int k = 0; k < kLanes && alone; ++k) {
                    const int64_t d = int64_t(y.offset) + int64_t(k) * y.lane - x.offset;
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
            if (!x.store || x.gone || whole[i]) continue;
            const std::string put =
                x.base == kDynamic
                    ? textf("ram_put<uint32_t>(rdram + uint64_t(%s[%d]), %s[%d]);", x.at.c_str(), k, x.value.c_str(), k)
                : x.size == 4
                    ? textf("ram_put<uint32_t>(%s, %s[%d]);", w.host(x.base, x.offset + k * x.lane).c_str(),
                            x.value.c_str(), k)
                    : textf("ram_put<%s>(%s, %s(%s[%d]));", x.size == 1 ? "uint8_t" : "uint16_t",
                            w.host(x.base, x.offset + k * x.lane).c_str(), x.size == 1 ? "uint8_t" : "uint16_t",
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
    // (Four passes at once where the chain is affine in its carried register; the group that ends a batch runs it
    // pass by pass, whose other chain registers the copy then gets.)
    const std::string chain_serial =
        w.chain.text().empty() ? std::string() : "            for (int k = 0; k < 4; ++k) {\n" + w.chain.text() + "            }\n";
    const std::string chain_fast = w.chain.affine_text().empty() ? chain_serial : w.chain.affine_text();
    const size_t chain_at = commit.size();
    // I and D clear where every pass divides, or where some lane did.
    if (w.divides) {
        sums_end += "    if (groups) fcr31 &= ~kFpuInvalidOrDivide;\n";
    } else if (w.divides_some) {
        sums_start += "    bool lane_id_ran = false;\n";
        commit += "            lane_id_ran |= ((lane_id[0] | lane_id[1]) | (lane_id[2] | lane_id[3])) != 0;\n";
        sums_end += "    if (lane_id_ran) fcr31 &= ~kFpuInvalidOrDivide;\n";
    }
    // Registers only some ways write: the last lane's that wrote one.
    for (int r = 0; r < 32; ++r)
        if ((w.fpu_partial >> r) & 1) commit += lane_last_written_text(r);
    // O and U clear once any group committed.
    if (w.over_under) {
        sums_end += "    if (groups) fcr31 &= ~kFpuOverUnder;\n";
    } else if (w.over_under_some) {
        sums_start += "    bool lane_ou_ran = false;\n";
        commit += "            lane_ou_ran |= ((lane_ou[0] | lane_ou[1]) | (lane_ou[2] | lane_ou[3])) != 0;\n";
        sums_end += "    if (lane_ou_ran) fcr31 &= ~kFpuOverUnder;\n";
    }
    if (w.compares) commit += "            set_fpu_condition(fcr31, lc[3] != 0);\n";
    // The batch's last pass ran in lane 3: its registers go to the copy, each stored as the pass last writes it
    // (so that no lane's value lives to the commit): a value as its double, a word as itself. Only the group
    // that ends the batch stores them, a copy of the groups' text after their loop.
    std::string last, take, last_body;
    if (ends) {
        std::vector<std::pair<size_t, std::string>> puts;
        for (int r = 1; r < 32; ++r) {
            if (!((left_int >> r) & 1)) continue;
            if (w.chain.holds(r))
                last += textf("                lane_last.r[%d] = c%d;\n", r, r);
            else
                puts.emplace_back(w.last_at[r], textf("        lane_last.r[%d] = li%d[3];\n", r, r));
            take += (forms.word >> r) & 1 ? textf("            r%d = uint64_t(lane_last.r[%d]);\n", r, r)
                                          : textf("            r%d = uint64_t(int64_t(int32_t(lane_last.r[%d])));\n", r, r);
        }
        for (int r = 0; r < 32; ++r) {
            if (!(((w.fpu_written & ~w.summed) >> r) & 1)) continue;
            const bool word = (w.fpu_word >> r) & 1;
            puts.emplace_back(w.last_at[32 + r], word ? textf("        lane_last.f[%d] = lk%d[3];\n", r, r)
                                                      : textf("        lane_last.d[%d] = ld%d[3];\n", r, r));
            take += word ? textf("            f%d = lane_last.f[%d];\n            d%d = fpu_value(f%d);\n", r, r, r, r)
                         : textf("            d%d = lane_last.d[%d];\n            f%d = lane_float_bits(d%d);\n", r, r, r, r);
        }
        std::sort(puts.begin(), puts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        last_body = w.body;
        for (const auto& [at, text] : puts)
            last_body.insert(at, text);
        last = "            lane_last.ended = true;\n" + last + "            ++groups;\n";
    }
    // The general registers the groups read (bases and counter) and those they step, all locals of the copy.
    uint32_t named = 1u << loop.counter;
    for (const LaneAccess& x : w.accesses)
        named |= lane_key_registers(x.base);
    for (int r = 1; r < 32; ++r)
        if (w.step[r]) named |= 1u << r;
    named |= w.int_invariant | w.int_low;
    if (rotated) named |= (1u << rotated->bound) & ~1u;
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
            params += textf(", %suint32_t f%d, const double d%d", floats ? "" : "const ", r, r);
            args += textf(", f%d, d%d", r, r);
        }
    for (int r = 0; r < 32; ++r)
        if ((w.fpu_partial >> r) & 1) {
            params += textf(", uint32_t& f%d, double& d%d", r, r);
            args += textf(", f%d, d%d", r, r);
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
    if (ends) {
        params += ", LaneLast& __restrict lane_last";
        args += ", lane_last";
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
    // A rotated pass's groups count its ticks (loop_stop: the counter's bound).
    const std::string name = textf("lanes_%c%08X", copy, loop.head);
    t.helper = textf("#if KIRO_PASS_LANES\n%s[[gnu::noinline]] static uint32_t %s(uint8_t* __restrict "
                     "rdram, %suint32_t& fcr31, "
                     "const uint32_t loop_stop%s%s) {\n",
                     ft.open.c_str(), name.c_str(), rotated ? "PS2Runtime* rt, uint32_t& passes, " : "",
                     alt ? ", uint32_t& lane_measure_wait" : "", params.c_str());
    std::string opaque;
    for (int r = 0; r < 32 && floats; ++r)
        if ((w.fpu_invariant >> r) & 1) opaque += textf("    lane_opaque(f%d, d%d);\n", r, r);
    if (!canonical.empty()) opaque += "    const bool lane_entering = true" + canonical + ";\n";
    t.helper += ft.enter + opaque + sums_start + w.chain.locals() + "    uint32_t groups = 0;\n" +
                (alt ? alt->declare : "") + "    for (;" +
                (canonical.empty() ? std::string() : " lane_entering") + "; ++groups) {\n";
    // Once the bounds do not hold, the passes go on one by one.
    if (alt) t.helper += "        if (lane_recorded && !lane_measuring) break;\n";
    t.helper += "        if (!(" + w_enough(loop, w.forms, w, "loop_stop") + apart + ")) break;\n";
    const std::string opening = entering + declared + w.hoisted +
                                "        LaneQ lane_bad = {}, lc = {}, lane_ou = {}, lane_id = {};\n        LaneW lane_bad_words = {};\n"
                                "        LaneRange lane_range;\n" + (rotated ? "        LaneQ lane_ticks = {};\n" : "");
    const std::string fits =
        "        (void)lc;\n        (void)lane_ou;\n        (void)lane_id;\n        if (!lane_fits(lane_range, lane_bad, lane_bad_words)" + dynamic +
        ") break;\n";
    std::string inner = opening + w.body + fits;
    // The checkpoints the group's ticks reach must find nothing due: then they move the counts on at once.
    if (rotated) {
        inner += "        const uint64_t lane_passed = uint64_t((lane_ticks[0] + lane_ticks[1]) + (lane_ticks[2] + "
                 "lane_ticks[3]));\n"
                 "        if (!loop_ticks_free(runtime_start_block(rt), passes, lane_passed)) break;\n";
        commit += "            loop_ticks_pass(runtime_start_block(rt), passes, lane_passed);\n";
    }
    inner += adds;
    auto group = [&](const std::string& text, const std::string& done) {
        std::string g;
        for (size_t at = 0; at < text.size();) {
            const size_t nl = text.find('\n', at);
            g += "    " + text.substr(at, nl - at + 1);
            at = nl + 1;
        }
        for (size_t at = 0; at < done.size();) {
            const size_t nl = done.find('\n', at);
            g += done.substr(at + 4, nl - at - 3);
            at = nl + 1;
        }
        return g;
    };
    const std::string one_group = group(inner, std::string(commit).insert(chain_at, chain_fast));
    if (measured) {
        made->evaluate = lane_evaluate_text(w.shared_loads, w.bound_invariant, w.bounds);
        made->declare = lane_record_locals(w.loads, w_groups_left(loop, w.forms, w, "loop_stop"));
        made->group = one_group;
        t.helper = "measured";
        return t;
    }
    if (alt) {
        auto indent = [](const std::string& text) {
            std::string r;
            for (size_t at = 0; at < text.size();) {
                const size_t nl = text.find('\n', at);
                r += "    " + text.substr(at, nl - at + 1);
                at = nl + 1;
            }
            return r;
        };
        // The first group records; the later ones run measured where its bounds prove their forms. A measured
        // group whose words leave their bounds runs again with every test, and the passes then go on one by one.
        const std::string fits = "if (!lane_fits(lane_range, lane_bad, lane_bad_words)) break;";
        std::string measured_group = alt->group;
        const size_t at = measured_group.find(fits);
        if (at == std::string::npos) return {};
        measured_group.replace(at, fits.size(),
                               "if (!lane_fits(lane_range, lane_bad, lane_bad_words)) {\n"
                               "                lane_measuring = false;\n                goto lane_every_test;\n            }");
        t.helper += "        if (lane_measuring) {\n" + indent(measured_group) + "        } else {\n" +
                    "        lane_every_test:\n" + indent(one_group) + "            if (!lane_recorded) {\n" +
                    indent(indent(alt->evaluate)) + "            }\n        }\n";
    } else {
        t.helper += one_group;
    }
    t.helper += steps + "    }\n";
    // The group that runs the batch's last pass, where the groups left exactly four passes.
    if (ends) {
        t.helper += "    do {\n        if (!(" + w_enough(loop, w.forms, w, "loop_stop", after, "==") +
                    (canonical.empty() ? std::string() : " && lane_entering") + apart +
                    ")) break;\n";
        t.helper += group(opening + last_body + fits + adds, std::string(commit).insert(chain_at, chain_serial) + last);
        t.helper += "    } while (false);\n";
    }
    t.helper += (w.sums.empty() ? "" : "done:\n") + ft.leave + sums_end + "    return groups;\n}\n" + ft.close +
                "#endif\n";
    const std::string stop = rotated ? register_u32(rotated->bound, forms) : "loop_stop";
    const std::string enough_here = w_enough(loop, forms, w, stop, after);
    // The groups' passes' inner ticks (their back branches' ticks the batch took at its start).
    const uint32_t inner_ticks = pass_ticks(loop.inner) - 1;
    const std::string ticks =
        inner_ticks ? textf("        passes -= lane_groups * %uu;\n", kLanes * inner_ticks) : std::string();
    // A rotated pass's call stands at its entry, where every pass comes: after a call whose first group did not
    // commit, the next tries wait for twice as many passes as the last (at most 64).
    t.call = "#if KIRO_PASS_LANES\n" +
             (rotated ? std::string("    if (KIRO_UNLIKELY(rotated_wait != 0)) {\n        --rotated_wait;\n    } else ")
                      : std::string("    ")) +
             "if (KIRO_UNLIKELY(" + enough_here + ")) {\n        uint32_t lane_fcr31 = " + fcr31 + ";\n" + sum_in +
             (ends ? "        LaneLast lane_last;\n" : "") +
             (alt ? textf("        const uint32_t lane_groups = lane_measure_wait == 0 && %s >= kLaneMeasuredGroups ? "
                          "%s%s(rdram, %slane_fcr31, %s, lane_measure_wait%s) : (lane_measure_wait -= lane_measure_wait != 0, 0u);\n",
                          w_groups_left(loop, forms, w, stop).c_str(), ft.scope.c_str(), name.c_str(),
                          rotated ? "rt, passes, " : "", stop.c_str(), args.c_str())
                  : textf("        const uint32_t lane_groups = %slanes_%c%08X(rdram, %slane_fcr31, %s%s);\n",
                          ft.scope.c_str(), copy, loop.head, rotated ? "rt, passes, " : "", stop.c_str(), args.c_str())) +
             "        " + fcr31 + " = lane_fcr31;\n" + sum_out + back + ticks +
             (ends ? "        if (KIRO_UNLIKELY(lane_last.ended)) {\n" + take + kLaneEnd + "\n        }\n" : std::string()) +
             (rotated ? std::string("        rotated_wait = lane_groups ? 0u : rotated_skip;\n"
                                    "        rotated_skip = lane_groups ? 1u : rotated_skip < 32u ? 2u * rotated_skip : 64u;\n")
                      : lane_retry_text(enough_here, at_back(loop, forms, w), loop.step)) +
             "    }\n#endif\n";
    return t;
}

} // namespace

LaneText lane_group_text(const ProgramAnalysis& analysis, const LaneLoop& loop, const RegisterForms& forms,
                         const std::string& fcr31, char copy, const LaneFacts* facts) {
    const LaneText plain = group_text(analysis, loop, forms, fcr31, copy, facts, false, nullptr, nullptr);
    // Measured groups only where groups with every test do not pay (a proven copy of FPU work alone): beside those,
    // a second function of groups measured slower (its records, the call's choice), and copies with inner copies
    // run few groups a call.
    MeasuredGroups measured;
    if (!plain.helper.empty() || !loop.inner.empty() ||
        group_text(analysis, loop, forms, fcr31, copy, facts, true, nullptr, &measured).helper.empty())
        return plain;
    return group_text(analysis, loop, forms, fcr31, copy, facts, false, &measured, nullptr);
}

} // namespace kiro
