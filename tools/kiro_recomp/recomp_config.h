// The recompiler's configuration file (TOML).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kiro {

struct RecompConfig {
    std::string input;  // the boot executable
    std::string output; // folder for the generated sources
    bool emit_module_abi = false;
    bool chain_forms = true; // loops of dependent sums and products in host floats (chain_mode.h)
    uint32_t max_file_bytes = 96 * 1024;  // bound of one generated source file
    uint32_t big_function_bytes = 200000; // functions this large get a file each
    uint32_t max_function_instructions = 2048; // longer functions are translated in pieces
    std::vector<std::string> skip_names;
    std::vector<uint32_t> skip_addresses; // not translated at all
    std::vector<std::string> stub_names;
    std::vector<uint32_t> stub_addresses;  // translated as "return 0"
    std::vector<uint32_t> entries;         // extra entry points
    std::map<uint32_t, std::string> names; // names for addresses of a stripped program
};

// Reads and checks the configuration; false with one line naming the problem.
bool load_recomp_config(const std::string& path, RecompConfig& config, std::string& error);
bool parse_recomp_config(const std::string& text, const std::string& base_dir, RecompConfig& config,
                         std::string& error);

} // namespace kiro
