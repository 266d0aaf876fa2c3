#pragma once
// The prepare step that translates the game's IOP sound module (cri_adxi.irx, in MODULES/1000.FPK or beside
// it) into iop_native/adxi_native.cpp of the generated code, which the module build compiles in.
#include "setup/prepare/prepare_work.h"
#include "setup/records/progress.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qor_setup {

inline constexpr uint32_t kIopModuleBase = 0x6E000;
inline constexpr uint32_t kIopCodeEnd = 0x78500;

// False only when the module lies in the archive but cannot be unpacked; found tells whether it was there.
bool find_cri_adxi_image(const std::filesystem::path& game_folder, std::vector<uint8_t>& module, bool& found);
StepResult build_iop_native_module(PrepareWork& work);

} // namespace qor_setup
