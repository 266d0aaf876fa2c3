/*
 * Turns a build request into the tool command lines: one clang++ run per source and one link. The
 * flag tables feed both the commands and compile_flags_text, so a changed flag also changes the
 * text that the module id is hashed from. An ELF link names its objects on the command line, while
 * a Windows link reads them from a response file that prepare_link_command writes first.
 */
#include "setup/build/build_commands.h"

#include "setup/disc/path_text.h"

#include <algorithm>
#include <fstream>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

// Both targets get these flags, in this order. -nostdinc removes the default header folders, which
// is why compile_command adds clang's own back with -isystem. -march=x86-64-v3 lets the compiler
// use AVX2, so the module needs a processor that has it.
constexpr const char* kCompileFlags[] = {
    "-std=gnu++20",      "-nostdinc",        "-nostdinc++",         "-ffreestanding",       "-fno-rtti",
    "-fno-threadsafe-statics", "-fvisibility=hidden", "-fno-stack-protector", "-ffp-contract=off",
    "-march=x86-64-v3",  "-fno-crash-diagnostics", "-DNDEBUG", "-DQOR_GAME_MODULE_BUILD", "-DQOR_MODULE_IOP",
    "-ffunction-sections"};
// /Brepro keeps the link time out of the DLL, so equal inputs can give equal bytes.
constexpr const char* kWindowsLinkFlags[] = {"/DLL", "/NOENTRY", "/NODEFAULTLIB", "/MACHINE:X64", "/Brepro"};
// Each unit keeps a copy of every support function (sdk/r5900/kiro_ops_base.h): a function a section, and the
// sections nothing reaches dropped, leave only the used ones in the module.
constexpr const char* kElfLinkFlags[] = {"-shared", "--hash-style=gnu", "-z", "now", "--no-undefined-version",
                                         "--eh-frame-hdr", "--gc-sections"};
constexpr const char* kWindowsTarget = "--target=x86_64-pc-windows-msvc";

// Escapes text that will stand between double quotes. Windows parsing treats backslashes as
// escapes only in front of a quote, so a run is counted first and written once the next character
// is known.
std::string quote_for_windows(const std::string& text) {
    std::string out;
    size_t slashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // One backslash before a quote becomes 2 * 1 + 1 = 3; before a letter it stays one.
        out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    // A run at the end will meet the caller's closing quote, so it is doubled to keep that quote a
    // closing one.
    out.append(2 * slashes, '\\');
    return out;
}

} // namespace

fs::path toolchain_tool_path(const fs::path& toolchain_dir, const std::string& name) {
    return toolchain_dir / "bin" / name;
}

// Directory order is unspecified, so the candidates are sorted and the lowest path wins on every
// run. The result is empty when no version folder has an include folder.
fs::path find_clang_include_dir(const fs::path& toolchain_dir) {
    std::vector<fs::path> candidates;
    std::error_code ec;
    fs::directory_iterator it(toolchain_dir / "lib" / "clang", ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::path include = it->path() / "include";
        // A separate code, so that an entry without an include folder does not end the loop
        // through ec.
        std::error_code type_ec;
        if (fs::is_directory(fs::status(include, type_ec))) candidates.push_back(include);
    }
    if (candidates.empty()) return {};
    std::sort(candidates.begin(), candidates.end());
    return candidates.front();
}

std::string optimisation_rule_text() {
    return std::string(kOptimisation) + "," + kLightUnit + "=" + kLightOptimisation;
}

const char* unit_optimisation(const fs::path& source) {
    // A big register_functions.cpp becomes the unit big_register_functions, and its unity source
    // carries that name, so the stem matches here.
    return string_from_path(source.stem()) == kLightUnit ? kLightOptimisation : kOptimisation;
}

std::string compile_flags_text(int32_t target) {
    // Any target but Windows is written as ELF, matching how the commands treat it.
    std::string text = "target=" + std::to_string(target == kTargetWindows ? kTargetWindows : kTargetElf);
    for (const char* flag : kCompileFlags)
        text += std::string(" ") + flag;
    text += " opt=" + optimisation_rule_text() + " link=";
    if (target == kTargetWindows)
        for (const char* flag : kWindowsLinkFlags)
            text += std::string(" ") + flag;
    else
        for (const char* flag : kElfLinkFlags)
            text += std::string(" ") + flag;
    return text;
}

std::vector<std::string> compile_command(const BuildRequest& request, const fs::path& source, const fs::path& object) {
    const bool windows = request.target == kTargetWindows;
    std::vector<std::string> argv = {
        string_from_path(toolchain_tool_path(request.toolchain_dir, windows ? "clang++.exe" : "clang++"))};
    if (windows) argv.push_back(kWindowsTarget);
    for (const char* flag : kCompileFlags)
        argv.push_back(flag);
    argv.push_back(unit_optimisation(source));
    argv.push_back("-isystem");
    argv.push_back(string_from_path(find_clang_include_dir(request.toolchain_dir)));
    const fs::path& sdk = request.sdk_dir;
    // Search order matters: a header in an earlier folder hides one of the same name in a later
    // folder.
    for (const fs::path& include : {request.gen_folder, sdk / "game_module" / "iop_shim", sdk / "inc",
                                    sdk / "game_module", sdk / "host"}) {
        argv.push_back("-I");
        argv.push_back(string_from_path(include));
    }
    // Paths recorded in the object start with "." in place of the generated folder, so its
    // location does not change the bytes.
    argv.push_back("-ffile-prefix-map=" + string_from_path(request.gen_folder) + "=.");
    argv.insert(argv.end(), {"-c", string_from_path(source), "-o", string_from_path(object)});
    return argv;
}

std::vector<std::string> link_command(const BuildRequest& request, const std::vector<fs::path>& inputs,
                                      const fs::path& output) {
    const bool windows = request.target == kTargetWindows;
    std::vector<std::string> argv = {
        string_from_path(toolchain_tool_path(request.toolchain_dir, windows ? "lld-link.exe" : "ld.lld"))};
    if (windows) {
        for (const char* flag : kWindowsLinkFlags)
            argv.push_back(flag);
        argv.push_back("/OUT:" + string_from_path(output));
    } else {
        for (const char* flag : kElfLinkFlags)
            argv.push_back(flag);
        argv.push_back("-o");
        argv.push_back(string_from_path(output));
    }
    for (const fs::path& input : inputs)
        argv.push_back(string_from_path(input));
    return argv;
}

std::string response_file_text(const std::vector<fs::path>& objects) {
    std::string text;
    for (const fs::path& object : objects)
        text += "\"" + quote_for_windows(string_from_path(object)) + "\"\n";
    return text;
}

bool prepare_link_command(const BuildRequest& request, const std::vector<fs::path>& objects, const fs::path& output,
                          const fs::path& response_file, std::vector<std::string>& argv, std::string& error) {
    if (request.target != kTargetWindows) {
        argv = link_command(request, objects, output);
        return true;
    }
    // The objects are left out here and named through the response file, as a Windows command line
    // has a length limit.
    argv = link_command(request, {}, output);
    std::ofstream out(response_file, std::ios::binary | std::ios::trunc);
    out << response_file_text(objects);
    // Flushing first makes a failed write show in the stream state; a failed open shows there too.
    out.flush();
    if (!out) {
        error = "cannot write the link response file " + string_from_path(response_file);
        return false;
    }
    argv.push_back("@" + string_from_path(response_file));
    return true;
}

// A report ending in "cc:batch_00003" gives obj/batch_00003.o.err under the work folder.
// Everything after "cc:" is taken as the unit name.
fs::path job_error_log_path(const std::string& report_text, const fs::path& work, const fs::path& link_output) {
    const size_t at = report_text.find("cc:");
    if (at != std::string::npos) return work / "obj" / (report_text.substr(at + 3) + ".o.err");
    fs::path log = link_output;
    log += ".err";
    return log;
}

} // namespace qor_setup
