// A loop's second proven copy, at a wider width than its first: the way in tries the narrow proof, then the
// wide one, then the copy with every test (or the loop's own copy), so a call whose words the narrow width
// refuses (a small component, a cancelled sum) still runs with what the wide one proves.
#pragma once

#include "tools/kiro_recomp/loop_ranges.h"

namespace kiro {

// Whether the wide proof (plan_proof's ProofWidths::wider_than pick) pays for its copy beside the narrow one:
// the narrow one proves a quarter more operations (else the wide one alone gains nearly as much, at no second
// scan), and the wide one at least half of them.
bool wide_copy_pays(const LoopProof& narrow, const LoopProof& wide);

} // namespace kiro
