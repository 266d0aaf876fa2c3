// Runs a guest program of ours under qor, headless, with a private user folder.
#pragma once

#include "tests/support/process_runner.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct GuestProgramRun {
    GuestProgramRun(std::string m, std::filesystem::path e, std::filesystem::path u, std::vector<std::string> a = {})
        : module(std::move(m)), elf(std::move(e)), user(std::move(u)), args(std::move(a)) {}

    std::string module;             // the program's translated game module
    std::filesystem::path elf;      // the program itself; its folder is the game's folder
    std::filesystem::path user;     // QOR_USER_DIR
    std::vector<std::string> args;  // more options, before the program
    std::vector<std::string> env;   // more environment
    int timeout = 120;              // the test's limit should qor hang
};

// The program's own end ends the run, however slowly a loaded machine runs it.
Ended run_guest_program(const GuestProgramRun& run);

// The lines of a text file, or of a text.
std::vector<std::string> text_lines(const std::string& text);
std::vector<std::string> file_lines(const std::filesystem::path& file);
