#pragma once
// The command-line prepare: install check, user folder, setup lock, prepare_image with progress lines,
// and every failure as a few lines from the setup error catalogue.
#include "setup/catalogue/setup_error_table.h"
#include "setup/prepare/install_layout.h"
#include "setup/records/progress.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace qor_setup {

void print_prepare_failure(uint16_t code, const std::string& detail);
// The percentage a progress line shows: fraction x 100 rounded half up.
int progress_percent(double fraction);

class ProgressPrinter {
public:
    void operator()(const Progress& progress, bool report_now);

private:
    bool printed_ = false;
    int64_t last_ns_ = 0;
};

// 0 prepared, 1 failed or another copy is preparing, 2 install incomplete or user folder not usable.
int run_prepare(const std::string& image, const InstallLayout& layout, const std::filesystem::path& user_dir,
                const std::string& program_version);

} // namespace qor_setup
