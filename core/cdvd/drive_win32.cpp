// The host's optical drives on Windows are not reached by this build: none are listed.
#include "core/cdvd/OpticalDrive.h"

std::vector<std::string> ListOpticalDrives() {
    return {};
}

std::unique_ptr<OpticalDrive> MakeHostOpticalDrive(const std::string&) {
    return nullptr;
}
