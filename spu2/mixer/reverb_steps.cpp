#include "spu2/mixer/reverb_steps.h"

namespace qor_spu2 {
namespace {

constexpr int kReads[] = {0, 2, 3, 5, 6, 7, 8, 9, 11, 13};
constexpr int kWrites[] = {1, 4, 10, 12};
constexpr uint32_t kSteps = 8;

// How far apart two words of sound memory are, either way round.
uint32_t distance(uint32_t a, uint32_t b) {
    const uint32_t d = (a - b) & kAddressMask;
    return d > kAddressMask / 2 ? kAddressMask + 1 - d : d;
}

} // namespace

ReverbSteps spu2ReverbStepsPlan(const uint32_t* first, const uint32_t* second, bool fxEnable) {
    if (!fxEnable) return ReverbSteps::BothAtOnce;
    const uint32_t* channels[2] = {first, second};
    bool meet = false;
    for (int x = 0; x < 2; ++x) {
        const uint32_t* a = channels[x];
        // The filters read the word before the one they write, as the step before wrote it.
        if (((a[1] - a[2]) & kAddressMask) != 1 || ((a[4] - a[5]) & kAddressMask) != 1) return ReverbSteps::OneByOne;
        for (int y = 0; y < 2; ++y) {
            const uint32_t* b = channels[y];
            for (int w : kWrites) {
                // A word read in the same step as it is written is read first either way; one step or more
                // apart, the order of the steps decides.
                for (int r : kReads) {
                    const bool ownFilter = x == y && ((w == 1 && r == 2) || (w == 4 && r == 5));
                    const uint32_t d = distance(b[r], a[w]);
                    if (!ownFilter && d > 0 && d < kSteps) return ReverbSteps::OneByOne;
                    meet = meet || (x != y && d < kSteps);
                }
                // Two writes of one word must keep their order.
                for (int w2 : kWrites)
                    if ((x != y || w != w2) && distance(b[w2], a[w]) < kSteps) return ReverbSteps::OneByOne;
            }
        }
    }
    return meet ? ReverbSteps::ChannelInTurn : ReverbSteps::BothAtOnce;
}

} // namespace qor_spu2
