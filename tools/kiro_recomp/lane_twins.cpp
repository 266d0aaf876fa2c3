#include "tools/kiro_recomp/lane_twins.h"

#include "tools/kiro_recomp/lane_roots.h"

namespace kiro {

namespace {

// The operations the pair's run may share: those that cost the lanes, each on values only.
bool shared_op(Op op) {
    return op == Op::ADD_S || op == Op::SUB_S || op == Op::MUL_S || op == Op::DIV_S || op == Op::SQRT_S;
}
// What a paired block may hold: value arithmetic, loads, moves into the FPU and compares.
bool pair_takes(const Instruction& in) {
    switch (in.op) {
    case Op::ADD_S:
    case Op::SUB_S:
    case Op::MUL_S:
    case Op::DIV_S:
    case Op::SQRT_S:
    case Op::NEG_S:
    case Op::ABS_S:
    case Op::MOV_S:
    case Op::LWC1:
    case Op::MTC1:
    case Op::C_EQ_S:
    case Op::C_LT_S:
    case Op::C_LE_S:
        return true;
    default:
        return false;
    }
}

constexpr int kNoOperand = -100;

bool make_block(const ProgramAnalysis& analysis, const RotatedPass& pass, int b, TwinBlock& t) {
    const RotatedBlock& k = pass.blocks[b];
    t.block = b;
    std::array<int, 32> last;
    last.fill(-1);
    for (uint32_t a = k.start; a < (k.branch ? k.branch : k.end); a += 4) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in || pass.is_step_site(a)) return false;
        if (in->word == 0) continue;
        if (!pair_takes(*in)) return false;
        const std::array<int, 2> ops = twin_operands(*in);
        std::array<int, 2> from = {kNoOperand, kNoOperand};
        for (int i = 0; i < 2; ++i)
            from[i] = ops[i] < 0 ? kNoOperand : last[ops[i]] >= 0 ? last[ops[i]] : -1 - ops[i];
        t.from.push_back(from);
        const int r = twin_result(*in);
        if (r >= 0) last[r] = static_cast<int>(t.code.size());
        t.code.push_back(in);
    }
    t.twin.assign(t.code.size(), -1);
    return true;
}

std::array<int, 32> last_writes(const TwinBlock& t) {
    std::array<int, 32> last;
    last.fill(-1);
    for (size_t i = 0; i < t.code.size(); ++i)
        if (twin_result(*t.code[i]) >= 0) last[twin_result(*t.code[i])] = static_cast<int>(i);
    return last;
}

// Pairs instruction i of a with j of b where they are the same operation with the same pattern of operands, and
// so on down their operands' sources; operands whose sources do not pair are chosen by lane.
bool match(TwinBlock& a, TwinBlock& b, int i, int j) {
    if (a.twin[i] == j) return true;
    if (a.twin[i] != -1 || b.twin[j] != -1) return false;
    const Instruction &x = *a.code[i], &y = *b.code[j];
    if (x.op != y.op || !shared_op(x.op)) return false;
    if (x.op != Op::SQRT_S && (x.fs() == x.ft()) != (y.fs() == y.ft())) return false;
    a.twin[i] = j;
    b.twin[j] = i;
    for (int k = 0; k < 2; ++k)
        if (a.from[i][k] >= 0 && b.from[j][k] >= 0) match(a, b, a.from[i][k], b.from[j][k]);
    return true;
}

bool plan_roles(const TwinBlock& first, const TwinBlock& second, TwinPlan& plan) {
    plan.run = first;
    plan.other = second;
    TwinBlock &r = plan.run, &o = plan.other;
    const std::array<int, 32> lr = last_writes(r), lo = last_writes(o);
    for (int reg = 0; reg < 32; ++reg)
        if (lr[reg] >= 0 && lo[reg] >= 0) match(r, o, lr[reg], lo[reg]);
    int shared = 0;
    for (size_t i = 0; i < r.code.size(); ++i) {
        if (r.twin[i] < 0) continue;
        shared += lane_work_of(*r.code[i]);
        const Instruction& x = *r.code[i];
        const std::array<int, 2> ops = twin_operands(x);
        for (int k = 0; k < 2; ++k) {
            if (ops[k] < 0) continue;
            const int sr = r.from[i][k], so = o.from[r.twin[i]][k];
            if (sr >= 0 && so >= 0 && r.twin[sr] == so) continue;
            // The other block's value must be there by now: its own operations run before the run, and a
            // shared one's value only once the run made it.
            if (so >= 0 && o.twin[so] >= 0 && o.twin[so] >= static_cast<int>(i)) return false;
        }
    }
    if (shared < kLaneSkipWork) return false;
    // The other block's own operations run first: none may take a shared operation's value.
    for (size_t j = 0; j < o.code.size(); ++j) {
        if (o.twin[j] >= 0) continue;
        for (int k = 0; k < 2; ++k)
            if (twin_operands(*o.code[j])[k] >= 0 && o.from[j][k] >= 0 && o.twin[o.from[j][k]] >= 0) return false;
    }
    return true;
}

} // namespace

std::array<int, 2> twin_operands(const Instruction& in) {
    switch (in.op) {
    case Op::ADD_S:
    case Op::SUB_S:
    case Op::MUL_S:
    case Op::DIV_S:
    case Op::C_EQ_S:
    case Op::C_LT_S:
    case Op::C_LE_S:
        return {in.fs(), in.ft()};
    case Op::SQRT_S:
        return {in.ft(), -1};
    case Op::NEG_S:
    case Op::ABS_S:
    case Op::MOV_S:
        return {in.fs(), -1};
    default:
        return {-1, -1};
    }
}

int twin_result(const Instruction& in) {
    switch (in.op) {
    case Op::ADD_S:
    case Op::SUB_S:
    case Op::MUL_S:
    case Op::DIV_S:
    case Op::SQRT_S:
    case Op::NEG_S:
    case Op::ABS_S:
    case Op::MOV_S:
        return in.fd();
    case Op::LWC1:
        return in.ft();
    case Op::MTC1:
        return in.fs();
    default:
        return -1;
    }
}

bool plan_twins(const ProgramAnalysis& analysis, const RotatedPass& pass, size_t first, TwinPlan& plan) {
    if (first + 1 >= pass.blocks.size()) return false;
    const RotatedBlock &a = pass.blocks[first], &b = pass.blocks[first + 1];
    if (a.every || b.every) return false;
    // Blocks in the pass's order, so a way from the first to the second would be a direct one.
    for (const RotatedWay& x : a.ways)
        if (x.kind == RotatedWay::Block && x.to == static_cast<int>(first + 1)) return false;
    TwinBlock ta, tb;
    if (!make_block(analysis, pass, static_cast<int>(first), ta) ||
        !make_block(analysis, pass, static_cast<int>(first + 1), tb))
        return false;
    return plan_roles(ta, tb, plan) || plan_roles(tb, ta, plan);
}

} // namespace kiro
