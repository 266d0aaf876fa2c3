// Guest device paths to host paths below the folders of RuntimePaths.
#pragma once

#include <string>

// The host path for a host0:, cdrom0: (or device-less) or mc0: path; empty when there is none or when the
// path would leave its base folder.
std::string guest_path_to_host(const std::string& guestPath);
