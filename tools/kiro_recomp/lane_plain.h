// Products by registers that no pass writes, in a loop's groups of four passes (lane_copy.h): the console's
// product is one unit short only where fs's mantissa is 1.0 or 1.5 and ft has mantissa bit 1 set, so with such
// a register's bits known at the groups' call, its products need no short test.
#pragma once

#include <string>

namespace kiro {

// The groups' helper text with each short-tested product by a register no pass writes chosen by that
// register's bits at the helper's start: a plain product where it is never short (fs of a mantissa other than
// 1.0 and 1.5, or ft with bit 1 clear). The text as it was where there is no such product.
std::string lane_plain_choices(const std::string& helper);

} // namespace kiro
