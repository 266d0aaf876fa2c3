// qor runs that last until screenshots of theirs are written, however slowly the machine draws them. qor writes
// a shot under another name and renames it into place, so a shot that exists is whole.
#pragma once

#include "host/app/exit_codes.h"
#include "tests/support/process_runner.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace qor_test {

// Runs qor until every one of `shots` exists and its output holds every one of `lines`, then stops it with
// SIGTERM; it ends with qor_host::kExitInterrupted.
inline Ended run_until_shots(const std::vector<std::string>& args, const std::vector<std::string>& env,
                             const std::vector<std::filesystem::path>& shots,
                             const std::vector<std::string>& lines = {}) {
    return run_until(args, env, [&](const std::string& out) {
        for (const std::filesystem::path& shot : shots)
            if (!std::filesystem::exists(shot)) return false;
        for (const std::string& line : lines)
            if (out.find(line) == std::string::npos) return false;
        return true;
    });
}

} // namespace qor_test
