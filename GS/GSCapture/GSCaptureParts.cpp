// Part-file names: a capture that goes on after a GS reset continues in the next part.
#include "GS/GSCapture/GSCapture.h"

#include <cctype>
#include <fmt/format.h>

namespace GSCapture {

std::string NextPartFileName(const std::string& filename) {
    const size_t slash = filename.find_last_of('/');
    const size_t dot = filename.rfind('.');
    // A dot counts only after the last slash: in /a.b/clip it belongs to the directory, and there
    // is no extension.
    const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string name = has_ext ? filename.substr(0, dot) : filename;
    const std::string ext = has_ext ? filename.substr(dot + 1) : std::string();
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    long long part = 2;
    const size_t at = name.find("_part", base);
    // An existing part suffix is replaced only when digits alone follow it: my_party.mp4 becomes
    // my_party_part002.mp4.
    if (name.size() - base >= 5 && at != std::string::npos) {
        std::string digits = name.substr(at + 5);
        size_t i = (!digits.empty() && digits[0] == '-') ? 1 : 0;
        bool all_digits = true;
        for (size_t k = i; k < digits.size(); ++k) all_digits &= std::isdigit(static_cast<unsigned char>(digits[k])) != 0;
        if (all_digits) {
            // Parsing at most nine digits keeps stoll from overflowing; with none or more, part
            // stays 2. The base is decimal despite leading zeros, so _part009 gives _part010.
            if (digits.size() > i && digits.size() - i < 10) part = std::stoll(digits) + 1;
            name.resize(at);
        }
    }
    return fmt::format("{}_part{:03d}.{}", name, part, ext);
}

} // namespace GSCapture
