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

// What the host binds by name: the generated host slots (slot 20 + index; empty for a stub) and the names of
// the handlers it runs for guest functions of the same name.
struct HostNames {
    std::vector<std::string> slots;
    std::vector<std::string> handlers;
};

// Progress lines go to out, diagnostics to err; the functions are translated on `threads` threads, with the
// same output whatever their number. Returns the process exit code.
int run_recompiler(const std::string& config_path, const HostNames& host, std::ostream& out,
                   std::ostream& err, unsigned threads = 1, RunStats* stats = nullptr);

} // namespace kiro
