#include "tools/kiro_recomp/memory_sums.h"

#include "tools/kiro_recomp/instruction_emitter.h"

#include <array>
#include <numeric>

namespace kiro {

namespace {

// A general register's value as table + scale * index + offset, index a byte or halfword loaded at the
// address `index` (table -1: the index's multiple alone).
struct Form {
    bool known = false;
    int table = -1;
    uint32_t index = 0;
    int64_t scale = 0, offset = 0;
    bool same_address(const Form& o) const {
        return known && o.known && table == o.table && index == o.index && scale == o.scale && offset == o.offset;
    }
};

struct TableAccess {
    uint32_t at = 0;
    Form form; // with the access's own offset in
    bool store = false, word = false;
};

// The LWC1 that last wrote each FPU register in the straight run, with the address it read.
struct Loaded {
    uint32_t at = 0;
    Form form;
};

constexpr size_t kMostSumStores = 16;

} // namespace

MemorySums memory_sums(const std::map<uint32_t, const Instruction*>& code,
                       const std::map<uint32_t, std::vector<uint32_t>>& next, uint32_t head) {
    std::map<uint32_t, std::vector<uint32_t>> from;
    for (const auto& [a, to] : next)
        for (uint32_t b : to) from[b].push_back(a);
    uint32_t written = 0;
    for (const auto& [a, in] : code)
        written |= general_registers(*in, op_facts(in->op).writes);

    std::array<Form, 32> forms{};
    std::array<Loaded, 32> loaded{};
    std::array<uint32_t, 32> writer{}; // each FPU register's last writer in the straight run
    // Each sum's operands as the LWC1 that wrote them, at the sum.
    std::map<uint32_t, std::pair<Loaded, Loaded>> sums_at;
    std::vector<TableAccess> accesses;
    std::vector<std::pair<uint32_t, int>> summands;
    std::set<uint32_t> stores;
    uint32_t table_bases = 0, other_bases = 0;
    for (const auto& [a, in] : code) {
        // A straight run goes on only where its one way in is the instruction before.
        const auto ways = from.find(a);
        if (a == head || ways == from.end() || ways->second.size() != 1 || ways->second[0] != a - 4) {
            forms = {};
            loaded = {};
            writer = {};
        }
        MemoryAccess m;
        const bool access = plain_access(*in, m);
        Form address;
        if (access && forms[m.base].known && forms[m.base].table >= 0) {
            address = forms[m.base];
            address.offset += m.offset;
            accesses.push_back({a, address, m.store, m.size == 4 && (in->op == Op::LWC1 || in->op == Op::SWC1)});
            table_bases |= 1u << m.base;
            if (in->op == Op::SWC1) {
                // A sum's store: its value written by a sum of the word loaded from the same address.
                const int v = in->ft();
                const auto sum = sums_at.find(writer[v]);
                if (sum != sums_at.end() && code.at(sum->first)->fd() == v) {
                    const Instruction& add = *code.at(sum->first);
                    const auto& [fs, ft] = sum->second;
                    const int other = fs.form.same_address(address) ? add.ft()
                                      : ft.form.same_address(address) ? add.fs() : -1;
                    if (other >= 0) {
                        summands.emplace_back(sum->first, other);
                        stores.insert(a);
                    }
                }
            }
        } else if (access) {
            other_bases |= 1u << m.base;
        }
        const uint32_t fw = float_registers(*in, op_facts(in->op).writes);
        if ((in->op == Op::ADD_S || in->op == Op::SUB_S) && in->fs() != in->ft())
            sums_at[a] = {loaded[in->fs()], loaded[in->ft()]};
        for (int f = 0; f < 32; ++f)
            if ((fw >> f) & 1) {
                writer[f] = a;
                loaded[f] = {};
            }
        if (in->op == Op::LWC1 && access) loaded[in->ft()] = {a, address};

        // The general register's form after the instruction.
        const uint32_t gw = general_registers(*in, op_facts(in->op).writes) & ~1u;
        Form out;
        const Form& s = forms[in->rs];
        const Form& t = forms[in->rt];
        auto invariant = [&](int r) { return r != 0 && !((written >> r) & 1) && !forms[r].known; };
        switch (in->op) {
        case Op::LBU:
        case Op::LHU:
            out = {true, -1, a, 1, 0};
            break;
        case Op::ANDI:
            // A masked index is another index.
            if (s.known && s.table < 0) out = {true, -1, a, 1, 0};
            break;
        case Op::SLL:
            if (t.known && t.table < 0 && in->sa < 16) out = {true, -1, t.index, t.scale << in->sa, t.offset << in->sa};
            break;
        case Op::ADDIU:
            if (s.known) out = {true, s.table, s.index, s.scale, s.offset + in->simm()};
            break;
        case Op::OR:
        case Op::DADDU:
        case Op::ADDU:
            if (in->rt == 0) out = s;
            else if (in->rs == 0) out = t;
            else if (in->op == Op::ADDU && s.known && t.known && s.table < 0 && t.table < 0 && s.index == t.index)
                out = {true, -1, s.index, s.scale + t.scale, s.offset + t.offset};
            else if (in->op == Op::ADDU && s.known && s.table < 0 && invariant(in->rt))
                out = {true, in->rt, s.index, s.scale, s.offset};
            else if (in->op == Op::ADDU && t.known && t.table < 0 && invariant(in->rs))
                out = {true, in->rs, t.index, t.scale, t.offset};
            break;
        default:
            break;
        }
        for (int r = 1; r < 32; ++r)
            if ((gw >> r) & 1) forms[r] = gw == 1u << r ? out : Form{};
    }

    if (stores.empty() || stores.size() > kMostSumStores || (table_bases & other_bases)) return {};
    MemorySums sums;
    for (const TableAccess& x : accesses)
        if (stores.count(x.at)) {
            if (sums.table >= 0 && sums.table != x.form.table) return {}; // one table's sums only
            sums.table = x.form.table;
        }
    // The records' common size: the accesses of the table lie apart where their offsets differ by a word within it.
    int64_t size = 0;
    for (const TableAccess& x : accesses) {
        if (x.form.table != sums.table) continue;
        if (x.store && !stores.count(x.at)) return {};
        if (!x.word || x.form.offset % 4 != 0) {
            if (x.store) return {};
            continue;
        }
        size = std::gcd(size, x.form.scale);
    }
    if (size <= 0 || size % 4 != 0) return {};
    auto within = [&](int64_t offset) { return ((offset % size) + size) % size; };
    std::set<int64_t> summed;
    for (const TableAccess& x : accesses)
        if (stores.count(x.at)) summed.insert(within(x.form.offset));
    for (const TableAccess& x : accesses) {
        if (x.form.table != sums.table || x.store) continue;
        // A narrow load or one off a word's boundary may read a sum too: only LWC1 matter to the bounds.
        if (code.at(x.at)->op == Op::LWC1 && summed.count(within(x.form.offset))) sums.loads.insert(x.at);
    }
    sums.summands = std::move(summands);
    sums.stores = std::move(stores);
    return sums;
}

} // namespace kiro
