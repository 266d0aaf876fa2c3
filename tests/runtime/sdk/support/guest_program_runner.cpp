/*
 * Starts qor on a guest program and waits for its end, and splits texts or files into lines for
 * checks on the output; a run's own options go after the fixed ones and the program comes last.
 */
#include "tests/runtime/sdk/support/guest_program_runner.h"

#include "tests/support/files.h"

#include <sstream>

Ended run_guest_program(const GuestProgramRun& run) {
    std::vector<std::string> args = {QOR_BIN, "--game-module", run.module, "--headless"};
    args.insert(args.end(), run.args.begin(), run.args.end());
    args.push_back(run.elf.string());
    std::vector<std::string> env = {"QOR_USER_DIR=" + run.user.string(), "QOR_NO_WARMUP=1"};
    env.insert(env.end(), run.env.begin(), run.env.end());
    return Process(args, env).wait(run.timeout);
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A closing newline adds no empty line: "a\nb\n" gives two lines.
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

std::vector<std::string> file_lines(const std::filesystem::path& file) {
    return text_lines(qor_test::read_file(file));
}
