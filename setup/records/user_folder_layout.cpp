#include "setup/records/user_folder_layout.h"

namespace qor_setup {
namespace fs = std::filesystem;

namespace {
fs::path work_folder(const fs::path& user_folder) {
    return user_folder / "build" / "tmp";
}
} // namespace

fs::path games_folder(const fs::path& user_folder) {
    return user_folder / "game";
}

fs::path game_folder(const fs::path& user_folder, std::string_view variant) {
    return games_folder(user_folder) / variant;
}

fs::path prepared_record_file(const fs::path& user_folder) {
    return games_folder(user_folder) / "prepared.txt";
}

fs::path modules_folder(const fs::path& user_folder) {
    return user_folder / "module";
}

fs::path module_folder(const fs::path& user_folder, std::string_view module_id) {
    return modules_folder(user_folder) / module_id;
}

fs::path module_staging_folder(const fs::path& user_folder, std::string_view module_id) {
    return modules_folder(user_folder) / (std::string(module_id) + ".tmp");
}

fs::path module_manifest_file(const fs::path& module_folder) {
    return module_folder / "manifest.json";
}

bool is_module_staging_name(std::string_view folder_name) {
    return folder_name.size() > 4 && folder_name.substr(folder_name.size() - 4) == ".tmp";
}

fs::path module_work_folder(const fs::path& user_folder, std::string_view module_id) {
    return work_folder(user_folder) / module_id;
}

fs::path generated_code_folder(const fs::path& user_folder) {
    return work_folder(user_folder) / "gen";
}

fs::path front_folder(const fs::path& user_folder) {
    return work_folder(user_folder) / "front";
}

fs::path image_key_file(const fs::path& user_folder) {
    return front_folder(user_folder) / "image.key";
}

fs::path disc_done_file(const fs::path& user_folder) {
    return front_folder(user_folder) / "disc.done";
}

fs::path recompile_done_file(const fs::path& user_folder) {
    return front_folder(user_folder) / "recompile.done";
}

fs::path setup_record_file(const fs::path& work_folder) {
    return work_folder / "setup.json";
}

fs::path setup_lock_file(const fs::path& user_folder) {
    return user_folder / "setup.lock";
}

} // namespace qor_setup
