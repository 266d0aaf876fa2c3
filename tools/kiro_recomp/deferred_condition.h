// A proven loop copy that nothing enters past its head keeps FCR31's condition bit in its compares' bool alone:
// the bit is taken into the bool on the way in and written back from it on every way out, so a compare costs
// the bool and a branch on it, whatever may read the bit after the copy.
#pragma once

#include <optional>
#include <string>

namespace kiro {

// The copy's text, which starts at its head's label `head` and names FCR31 as the function's own local
// (c->fcr31): the condition's writes become writes of fpu_cc, its reads reads of fpu_cc, the way in at the head
// sets fpu_cc from the bit (the ways round go to a label past that), and every goto to a label outside the text
// writes the bit from fpu_cc first, as does the text's end where it falls through (falls). Nothing where the text
// returns, hands FCR31 to the context or to a form other than a form's last argument (whose forms never touch
// the condition bit), holds the mark of lanes to come (which read and write FCR31 whole), or holds no compare.
std::optional<std::string> deferred_condition_copy(const std::string& text, const std::string& head, bool falls);

} // namespace kiro
