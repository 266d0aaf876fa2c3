/*
 * Reads the catalogue line by line, accepting only blank lines, # comments, [[variant]] headers
 * and key = "value" pairs. A header appends a variant and later keys fill the last one, so the
 * position of a line decides which keys it may have. Everything is gathered in a local catalogue
 * that replaces `out` only on success.
 */
#include "setup/disc/disc_catalogue.h"

#include "setup/disc/text_lines.h"

namespace qor_setup {
bool parse_disc_catalogue(const std::string& text, KnownDiscCatalogue& out, std::string& error) {
    KnownDiscCatalogue catalogue;
    size_t start = 0;
    for (uint64_t number = 1; start <= text.size(); ++number) {
        const size_t end = text.find('\n', start);
        const std::string line =
            trim_blanks(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Past the last line start becomes size + 1, which ends the loop; text ending in a newline
        // still gives one empty line, which is skipped.
        start = end == std::string::npos ? text.size() + 1 : end + 1;
        const auto fail = [&](const char* reason) {
            error = "disc_catalogue.toml line " + std::to_string(number) + ": " + reason;
            return false;
        };
        if (line.empty() || line[0] == '#') continue;
        if (line == "[[variant]]") {
            catalogue.variants.emplace_back();
            continue;
        }
        // The blanks around the equals sign are required: key="x" is refused.
        const size_t equals = line.find(" = ");
        if (equals == std::string::npos) return fail("expected key = value");
        const std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 3);
        // The length check refuses a lone quote, which would count as both the first and the last
        // character.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return fail("expected a quoted value");
        value = value.substr(1, value.size() - 2);
        // No variant yet, so this is the top of the file, where program_sha256 is the one key
        // allowed.
        if (catalogue.variants.empty()) {
            if (key != "program_sha256") return fail("unknown key");
            catalogue.program_sha256 = value;
            continue;
        }
        DiscVariant& variant = catalogue.variants.back();
        if (key == "id")
            variant.id = value;
        else if (key == "label")
            variant.label = value;
        else if (key == "data_sha1")
            variant.data_sha1 = value;
        else
            return fail("unknown key");
    }
    if (catalogue.program_sha256.empty()) {
        error = "disc_catalogue.toml has no program_sha256";
        return false;
    }
    out = std::move(catalogue);
    return true;
}

} // namespace qor_setup
