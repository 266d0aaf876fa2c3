// Translating a program's functions on several threads, with the same result as one thread.
#pragma once

#include "tools/kiro_recomp/code_emitter.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kiro {

struct EmittedProgram {
    std::vector<EmittedFunction> functions; // the translated functions in the analysis's order
    std::vector<Diagnostic> diagnostics;    // in the order one emitter would have found them
};

// Emits every function that is not skipped on `threads` workers, each with an emitter of its own; `main`
// takes in what they learnt about the program (the step table). done(n) is called from the calling thread
// for n = 1..functions, in order, as the work gets that far.
EmittedProgram emit_functions(const ProgramAnalysis& analysis, CodeEmitter& main,
                              const std::vector<std::string>& host_names,
                              const std::vector<std::string>& handler_names, unsigned threads,
                              const std::function<void(size_t)>& done);

} // namespace kiro
