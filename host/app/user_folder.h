// The user folder and what lives in it: memory cards, the GS library's data folder.
#pragma once

#include <filesystem>
#include <string>

namespace qor_host {

struct QorHostOptions;

// QOR_USER_DIR, else the platform's rule, made absolute against the current folder; creates nothing.
std::filesystem::path user_data_dir();

// The start screen's settings file and the default texture-pack folder in the user folder.
std::filesystem::path net_ini_path();
std::filesystem::path textures_folder_path();

// One-time copy of old memory cards and of an old net.ini into the user folder.
void migrate_old_user_data(const std::filesystem::path& user);

// QOR_GS_DATA_DIR defaults to <user>/gs-cache before the GS library is bound.
void set_default_gs_data_dir(const std::filesystem::path& user);
// "[qor] gs-data ..." after the GS library is bound.
void report_gs_data_dir(const std::filesystem::path& user);

// The memory-card folder of a run, created; the runtime gets <folder>/mc0.
std::string memory_card_folder(const QorHostOptions& options, const std::filesystem::path& user, bool online);
// Empty when the game can keep its cards in the folder; otherwise what is wrong with it, in words.
std::string memory_card_folder_problem(const std::filesystem::path& folder);

} // namespace qor_host
