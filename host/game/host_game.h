// What the process entry tells the rest of the host about the game it runs.
#pragma once

#include <string>

namespace qor_host {

class GameRuntime;
struct QorHostOptions;

struct QorHostGame {
    const char* title = "Ombrelune";
    bool needs_elf = true;
    bool (*after_load)(GameRuntime& runtime, const QorHostOptions& options, void* context) = nullptr;
    void* after_load_context = nullptr;
    bool setup_played = false;
};

// The after-load hook: the module's bind ran in loadELF; writes the crash marker.
bool check_module_bound(GameRuntime& runtime, const QorHostOptions& options, void* context);

// The process entry: routing, module check, host main; returns or ends the process with its code.
int qor_main(int argc, char** argv);

// The frame around one run: log, crash handling, command line, signals, run.
int host_main(int argc, char** argv, const QorHostGame& game);

// The command line as it is written into the log.
std::string quoted_command_line(int argc, char** argv);

} // namespace qor_host
