/*
 * Weighs two proofs by operation counts: against 100 narrow, 50 to 80 wide pays.
 */
#include "tools/kiro_recomp/wide_proof.h"

namespace kiro {

bool wide_copy_pays(const LoopProof& narrow, const LoopProof& wide) {
    return narrow.k && wide.k.low > narrow.k.low && 4 * narrow.proven_ops >= 5 * wide.proven_ops &&
           2 * wide.proven_ops >= narrow.proven_ops;
}

} // namespace kiro
