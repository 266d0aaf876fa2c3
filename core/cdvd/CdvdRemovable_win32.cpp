// The drive type of the root of a path's drive (its first component and a backslash, such as D:\).
#include "core/cdvd/CdvdCommon.h"

#include <windows.h>

bool CdvdPathIsOnRemovableDrive(const std::string& path) {
    const size_t separator = path.find_first_of("\\/");
    const std::string root = (separator == std::string::npos ? path : path.substr(0, separator)) + "\\";
    return GetDriveTypeA(root.c_str()) == DRIVE_REMOVABLE;
}
