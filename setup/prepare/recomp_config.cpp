/*
 * Fills in the install's recompiler template for this machine and writes it beside the generated
 * code folder. The template is handled as lines: placeholders are replaced, the module ABI key is
 * forced into [general], and the lines are joined again with plain newlines. The step needs
 * work.game_folder to be set already, and it sets work.gen_folder and work.recomp_config, which
 * run_recompiler reads afterwards.
 */
#include "setup/prepare/recomp_config.h"

#include "setup/disc/path_text.h"
#include "setup/disc/setup_error_codes.h"
#include "setup/prepare/work_files.h"
#include "setup/texts/setup_texts.h"

#include <fstream>
#include <vector>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

constexpr const char* kBootExecutable = "QRVX_318.04";
constexpr const char* kModuleAbiKey = "emit_module_abi";
constexpr const char* kModuleAbiLine = "emit_module_abi = true";

// Line ends are dropped, with or without a carriage return: "a\r\nb\n" gives "a" and "b". A final
// newline adds no empty last line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool is_table_header(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string::npos && line[first] == '[';
}

// The key's line of [general] is replaced by the forced one, wherever [general] stands among the tables;
// without one the forced line is added right after the header.
void force_general_key(std::vector<std::string>& lines, size_t header) {
    // The table reaches to the next header or to the end of the text; the same key in another
    // table is left alone.
    size_t end = header + 1;
    while (end < lines.size() && !is_table_header(lines[end]))
        ++end;
    for (size_t i = header + 1; i < end; ++i) {
        if (lines[i].compare(0, std::char_traits<char>::length(kModuleAbiKey), kModuleAbiKey) != 0) continue;
        const size_t rest = std::char_traits<char>::length(kModuleAbiKey);
        // The match so far is only a prefix. An equals sign must follow, so a longer key that
        // starts with the same letters is kept.
        const size_t next = lines[i].find_first_not_of(" \t", rest);
        if (next == std::string::npos || lines[i][next] != '=') continue;
        lines.erase(lines.begin() + long(i));
        // Erasing moves the next line into this place, so the index steps back to see it and the
        // table's end shrinks by one.
        --i;
        --end;
    }
    // Added after all old ones are gone, so the key stands exactly once even if the template had
    // it twice; TOML refuses a repeated key.
    lines.insert(lines.begin() + long(header) + 1, kModuleAbiLine);
}

} // namespace

// The recompiler runs in another working folder, so relative paths would lead it astray. The weak
// form of canonical allows a path whose last parts do not exist yet, as with the output folder. On
// an error the path is used as given.
std::string config_path_text(const fs::path& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    if (!ec) full = fs::weakly_canonical(full, ec);
    if (ec) full = path;
    return full.generic_string();
}

bool render_recomp_config(const std::string& template_text, const fs::path& disc, const fs::path& out,
                          const fs::path& repo, bool force_module_abi, std::string& rendered, std::string& error) {
    const std::string disc_text = config_path_text(disc), out_text = config_path_text(out),
                      repo_text = config_path_text(repo);
    std::vector<std::string> lines = split_lines(template_text);
    for (std::string& line : lines) {
        // Comment lines that start in the first column keep their placeholders.
        if (!line.empty() && line[0] == '#') continue;
        replace_all(line, "{disc}", disc_text);
        replace_all(line, "{out}", out_text);
        replace_all(line, "{repo}", repo_text);
    }
    if (force_module_abi) {
        // The line count stands for "not found"; the search stops at the first line that is
        // exactly [general].
        size_t header = lines.size();
        for (size_t i = 0; i < lines.size() && header == lines.size(); ++i)
            if (lines[i] == "[general]") header = i;
        if (header == lines.size()) {
            error = "the recompiler config has no [general] table";
            return false;
        }
        force_general_key(lines, header);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    rendered = std::move(text);
    return true;
}

// Only ASCII letters are folded. A folder that cannot be opened gives the same empty result as a
// missing name, while a failure part way through the listing is thrown.
fs::path find_file_ignoring_case(const fs::path& folder, const std::string& name) {
    const std::string wanted = ascii_lower(name);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return {};
    for (const fs::directory_iterator end; it != end;) {
        if (ascii_lower(string_from_path(it->path().filename())) == wanted) return it->path();
        it.increment(ec);
        if (ec) throw fs::filesystem_error("directory_iterator::operator++", ec);
    }
    return {};
}

StepResult prepare_recomp_config(const PreparePaths& paths, PrepareWork& work) {
    std::string template_text;
    if (!read_file_if_present(paths.install_root / "config" / "recomp.toml", template_text))
        return step_failure(kErrorToolsMissing, "config/recomp.toml is missing");
    fs::path boot;
    try {
        boot = find_file_ignoring_case(work.game_folder, kBootExecutable);
    } catch (const fs::filesystem_error& e) {
        return step_failure(kErrorFilesChanged, std::string("cannot list the game files: ") + e.what());
    }
    if (boot.empty())
        return step_failure(kErrorFilesChanged, std::string(kBootExecutable) + " is not in the extracted game files");
    work.gen_folder = generated_code_folder(paths.user_folder);
    std::string rendered, error;
    if (!render_recomp_config(template_text, boot, work.gen_folder, paths.install_root, true, rendered, error))
        return step_failure(kErrorToolsMissing, error);
    work.recomp_config = work.gen_folder.parent_path() / "recomp.toml";
    std::error_code ec;
    // Old generated code goes as a whole, so files of an earlier translation cannot mix with the
    // new ones. Only the parent is made again here. Errors are not looked at, but a missing parent
    // shows when the config is written.
    fs::remove_all(work.gen_folder, ec);
    fs::create_directories(work.gen_folder.parent_path(), ec);
    std::ofstream out(work.recomp_config, std::ios::binary | std::ios::trunc);
    out << rendered;
    // Flushed before the test, because a full disk may show only when the buffered text is really
    // written.
    out.flush();
    if (!out) return step_failure(kErrorPreparingPaused, "cannot write " + string_from_path(work.recomp_config));
    return {};
}

} // namespace qor_setup
