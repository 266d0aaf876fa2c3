/*
 * Runs a whole prepare from the command line and turns its result into printed lines and an exit
 * code. The install is checked first, then the user folder, then the lock is taken, and only under
 * the lock does prepare_image start. Progress goes to stdout at a limited rate, failures go to
 * stderr.
 */
#include "setup/prepare/run_prepare.h"

#include "setup/disc/setup_error_codes.h"
#include "setup/prepare/prepare_image.h"
#include "setup/prepare/setup_lock.h"
#include "setup/records/prepared_lookup.h"

#include <chrono>
#include <cstdio>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

constexpr int64_t kPrintEveryNs = 1'000'000'000;

// The steady clock does not jump when the system time is set, so the printing interval holds.
int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Prints the card's name and title, then its body and advice if it has them, then the detail if
// there is one.
void print_prepare_failure(uint16_t code, const std::string& detail) {
    const SetupErrorEntry& card = find_setup_error(code);
    std::fprintf(stderr, "[qor] prepare failed: %s %s\n", card.id, card.title);
    // The card's texts as stored: their placeholders stay unfilled on the command line.
    for (const char* text : {card.body, card.advice})
        if (text && *text) std::fprintf(stderr, "[qor]   %s\n", text);
    if (!detail.empty()) std::fprintf(stderr, "[qor]   detail: %s\n", detail.c_str());
}

// The cast cuts off the fraction, so half is added first: 0.126 gives 12.6 + 0.5 = 13.1, shown as
// 13.
int progress_percent(double fraction) {
    return int(fraction * 100 + 0.5);
}

void ProgressPrinter::operator()(const Progress& progress, bool report_now) {
    const int64_t now = steady_ns();
    // The first line and those marked report_now pass at once; others within a second of the last
    // printed line are dropped, not kept for later.
    if (!report_now && printed_ && now - last_ns_ < kPrintEveryNs) return;
    printed_ = true;
    last_ns_ = now;
    std::printf("[qor] prepare: %3d%% %s\n", progress_percent(progress.fraction), progress.text.c_str());
    // Without the flush, lines would sit in the buffer when stdout is a pipe or a file.
    std::fflush(stdout);
}

int run_prepare(const std::string& image, const InstallLayout& layout, const fs::path& user_dir,
                const std::string& program_version) {
    const std::string missing = missing_install_items(layout);
    if (!missing.empty()) {
        std::fprintf(stderr, "[qor] this install is incomplete (%s missing next to the program in %s)\n",
                     missing.c_str(), layout.root.string().c_str());
        return 2;
    }
    uint16_t error = 0;
    const UserFolders folders = user_folder_paths(user_dir, &error);
    if (error != 0) {
        print_prepare_failure(error, "the user folder is not usable");
        return 2;
    }
    SetupLockRefusal refusal;
    // The lock lives until this function returns, so it covers the whole prepare on every path
    // out.
    std::optional<SetupLock> lock = acquire_setup_lock(folders.prepare_root, &refusal);
    if (!lock && refusal.held) {
        print_prepare_failure(kErrorAlreadyOpen, "another copy of qor is preparing or playing in " +
                                                     folders.prepare_root.string());
        return 1;
    }
    if (!lock) {
        print_prepare_failure(kErrorUserFolder, refusal.text);
        return 2;
    }
    ProgressPrinter printer;
    const PrepareProgress progress = [&printer](const Progress& p, bool now) { printer(p, now); };
    PrepareOutcome outcome;
    try {
        // There is no cancel flag here; a run on the command line ends only by itself or with the
        // process.
        outcome = prepare_image(fs::path(image), layout, folders.prepare_root, progress, nullptr, program_version);
    } catch (const fs::filesystem_error& e) {
        // A folder that vanished or cannot be listed part way is the user folder failing, not a crash.
        outcome.code = kErrorUserFolder;
        // The path says more to the user than the exception's text, which is used only when no
        // path is known.
        outcome.message = e.path1().empty() ? e.what() : e.path1().string();
    }
    if (outcome.ok) return 0;
    print_prepare_failure(outcome.code != 0 ? outcome.code : uint16_t(kErrorToolsMissing), outcome.message);
    return 1;
}

} // namespace qor_setup
