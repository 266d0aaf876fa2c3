#pragma once
// The small strict JSON cursor of the setup records: bytes only, no throw, bounded nesting.
#include <cstdint>
#include <string>

namespace qor_setup {

bool is_c_space(char c);

struct JsonCursor {
    const std::string& text;
    uint64_t pos = 0;

    void skip_space();
    bool at_end() const { return pos >= text.size(); }
    // One JSON string; every \u escape becomes a single '?'.
    bool parse_string(std::string& out);
    bool match_literal(const char* lit);
    // Checks and consumes one value; a value nested deeper than 16 levels is refused.
    bool skip_value(int level);
};

} // namespace qor_setup
