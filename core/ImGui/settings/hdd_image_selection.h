#pragma once
// The internal hard disk's image row of the Network page: the images of the data root folder, a file of
// the user's choice, or a new image of a chosen size made on a worker with its progress dialog. DEV9/Hdd
// HddFile names the image; a new image's name is written only once it has been made. GS thread.

#include "common/Types.h"

#include <string>
#include <string_view>

class SettingsInterface;

namespace FullscreenUI {

// "name (N GB, LBA28)": whole gibibytes, LBA48 above 120 GiB.
std::string HddImageLabel(std::string_view file_name, s64 size);
// "DEV9hdd_40GB_LBA28.raw": LBA48 from 121 GB.
std::string HddImageFileName(int size_gb);

// The row; bsi is the edited store.
void DrawHddImageSelection(SettingsInterface* bsi, const char* title, const char* summary, bool enabled);

} // namespace FullscreenUI
