/*
 * Compares a digest of the generated source tree with the one recorded in the install's
 * configuration. The expected value comes from a small line scanner rather than a full TOML
 * parser. The computed digest stays in the shared work record, where the runner picks it up as the
 * text of its done marker.
 */
#include "setup/prepare/code_check.h"

#include "setup/disc/setup_error_codes.h"
#include "setup/prepare/work_files.h"
#include "setup/records/folder_digest.h"

namespace qor_setup {
namespace {

constexpr const char* kKey = "module_abi_sha256";
constexpr size_t kKeyLineMin = 16;

} // namespace

std::string read_module_abi_sha256(const std::string& text) {
    bool in_generated = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string raw = text.substr(start, end - start);
        // Steps past the newline; after an unterminated last line this lands beyond the text and
        // ends the loop.
        start = end + 1;
        const size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        const std::string line = raw.substr(first);
        if (line[0] == '#') continue;
        if (line[0] == '[') {
            // Every table header resets the flag, so the same key in another table is ignored.
            in_generated = line.compare(0, 11, "[generated]") == 0;
            continue;
        }
        if (!in_generated || line.size() <= kKeyLineMin || line.compare(0, 17, kKey) != 0) continue;
        const size_t open = line.find('"');
        // The first matching key decides: without a complete quoted value the result is empty and
        // later lines are not tried.
        if (open == std::string::npos || open + 1 >= line.size()) return {};
        const size_t close = line.find('"', open + 1);
        if (close == std::string::npos) return {};
        return line.substr(open + 1, close - open - 1);
    }
    return {};
}

StepResult check_translated_code(const PreparePaths& paths, PrepareWork& work) {
    std::string text;
    if (!read_file_if_present(paths.install_root / "config" / "module_reference.toml", text))
        return step_failure(kErrorToolsMissing, "config/module_reference.toml is missing");
    const std::string expected = read_module_abi_sha256(text);
    if (expected.empty())
        return step_failure(kErrorToolsMissing, "config/module_reference.toml has no module_abi_sha256");
    std::string error;
    work.generated_digest = digest_folder_tree(work.gen_folder, error);
    // An empty digest means the tree could not be digested, and error then carries the reason.
    if (work.generated_digest.empty()) return step_failure(kErrorResultMismatch, error);
    if (work.generated_digest == expected) return {};
    return step_failure(kErrorResultMismatch,
                        "generated tree " + work.generated_digest + ", expected " + expected);
}

} // namespace qor_setup
