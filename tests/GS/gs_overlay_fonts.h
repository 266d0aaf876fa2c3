#pragma once
// The overlay's fonts for tests that open it: the build's resources folder (QOR_GS_RESOURCES) as the
// resources, and its text font handed to the manager. The bytes live as long as the returned vector.
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"

#include <string>
#include <vector>

namespace gs_test {

inline std::vector<u8> use_overlay_fonts() {
    EmuFolders::Resources = QOR_GS_RESOURCES;
    EmuFolders::UserResources = QOR_GS_RESOURCES;
    std::vector<u8> text =
        FileSystem::ReadBinaryFile((std::string(QOR_GS_RESOURCES) + "/fonts/text.ttf").c_str()).value_or(std::vector<u8>());
    ImGuiManager::FontInfo f;
    f.data = text.data();
    f.data_size = static_cast<u32>(text.size());
    ImGuiManager::SetFonts({f});
    return text;
}

} // namespace gs_test
