// What groups of four passes (lane_copy.h) take beyond plain lanes: a quotient's form, accesses at addresses no
// lane form follows, and integer registers that carry a value from pass to pass other than as a running sum (a hash h = h * 31 + x, a state updated from
// itself), which run lane by lane after the group's vector part.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"
#include "tools/kiro_recomp/value_facts.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kiro {

// DIV.S of lanes a and b: the bounded form where the copy's own form was (its facts proved the divisor never a
// zero and the quotient in range), else the form that marks a zero divisor and notes the quotient's range.
std::string lane_quotient_form(const Instruction& in, const ValueFacts* facts, const std::string& a,
                               const std::string& b, const std::string& lanes);

// Accesses of each lane at an address the pass computes in a way no lane form follows (lane_gather.h), or
// gathered stores: the lanes' guest addresses (by: the base register's lanes, kept in RDRAM by a mask where a
// lane the group then drops holds another word; a lane that commits has its own pass's address, which the way
// in checked), the load of a word at each, and the text that gives their bytes over the group (added to the
// group's body) with, in refuse, the condition that keeps the group from committing: their stores' bytes
// meeting any load's, or any store's meeting their loads' (loads, stores: the other accesses' byte ranges [lo,
// hi) as guest addresses).
std::string lane_dynamic_address(const std::string& name, const std::string& by, int32_t offset);
std::string lane_dynamic_load(const std::string& at);
std::string lane_dynamic_ranges(const std::vector<std::string>& loads_at, const std::vector<std::string>& stores_at,
                                const std::vector<std::pair<std::string, std::string>>& loads,
                                const std::vector<std::pair<std::string, std::string>>& stores, std::string& refuse);

// Pass k's value of such a register needs pass k-1's, so no lane can hold it: the instructions that read one
// (and so give one) run on scalar locals c<n>, pass by pass once the group commits, the other registers read
// from snapshots of their lanes at the instruction's place.
class LaneChain {
public:
    // Of the registers a pass reads before it writes them (carried), those it uses otherwise than by a single
    // running sum's add (rd = rd + x, rd = x + rd, rd = rd - x, the pass's only use of rd).
    void start(const ProgramAnalysis& analysis, uint32_t head, uint32_t end, uint32_t back, uint32_t carried);
    uint32_t carried() const { return carried_; }
    // Whether the instruction reads a register that holds a chain value at its place.
    bool reads(const Instruction& in) const;
    bool holds(int r) const { return (serial_ >> r) & 1; }
    // The instruction as a statement of the chain; lanes(r, name): a snapshot of register r's lanes (false: the
    // lanes do not hold it).
    bool take(const Instruction& in, const std::function<bool(int, std::string&)>& lanes);
    // A write outside the chain ends the register's chain value.
    void overwritten(int r) { serial_ &= ~(1u << r); }
    // Every chain register holds a chain value at the pass's end (so pass k + 1 reads pass k's).
    bool closed() const { return (carried_ & ~serial_) == 0; }
    // The locals of the registers the chain writes that are not carried, and its statements for lane k.
    std::string locals() const;
    const std::string& text() const { return text_; }
    // Where one register is carried and each statement adds, subtracts or shifts left (c' = m * c + b, b from the
    // lanes): the statement that takes the group's passes (lanes of them) at once, c = m^4 * c + the lanes' b
    // weighted by m^3, m^2, m, 1 where four (words wrap), so that no pass waits for the one before. Empty otherwise.
    std::string affine_text(int lanes = 4) const;
    // Every statement reads only its operands' low words and gives a sign-extended word (adds, subtractions,
    // shifts, ANDI): a carried register held in its 64-bit form then enters by its low word and goes back
    // sign-extended.
    bool words_only() const { return words_only_; }

private:
    // A chain register's value as m * (the carried register's value at the pass's start) + b, b a lane
    // expression (empty: zero).
    struct Affine {
        uint32_t m = 0;
        std::string b;
    };
    uint32_t carried_ = 0, serial_ = 0, used_ = 0;
    std::string text_;
    bool affine_ = false, words_only_ = true;
    std::array<Affine, 32> form_{};
};

} // namespace kiro
