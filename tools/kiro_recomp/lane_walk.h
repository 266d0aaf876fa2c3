// The walk of a counted loop copy's pass that makes the text of its groups of four passes (lane_copy.h): the
// state the pieces share, and the pieces.
#pragma once

#include "tools/kiro_recomp/lane_batches.h"
#include "tools/kiro_recomp/lane_bounds.h"
#include "tools/kiro_recomp/lane_chain.h"
#include "tools/kiro_recomp/lane_copy.h"
#include "tools/kiro_recomp/lane_gather.h"
#include "tools/kiro_recomp/text_format.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kiro::lane_walk {

constexpr int kLanes = 4;

// The text of an or (or a sum) of a lane vector's first n lanes, as a tree of pairs.
std::string lane_tree(const std::string& v, const char* op, int n);

// An access of one pass: off base (-1: none; from 32 on, two registers' sum, base_key), at offset bytes from
// the base's value at the group's first pass, plus lane bytes a lane; a gathered one (extent) anywhere up to
// extent bytes past that, by lane.
struct LaneAccess {
    int base = 0;
    int32_t offset = 0;
    int32_t lane = 0;
    int32_t extent = 0;
    bool store = false;
    uint32_t size = 4; // a store's bytes a lane (bytes and halfwords store the low bits of a word's lanes)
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
    // The passes a group takes (kLanes, or eight in float lanes: lane_floats_text).
    int width = kLanes;
    // A pass's 16-byte record as a vector.
    const char* row_type() const { return width == kLanes ? "LaneW" : "LaneRow"; }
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
    // ACC in the lanes (lacc): every pass writes it before it reads it, and a group that commits gives the
    // context the last lane's, its overflow mark clear (every lane took the fast paths).
    bool acc_defined = false;
    // HI and LO in the lanes (lhi, llo): the same of MULT and MULTU's products, given back as sign-extended
    // words.
    bool hilo_defined = false;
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
    // start (hoisted); declares: the block declared another such name, so it runs in every group. recast: it
    // moved a register's other lanes to the other kind (words or values), so it runs in every group too.
    std::string hoisted;
    bool hoisting = false, declares = false, recast = false;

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
    // write() gives its register, and the invariant registers' bounds read. A register holding words has the
    // bound of the values they enter as where one is known (a zero moved in), none where not (an integer). In
    // both walks: the loads so far (each one's record and bound by its number); recording: the walk of the
    // groups that record them. ahead: the records of loads every pass runs are taken ahead of the groups
    // (beside groups with every test that pay: there the measured ones must hold on the groups' own data to
    // gain).
    bool measured = false, recording = false, ahead = false;
    std::array<std::string, 32> lb{};
    std::string bounds, next_bound;
    uint32_t bound_invariant = 0;
    int measured_ops = 0, bound_names = 0, loads = 0;
    // The tests the measured forms take out (a range test and the product's or sum's own: 2; the own one
    // alone: 1) and those their loads add (beside a tested load's: 1; beside a proven one's: 2).
    int measured_saved = 0, measured_cost = 0;
    std::vector<LaneLoadRecord> load_records; // per load: what its record knows (lane_bounds.h)
    std::string bound_of(int r) {
        if ((fpu_written >> r) & 1) return lb[r];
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
        // Into a register whose lanes hold words (a zero moved in on the way before a clamp): the other lanes'
        // words as the values they are, a zero in the lanes chosen, so that every lane holds a value from here.
        if (((fpu_defined >> fd) & 1) && ((fpu_word >> fd) & 1)) {
            body += textf("        ld%d = lane_pick(%s, %s, lane_enter(lane_pick_w(%s, LaneW{}, lk%d), lane_bad_words));\n",
                          fd, g.c_str(), d.c_str(), g.c_str(), fd);
            if ((fpu_partial >> fd) & 1) body += textf("        lane_w%d |= %s;\n", fd, g.c_str());
            last_at[32 + fd] = body.size();
            fpu_word &= ~(1u << fd);
            recast = true;
            return true;
        }
        // The other lanes would keep the last pass's value, which must be of the same kind.
        if (!((fpu_defined >> fd) & 1) || ((fpu_word >> fd) & 1)) return false;
        body += textf("        ld%d = lane_pick(%s, %s, ld%d);\n", fd, g.c_str(), d.c_str(), fd);
        if ((fpu_partial >> fd) & 1) body += textf("        lane_w%d |= %s;\n", fd, g.c_str());
        last_at[32 + fd] = body.size();
        return true;
    }
    // A general register's offset at this point of the pass from its value at the head.
    int32_t moved(int r, uint32_t at) const {
        if (const auto it = leaf_at.find(at); it != leaf_at.end()) at = it->second;
        if (stepped) {
            const auto it = stepped->find(at);
            return it != stepped->end() && ((it->second >> r) & 1) ? step[r] : 0;
        }
        return step[r] && step_at[r] < at ? step[r] : 0;
    }
    // Where a leaf's places run in the pass (lane_leaf_positions), for the steps before them.
    std::map<uint32_t, uint32_t> leaf_at;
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
    // A word result into fd (CVT.W.S, MTC1); integer: a conversion's, which the pass reads back as a word.
    // next_bound: the bound of the value the word enters as, where known.
    bool write_word(int fd, const std::string& w, bool integer = false) {
        if ((summed >> fd) & 1) return false;
        std::string nb;
        nb.swap(next_bound);
        if (integer) nb.clear();
        const std::string g = guard();
        lb[fd] = g.empty() || lb[fd].empty() || nb.empty()
                     ? (g.empty() ? nb : std::string())
                     : new_bound(textf("lane_bound_join(%s, %s)", lb[fd].c_str(), nb.c_str()));
        if (g.empty()) {
            body += textf("        lk%d = %s;\n", fd, w.c_str());
            if ((fpu_partial >> fd) & 1) body += textf("        lane_w%d = kLaneAll;\n", fd);
            last_at[32 + fd] = body.size();
            fpu_defined |= 1u << fd;
            fpu_word |= 1u << fd;
            fpu_words |= 1u << fd;
            return true;
        }
        // A rotated pass's register that the ways before did not all write, given a word as a value (a zero
        // moved in on one way): as a value written there.
        if (loop.rotated && !integer && !((fpu_defined >> fd) & 1) && !((fpu_word >> fd) & 1) &&
            !((fpu_words >> fd) & 1)) {
            body += textf("        ld%d = lane_pick(%s, lane_enter(lane_pick_w(%s, %s, LaneW{}), lane_bad_words), ld%d);\n"
                          "        lane_w%d |= %s;\n",
                          fd, g.c_str(), g.c_str(), w.c_str(), fd, fd, g.c_str());
            fpu_partial |= 1u << fd;
            fpu_here |= 1u << fd;
            return true;
        }
        if (!((fpu_defined >> fd) & 1)) return false;
        // A conversion's integer into a register whose other lanes hold values: every lane's bits as words from
        // here (an integer's bits are rarely a value the lanes could take in).
        if (integer && !((fpu_word >> fd) & 1)) {
            body += textf("        lk%d = lane_pick_w(%s, %s, lane_bits(ld%d));\n", fd, g.c_str(), w.c_str(), fd);
            if ((fpu_partial >> fd) & 1) body += textf("        lane_w%d |= %s;\n", fd, g.c_str());
            last_at[32 + fd] = body.size();
            fpu_word |= 1u << fd;
            fpu_words |= 1u << fd;
            recast = true;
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
            std::string each = "0u";
            for (int k = 1; k < width; ++k)
                each += textf(", %uu", k * by);
            v = textf("(LaneW{%s} + uint32_t(r%d + %uu))", each.c_str(), r, static_cast<uint32_t>(moved(r, here())));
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

// lane_arithmetic.cpp: FPU and word arithmetic, and the instructions whose general register results the
// lanes hold (integer()).
bool arithmetic(Walk& w, const Instruction& in);
bool integer(Walk& w, const Instruction& in);
bool writes_word_lanes(Op op);
// lane_accumulator.cpp: the ACC forms (MULA, ADDA, SUBA, MADDA, MSUBA, MADD, MSUB) and RSQRT.S.
bool accumulator(Walk& w, const Instruction& in);
bool reciprocal_root(Walk& w, const Instruction& in);
// lane_products.cpp: MULT and MULTU (HI, LO and rd), MFHI and MFLO.
bool product(Walk& w, const Instruction& in);
// lane_access.cpp: a load or a store of each lane.
bool access(Walk& w, const Instruction& in, uint32_t a, size_t order);
// lane_walk.cpp: the instruction's lanes, and what its general register result then holds as an address (none
// where only some lanes take it).
bool one(Walk& w, const Instruction& in, uint32_t a, size_t& order);
// lane_rotated_walk.cpp: inner loops' back branches, the counter's tests and a rotated pass's blocks.
bool inner_test(Walk& w, const Instruction& in, const UnrolledLoop& u, uint32_t copy);
std::string at_back(const LaneLoop& loop, const RegisterForms& forms, const Walk& w);
std::string w_enough(const LaneLoop& loop, const RegisterForms& forms, const Walk& w, const std::string& stop,
                     int after = 0, const char* test = ">=");
// after, per: the passes a group takes where 0 (1: the passes that follow the current one).
std::string w_groups_left(const LaneLoop& loop, const RegisterForms& forms, const Walk& w, const std::string& stop,
                          int per = 0);
bool walk_rotated(Walk& w, const ProgramAnalysis& analysis, const RotatedPass& pass, size_t& order);

// The measured groups of a walk (lane_bounds.h): the helper's records and bounds, their evaluation once the
// first group committed, and one measured group's text. keep: the groups with every test pay where the bounds
// do not hold, and run then: plain_call, their call.
struct MeasuredGroups {
    std::string declare, evaluate, group;
    bool keep = false;
    // floats: the measured groups' lanes are host floats (those beside them must be too); doubles: asked for
    // doubles, where the groups beside them cannot take floats.
    bool floats = false, doubles = false;
    std::string plain_call;
    std::string plain_tail; // and the last group's call after it
};

// measured: the walk that makes the measured groups (into *made); alt: those groups, which the helper runs while
// a stretch's bounds hold, this walk's groups elsewhere. lanes: the passes a group takes; eight only in float
// lanes, as groups that go before those of four (which take what they leave: no last group of their own).
LaneText group_text(const ProgramAnalysis& analysis, const LaneLoop& loop, const RegisterForms& forms,
                    const std::string& fcr31, char copy, const LaneFacts* facts, bool measured,
                    const MeasuredGroups* alt, MeasuredGroups* made, int lanes = kLanes);

} // namespace kiro::lane_walk
