/*
 * Derives the install's folders from where the program lies and lists which needed files and
 * folders are absent.
 */
#include "setup/prepare/install_layout.h"

#include "setup/prepare/install_names.h"

namespace qor_setup {
namespace fs = std::filesystem;

InstallLayout make_install_layout(const fs::path& program_folder) {
    fs::path root = program_folder;
    // A path ending in a separator has no filename, so its parent is tested instead:
    // "/opt/app/bin" and "/opt/app/bin/" both give the root "/opt/app".
    if (root.has_filename() ? root.filename() == "bin" : root.parent_path().filename() == "bin")
        root = (root.has_filename() ? root : root.parent_path()).parent_path();
    InstallLayout layout;
    layout.root = root;
    layout.recompiler = root / "bin" / kRecompilerFileName;
    layout.config_dir = root / "config";
    layout.sdk_dir = root / "sdk";
    layout.toolchain_dir = root / "toolchain";
    return layout;
}

std::string missing_install_items(const InstallLayout& layout) {
    struct Item {
        fs::path path;
        const char* name;
        bool folder;
    };
    // The names are display text with forward slashes, kept apart from the real paths, whose
    // recompiler file name varies by platform.
    const Item items[] = {
        {layout.recompiler, "bin/kiro_recomp", false},
        {layout.config_dir / "recomp.toml", "config/recomp.toml", false},
        {layout.config_dir / "disc_manifest.toml", "config/disc_manifest.toml", false},
        {layout.sdk_dir / "host" / "game_module.h", "sdk/host/game_module.h", false},
        {layout.sdk_dir / "inc" / "qor_guest_macros.h", "sdk/inc/qor_guest_macros.h", false},
        {layout.toolchain_dir / "bin", "toolchain/bin", true},
    };
    std::string missing;
    for (const Item& item : items) {
        std::error_code ec;
        const fs::file_status st = fs::status(item.path, ec);
        // An item of the wrong kind counts as missing, as does one whose status cannot be read.
        // Symbolic links are followed, so a linked toolchain folder passes.
        const bool present = !ec && (item.folder ? fs::is_directory(st) : fs::is_regular_file(st));
        if (present) continue;
        if (!missing.empty()) missing += ", ";
        missing += item.name;
    }
    return missing;
}

} // namespace qor_setup
