// C++ text of the guest functions and of the module's records.
#pragma once

#include "tools/kiro_recomp/lane_copy.h"
#include "tools/kiro_recomp/loop_leaf_calls.h"
#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kiro {

struct InlineLeaf;
struct LoopPlan;
struct LoopSpan;
struct LoopProof;
struct UnrolledLoop;

struct EmittedFunction {
    uint32_t start = 0;
    std::string symbol; // the native function's name
    std::string text;   // its definition
    size_t instructions = 0;
};

struct Diagnostic {
    uint32_t address;
    uint32_t word;
    std::string text;
};

class CodeEmitter {
public:
    // host_names: the function name of each generated host slot (slot 20 + index); empty for a stub.
    // handler_names: the names of the host's handlers that a guest function of that name calls.
    CodeEmitter(const ProgramAnalysis& analysis, std::vector<std::string> host_names,
                const std::vector<std::string>& handler_names = {});

    static std::string symbol_of(const GuestFunction& f);
    EmittedFunction emit(const GuestFunction& f);
    // The header every generated source includes: the span of the code regions (the executable segments,
    // as the runtime registers them) and every function's declaration.
    std::string program_header() const;
    // The function table, the runtime slot and, with the ABI, the module's export.
    // With the ABI, the export also names the SHA-256 of the program it was made from.
    std::string module_source(bool emit_abi, const std::string& program_sha256) const;
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }
    // What another emitter of the same program found that the module's sources need (the step table).
    void take_program_facts(const CodeEmitter& other) { steps_ = steps_ || other.steps_; }

private:
    struct FunctionScope;
    void emit_body(FunctionScope& s);
    void emit_branch(FunctionScope& s, const Instruction& in, const Instruction* delay);
    void emit_branch_in_slot(FunctionScope& s, const Instruction& first, const SlotChain& chain);
    void emit_chain_level(FunctionScope& s, const SlotChain& chain, size_t level, uint32_t origin,
                          const std::string& ind);
    std::string emit_branch_operands(FunctionScope& s, const Instruction& second, const std::string& t,
                                     const std::string& ind);
    void emit_taken_after_slot(FunctionScope& s, const Instruction& second, const std::string& t,
                               uint32_t origin, const std::string& ind);
    void emit_register_jump_with_branch_in_slot(FunctionScope& s, const Instruction& jump,
                                                const Instruction& second);
    std::string step_table() const;
    void emit_tick(FunctionScope& s, uint32_t from, uint32_t head, const std::string& indent);
    void emit_transfer(FunctionScope& s, uint32_t from, uint32_t target, bool tick,
                       const std::string& indent);
    void emit_plain(FunctionScope& s, const Instruction& in, uint32_t branch, const std::string& indent);
    void keep_condition(FunctionScope& s, const Instruction& in, uint32_t branch, std::string& text);
    std::string condition_of(FunctionScope& s, const Instruction& in);
    std::string memo_noted(const FunctionScope& s, const Instruction& in, std::string text) const;
    bool over_under_overwritten(const FunctionScope& s, const Instruction& in, uint32_t branch) const;
    bool checked_access(const FunctionScope& s, const Instruction& in) const;
    void place_label(FunctionScope& s, uint32_t address);
    struct CheckedRun;
    bool plan_run(const FunctionScope& s, uint32_t address, CheckedRun& run) const;
    void emit_run(FunctionScope& s, uint32_t address, const CheckedRun& run);
    struct LoopCheck;
    bool plan_loop(const FunctionScope& s, uint32_t head, LoopCheck& loop) const;
    bool entered_from_before(const FunctionScope& s, const LoopPlan& plan, uint32_t at) const;
    bool side_way_returns(const FunctionScope& s, const LoopPlan& plan, uint32_t tail_end) const;
    std::map<uint32_t, std::string> mid_entry_checks(const FunctionScope& s, const LoopPlan& plan,
                                                     const LoopCheck& loop) const;
    uint32_t plan_tail(const FunctionScope& s, const LoopPlan& plan, const LoopCheck& loop) const;
    uint32_t last_over_under_writer(const FunctionScope& s, const LoopCheck& loop) const;
    uint32_t first_over_under_writer(const FunctionScope& s, const LoopCheck& loop) const;
    std::string mid_proof_test(const FunctionScope& s, const LoopPlan& plan, const LoopProof& proof,
                               uint32_t at) const;
    std::string proof_test(const FunctionScope& s, const LoopPlan& plan, const LoopProof& proof, bool passes) const;
    std::string near_test(const FunctionScope& s, const LoopPlan& plan, const LoopProof& proof) const;
    static std::string stencil_scans(const FunctionScope& s, const LoopPlan& plan, const LoopProof& proof,
                                     const std::vector<size_t>& stencils,
                                     const std::function<std::string(const LoopSpan&)>& value, const char* n);
    void emit_checked_loop(FunctionScope& s, const LoopCheck& loop);
    void drop_dead_conditions(FunctionScope& s, const LoopCheck& loop);
    void emit_lane_group(FunctionScope& s, const LoopCheck& loop, const RegisterForms& at_start,
                         const LaneFacts& facts, const std::string& mark, bool zero_sums);
    void emit_loop_copy(FunctionScope& s, const LoopCheck& loop, bool proven, bool flags, bool measured = false);
    bool plan_rotation(const FunctionScope& s, const LoopCheck& loop, RotatedPass& pass) const;
    uint32_t emit_unrolled(FunctionScope& s, const UnrolledLoop& inner, const std::vector<UnrolledLoop>& all);
    // Where a copy that counts its passes leaves for the loop's own copy at `at` in a pass: the ticks it gives
    // back (empty elsewhere).
    std::string counted_ticks_back(const FunctionScope& s, uint32_t at) const;
    void emit_dot_nest(FunctionScope& s);
    void join_dot_nest(FunctionScope& s);
    uint32_t emit_step(FunctionScope& s, uint32_t address);
    int host_slot_of(const std::string& name) const;
    std::string handler_name_of(const std::string& name) const;
    uint64_t registers_to_cache(const GuestFunction& f) const;
    uint32_t memo_zone_of(const GuestFunction& f, const std::set<uint32_t>& heads) const;
    std::vector<uint64_t> registers_in_locals(const GuestFunction& f, const std::set<uint32_t>& labels,
                                              uint64_t cached, std::vector<uint64_t>& borrowed) const;
    std::string call_text(FunctionScope& s, const std::string& call, uint32_t target = 0) const;
    bool runs_in_place(const Instruction& call, InlineLeaf& leaf) const;
    bool emit_inlined_call(FunctionScope& s, const Instruction& call, const Instruction* delay);

    const ProgramAnalysis& analysis_;
    std::vector<std::string> host_names_;
    std::set<std::string> handler_names_;
    InPlaceLeaves in_place_; // the functions a call runs in place
    std::vector<Diagnostic> diagnostics_;
    bool steps_ = false; // some function runs an instruction through the step table
};

} // namespace kiro
