// The generated tree: sources of bounded size written into a temporary folder that replaces the
// output folder only when it is complete.
#pragma once

#include "code_emitter.h"
#include "recomp_config.h"

#include <string>
#include <vector>

namespace kiro {

struct GeneratedFile {
    std::string name;
    std::string text;
};

// Deterministic split of the functions into files; very large functions go to register_functions.cpp.
std::vector<GeneratedFile> split_sources(const std::vector<EmittedFunction>& functions,
                                         const RecompConfig& config);

// Writes the files into "<output>.kiro-tmp" and renames it to the output folder.
bool write_generated_tree(const std::string& output, const std::vector<GeneratedFile>& files,
                          std::string& error);

} // namespace kiro
