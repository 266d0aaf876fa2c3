// A private X server for one program run: Xvfb picks a free display itself and names it once it accepts
// connections (-displayfd), so programs started at the same time never end up on one another's display, as
// `xvfb-run -a` does when its guesses at a free number run out. The server has no access control beyond the
// local host's and ends when the program does; the run's exit status is the program's.
#pragma once

#include "tests/support/command.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qor_test {

inline constexpr const char* kXServer = "/usr/bin/Xvfb";

inline bool have_x_server() {
    return std::filesystem::exists(kXServer);
}

// The command line that runs `program` with DISPLAY naming a fresh server started with `server_args`.
inline std::vector<std::string> under_x_server(const std::vector<std::string>& program,
                                               const std::string& server_args = "-screen 0 1280x1024x24") {
    static const char* const kScript = R"(args=$1; shift
named=$(mktemp) || exit 70
"$0" -displayfd 3 -nolisten tcp $args 3>"$named" 2>/dev/null &
server=$!
while [ ! -s "$named" ]; do
    kill -0 $server 2>/dev/null || { echo "the X server did not start" >&2; rm -f "$named"; exit 71; }
    sleep 0.05
done
display=$(cat "$named")
rm -f "$named"
unset XAUTHORITY
DISPLAY=:$display "$@"
code=$?
kill $server
wait $server
exit $code)";
    std::vector<std::string> args = {"/bin/sh", "-c", kScript, kXServer, server_args};
    args.insert(args.end(), program.begin(), program.end());
    return args;
}

// Runs this test program again under a fresh server with only the tests of the filter; their output. The
// server does not reset when its last client leaves, so that one test's connection never meets the reset
// that the previous test's closing started.
inline std::string run_self_under_x_server(const std::string& self, const std::string& filter, int* code) {
    std::string command;
    for (const std::string& a : under_x_server({self, "--gtest_filter=" + filter, "--gtest_brief=1"},
                                               "-screen 0 1280x1024x24 -noreset"))
        command += qor_test::quoted(a) + " ";
    std::string out = qor_test::run_output(command, code);
    // ctest counts a test as skipped whenever its output holds gtest's skip marker, whatever its status:
    // the inner run's markers are renamed, so an outer failure that prints them still fails.
    const std::string marker = "[  SKIPPED ]";
    for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at))
        out.replace(at, marker.size(), "[  inner SKIPPED ]"), at += marker.size();
    return out;
}

} // namespace qor_test
