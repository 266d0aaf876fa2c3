/*
 * Writes, as strings, the parts of a group's code that need more than plain lanes: quotients,
 * loads at computed addresses with their overlap test, and registers whose value passes from one
 * pass to the next. For a LaneChain, start picks those registers, take turns instructions into
 * statements in call order, and locals, text and affine_text give the result once the pass is
 * walked. The set serial_ links them: it decides which operands are scalars c<n> and which come
 * from lanes.
 */
#include "tools/kiro_recomp/lane_chain.h"

#include "tools/kiro_recomp/quotient_bounds.h"
#include "tools/kiro_recomp/text_format.h"

namespace kiro {

std::string lane_quotient_form(const Instruction& in, const ValueFacts* facts, const std::string& a,
                               const std::string& b, const std::string& lanes) {
    // Null facts prove nothing, so they take the marking form, whose text fits only where lane_bad
    // and lane_range are declared.
    if (facts && quotient_bound(in, *facts).known) return textf("lane_div_bounded(%s, %s)", a.c_str(), b.c_str());
    return textf("lane_div(%s, %s, %s, lane_bad, lane_range)", a.c_str(), b.c_str(), lanes.c_str());
}

std::string lane_dynamic_address(const std::string& name, const std::string& by, int32_t offset) {
    // A negative offset wraps in 32 bits, then the mask drops the high address bits and the low
    // two: a lane at 0x80001000 with offset -4 gives 0x80000FFC, then 0xFFC.
    return textf("        const LaneW %s = (%s + 0x%Xu) & 0x01FFFFFCu;\n", name.c_str(), by.c_str(),
                 static_cast<uint32_t>(offset));
}

std::string lane_dynamic_load(const std::string& at) {
    std::string lanes;
    for (int k = 0; k < 4; ++k)
        lanes += textf("%sram_at<uint32_t>(rdram + uint64_t(%s[%d]))", k ? ", " : "", at.c_str(), k);
    return "LaneW{" + lanes + "}";
}

std::string lane_dynamic_ranges(const std::vector<std::string>& loads_at, const std::vector<std::string>& stores_at,
                                const std::vector<std::pair<std::string, std::string>>& loads,
                                const std::vector<std::pair<std::string, std::string>>& stores, std::string& refuse) {
    std::string body, apart;
    auto bytes = [&](const std::vector<std::string>& at, const char* name) {
        std::string lo = at[0], hi = at[0];
        for (size_t i = 1; i < at.size(); ++i) {
            lo = textf("lane_min_w(%s, %s)", lo.c_str(), at[i].c_str());
            hi = textf("lane_max_w(%s, %s)", hi.c_str(), at[i].c_str());
        }
        // The high end is the last word's address, so adding 4 makes the range half-open: stores
        // at 0x100, 0x108, 0x104 and 0x10C give 0x100 to 0x110. One range spans all the accesses,
        // so a load in a gap between two stores refuses the group too.
        body += textf("        const uint32_t %s_lo = lane_low(%s), %s_hi = lane_high(%s) + 4u;\n", name, lo.c_str(),
                      name, hi.c_str());
    };
    auto test = [&](const std::string& a, const std::string& a_end, const std::string& b, const std::string& b_end) {
        apart += textf("%slane_apart(%s, %s, %s, %s)", apart.empty() ? "" : " && ", a.c_str(), a_end.c_str(), b.c_str(),
                       b_end.c_str());
    };
    if (!stores_at.empty()) {
        bytes(stores_at, "lane_ds");
        for (const auto& [lo, hi] : loads)
            test("lane_ds_lo", "lane_ds_hi", lo, hi);
    }
    if (!loads_at.empty()) {
        bytes(loads_at, "lane_dl");
        for (const auto& [lo, hi] : stores)
            test(lo, hi, "lane_dl_lo", "lane_dl_hi");
        if (!stores_at.empty()) test("lane_ds_lo", "lane_ds_hi", "lane_dl_lo", "lane_dl_hi");
    }
    // The leading || lets this follow a condition the caller already has; with nothing to compare
    // it is empty, though body may still declare a range.
    refuse = apart.empty() ? "" : " || !(" + apart + ")";
    return body;
}

namespace {

// A running sum's add of r: the form the lanes add up in any order.
bool sum_of(const Instruction& in, int r) {
    if (in.op != Op::ADDU && in.op != Op::SUBU) return false;
    // Exactly one operand may be r: r = r + r doubles the value instead of adding a separate term.
    // A subtraction counts only with r on the left, since r = x - r flips the running value's
    // sign.
    if (in.rd != r || (in.rs == r) == (in.rt == r)) return false;
    return in.rs == r || in.op == Op::ADDU;
}

} // namespace

void LaneChain::start(const ProgramAnalysis& analysis, uint32_t head, uint32_t end, uint32_t back,
                      uint32_t carried) {
    carried_ = used_ = 0;
    text_.clear();
    for (int r = 1; r < 32; ++r) {
        if (!((carried >> r) & 1)) continue;
        int uses = 0;
        bool sum = false;
        for (uint32_t a = head; a < end; a += 4) {
            const Instruction* in = analysis.instruction_at(a);
            if (!in || a == back) continue;
            const OpFacts& f = op_facts(in->op);
            if (!((general_registers(*in, f.reads | f.writes) >> r) & 1)) continue;
            ++uses;
            // Keeps only the last use's verdict, which is enough because a second use already puts
            // the register in the chain below.
            sum = sum_of(*in, r);
        }
        if (uses != 1 || !sum) carried_ |= 1u << r;
    }
    serial_ = used_ = carried_;
    affine_ = carried_ && !(carried_ & (carried_ - 1));
    form_ = {};
    for (int r = 1; r < 32; ++r)
        if ((carried_ >> r) & 1) form_[r] = {1u, std::string()};
}

namespace {

// The lanes' b from lo to hi, lane k weighted by m^(lanes - 1 - k), as a tree of pairs.
std::string weighted(const std::vector<uint32_t>& power, int lo, int hi) {
    if (hi - lo == 1) {
        // power runs from m^0 to m^lanes, so with four lanes lane 0 takes power[3] and lane 3
        // takes power[0], whose factor 1 is left out.
        const size_t up = power.size() - 2 - static_cast<size_t>(lo);
        return up == 0 ? textf("lane_cb[%d]", lo) : textf("%uu * lane_cb[%d]", power[up], lo);
    }
    const int mid = (lo + hi) / 2;
    return "(" + weighted(power, lo, mid) + " + " + weighted(power, mid, hi) + ")";
}

} // namespace

std::string LaneChain::affine_text(int lanes) const {
    if (!affine_) return {};
    int c = 1;
    while (!((carried_ >> c) & 1))
        ++c;
    // For h = h * 31 + x done as a shift by 5, a subtraction and an add, m is 32 - 1 = 31 and the
    // powers are 1, 31, 961, 29791 and 923521: c becomes 923521 * c + 29791 * b0 + 961 * b1 + 31 *
    // b2 + b3.
    std::vector<uint32_t> power = {1u};
    for (int k = 0; k < lanes; ++k)
        power.push_back(power.back() * form_[c].m);
    const std::string b = form_[c].b.empty() ? "LaneW{}" : form_[c].b;
    return textf("            {\n                const LaneW lane_cb = %s;\n"
                 "                c%d = %uu * c%d + %s;\n"
                 "            }\n",
                 b.c_str(), c, power.back(), c, weighted(power, 0, lanes).c_str());
}

bool LaneChain::reads(const Instruction& in) const {
    const OpFacts& f = op_facts(in.op);
    return (general_registers(in, f.reads) & serial_) != 0;
}

// The chain's state changes only after the switch, so a false return leaves it as it was, though
// lanes may already have been asked for a snapshot.
bool LaneChain::take(const Instruction& in, const std::function<bool(int, std::string&)>& lanes) {
    // Each operand's affine form too (a lane snapshot: m = 0).
    Affine fa, fb;
    int at = 0;
    auto operand = [&](int r, std::string& v) {
        Affine& f = at++ == 0 ? fa : fb;
        f = {};
        if (r == 0) {
            v = "0u";
            return true;
        }
        if (holds(r)) {
            v = textf("c%d", r);
            f = form_[r];
            return true;
        }
        std::string name;
        if (!lanes(r, name)) return false;
        // The statement runs for one pass and reads lane k; the affine form keeps the whole
        // vector, so affine_text can weight every lane at once.
        v = name + "[k]";
        f.b = name;
        return true;
    };
    auto sum = [](const std::string& a, const std::string& b, const char* op) {
        if (b.empty()) return a;
        if (a.empty()) return *op == '+' ? b : "(LaneW{} - " + b + ")";
        return "(" + a + " " + op + " " + b + ")";
    };
    Affine out;
    bool affine = false;
    std::string a, b, e;
    const uint32_t imm = static_cast<uint32_t>(in.simm());
    int rd = in.rd;
    switch (in.op) {
    case Op::ADDU:
    case Op::SUBU:
    case Op::AND:
    case Op::OR:
    case Op::XOR:
    case Op::NOR:
    case Op::SLT:
    case Op::SLTU: {
        if (!operand(in.rs, a) || !operand(in.rt, b)) return false;
        const char* op = in.op == Op::ADDU ? "+" : in.op == Op::SUBU ? "-" : in.op == Op::AND ? "&" : in.op == Op::XOR ? "^" : "|";
        if (in.op == Op::NOR)
            e = textf("~(%s | %s)", a.c_str(), b.c_str());
        else if (in.op == Op::SLT)
            e = textf("uint32_t(int32_t(%s) < int32_t(%s))", a.c_str(), b.c_str());
        else if (in.op == Op::SLTU)
            e = textf("uint32_t(%s < %s)", a.c_str(), b.c_str());
        else
            e = textf("%s %s %s", a.c_str(), op, b.c_str());
        if (in.op == Op::ADDU || in.op == Op::SUBU) {
            affine = true;
            // m wraps as the register does: x - c gives 0 - 1 = 0xFFFFFFFF, and c + c gives 2.
            out = {in.op == Op::ADDU ? fa.m + fb.m : fa.m - fb.m, sum(fa.b, fb.b, in.op == Op::ADDU ? "+" : "-")};
        } else if ((in.op == Op::OR || in.op == Op::XOR) && (in.rs == 0 || in.rt == 0)) {
            // OR or XOR with register 0 is a plain move, so the other operand's form carries over.
            affine = true;
            out = in.rs == 0 ? fb : fa;
        }
        break;
    }
    case Op::ADDIU:
    case Op::SLTI:
    case Op::SLTIU:
        if (!operand(in.rs, a)) return false;
        rd = in.rt;
        e = in.op == Op::ADDIU  ? textf("%s + 0x%Xu", a.c_str(), imm)
            : in.op == Op::SLTI ? textf("uint32_t(int32_t(%s) < int32_t(0x%Xu))", a.c_str(), imm)
                                : textf("uint32_t(%s < 0x%Xu)", a.c_str(), imm);
        if (in.op == Op::ADDIU) {
            affine = true;
            out = {fa.m, sum(fa.b, textf("(LaneW{} + 0x%Xu)", imm), "+")};
        }
        break;
    case Op::ANDI:
    case Op::ORI:
    case Op::XORI:
        if (!operand(in.rs, a)) return false;
        rd = in.rt;
        e = textf("%s %s 0x%Xu", a.c_str(), in.op == Op::ANDI ? "&" : in.op == Op::ORI ? "|" : "^", in.uimm());
        break;
    case Op::SLL:
    case Op::SRL:
        at = 1; // rt is the operand
        if (!operand(in.rt, a)) return false;
        e = textf("%s %s %d", a.c_str(), in.op == Op::SLL ? "<<" : ">>", in.sa);
        // A left shift scales m and b alike; a right shift drops bits, so it has no such form.
        if (in.op == Op::SLL) {
            affine = true;
            out = {fb.m << in.sa, fb.b.empty() ? std::string() : textf("(%s << %d)", fb.b.c_str(), in.sa)};
        }
        break;
    case Op::SRA:
        if (!operand(in.rt, a)) return false;
        e = textf("uint32_t(int32_t(%s) >> %d)", a.c_str(), in.sa);
        break;
    case Op::MOVZ:
    case Op::MOVN: {
        std::string old;
        // When the condition fails rd keeps its old value, so rd is an operand too and must be
        // held by the chain or the lanes.
        if (!operand(in.rs, a) || !operand(in.rt, b) || !operand(in.rd, old)) return false;
        e = textf("%s %s 0u ? %s : %s", b.c_str(), in.op == Op::MOVZ ? "==" : "!=", a.c_str(), old.c_str());
        break;
    }
    default:
        return false;
    }
    if (rd == 0) return true;
    words_only_ = words_only_ && (in.op == Op::ADDU || in.op == Op::SUBU || in.op == Op::ADDIU || in.op == Op::SLL ||
                                  in.op == Op::SRL || in.op == Op::SRA || in.op == Op::ANDI);
    text_ += textf("                c%d = %s;\n", rd, e.c_str());
    // Later readers of rd now count as chain instructions, which is how one carried register draws
    // others into the chain.
    serial_ |= 1u << rd;
    used_ |= 1u << rd;
    // One statement without an affine form rules out the single step for the whole chain, so the
    // default form stored here never reaches affine_text.
    affine_ = affine_ && affine;
    form_[rd] = out;
    return true;
}

std::string LaneChain::locals() const {
    std::string t;
    // Carried registers are left out because their c<n> must enter with the loop's value, not 0.
    for (int r = 1; r < 32; ++r)
        if (((used_ & ~carried_) >> r) & 1) t += textf("    uint32_t c%d = 0;\n", r);
    return t;
}

} // namespace kiro
