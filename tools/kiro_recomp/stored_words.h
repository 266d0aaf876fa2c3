// Words a pass stores and loads back: a stack slot that gcc keeps a pointer in (the address of a local taken
// elsewhere) is stored and reloaded on every pass, and the reload gives back the register it stored.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <map>
#include <set>

namespace kiro {

// The register whose word the LW at `at` loads: a SW of the straight code before it stored that register off
// the same base and offset, and nothing between may write the word, the base or the register (no other
// store, no call, no branch back at whose tick the host may run, no way in from elsewhere). -1: none. The
// word the load gives is that register's low word, sign-extended, where the word is plain RDRAM (a checked
// copy's span); the load itself stays.
int stored_word_of(const ProgramAnalysis& analysis, const GuestFunction& f, const std::set<uint32_t>& labels,
                   uint32_t at);

// Every such load in [from, to), with the register its word is.
std::map<uint32_t, int> stored_words(const ProgramAnalysis& analysis, const GuestFunction& f,
                                     const std::set<uint32_t>& labels, uint32_t from, uint32_t to);

} // namespace kiro
