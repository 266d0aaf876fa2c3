/*
 * Finds the cri_adxi module among the copied game files, translates it to C++ and writes the
 * source into the generated folder. The search tries the FPK archive first and a loose file
 * second. A game without the module still passes the step, with a note saying so, while a module
 * that cannot be unpacked or translated fails it.
 */
#include "setup/prepare/iop_native_step.h"

#include "iop/translator/iop_module_image.h"
#include "iop/translator/iop_native_source.h"
#include "setup/archive/fpk_archive.h"
#include "setup/disc/path_text.h"
#include "setup/disc/setup_error_codes.h"
#include "setup/prepare/recomp_config.h"
#include "setup/prepare/work_files.h"

#include <stdexcept>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

constexpr const char* kModuleName = "cri_adxi.irx";

bool names_the_module(const std::string& entry_name) {
    const std::string name = ascii_lower(entry_name);
    const std::string tail = kModuleName;
    // Matching the end lets an entry name carry a folder prefix, and the size test keeps the
    // subtraction from wrapping on shorter names.
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// The return value and found answer different questions: false means the archive entry exists but
// did not unpack, while true with found false means there is no module to use.
bool find_cri_adxi_image(const fs::path& game_folder, std::vector<uint8_t>& module, bool& found) {
    found = false;
    const fs::path modules = find_file_ignoring_case(game_folder, "MODULES");
    if (modules.empty()) return true;
    const fs::path archive_path = find_file_ignoring_case(modules, "1000.FPK");
    std::vector<uint8_t> archive;
    if (!archive_path.empty() && read_file_if_present(archive_path, archive)) {
        FpkArchive directory;
        // An archive that does not parse or lacks the entry falls through to the loose file; a
        // matching entry that fails to unpack does not.
        if (parse_fpk_directory(archive, directory))
            for (const FpkEntry& entry : directory.entries)
                if (names_the_module(entry.name)) {
                    found = fpk_extract_entry(archive, entry, module);
                    return found;
                }
    }
    const fs::path loose = find_file_ignoring_case(modules, "CRI_ADXI.IRX");
    if (!loose.empty() && read_file_if_present(loose, module)) found = true;
    return true;
}

StepResult build_iop_native_module(PrepareWork& work) {
    std::vector<uint8_t> module;
    bool found = false;
    if (!find_cri_adxi_image(work.game_folder, module, found))
        return step_failure(kErrorTranslateFailed, "the cri_adxi entry of MODULES/1000.FPK cannot be unpacked");
    if (!found) {
        work.iop_note = "cri_adxi not found under MODULES: nothing generated, the build goes on without it";
        return {};
    }
    std::string source;
    kiro::iop::TranslationSummary summary;
    // The translator reports bad input by throwing, and a runtime_error must become a step result
    // here because the runner's steps signal failure by value.
    try {
        const std::vector<uint8_t> image = kiro::iop::read_iop_module_image(module, kIopModuleBase);
        source = kiro::iop::write_iop_native_source(image, kIopModuleBase, kIopModuleBase, kIopCodeEnd, &summary);
    } catch (const std::runtime_error& e) {
        return step_failure(kErrorTranslateFailed, std::string("cri_adxi could not be translated: ") + e.what());
    }
    // Reached only after a successful translation, so a failed one leaves any earlier output file
    // untouched.
    const fs::path out = work.gen_folder / "iop_native" / "adxi_native.cpp";
    if (!write_whole_file(out, source))
        return step_failure(kErrorPreparingPaused, "cannot write " + string_from_path(out));
    work.iop_note = kiro::iop::translation_summary_line(summary);
    return {};
}

} // namespace qor_setup
