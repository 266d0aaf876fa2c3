/*
 * Runs the program from start to exit code: it opens the log, parses the command line, checks the
 * paths that were given and only then hands over to run. Parsing and path errors end with code 2
 * before run is entered, and an exception out of run becomes code 4. All these ways meet at the
 * end of host_main, which writes a closing log line if none was marked and stops the log tee.
 */
#include "host/diag/crash_handler.h"
#include "host/game/host_game.h"
#include "host/app/host_options.h"
#include "host/diag/log_file.h"
#include "host/diag/log_format.h"
#include "host/app/run.h"
#include "host/app/stop_signal.h"
#include "host/diag/system_info.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace qor_host {
namespace {

bool names_regular_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// What is wrong with a path that names no regular file: a folder or a pipe is there, but is no file.
const char* missing_file_text(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) ? "is not a regular file" : "does not exist";
}

// What keeps an output path from being written as a file: a folder, or a pipe or socket (opening a pipe would
// wait for a reader). Null when nothing is there, a file or a device is, or no path is given.
const char* output_file_problem(const std::string& path) {
    if (path.empty()) return nullptr;
    std::error_code ec;
    // A path that does not exist is no problem here: status reports it through ec instead of
    // throwing, and none of the tests below match.
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(st)) return "is a folder";
    if (std::filesystem::is_fifo(st) || std::filesystem::is_socket(st)) return "is not a regular file";
    return nullptr;
}

// An empty argument needs quotes too, or it would vanish from the logged line.
bool needs_quotes(const char* arg) {
    if (!*arg) return true;
    for (const char* p = arg; *p; ++p)
        if (*p == ' ' || *p == '\t' || *p == '"') return true;
    return false;
}

} // namespace

std::string quoted_command_line(int argc, char** argv) {
    std::string text;
    for (int i = 0; i < argc; ++i) {
        if (i) text.push_back(' ');
        const char* arg = argv[i] ? argv[i] : "";
        if (!needs_quotes(arg)) {
            text += arg;
            continue;
        }
        text.push_back('"');
        for (const char* p = arg; *p; ++p) {
            // Escapes are added only inside quotes: the argument a "b" is logged as "a \"b\"",
            // while C:\x has nothing to quote and stays as it is.
            if (*p == '\\' || *p == '"') text.push_back('\\');
            text.push_back(*p);
        }
        text.push_back('"');
    }
    return text;
}

int host_main(int argc, char** argv, const QorHostGame& game) {
    // The log comes first, so that what the following steps report can reach it.
    open_log_file();
    install_crash_handlers();
    std::time_t since = 0;
    if (previous_start_time(since)) report_windows_events_guarded(since);
    log_printf(stderr, "[qor] cmd %s\n", quoted_command_line(argc, argv).c_str());

    int code = 0;
    {
        // The options live in this inner block, so they are destroyed before the exit line is
        // written.
        QorHostOptions options;
        const int parsed = parse_command_line(argc, argv, game.needs_elf, options);
        if (parsed == 1) {
            code = 0;
        } else if (parsed == 2) {
            // The parser has already reported the error, so nothing is printed here.
            code = 2;
        } else if (game.needs_elf && !names_regular_file(options.elf_path)) {
            log_printf(stderr, "[qor] the ELF %s %s\n", options.elf_path.c_str(),
                       missing_file_text(options.elf_path));
            code = 2;
        } else if (!options.iso_path.empty() && !names_regular_file(options.iso_path)) {
            log_printf(stderr, "[qor] the disc image %s %s\n", options.iso_path.c_str(),
                       missing_file_text(options.iso_path));
            code = 2;
        } else if (const char* problem = output_file_problem(options.wav_path); problem != nullptr) {
            log_printf(stderr, "[qor] --wav %s %s: give it a file name\n", options.wav_path.c_str(), problem);
            code = 2;
        } else {
            // Installed only once the arguments are accepted; until then SIGINT and SIGTERM keep
            // the handling they had.
            install_stop_signal_handlers();
            try {
                code = run(options, game);
            } catch (const std::exception& e) {
                log_printf(stderr, "[qor] fatal: %s\n", e.what());
                // The exception left run early, so the timer period is ended here.
                end_timer_period();
                code = 4;
            } catch (...) {
                log_printf(stderr, "[qor] fatal: unknown exception\n");
                end_timer_period();
                code = 4;
            }
        }
    }
    if (!exit_line_marked()) log_printf(stderr, "[qor] exit: stopped early, code %d\n", code);
    // Last, so that the exit line above still passes through the tee.
    stop_log_tee();
    return code;
}

} // namespace qor_host
