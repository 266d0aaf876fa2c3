// One run of the recompiler: configuration in, generated tree out.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kiro {

struct RunStats {
    size_t functions = 0;
    size_t instructions = 0;
    size_t unknown = 0;
    size_t files = 0;
};

// Progress lines go to out, diagnostics to err. Returns the process exit code.
int run_recompiler(const std::string& config_path, const std::vector<std::string>& host_names,
                   std::ostream& out, std::ostream& err, RunStats* stats = nullptr);

} // namespace kiro
