/*
 * Parses the line-based subset of TOML used by the disc manifest into variants and their files.
 * Each section header appends an empty entry and the key lines after it fill the newest one, so
 * the order of the text decides what belongs together. The first bad line ends the parse with a
 * message that carries its number.
 */
#include "setup/copy/disc_manifest.h"

#include "setup/disc/text_lines.h"

#include <charconv>

namespace qor_setup {
namespace {

// Refuses signs, blanks and the empty string, so a size is digits from end to end.
bool all_digits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

// On failure variants still holds what was parsed before the bad line, so callers must go by the
// return value.
bool parse_disc_manifest(const std::string& text, std::vector<DiscManifestVariant>& variants,
                         std::string& error) {
    variants.clear();
    size_t start = 0;
    for (uint64_t number = 1; start <= text.size(); number++) {
        const size_t end = text.find('\n', start);
        const std::string line =
            trim_blanks(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // One past the size ends the loop: for the three characters a, newline, b, start goes 0,
        // 2, 4.
        start = end == std::string::npos ? text.size() + 1 : end + 1;
        auto fail = [&](const char* message) {
            error = "disc_manifest.toml line " + std::to_string(number) + ": " + message;
            return false;
        };
        if (line.empty() || line[0] == '#') continue;
        if (line == "[[variant]]") {
            variants.emplace_back();
            continue;
        }
        if (line == "[[variant.file]]") {
            if (variants.empty()) return fail("file before any variant");
            variants.back().files.emplace_back();
            continue;
        }
        if (line.size() < 3) return fail("expected key = value");
        const size_t equals = line.find(" = ");
        if (equals == std::string::npos || variants.empty()) return fail("expected key = value");
        const std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 3);
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one. Escapes inside the quotes are not decoded.
        const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
        if (quoted) value = value.substr(1, value.size() - 2);

        DiscManifestVariant& variant = variants.back();
        if (key == "id" && quoted) {
            variant.id = value;
        } else if (key == "serial" && quoted) {
            variant.serial = value;
        } else if (variant.files.empty()) {
            return fail("unknown key");
        } else if (key == "sha256" && quoted) {
            variant.files.back().sha256 = value;
        } else if (key == "path" && quoted) {
            variant.files.back().path = value;
        } else if (key == "size" && !quoted && all_digits(value)) {
            // More digits than a u64 holds are a bad value like any other.
            uint64_t size = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
            if (ec != std::errc() || end != value.data() + value.size())
                return fail("unknown key or bad value");
            variant.files.back().size = size;
        } else {
            return fail("unknown key or bad value");
        }
    }
    return true;
}

} // namespace qor_setup
