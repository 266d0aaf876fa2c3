#pragma once
// The Windows test program's small harness: named checks that count what failed, and the log the
// stand-ins keep.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win_test {

struct Counts {
    int checks = 0, failed = 0;
};
Counts& counts();

#define WT_CHECK(cond)                                                                                          \
    do {                                                                                                       \
        ++win_test::counts().checks;                                                                           \
        if (!(cond)) {                                                                                         \
            ++win_test::counts().failed;                                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                    \
        }                                                                                                      \
    } while (0)

std::vector<std::string> log_lines();
bool logged(const std::string& text);

// The slots of our own interface declarations against the toolchain's; false with a line per mismatch.
bool interface_layouts_match();
// A top-level window of the given client size, shown, with its messages pumped.
void* make_window(int client_width, int client_height);
void pump_messages();
// Gives the window a new client size; false when it did not take it.
bool resize_window(void* window, int client_width, int client_height);
double seconds_now();
// The device's shader files in the subset of HLSL that Wine compiles.
std::optional<std::string> wine_shader_source(std::string_view name);
using Command = int (*)(const std::vector<std::string>& args);
// The GSDevice11 commands of the program, by name.
std::vector<std::pair<std::string, Command>> device_commands();
void destroy_window(void* window);

} // namespace win_test
