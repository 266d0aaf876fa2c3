#pragma once
// The About dialog: the core's name, version and description, and links to the project's pages.

#include <string>

namespace FullscreenUI {

// "Version: {}" with the core's revision, built once per process.
const std::string& GetAboutVersionText();
// The four link targets: website, support forums, source repository, licence.
const char* GetAboutLink(int index);
void DrawAboutDialog();

} // namespace FullscreenUI
