// A fresh folder per name inside the test process's own temporary folder, which goes when the process ends.
#pragma once

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

inline std::filesystem::path fresh_test_dir(const std::string& name) {
    namespace fs = std::filesystem;
    static const qor_test::TempDir process_dir("qor-host-test");
    const fs::path dir = process_dir / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

using qor_test::write_file;
