// The gate in front of the prepared game module: the processor check, the module folder's manifest, the
// library's own records, and the crash marker that exists while a game runs.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/host/game_module/game_module.h"

inline constexpr uint32_t kManifestAbiVersion = 3;

class ErrorDialog;
struct CpuFeatureWords;

// 0 when the processor and the system support the translated code; else 5 after the log line and, when a
// dialog is given, its message.
int require_avx2(ErrorDialog* dialog = nullptr);
int require_translated_code_cpu(const CpuFeatureWords& words, ErrorDialog* dialog);
// The same probe without a message: whether the translated code can run here.
bool cpu_supports_translated_code();

// A module folder (checked against its manifest) or the library file itself.
bool load_game_module(const std::string& path, std::string& error);
// Loads and checks the library; the loader state then holds its records.
bool open_game_module(const std::string& path, std::string& error);
bool check_iop_native_descriptor(const IopNativeDescriptor* descriptor, std::string& error);

bool write_crash_marker();
void remove_crash_marker();

// The module's function table; ends the process when no module is loaded.
const GameFunctionTable* loaded_function_table();
// The module's runtime slot, or null when no module is loaded.
void** loaded_runtime_slot();
const std::string& loaded_module_id();
// False with one line when the loaded module says it was made from a program other than this file.
bool check_module_program(const std::string& elf_path, std::string& error);
