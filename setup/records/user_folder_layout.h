#pragma once
// The names of the user folder's layout, one function each. The prepare step writes these paths, the
// setup, the host and the module loader read them, and error texts print them as these functions give
// them: called with an empty user folder, a function gives the path relative to it ("game/prepared.txt").
#include <filesystem>
#include <string_view>

namespace qor_setup {

// game/: the prepared games, one folder per disc variant, and the record of which module serves which.
std::filesystem::path games_folder(const std::filesystem::path& user_folder);
std::filesystem::path game_folder(const std::filesystem::path& user_folder, std::string_view variant);
std::filesystem::path prepared_record_file(const std::filesystem::path& user_folder);

// module/: the built modules, one folder per module id, each with its manifest; a build is staged beside.
std::filesystem::path modules_folder(const std::filesystem::path& user_folder);
std::filesystem::path module_folder(const std::filesystem::path& user_folder, std::string_view module_id);
std::filesystem::path module_staging_folder(const std::filesystem::path& user_folder, std::string_view module_id);
std::filesystem::path module_manifest_file(const std::filesystem::path& module_folder);
// A staged build's folder (its name ends in ".tmp"), which no lookup takes for a module.
bool is_module_staging_name(std::string_view folder_name);

// build/tmp/: the prepare step's work: a folder per module build, the generated code and the front
// steps with their markers.
std::filesystem::path module_work_folder(const std::filesystem::path& user_folder, std::string_view module_id);
std::filesystem::path generated_code_folder(const std::filesystem::path& user_folder);
std::filesystem::path front_folder(const std::filesystem::path& user_folder);
std::filesystem::path image_key_file(const std::filesystem::path& user_folder);
std::filesystem::path disc_done_file(const std::filesystem::path& user_folder);
std::filesystem::path recompile_done_file(const std::filesystem::path& user_folder);

// The record of a job scheduler's steps, in its work folder (a module's or the front steps'), and the
// setup lock in the user folder.
std::filesystem::path setup_record_file(const std::filesystem::path& work_folder);
std::filesystem::path setup_lock_file(const std::filesystem::path& user_folder);

} // namespace qor_setup
