// The code emitter: one guest function into its native function (its locals, its body step by step).
#include "tools/kiro_recomp/code_emitter_scope.h"
#include "tools/kiro_recomp/chain_mode.h"
#include "tools/kiro_recomp/leaf_inline.h"
#include "tools/kiro_recomp/span_memo.h"

namespace kiro {

CodeEmitter::CodeEmitter(const ProgramAnalysis& analysis, std::vector<std::string> host_names,
                         const std::vector<std::string>& handler_names)
    : analysis_(analysis), host_names_(std::move(host_names)),
      handler_names_(handler_names.begin(), handler_names.end()) {
    // Not a function the host takes by its name (a host function or a named handler), nor one that ends by
    // jumping to such a function or to one past the slots.
    auto own = [&](const GuestFunction& f) {
        return !(f.shared_name && (host_slot_of(f.name) >= 0 || !handler_name_of(f.name).empty()));
    };
    for (const GuestFunction& f : analysis_.functions)
        if (InlineLeaf leaf; inline_leaf(analysis_, f.start, leaf) && own(f) &&
                             std::all_of(leaf.tails.begin(), leaf.tails.end(), [&](auto* t) { return t->start < kTableEnd && own(*t); }))
            in_place_[f.start] = leaf;
}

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

void CodeEmitter::emit_body(FunctionScope& s) {
    const GuestFunction& f = s.f;
    uint32_t a = f.start;
    // The loops whose checked copies come at their ends: one, and inside it the inner loops its copies run as
    // copies of their bodies, which the loop's own copy runs with their own checks.
    std::vector<LoopCheck> open;
    auto inner_of = [&](uint32_t head) {
        return !open.empty() && std::any_of(open.back().unrolled.begin(), open.back().unrolled.end(),
                                            [&](const UnrolledLoop& u) { return u.head == head; });
    };
    // A marked loop that something else takes a part of (a checked copy, a run past its end) keeps its text.
    auto drop_chain = [&]() {
        const size_t plain = s.out.rfind(kChainBegin), falls = s.out.rfind(kChainBeginFalls);
        if (plain != std::string::npos && (falls == std::string::npos || plain > falls))
            s.out.erase(plain, std::string(kChainBegin).size());
        else if (falls != std::string::npos)
            s.out.erase(falls, std::string(kChainBeginFalls).size());
        s.chain_end = 0;
    };
    auto close_chain = [&]() {
        if (!s.chain_end || a < s.chain_end) return;
        if (a > s.chain_end) return drop_chain();
        s.out += s.reachable ? kChainEndFalls : kChainEnd;
        s.chain_end = 0;
    };
    while (a && a < f.end) {
        close_chain();
        while (!open.empty() && a == open.back().end) {
            emit_checked_loop(s, open.back());
            open.pop_back();
        }
        const LoopCheck none;
        const LoopCheck& loop = open.empty() ? none : open.front();
        if (s.nest_open && a == s.nest.end) join_dot_nest(s);
        if (s.labels.count(a)) {
            LoopCheck planned;
            // Code in the blocks past an earlier loop that its checked copies hold is no loop of its own.
            auto held = [&](uint32_t from, uint32_t to) {
                return std::any_of(s.held_past.begin(), s.held_past.end(),
                                   [&](const LoopPlan::Detour& d) { return from < d.end && d.start < to; });
            };
            auto holds_held = [&](const LoopCheck& l) {
                return held(l.head, l.end) || std::any_of(l.detours.begin(), l.detours.end(), [&](const LoopPlan::Detour& d) {
                           return held(d.start, d.end);
                       });
            };
            bool taken = true;
            if ((open.empty() || inner_of(a)) && plan_loop(s, a, planned) && !holds_held(planned)) {
                if (s.chain_end) drop_chain();
                // A head that nothing falls into (gcc's side block before the loop's test, reached only by
                // branches) takes the check behind its label, so every branch to it may enter the copy.
                const bool behind = !s.reachable;
                if (behind) {
                    place_label(s, a);
                } else {
                    s.out += "    " + s.edge(a) + "\n";
                    s.regs = {s.resident_at(a), s.assumed(a)};
                    // The enclosing loop's copies go on here where the pass count is not the one they hold.
                    if (inner_of(a)) {
                        s.out += textf("I_%08X:;\n", a);
                        s.inner_checks.insert(a);
                    }
                }
                LoopCheck checked;
                plan_loop(s, a, checked); // the check reads the registers in the forms at the head
                s.out += checked.condition;
                s.held_past.insert(s.held_past.end(), checked.detours.begin(), checked.detours.end());
                open.push_back(checked);
                if (behind) {
                    a = emit_step(s, a);
                    continue;
                }
                s.reachable = false;
            } else if (open.empty() && !s.nest_open && s.reachable &&
                       plan_dot_nest(analysis_, f, s.labels, s.resident, a, s.nest)) {
                if (s.chain_end) drop_chain();
                // Only the way in from before tries the whole nest: a lane's branch back comes from one that
                // could not be run whole.
                s.out += "    " + s.edge(a) + "\n";
                s.regs = {s.resident_at(a), s.assumed(a)};
                emit_dot_nest(s);
            } else if (loop.head && a > loop.head && a < loop.end && loop.mid_checks.count(a)) {
                // The checked way in from outside the body; what falls through here goes on in this copy.
                if (s.reachable) s.out += "    " + s.edge(a) + "goto " + s.label_of(a) + ";\n";
                s.regs = {s.resident_at(a), s.assumed(a)};
                if (auto before = loop.before_checks.find(a); before != loop.before_checks.end()) {
                    s.out += textf("B_%08X:;\n", a) + before->second;
                    s.out += "    " + s.edge(a) + "goto " + s.label_of(a) + ";\n";
                    s.before_entries.insert(a);
                }
                s.out += textf("M_%08X:;\n", a) + loop.mid_checks.at(a);
                s.out += "    " + s.edge(a) + "\n";
                s.mid_entries.insert(a);
                s.reachable = true;
            } else {
                taken = false;
            }
            if (const auto chain = s.chain_loops.find(a);
                !taken && chain != s.chain_loops.end() && open.empty() && !s.nest_open && !s.chain_end) {
                s.out += s.reachable ? kChainBeginFalls : kChainBegin;
                s.chain_end = chain->second;
            }
            place_label(s, a);
        }
        a = emit_step(s, a);
    }
    close_chain();
    if (s.chain_end) drop_chain();
    while (!open.empty() && a == open.back().end) {
        emit_checked_loop(s, open.back());
        open.pop_back();
    }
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
                in_body[i] ? analysis_.instruction_at(f.start + 4 * uint32_t(i)) : nullptr) {
            in_loops |= registers_named(*in);
            // A leaf the loop runs in place names its registers on the loop's locals.
            if (InlineLeaf leaf; runs_in_place(*in, leaf))
                in_loops |= leaf.named;
        }
    return in_loops & ~context;
}

// Per instruction, the registers in locals: in a loop, those that the innermost loop around it names, unless
// that loop mostly calls (every call copies the locals out and back); outside loops none, since code that
// runs once gains nothing from loading registers first. A loop without calls inside another keeps the outer
// loop's locals too while both together fit the host's registers (borrowed: those it keeps only for the
// outer loop), so entering and leaving it moves nothing; its exits write those back as the entry would have.
std::vector<uint64_t> CodeEmitter::registers_in_locals(const GuestFunction& f, const std::set<uint32_t>& labels,
                                                       uint64_t cached, std::vector<uint64_t>& borrowed) const {
    constexpr uint32_t kInstructionsPerCall = 24;
    struct Loop {
        uint32_t head, end;
        uint64_t named = 0, held = 0;
        uint32_t calls = 0;
        std::vector<uint32_t> past; // blocks outside [head, end) that its passes go through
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
    // An inner loop that a loop around it runs as copies of its body (inner_unroll.h) is part of that loop's
    // straight body: it holds that loop's locals.
    const std::vector<uint64_t> uniform((f.end - f.start) / 4, 0);
    std::erase_if(loops, [&](const Loop& l) {
        for (const Loop& around : loops) {
            if (around.head >= l.head || around.end < l.end) continue;
            LoopPlan plan;
            if (kiro::plan_loop(analysis_, f, labels, uniform, around.head, plan, &in_place_) &&
                std::any_of(plan.unrolled.begin(), plan.unrolled.end(),
                            [&](const UnrolledLoop& u) { return u.back + 8 == l.end; }))
                return true;
        }
        return false;
    });
    // A loop whose passes go through blocks past its body (a checked copy holds them, loop_region.h): the
    // innermost range that holds its head holds its locals there too, so that no pass moves them.
    std::set<uint32_t> heads;
    for (const Loop& l : loops)
        for (uint32_t a = l.head; a < l.end; a += 4)
            if (const Instruction* in = analysis_.instruction_at(a);
                in && in->has_delay_slot() && !in->link && !jumps_by_register(*in) && in->target <= a &&
                in->target >= l.head)
                heads.insert(in->target);
    std::set<uint32_t> kept; // back branches of inner loops that alone keep a body from its plan
    for (uint32_t h : heads) {
        LoopPlan plan;
        const bool planned = kiro::plan_loop(analysis_, f, labels, uniform, h, plan, &in_place_);
        kept.insert(plan.inner_loops.begin(), plan.inner_loops.end());
        if (!planned || !plan.region) continue;
        Loop* inner = nullptr;
        for (Loop& l : loops)
            if (l.head <= h && h < l.end && (!inner || l.end - l.head < inner->end - inner->head)) inner = &l;
        for (const LoopPlan::Detour& d : plan.detours)
            for (uint32_t a = d.start; inner && a < d.end; a += 4)
                if (a < inner->head || a >= inner->end) inner->past.push_back(a);
    }
    for (Loop& l : loops) {
        std::vector<uint32_t> all = l.past;
        for (uint32_t b = l.head; b < l.end; b += 4)
            all.push_back(b);
        for (uint32_t b : all)
            if (const Instruction* i = analysis_.instruction_at(b)) {
                l.named |= registers_named(*i);
                if (InlineLeaf leaf; runs_in_place(*i, leaf)) {
                    l.named |= leaf.named; // run in place: no call
                    continue;
                }
                l.calls +=
                    i->flow == Flow::Call || i->flow == Flow::CallRegister || i->link || i->op == Op::SYSCALL;
            }
    }
    // Outer loops first, so that each one's locals are known before the loops inside it.
    std::stable_sort(loops.begin(), loops.end(),
                     [](const Loop& x, const Loop& y) { return x.end - x.head > y.end - y.head; });
    constexpr uint64_t kGeneralLocals = 0xFFFFFFFFull; // bits 0-31: general registers and HI/LO; 32-63: FPU
    constexpr int kHostRegisters = 16;                 // of each kind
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
                // A loop whose own locals of one kind already outnumber all the host's registers of that kind
                // spills them anyway: the outer loop's of that kind, which it never names, then stay in the
                // host compiler's spill slots across it, which costs less than storing them to the context and
                // loading them again on every way through it.
                if (!l.calls && around.held) {
                    if (fits(l.held | around.held)) {
                        lent = around.held & ~l.held;
                    } else {
                        for (const uint64_t kind : {kGeneralLocals, ~kGeneralLocals})
                            if (std::popcount(l.held & kind) > kHostRegisters) lent |= around.held & ~l.held & kind;
                    }
                    // An inner loop that alone keeps the pass from its plan holds all of the pass's locals, so
                    // that they stay the same through the body.
                    if (kept.count(l.end - 8)) lent = around.held & ~l.held;
                }
                break;
            }
        }
        l.held |= lent;
        std::vector<uint32_t> all = l.past;
        for (uint32_t b = l.head; b < l.end; b += 4)
            all.push_back(b);
        for (uint32_t b : all) {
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
    const size_t locals_at = e.text.size();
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
    // Past a likely branch back that ends the straight block right past another branch back to the same
    // head (a rotated pass's second test): the pass that goes on there leaves the loop's checked copy, which
    // holds that block (plan_tail).
    for (uint32_t a = f.start + 8; a + 8 < f.end; a += 4) {
        const Instruction* in = analysis_.instruction_at(a);
        if (!in || in->flow != Flow::Branch || !in->likely || in->link || in->target > a || in->target < f.start)
            continue;
        for (uint32_t x = a - 4; x > f.start && a - x <= 4 * 32; x -= 4) {
            const Instruction* at = analysis_.instruction_at(x);
            const Instruction* before = analysis_.instruction_at(x - 4);
            if (!at || !before || at->has_delay_slot()) break;
            if (!before->has_delay_slot()) continue;
            if (before->flow == Flow::Branch && !before->link && before->target == in->target) labels.insert(a + 8);
            break;
        }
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
    const std::vector<uint64_t> resident = registers_in_locals(f, labels, cached, borrowed);
    const std::vector<uint64_t> live = live_registers(analysis_, f);
    const std::vector<HiLoAfter> hilo = hilo_after(analysis_, f, live);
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
    // A function some of whose loops would keep their scans is made again, keeping its memos up to date.
    const std::map<uint32_t, uint32_t> first_assumed = assumed;
    bool memos_on = false, mode_kept = false;
    std::set<uint32_t> memo_heads;
    std::map<std::string, FunctionScope::MemoTable> memo_tables;
    uint32_t memo_zone = f.start;
    // Every loop's checked ways in past its head for branches before the loop, as the emission before placed
    // them (they do not depend on which branches enter them): one more emission where they changed.
    std::set<uint32_t> before_ahead;
    const std::map<uint32_t, uint32_t> chains =
        analysis_.chain_forms ? chain_loops(analysis_, f.start, f.end) : std::map<uint32_t, uint32_t>{};
    for (int pass = 0; !done; ++pass) {
        if (pass >= kMaxPasses)
            for (auto& [l, w] : assumed)
                w = 0;
        auto s = std::make_unique<FunctionScope>(f, labels, resumes, assumed, resident, borrowed, live, cached);
        s->before_ahead = before_ahead;
        s->chain_loops = chains;
        s->fcr31_function = fpu;
        s->hilo = hilo;
        s->memos_on = memos_on;
        s->mode_kept = mode_kept;
        s->memo_heads = memo_heads;
        s->memo_tables = memo_tables;
        s->memo_zone = memo_zone;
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
        // A function whose ways in read the host's mode is made again keeping it (host_mode.h).
        if ((!memos_on && s->memos_wanted) || (!mode_kept && s->mode_wanted)) {
            if (!memos_on && s->memos_wanted) {
                memos_on = true;
                memo_heads = s->memo_heads;
                memo_tables = s->memo_tables;
                memo_zone = memo_zone_of(f, memo_heads);
            }
            mode_kept = mode_kept || s->mode_wanted;
            assumed = first_assumed;
            pass = -1;
            continue;
        }
        const bool mid_same = s->before_entries == before_ahead;
        before_ahead = s->before_entries;
        if ((next == assumed || pass >= kMaxPasses) && mid_same)
            done = std::move(s);
        else if (pass < kMaxPasses)
            assumed = std::move(next);
    }
    FunctionScope& s = *done;
    diagnostics_.insert(diagnostics_.end(), s.diagnostics.begin(), s.diagnostics.end());

    std::string prologue;
    if (s.dispatch) prologue += "    uint32_t source = 0;\n";
    if (s.loops) prologue += "    uint32_t passes = kLoopBatch;\n";
    if (s.counts) prologue += "    uint32_t loop_left = 0, loop_stop = 0, loop_ahead = 0;\n";
    if (s.cc_used) prologue += "    bool fpu_cc = false;\n";
    if (s.lane_waits)
        prologue += std::string("#if KIRO_PASS_LANES\n    uint32_t lane_wait = kLaneWaitFirst") +
                    (s.lane_measures ? ", lane_measure_wait = 0" : "") + ";\n#endif\n";
    if (s.rotated_waits) prologue += "    uint32_t rotated_wait = 0, rotated_skip = 1;\n";
    if (s.fcr31_used) prologue += "    uint32_t fcr31 = 0;\n";
    // FCR31 in the function's own local: what its text names c->fcr31 is that local.
    if (s.fcr31_function) {
        prologue += "    uint32_t fcr31_f = fcr31_of(c);\n";
        for (size_t at = s.out.find("c->fcr31"); at != std::string::npos; at = s.out.find("c->fcr31", at))
            s.out.replace(at, 8, "fcr31_f");
    }
    if (s.pass_used) prologue += "    uint32_t fcr31_slow_pass = 0;\n";
    if (s.mode_kept) prologue += "    uint32_t host_mode = 0;\n    [[maybe_unused]] uint64_t host_era = 1, host_mode_era = 0;\n";
    else if (s.out.find("(host_mode)") != std::string::npos) prologue += "    uint32_t host_mode = 0;\n";
    if (s.memos_on) {
        prologue += "    uint64_t scan_era = 1;\n";
        std::set<std::string> names = s.memos;
        for (const auto& [name, table] : s.memo_tables)
            names.insert(name);
        for (const std::string& memo : names)
            if (s.out.find(memo) != std::string::npos)
                prologue += std::string("    ") + memo_type(memo) + " " + memo + ";\n";
    }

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
    if (s.out.find("/*kiro_chain_begin") != std::string::npos) {
        bool made;
        const uint32_t fpu_locals = static_cast<uint32_t>(cached >> 32);
        e.text = chain_mode_text(e.text, fpu_locals, made);
        if (made) e.text.insert(locals_at, chain_mode_locals(fpu_locals));
    }
    if (!s.helpers.empty()) e.text = s.helpers + e.text;
    e.instructions = s.count;
    return e;
}

} // namespace kiro
