/*
 * Finds which sums of a loop pass are built only from values the way in can measure, and writes
 * the C++ text that tests them there. A forward data flow from the head gives each FPU register a
 * node of an expression graph before each reached instruction, and repeats until the back branch
 * brings the head nothing new. The graph is then cut down to what the wanted sums rest on,
 * operands first. The text writer relies on that order, since it declares one constant per node
 * and names earlier ones as operands.
 */
#include "tools/kiro_recomp/measured_sums.h"

#include "tools/kiro_recomp/text_format.h"

#include <algorithm>
#include <array>
#include <bit>

namespace kiro {

namespace {

// Used only for the back branch's values, never in a state before an instruction. Like kUnknown it
// is negative, so a test for >= 0 means a node.
constexpr int kNone = -2;    // no way has reached the register yet
constexpr int kUnknown = -1; // not a value of the measured words
using Nodes = std::array<int, 32>;

// Gives equal nodes one id, so that two ways agree on a register exactly when the ids match.
// Operands need their ids first, so a node's id is above those of its operands. Operand order
// counts: a + b and b + a are two nodes.
struct Interned {
    std::vector<MeasuredNode> nodes;
    std::map<MeasuredNode, int> ids;
    int of(const MeasuredNode& n) {
        const auto [it, fresh] = ids.emplace(n, static_cast<int>(nodes.size()));
        if (fresh) nodes.push_back(n);
        return it->second;
    }
};

// The node an instruction writes to its one FPU register (kUnknown where it is none of the forms).
int result_of(const Instruction& in, uint32_t at, const Nodes& st, const std::function<int(uint32_t)>& words_of,
              Interned& in_nodes) {
    const int s = st[in.fs()], t = st[in.ft()];
    auto op = [&](MeasuredNode::Kind k) {
        // same compares register numbers, not nodes: two registers loaded from one span share a
        // Words node, yet may hold different words, so their product is no square.
        return s >= 0 && t >= 0 ? in_nodes.of({k, s, t, in.fs() == in.ft(), 0}) : kUnknown;
    };
    switch (in.op) {
    case Op::LWC1: {
        const int span = words_of(at);
        return span >= 0 ? in_nodes.of({MeasuredNode::Words, 0, 0, false, static_cast<size_t>(span)}) : kUnknown;
    }
    case Op::MUL_S:
        return op(MeasuredNode::Mul);
    case Op::ADD_S:
        return op(MeasuredNode::Add);
    case Op::SUB_S:
        return op(MeasuredNode::Sub);
    case Op::MOV_S:
        return s;
    case Op::NEG_S:
    case Op::ABS_S:
        return s >= 0 ? in_nodes.of({in.op == Op::NEG_S ? MeasuredNode::Neg : MeasuredNode::Abs, s, 0, false, 0})
                      : kUnknown;
    default:
        return kUnknown;
    }
}

// How many of a and b are node ids. A Register node's a is an FPU register number, which must not
// be followed or renumbered as a node.
int operands(const MeasuredNode& x) {
    switch (x.kind) {
    case MeasuredNode::Words:
    case MeasuredNode::Register:
        return 0;
    case MeasuredNode::Neg:
    case MeasuredNode::Abs:
        return 1;
    default:
        return 2;
    }
}

} // namespace

// Every address in next's lists must be in code, as must head: code.at throws for one that is not.
MeasuredSums measured_sums(const std::map<uint32_t, const Instruction*>& code,
                           const std::map<uint32_t, std::vector<uint32_t>>& next, uint32_t head,
                           const std::function<int(uint32_t)>& words_of,
                           const std::function<bool(uint32_t)>& wanted) {
    Interned interned;
    std::map<uint32_t, Nodes> at;
    // At the head a register holds its word from the way in, or what the pass before left there: the same
    // word where no pass writes it, or a load's (gcc's load in a likely slot of the back branch).
    Nodes entry, back;
    for (int f = 0; f < 32; ++f)
        entry[f] = interned.of({MeasuredNode::Register, f, 0, false, 0});
    back.fill(kNone);
    auto at_head = [&] {
        Nodes h;
        // Only a load may join the entry word. A running sum f0 = f0 + f1 comes back as Add(f0,
        // f1), which describes one pass only, so f0 becomes unknown at the head.
        for (int f = 0; f < 32; ++f) {
            const int b = back[f];
            h[f] = b == kNone || b == entry[f] ? entry[f]
                   : b >= 0 && interned.nodes[b].kind == MeasuredNode::Words
                       ? interned.of({MeasuredNode::Join, entry[f], b, false, 0})
                       : kUnknown;
        }
        return h;
    };
    // Over the passes from the head as it stands, then again from the head that gives, until the back branch
    // leaves it as it was (each register's back value only ever falls: none, one node, unknown).
    for (bool again = true; again;) {
        again = false;
        // The states are rebuilt from nothing, since the earlier ones rest on a head that no
        // longer holds.
        at.clear();
        at[head] = at_head();
        std::vector<uint32_t> work{head};
        while (!work.empty()) {
            const uint32_t a = work.back();
            work.pop_back();
            const Instruction& in = *code.at(a);
            Nodes st = at[a];
            if (const uint32_t w = float_registers(in, op_facts(in.op).writes)) {
                // An instruction that writes several FPU registers leaves them all unknown.
                const int r = std::has_single_bit(w) ? result_of(in, a, st, words_of, interned) : kUnknown;
                for (int f = 0; f < 32; ++f)
                    if ((w >> f) & 1) st[f] = r;
            }
            const auto it = next.find(a);
            if (it == next.end()) continue;
            for (const uint32_t b : it->second) {
                if (b == head) {
                    for (int f = 0; f < 32; ++f)
                        if (back[f] != st[f] && back[f] != kUnknown) {
                            back[f] = back[f] == kNone ? st[f] : kUnknown;
                            again = true;
                        }
                    continue;
                }
                // The first way to arrive sets the state. Later ones can only turn registers
                // unknown, once each, so the work list runs out.
                auto [to, fresh] = at.emplace(b, st);
                bool changed = fresh;
                if (!fresh)
                    for (int f = 0; f < 32; ++f)
                        if (to->second[f] != st[f] && to->second[f] != kUnknown) {
                            to->second[f] = kUnknown;
                            changed = true;
                        }
                if (changed) work.push_back(b);
            }
        }
    }
    MeasuredSums m;
    std::vector<int> tested;
    for (const auto& [a, in] : code) {
        // Instructions not reached from the head have no state and are passed over.
        if ((in->op != Op::ADD_S && in->op != Op::SUB_S) || !at.count(a) || !wanted(a)) continue;
        const Nodes& st = at.at(a);
        if (st[in->fs()] < 0 || st[in->ft()] < 0) continue;
        tested.push_back(result_of(*in, a, st, words_of, interned));
        m.sums.push_back(a);
    }
    // Only the nodes the tested sums rest on, in their order (operands first).
    std::vector<int> keep(interned.nodes.size(), -1);
    std::vector<int> stack = tested;
    std::vector<bool> used(interned.nodes.size());
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        if (used[n]) continue;
        used[n] = true;
        const MeasuredNode& x = interned.nodes[n];
        if (operands(x) > 0) stack.push_back(x.a);
        if (operands(x) > 1) stack.push_back(x.b);
    }
    // Ids 0 to 31 are the entry registers. If the only sum adds f3 (id 3) and a loaded word (id
    // 32) as id 33, these become 0, 1 and 2, and the sum's operands 0 and 1.
    for (size_t n = 0; n < interned.nodes.size(); ++n) {
        if (!used[n]) continue;
        MeasuredNode x = interned.nodes[n];
        if (operands(x) > 0) x.a = keep[x.a];
        if (operands(x) > 1) x.b = keep[x.b];
        keep[n] = static_cast<int>(m.nodes.size());
        m.nodes.push_back(x);
    }
    // Two sums that share a node need one test, though both addresses stay in sums.
    for (const int t : tested)
        if (std::find(m.tested.begin(), m.tested.end(), keep[t]) == m.tested.end()) m.tested.push_back(keep[t]);
    return m;
}

std::string measured_sums_test(const MeasuredSums& m, const std::function<std::string(const MeasuredNode&)>& leaf) {
    std::string text = "[&] {\n                bool near = true, spare = true;\n";
    for (size_t n = 0; n < m.nodes.size(); ++n) {
        const MeasuredNode& x = m.nodes[n];
        const bool test = std::find(m.tested.begin(), m.tested.end(), static_cast<int>(n)) != m.tested.end();
        // Only the tested sums get near, which the expression returns. Products and other sums get
        // spare, which is discarded and so decides nothing.
        const char* ok = test ? "near" : "spare";
        std::string value;
        switch (x.kind) {
        case MeasuredNode::Words:
        case MeasuredNode::Register:
            value = leaf(x);
            break;
        case MeasuredNode::Join:
            value = textf("lane_bound_join(m%d, m%d)", x.a, x.b);
            break;
        case MeasuredNode::Mul:
            value = textf("lane_bound_mul(m%d, m%d, %s, spare)", x.a, x.b, x.same ? "true" : "false");
            break;
        case MeasuredNode::Add:
            value = textf("lane_bound_add(m%d, m%d, %s, %s)", x.a, x.b, x.same ? "true" : "false", ok);
            break;
        case MeasuredNode::Sub:
            // same is not passed on here: it would mark a doubling, which x - x is not.
            value = textf("lane_bound_add(m%d, lane_bound_neg(m%d), false, %s)", x.a, x.b, ok);
            break;
        case MeasuredNode::Neg:
            value = textf("lane_bound_neg(m%d)", x.a);
            break;
        case MeasuredNode::Abs:
            value = textf("lane_bound_abs(m%d)", x.a);
            break;
        }
        text += textf("                [[maybe_unused]] const LaneBound m%zu = %s;\n", n, value.c_str());
    }
    return text + "                (void)spare;\n                return near;\n            }()";
}

} // namespace kiro
