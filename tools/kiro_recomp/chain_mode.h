// A loop of the function's own code whose ADD.S, SUB.S and MUL.S form a dependent chain runs them as host floats
// with the host rounding toward zero and reading denormals as zeros (kiro_fpu_chains.h): no proof, every test of
// the exact forms kept beside the chain, so each operation costs the chain one host float operation. The mode is
// set on every way into the loop's text and put back on every way out and around every call into the runtime.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <map>
#include <string>

namespace kiro {

// Marks around a loop's text in the emitted function; "falls": the text before or the loop's last block falls
// through the mark.
inline constexpr const char* kChainBegin = "/*kiro_chain_begin*/";
inline constexpr const char* kChainBeginFalls = "/*kiro_chain_begin_falls*/";
inline constexpr const char* kChainEnd = "/*kiro_chain_end*/";
inline constexpr const char* kChainEndFalls = "/*kiro_chain_end_falls*/";

// The loops of the function [start, end) whose code takes the chain forms, by head, to their ends (past the last
// branch back into each): every instruction there and in the functions it calls gives the same results under
// either rounding, and its sums and products hold a chain of dependent ones; the innermost of nested ones.
std::map<uint32_t, uint32_t> chain_loops(const ProgramAnalysis& analysis, uint32_t start, uint32_t end);

// The function's text (fpu_locals: the FPU registers it holds in locals) with each marked loop run so, and the
// marks gone. A loop whose text reaches the runtime otherwise than by accesses, calls and ticks, or returns
// otherwise than plainly, keeps its text. made: whether any loop was.
std::string chain_mode_text(const std::string& text, uint32_t fpu_locals, bool& made);

// The locals that such a function adds.
std::string chain_mode_locals(uint32_t fpu_locals);

} // namespace kiro
