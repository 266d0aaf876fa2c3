#include "common/EmuFolders.h"

#include "common/Path.h"

#include <cstdlib>

// The XDG data folder stands in for the user's documents: $XDG_DATA_HOME, else ~/.local/share.
std::string EmuFolders::GetUserDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return Path::CombinePath(Path::CombinePath(home, ".local"), "share");
    return {};
}
