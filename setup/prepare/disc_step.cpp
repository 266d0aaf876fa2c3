/*
 * Identifies a disc image and copies the game files listed for its variant, and can later check
 * those files again. The catalogue that identifies discs has a built-in fallback, whereas the
 * manifest that lists files must exist in the install. check_disc_image has to run first, because
 * copy_game_files takes the variant id from the identity it leaves in the work record.
 */
#include "setup/prepare/disc_step.h"

#include "setup/copy/disc_copy.h"
#include "setup/copy/disc_manifest.h"
#include "setup/copy/file_copy.h"
#include "setup/disc/disc_catalogue.h"
#include "setup/disc/path_text.h"
#include "setup/disc/setup_error_codes.h"
#include "setup/prepare/work_files.h"
#include "setup/records/prepared_record.h"
#include "setup/records/user_folder_layout.h"

namespace qor_setup {
namespace fs = std::filesystem;

bool load_disc_catalogue(const fs::path& install_root, KnownDiscCatalogue& out, std::string& error) {
    std::string text;
    // The built-in catalogue stands in only when the file cannot be read in; a file that is read
    // but does not parse is an error.
    if (!read_file_if_present(install_root / "config" / "disc_catalogue.toml", text)) {
        out = known_disc_catalogue();
        return true;
    }
    return parse_disc_catalogue(text, out, error);
}

StepResult check_disc_image(const fs::path& image, const PreparePaths& paths, const DiscProgress& progress,
                            PrepareWork& work) {
    KnownDiscCatalogue catalogue;
    std::string error;
    if (!load_disc_catalogue(paths.install_root, catalogue, error)) return step_failure(kErrorToolsMissing, error);
    work.identity = check_disc_image_with(image, catalogue, progress);
    if (work.identity.ok) return {};
    // An identity without an error code of its own is reported as kErrorNotGameFolder, so a
    // failure never carries code 0.
    return step_failure(work.identity.error_code != 0 ? work.identity.error_code : uint16_t(kErrorNotGameFolder),
                        work.identity.detail);
}

namespace {

bool read_disc_manifest(const fs::path& install_root, std::vector<DiscManifestVariant>& variants,
                        std::string& error) {
    std::string text;
    if (!read_file_if_present(install_root / "config" / "disc_manifest.toml", text)) {
        error = "config/disc_manifest.toml is missing";
        return false;
    }
    return parse_disc_manifest(text, variants, error);
}

} // namespace

std::string first_damaged_game_file(const fs::path& install_root, const fs::path& user_folder,
                                    const std::string& variant) {
    std::vector<DiscManifestVariant> variants;
    std::string error;
    // An unsafe name or an unusable manifest also gives an empty result, so empty means that no
    // damage was found, not that files were checked.
    if (!is_safe_name(variant) || !read_disc_manifest(install_root, variants, error)) return {};
    for (const DiscManifestVariant& v : variants) {
        if (v.id != variant) continue;
        for (const DiscManifestFile& file : v.files) {
            // A listed path that fails this check is skipped before it can be joined to the game
            // folder.
            if (!is_contained_listed_path(file.path)) continue;
            if (!file_already_complete(game_folder(user_folder, variant) / utf8_path(file.path), file))
                return "game/" + variant + "/" + file.path;
        }
    }
    return {};
}

StepResult copy_game_files(const fs::path& image, const PreparePaths& paths, const DiscProgress& progress,
                           PrepareWork& work) {
    std::vector<DiscManifestVariant> variants;
    std::string error;
    if (!read_disc_manifest(paths.install_root, variants, error)) return step_failure(kErrorToolsMissing, error);
    const std::string& id = work.identity.variant_id;
    const DiscManifestVariant* chosen = nullptr;
    // The loop has no break, so the last entry with this id wins. The pointer refers into
    // variants, which must stay unchanged until the copy is over.
    for (const DiscManifestVariant& v : variants)
        if (v.id == id) chosen = &v;
    // The id becomes a folder name on the next line, so it must pass the name check first.
    if (!chosen || !is_safe_name(id)) return step_failure(kErrorToolsMissing, "no allow-list for the variant " + id);
    work.game_folder = game_folder(paths.user_folder, id);
    uint16_t code = 0;
    std::string detail;
    // A game folder goes the same road: the image copy hands it to the folder copy with its counters.
    if (validate_disc_image(image, work.game_folder, progress, error, *chosen, &code, &detail, &work.copied))
        return {};
    if (!detail.empty()) error += " (" + detail + ")";
    return step_failure(code != 0 ? code : uint16_t(kErrorPreparingPaused), error);
}

} // namespace qor_setup
