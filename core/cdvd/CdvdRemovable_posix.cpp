// The kernel's removable flag of the block device that holds a path (a partition answers for its disk).
#include "core/cdvd/CdvdCommon.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <string>

namespace {
bool read_flag(const std::string& file) {
    std::ifstream in(file);
    char flag = '0';
    return in >> flag && flag == '1';
}
} // namespace

bool CdvdPathIsOnRemovableDrive(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    const std::string device =
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    return read_flag(device + "/removable") || read_flag(device + "/../removable");
}
