// Guest programs built by Debian's MIPS cross compilers for the symbol tests, and a wait for a state of
// the symbol worker.
#pragma once

#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace symbol_test {

inline constexpr const char* kGuestFlags =
    "-march=r5900 -mabi=32 -msoft-float -O1 -fno-inline -fno-pic -mno-abicalls -G0 ";

// Compiles (and with link, links at 0x100000 with the code segment starting there) one source; false with the compiler's words in why.
inline bool build(const std::string& compiler, const std::filesystem::path& source, const std::filesystem::path& out,
                  bool link, std::string& why) {
    const std::string mode = link ? "-nostdlib -ffreestanding -static -no-pie -Wl,-n -Wl,-Ttext=0x100000 -Wl,-e,_start "
                                  : "-fno-exceptions -fno-rtti -c ";
    int code = -1;
    const std::string text = qor_test::run_output(compiler + " " + kGuestFlags + mode + "-o " + qor_test::quoted(out) +
                                                      " " + qor_test::quoted(source) + " 2>&1",
                                                  &code);
    if (code != 0) why = compiler + " is not usable: " + text.substr(0, 300);
    return code == 0;
}

// Polls a state another thread reaches; true once it holds (a minute at most, for a machine under load).
template <typename F> bool wait_for(F&& state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!state()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace symbol_test
