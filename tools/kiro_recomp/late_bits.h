// A proven loop copy whose FPU registers keep only their doubles where nothing but a way out reads their bits:
// every value such a register takes in the copy is a zero or a float of exponent 1-254 (a bounded or exact
// form's result, a proven word's load, a constant of that kind, a move of such a register), so its bits are
// the float of its double, made where they are read on the way out (fpu_float_bits). The host's compiler then
// drops the bits that the pass itself never reads, and with them the stores that kept them for the ways out.
#pragma once

#include <optional>
#include <string>

namespace kiro {

// The copy's text, which starts at its head's label `head`, with the bits of its kept registers made on every
// way out: before every goto to a label outside the text and at its end where it falls through (falls), and in
// the context writes before its calls and exits. A way in at the head that finds one of those registers' bits
// not so (a word its double does not give back) goes to `fallback` instead; the copy's own ways round go past
// that test. A register that the copy sets otherwise (a load from the context after a call) is kept only where
// the copy leaves straight after. Nothing where no register is kept, or where the text holds held sums or
// lanes, whose registers it does not follow.
std::optional<std::string> late_bits_copy(const std::string& text, const std::string& head, bool falls,
                                          const std::string& fallback);

} // namespace kiro
