// kiro_recomp <config.toml>: translates the configured R5900 program into C++ sources.
#include "tools/kiro_recomp/recompiler.h"

#include "sdk/host/game_module/game_module.h" // the generated slot names
#include "sdk/host/game_module/handler_name_lists.h"

#include <cstring>
#include <iostream>
#include <thread>

namespace {

constexpr const char* kUsage =
    "usage: kiro_recomp <config.toml>\n"
    "Translates the R5900 program that the configuration's [general] input names into C++ sources in its\n"
    "output folder (see config/recomp.toml). Progress lines go to standard output, diagnostics to standard\n"
    "error. The output folder is replaced only when it is empty or holds an earlier output of kiro_recomp.\n"
    "Exit codes: 0 done, 1 the configuration, the program or the output folder was refused, 2 wrong\n"
    "arguments.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return 0;
    }
    if (argc != 2) {
        std::cerr << "[kiro] usage: kiro_recomp <config.toml> (--help tells more)\n";
        return 2;
    }
    // Guest functions named like a generated host slot call that slot; those named like one of the host's
    // SDK handlers call the handler of that name. The kernel's names stay the program's own: its kernel
    // calls trap, as on the console, where a game may have replaced the call (SetSyscall).
    kiro::HostNames host;
    host.slots.assign(std::begin(kGeneratedHostFunctionNames), std::end(kGeneratedHostFunctionNames));
    for (std::string_view n : kSdkHandlerNames)
        host.handlers.emplace_back(n);
    for (std::string_view n : kKernelLibraryNames)
        host.handlers.emplace_back(n);
    return kiro::run_recompiler(argv[1], host, std::cout, std::cerr, std::thread::hardware_concurrency());
}
