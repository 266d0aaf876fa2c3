#pragma once
// The short texts the setup screens build from numbers and from outside text (file names, step messages).
#include <cstdint>
#include <string>
#include <string_view>

namespace qor_setup {

// Running time left while preparing; lower_first makes the first letter lower case.
std::string time_left_text(double seconds, bool lower_first);
// Estimated duration before preparing, rounded up.
std::string estimate_text(double seconds);
std::string estimate_range_text(double seconds, double spread);
// Decimal gigabytes in tenths: 15 gives "1.5".
std::string tenths_text(uint64_t tenths);
std::string gb_up(uint64_t bytes);
std::string gb_down(uint64_t bytes);
std::string group_thousands(long long n);
// Valid UTF-8 without control characters; everything else becomes U+FFFD.
std::string sanitize_text(std::string_view text);
// Every find in text replaced by put, from the left; inserted text is not searched again.
void replace_all(std::string& text, const std::string& find, const std::string& put);
// The last element of a path with either separator, sanitized.
std::string file_name_of(std::string_view path);

} // namespace qor_setup
