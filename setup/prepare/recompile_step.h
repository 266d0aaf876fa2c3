#pragma once
// Runs the outside recompiler over the copied boot executable as a child process and follows its
// "[progress] done/total" lines.
#include "setup/prepare/prepare_work.h"
#include "setup/records/progress.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace qor_setup {

// A whole translation of the game takes minutes; an hour means the recompiler hangs.
inline constexpr uint32_t kRecompilerTimeLimitMs = 3'600'000;

bool parse_progress_line(const std::string& line, uint32_t& done, uint32_t& total);
// Ends the recompiler's group when the cancel flag is set or the time limit passes (0: no limit).
StepResult run_recompiler(const PreparePaths& paths, uint32_t time_limit_ms,
                          const std::function<void(double, const std::string&)>& progress, PrepareWork& work,
                          const std::atomic<bool>* cancel = nullptr);

} // namespace qor_setup
