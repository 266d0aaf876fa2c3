// Float words a pass stores and loads back in the same pass (the FPU form of stored_words.h): a helper run in
// place that takes a pointer to what the pass just wrote (a quaternion to normalise, a struct filled field by
// field) loads those words again, and each such load gives the register the store stored.
#pragma once

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/loop_leaf_calls.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace kiro {

// What the words stored so far hold, along one way through the pass. Each general register is some register
// (its root) plus a constant, where an ADDIU or a move made it so and neither has changed since; a word is
// known by its root and offset, so that a pointer made from another (a0 = sp + 16) reaches the same words.
// V: what the analysis keeps of each word (the register's bound, or the store).
template <class V> class StoredFloats {
public:
    struct Alias {
        int root = 0;
        int32_t delta = 0;
        bool operator==(const Alias&) const = default;
    };
    struct Word {
        int root = 0;
        int32_t offset = 0;
        V value{};
    };

    StoredFloats() { clear(); }
    // Nothing known: at the pass's start and where the host may run (a tick).
    void clear() {
        words.clear();
        for (int r = 0; r < 32; ++r)
            alias[r] = {r, 0};
    }
    // The word the LWC1 loads where a store of the pass left it; null elsewhere.
    const V* reload(const Instruction& in) const {
        MemoryAccess m;
        if (in.op != Op::LWC1 || !plain_access(in, m)) return nullptr;
        const Alias a = alias[m.base];
        for (const Word& w : words)
            if (w.root == a.root && w.offset == int32_t(uint32_t(a.delta) + uint32_t(m.offset))) return &w.value;
        return nullptr;
    }
    // Past the instruction. direct: its access lies in plain RDRAM (a checked span), where a load gives back
    // what a store left; stored: what an SWC1 stores. False: an access that no rule here follows.
    bool step(const Instruction& in, bool direct, const V& stored) {
        MemoryAccess m;
        const bool access = plain_access(in, m);
        if (!access && op_facts(in.op).access != Access::None) {
            clear();
            return false;
        }
        if (access && m.store) {
            const Alias a = alias[m.base];
            const uint32_t from = uint32_t(a.delta) + uint32_t(m.offset);
            // Another root may point anywhere; the same root's overlapping words (addresses wrap) are written over.
            std::erase_if(words, [&](const Word& w) {
                return w.root != a.root || uint32_t(w.offset) - from < m.size || from - uint32_t(w.offset) < 4;
            });
            if (in.op == Op::SWC1 && direct) words.push_back({a.root, int32_t(from), stored});
        }
        const uint32_t written = general_registers(in, op_facts(in.op).writes) & ~1u;
        for (int x = 1; x < 32; ++x) {
            if (!((written >> x) & 1)) continue;
            Alias made{x, 0};
            if (written == 1u << x) {
                if (in.op == Op::ADDIU || in.op == Op::DADDIU) made = {alias[in.rs].root, int32_t(uint32_t(alias[in.rs].delta) + uint32_t(in.simm()))};
                else if ((in.op == Op::ADDU || in.op == Op::DADDU || in.op == Op::OR) && in.rt == 0) made = alias[in.rs];
                else if ((in.op == Op::ADDU || in.op == Op::DADDU || in.op == Op::OR) && in.rs == 0) made = alias[in.rt];
            }
            if (made.root == x) made = {x, 0};
            std::erase_if(words, [&](const Word& w) { return w.root == x; });
            for (Alias& other : alias)
                if (other.root == x) other = {int(&other - alias.data()), 0};
            alias[x] = made;
        }
        return true;
    }
    // Where two ways meet: the words both know, their values joined (join(into, other) says whether into
    // changed); false where nothing changed.
    template <class Join> bool meet(const StoredFloats& other, Join join) {
        bool changed = false;
        for (int r = 0; r < 32; ++r)
            if (alias[r] != other.alias[r] && alias[r] != Alias{r, 0}) {
                // Its own root then: no word rests on it on both ways.
                alias[r] = {r, 0};
                changed = true;
            }
        for (auto it = words.begin(); it != words.end();) {
            const Word* o = nullptr;
            for (const Word& w : other.words)
                if (w.root == it->root && w.offset == it->offset) o = &w;
            if (!o) {
                it = words.erase(it);
                changed = true;
                continue;
            }
            changed |= join(it->value, o->value);
            ++it;
        }
        return changed;
    }

    std::array<Alias, 32> alias;
    std::vector<Word> words;
};

// Whether the words a pass stored still hold along the way a -> b of a loop's copy: forward, or into or out of
// a leaf run in place. A way back ticks, and the host may write memory there.
bool stored_floats_hold(uint32_t a, uint32_t b, const std::vector<LoopLeafCall>& calls);

// The LWC1 of the copy (code, with the ways on from each: next; from head) that load, on every way to them, a
// word an SWC1 of the same pass stored (direct: the accesses in plain RDRAM), and the places where a word so
// stored is held for a later one: a way into the copy there has run no such store.
struct ReloadedFloats {
    std::set<uint32_t> reloads, held;
};
ReloadedFloats reloaded_floats(const std::map<uint32_t, const Instruction*>& code,
                               const std::map<uint32_t, std::vector<uint32_t>>& next, uint32_t head,
                               const std::set<uint32_t>& direct, const std::vector<LoopLeafCall>& calls);

} // namespace kiro
