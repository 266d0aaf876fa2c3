// Which face button confirms: the forced glyph style, the Nintendo layout and the confirm/cancel swap,
// chosen by the user or, on "auto", by the glyph style and the BIOS region.
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/Input/InputManager.h"
#include "core/iop/bios/BiosTools.h"

#include "common/Config.h"
#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"

#include <string>

namespace FullscreenUI {
namespace {

// These defaults apply when there is no base settings layer to read.
struct NavigationKeys {
    std::string swap = "auto", nintendo = "false", glyphs = "auto", bios;
};

NavigationKeys read_keys(SettingsInterface& si) {
    NavigationKeys k;
    si.GetStringValue("UI", "SwapOKFullscreenUI", &k.swap);
    si.GetStringValue("UI", "SDL2NintendoLayout", &k.nintendo);
    si.GetStringValue("UI", "FullscreenUIGlyphStyle", &k.glyphs);
    si.GetStringValue("Filenames", "BIOS", &k.bios);
    return k;
}

// Any other name, "auto" included, gives 0.
u8 glyph_style_code(const std::string& name) {
    if (name == "xbox") return 1;
    if (name == "playstation") return 2;
    if (name == "nintendo") return 3;
    if (name == "generic") return 4;
    return 0;
}

// Japanese, Asian and Chinese consoles confirm with the right face button.
bool bios_confirms_with_right_button(const std::string& bios_name) {
    // No BIOS name, or a file that is not recognised as a BIOS image, counts as not confirming
    // with the right button.
    if (bios_name.empty()) return false;
    u32 version = 0, region = 0;
    std::string description, zone;
    if (!BiosTools::IsBiosImage(Path::CombinePath(EmuFolders::Bios, bios_name), version, description, region, zone))
        return false;
    return region == 0 || region == 4 || region == 6;
}

} // namespace

// A given layer is read as it is, with no lock taken here; null means the base layer, read under
// the settings lock. The lock is released before anything is applied, so the BIOS file is not
// opened while it is held.
void ApplyNavigationLayoutSettings(SettingsInterface* layer) {
    NavigationKeys keys;
    if (layer) {
        keys = read_keys(*layer);
    } else {
        auto lock = Host::LockSettings();
        if (SettingsInterface* base = Host::GetBaseSettingsLayer()) keys = read_keys(*base);
    }
    // The override has to come first, because the active style read next decides both the layout
    // and the automatic swap.
    InputManager::SetGlyphStyleOverride(glyph_style_code(keys.glyphs));
    const bool nintendo = ImGuiFullscreen::GetActiveGlyphStyle() == ImGuiFullscreen::GlyphStyle::Nintendo;
    // "true" and "auto" act alike here: the Nintendo layout is used only while the active glyphs
    // are Nintendo's.
    if ((keys.nintendo == "true" || keys.nintendo == "auto") && nintendo) {
        ImGuiManager::SetNintendoButtonLayout(true);
        if (keys.swap == "auto") {
            ImGuiFullscreen::SetSwapGamepadButtons(true);
            return;
        }
    } else {
        ImGuiManager::SetNintendoButtonLayout(false);
    }
    // An explicit choice ignores glyphs and BIOS. On "auto", Nintendo glyphs swap the buttons even
    // if the layout is "false", and only with other glyphs is the BIOS image opened to learn its
    // region.
    bool swap = false;
    if (keys.swap == "true")
        swap = true;
    else if (keys.swap == "auto")
        swap = nintendo || bios_confirms_with_right_button(keys.bios);
    ImGuiFullscreen::SetSwapGamepadButtons(swap);
}

} // namespace FullscreenUI
