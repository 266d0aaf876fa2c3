// A fresh folder per test under the system's temporary folder.
#pragma once

#include "tests/support/files.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

inline std::filesystem::path fresh_test_dir(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qor-host-test-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

using qor_test::write_file;
