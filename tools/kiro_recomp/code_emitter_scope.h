// What the parts of the code emitter share inside one function's emission: the function's scope with its
// text and register forms, the plans of checked runs and loops, and the small text helpers.
#pragma once

#include "tools/kiro_recomp/code_emitter.h"

#include "tools/kiro_recomp/dot_nest.h"
#include "tools/kiro_recomp/hilo_liveness.h"
#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/loop_plan.h"
#include "tools/kiro_recomp/loop_ranges.h"
#include "tools/kiro_recomp/register_liveness.h"
#include "tools/kiro_recomp/text_format.h"

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <set>
#include <array>

namespace kiro {

namespace {

constexpr uint8_t kRa = 31;
constexpr uint32_t kFirstGeneratedSlot = 20;
constexpr uint32_t kTableEnd = 0x01000000;

inline std::string label(uint32_t a) {
    return textf("L_%08X", a);
}

inline std::string sanitize(const std::string& name) {
    std::string s;
    for (char ch : name)
        s.push_back((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ? ch
                                                                                                     : '_');
    return s.substr(0, 64);
}

// An instruction after which the next address is never reached by falling through.
inline bool ends_flow(const Instruction* in) {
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

inline bool links(const Instruction& in) {
    return in.link || in.flow == Flow::Call || in.flow == Flow::CallRegister;
}

inline const char* loop_test_name(LoopWhile w) {
    static const char* const kTests[] = {"kLoopWhileNe", "kLoopWhileEq", "kLoopWhileLt",
                                         "kLoopWhileLe", "kLoopWhileGt", "kLoopWhileGe"};
    return kTests[static_cast<int>(w)];
}

// The label where a chain of branches that comes back to itself goes round again.
inline std::string chain_label(uint32_t origin, size_t level) {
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
    std::vector<HiLoAfter> hilo;             // per instruction: what is read of HI/LO after it (hilo_after)
    uint64_t all = 0;                        // every register the function holds in locals somewhere
    std::map<std::pair<uint64_t, uint32_t>, uint32_t> exit_blocks; // forms -> number of their exit block
    RegisterForms regs;
    bool reachable = true; // the current point has an edge into it
    uint32_t chain_end = 0; // the end of the loop whose text is marked for the chain forms (chain_mode.h)
    std::map<uint32_t, uint32_t> chain_loops; // the loops that may take them, by head
    std::string out;
    bool dispatch = false; // an indirect jump needs the entry switch at the end
    size_t count = 0;
    const Instruction* last = nullptr; // the last instruction emitted in address order
    bool exit_used = false;            // some path leaves through kiro_exit
    bool loops = false;                // a backward branch counts loop passes
    uint32_t fast_head = 0, fast_end = 0; // the body of the loop whose checked copy is being emitted
    // Which checked copy: 'F' the one with every test, 'P' the one whose ranges the way in proved (proof), 'T'
    // that one where the way in also found its tables' words with bit 1 clear (measured: LoopProof's
    // measured_loads give such words), 'G' the second proven one at a wider width (LoopCheck::wide).
    char copy = 'F';
    bool measured = false;
    bool wide_copy = false;
    const LoopProof* proof = nullptr;
    bool proof_flags = false; // that copy's O and U stay clear from its way in on (LoopProof::flags_clear)
    // Or, in a copy that does not count its passes, from the writer here on in each pass: the first one, which
    // every pass reaches before any branch, clears them, and the others leave them.
    uint32_t first_clear = 0;
    bool proof_broken = false; // a form that writes O and U came out with its own test: make it again
    std::set<uint32_t> mid_entries;       // labels whose checked way in (M_) is placed
    // The labels whose way in for branches before the loop (B_) is placed, and those the whole function places,
    // from its emission before: a branch emitted before the loop (gcc's jump into a rotated loop) enters there.
    std::set<uint32_t> before_entries, before_ahead;
    std::vector<LoopPlan::Detour> fast_detours; // and the blocks past it that copy holds
    std::vector<LoopPlan::Detour> held_past;    // the blocks past every loop so far that its copies hold
    uint32_t loop_direct = 0;          // the bases that copy's check found in plain RDRAM for every pass
    std::set<uint32_t> loop_direct_at; // and the accesses of bases it checked only there (LoopPlan::partial)
    uint32_t loop_index_bases = 0;     // registers that check found at most RDRAM's end (kIndexBaseBits)
    std::array<uint8_t, 32> loop_offset_from{}; // per base built from one of those: that register
    uint32_t loop_rising = 0;          // bases stepping up that check found inside RDRAM for every pass
    uint32_t loop_constants = 0;       // FPU registers that check found holding loop_constant_bits
    std::array<uint32_t, 32> loop_constant_bits{};
    // In a checked copy that counts its own passes (loop_left, loop_stop): its back branch and counter.
    uint32_t counted_back = 0;
    int counted_counter = 0;
    int32_t counted_step = 0;
    uint32_t counted_step_at = 0; // where that counter steps
    bool ahead = false; // that copy reaches the host only at its checkpoints: they may skip free batches
    // Registers that copy writes, held in 32-bit locals of its own between checkpoints (so the host compiler
    // sees plain 32-bit counters and sums it can vectorise); broken: one of them left the word form.
    uint32_t strip = 0;
    bool strip_broken = false;
    // A proven copy's running sums held as host floats under round toward zero (zero_rounding.h); zero_broken:
    // one of them took another form, so the copy is made again without (zero_off).
    uint32_t zero_sums = 0;
    bool zero_broken = false, zero_off = false;
    // A proven copy run as a whole under round toward zero (zero_mode.h); off: made again without.
    bool zero_mode = false, zero_mode_off = false, zero_mode_broken = false;
    // A proven copy that ticks as the loop's own copy does runs a pass whose countdown cannot meet a checkpoint
    // at its inner ticks in a second body of its own (quiet_ticks: those ticks counted on the ways out of the
    // inner copies), its labels marked (copy_mark); off: made again without, where the bodies did not agree or
    // an inner copy leaves otherwise.
    bool quiet_ticks = false, quiet_off = false, quiet_broken = false;
    char copy_mark = 0;
    // Where the copy's passes stop for the batch: the host's rounding back, the sums' registers from the floats.
    std::string zero_leave() const {
        if (!zero_sums) return {};
        std::string t = "        fpu_round_zero_leave(loop_mxcsr);";
        for (int r = 0; r < 32; ++r)
            if ((zero_sums >> r) & 1) t += textf(" f%d = fpu_sum_zero_bits(loop_z%d); d%d = loop_z%d;", r, r, r, r);
        return t + "\n";
    }
    bool counts = false; // some checked copy counts its own passes
    // The checked copy being emitted holds FCR31 in the local fcr31, which every way out of it stores.
    bool fcr31_local = false;
    bool fcr31_used = false; // some copy does
    // In a quiet copy that holds it, the form that writes O and U last in every pass (see Fcr31Use::pass);
    // 0: none, every form clears them itself.
    uint32_t pass_writer = 0;
    bool pass_used = false; // some copy has one
    std::string helpers;    // functions of the function's own that its text calls (lane_copy.h)
    LaneFacts* lane_facts = nullptr; // while a counted copy is emitted: what each instruction's form knew
    bool lane_waits = false;         // some copy's groups retry after a failing group (lane_wait)
    bool lane_measures = false;      // some copy's groups are measured ones (lane_measure_wait, lane_bounds.h)
    // In a proven copy: which instructions it emitted and which of those may leave it, the compares whose reader
    // branch took their bool (fpu_cc) and that reader, and the reader still to come.
    std::set<uint32_t> cc_emitted, cc_leaving;
    std::map<uint32_t, uint32_t> cc_read;
    uint32_t cc_compare = 0, cc_reader = 0;
    bool cc_used = false; // some compare writes fpu_cc
    const RotatedPass* rotated_pass = nullptr; // the pass whose groups emit_lane_group makes (rotated_loop.h)
    // A counted copy's back branch past its slot, once the batch's last pass is done (its condition, the text
    // that stores FCR31 and goes round, and the forms there): a group that ran that pass goes on there.
    struct LaneEnd {
        bool known = false;
        std::string cond, rest;
        RegisterForms forms;
    };
    LaneEnd lane_end;
    bool rotated_waits = false; // some rotated pass's call waits after a group that did not commit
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
    uint32_t inlined = 0; // leaf calls run in place so far (each body's labels its own)
    // The body of the leaf being run in place, [start, end): its code follows on as the function's own does.
    uint32_t leaf_start = 0, leaf_end = 0;
    // Scans kept across ways into a loop (scan_memo.h): memos_on, the function counts the events that may
    // change RDRAM in its local scan_era (memo_clear); memos, the memos its loops' ways in read, and the
    // heads of those loops; memos_wanted, some way in would read one (the function is made again with them).
    bool memos_on = false;
    mutable bool memos_wanted = false;
    mutable std::set<std::string> memos;
    mutable std::set<uint32_t> memo_heads;
    // Each memo's table, [base + lo, base + hi), by name; and where the function's code may first run with a memo
    // made (the first loop with one, or the start of the widest branch back around it): before that, nothing
    // need note what it does.
    struct MemoTable {
        int32_t lo = 0, hi = 0;
    };
    mutable std::map<std::string, MemoTable> memo_tables;
    uint32_t memo_zone = 0;
    // The statement that starts a new era, where the function keeps memos; empty elsewhere.
    std::string memo_clear() const { return memos_on ? "++scan_era; " : ""; }
    // The proven copy of the only loop with memos, whose way in found its stores apart from what the memos
    // keep (or ended the memos they reach): its stores, its groups' included, need not note them.
    bool memo_own_copy() const {
        return copy == 'P' && proof && memo_heads.size() == 1 && *memo_heads.begin() == fast_head;
    }
    // The host's mode kept across the function's ways into proven copies (host_mode.h): mode_kept, the function
    // counts the events that may run host code in its local host_era, and a way in reads MXCSR only where that
    // moved since the last read; mode_wanted, some way in reads the mode (the function is made again with it).
    bool mode_kept = false;
    mutable bool mode_wanted = false;
    std::string host_clear() const { return mode_kept ? "++host_era; " : ""; }
    // The way in's test of the mode; nested: the loop lies in another, whose passes come to the way in again
    // (elsewhere keeping the mode saves no read).
    std::string host_mode_test(bool nested) const {
        mode_wanted = mode_wanted || nested;
        return mode_kept && nested ? "fpu_host_rounds_to_nearest(host_mode, host_mode_era, host_era)"
                                   : "fpu_host_rounds_to_nearest(host_mode)";
    }
    // A tick's arguments from `args` on (its opening parenthesis and first arguments), with the eras it notes
    // and the name's suffix of the form that notes them: "_noting(" where a checkpoint that reached the host
    // starts a new era.
    std::string tick_noting(const std::string& args) const {
        if (!memos_on && !mode_kept) return args + ")";
        std::string t = "_noting" + args;
        if (memos_on) t += ", scan_era";
        if (mode_kept) t += ", host_era";
        return t + ")";
    }
    // Where host code may have run: RDRAM may have changed too.
    std::string host_ran() const { return memo_clear() + host_clear(); }
    // Going from a copy that skips free checkpoints into code that ticks plainly.
    std::string ahead_settled() const { return ahead ? "loop_ahead_settle(rt, passes, loop_ahead); " : ""; }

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
    // The inner loop whose copies of its body the checked copy is emitting, and which copy (inner_unroll.h).
    uint32_t unrolled_head = 0, unrolled_end = 0, unrolled_pass = 0;
    std::set<uint32_t> inner_checks; // such inner loops' heads whose own copy's check has a way in (I_)
    // Inside the checked copy, its own labels (inside an inner loop's copy, that copy's own).
    // The copy's head keeps its label in either body.
    std::string label_of(uint32_t a) const {
        const std::string mark = copy_mark ? std::string(1, copy_mark) : std::string();
        if (a >= unrolled_head && a < unrolled_end) return textf("%c%s%u_%08X", copy, mark.c_str(), unrolled_pass, a);
        if (!in_copy(a)) return label(a);
        return textf("%c%s_%08X", copy, a == fast_head ? "" : mark.c_str(), a);
    }
    // Whether the checked copy being emitted holds its own copy of the instruction at a.
    bool in_copy(uint32_t a) const {
        bool fast = a >= fast_head && a < fast_end;
        for (const LoopPlan::Detour& d : fast_detours)
            fast = fast || (a >= d.start && a < d.end);
        return fast;
    }
    // Where a checked copy that counts its passes starts a batch of them.
    std::string restart_label(uint32_t head) const {
        return textf("%s_%08X", copy == 'P' ? "Q" : copy == 'T' ? "U" : copy == 'G' ? "H" : "R", head);
    }
    // Where a branch to a goes: a label inside a loop's body that has a checked way in (M_) is entered
    // through it from outside the checked copy.
    std::string target_of(uint32_t a) const {
        if (in_copy(a)) return label_of(a);
        if (mid_entries.count(a)) return textf("M_%08X", a);
        return before_ahead.count(a) ? textf("B_%08X", a) : label_of(a);
    }
    HiLoAfter hilo_at(uint32_t a) const {
        const size_t i = (a - f.start) / 4;
        return in_function(a) && i < hilo.size() ? hilo[i] : HiLoAfter::Read;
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
        // Out of an inner copy of a quiet pass: the ticks of the copies before it, at once.
        if (quiet_ticks && unrolled_pass > 1 && (label < unrolled_head || label >= unrolled_end))
            t = textf("loop_quiet_ticks(rt, passes, %uu); ", unrolled_pass - 1) + t;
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

// A straight run from a: plain instructions without labels, branches or calls. Its accesses off a base that
// nothing in the run writes before them are checked once, before the run; the run is worth it when that
// check saves at least two of the accesses' own.
struct CodeEmitter::CheckedRun {
    uint32_t end = 0;
    std::string condition;
    uint32_t bases = 0;
};

// A loop whose body runs forward to one branch back to its head, with a test that bounds its passes or bases
// that need none (plan_loop in loop_plan.cpp): the accesses it covers are checked once on the way in, for all
// passes, and a second copy of the loop runs them in place. The loop's own copy stays for every other way in
// (a resumption after a checkpoint) and for a check that fails, so a fault happens at the same instruction
// with the same registers either way.
struct CodeEmitter::LoopCheck {
    uint32_t head = 0, end = 0; // end: past the back branch's delay slot
    std::string condition;      // statements that go to the checked copy
    uint32_t bases = 0;
    std::set<uint32_t> direct_at; // the checked accesses of partly checked bases
    uint32_t lane_bases = 0;      // the bases whose accesses the lanes take as checked
    uint32_t index_bases = 0;   // registers that no pass writes, to which an index of known range is added
    std::array<uint8_t, 32> offset_from{}; // per base so built: that register
    uint32_t rising = 0;        // bases that step up by a constant, checked over every pass
    uint32_t fpu_constants = 0; // FPU registers the check found holding these bits, which no pass writes
    std::array<uint32_t, 32> fpu_constant_bits{};
    std::vector<LoopLeafCall> calls; // leaves the pass runs in place
    // A copy that counts its own passes: from n on the way in, in place of a countdown at every back edge.
    uint32_t back = 0; // its back branch; 0: it ticks as the loop's own copy does
    int counter = 0;
    int32_t step = 0;
    uint32_t step_at = 0; // where the counter steps
    bool late = false;
    bool quiet = false; // no instruction of the body reaches the host
    uint32_t written = 0; // the general registers the body writes
    std::vector<LoopPlan::Detour> detours;
    std::vector<UnrolledLoop> unrolled; // inner loops the checked copies run as copies of their bodies
    std::map<uint32_t, std::string> mid_checks; // by label inside the body: the check of a way in there
    // The way in there for branches before the loop (B_): into the proven copy, or on in the loop's own copy,
    // whose head's check may enter it after the pass.
    std::map<uint32_t, std::string> before_checks;
    // The copy of the pass's first part past the back branch (mid_entry_checks), [end, tail_end), that the
    // checked copy holds too: its branch back goes on in the copy, its way out to tail_end.
    uint32_t tail_end = 0;
    LoopProof proof; // the copy whose ranges the way in proves, where there is one (proof.k)
    LoopProof wide;  // a second one at a wider width, entered where proof's way in fails (wide_proof.h)
};

} // namespace kiro
