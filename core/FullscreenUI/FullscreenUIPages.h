#pragma once
// The interface's pages put in place: each main window's drawer and the pages drawn over them, and the
// shutdown steps of the cover downloader and the disk-image creations.

namespace FullscreenUI {

void InstallPages();

} // namespace FullscreenUI
