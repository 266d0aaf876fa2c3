// The generated tree: sources of bounded size written into a temporary folder that replaces the
// output folder only when it is complete.
#pragma once

#include "tools/kiro_recomp/code_emitter.h"
#include "tools/kiro_recomp/recomp_config.h"

#include <string>
#include <vector>

namespace kiro {

struct GeneratedFile {
    std::string name;
    std::string text;
};

// Deterministic split of the functions into files; each very large function goes to a file of
// its own, register_functions_NNNN.cpp, after the others.
std::vector<GeneratedFile> split_sources(const std::vector<EmittedFunction>& functions,
                                         const RecompConfig& config);

// The file that marks a folder as written by kiro_recomp.
inline constexpr const char* kOutputMarker = ".kiro_recomp_output";

// False with the reason when the output folder or its temporary folder may not be replaced.
bool check_output_folders(const std::string& output, std::string& error);

// Writes the files into "<output>.kiro-tmp" and renames it to the output folder. Either folder may exist only
// when it is empty or holds the marker; anything else is refused and left as it is.
bool write_generated_tree(const std::string& output, const std::vector<GeneratedFile>& files,
                          std::string& error);

} // namespace kiro
