// The console test programs sit beside the checkout only on machines that have them.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

// Skips the calling test with one line when the console test programs are absent.
#define REQUIRE_CONSOLE_PROGRAMS()                                                                           \
    if (!std::filesystem::is_directory(std::filesystem::path(QOR_PS2AUTOTESTS_DIR) / "tests"))               \
    GTEST_SKIP() << "the console test programs are absent (../shared/testdata/ps2autotests)"
