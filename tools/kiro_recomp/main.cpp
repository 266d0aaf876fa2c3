// kiro_recomp <config.toml>: translates the configured R5900 program into C++ sources.
#include "recompiler.h"

#include <game_module/host_function_slots.h>

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "[kiro] usage: kiro_recomp <config.toml>\n";
        return 2;
    }
    // Guest functions named like a generated host slot are bound to the host's handler.
    const std::vector<std::string> host_names(std::begin(kGeneratedHostFunctionNames),
                                              std::end(kGeneratedHostFunctionNames));
    return kiro::run_recompiler(argv[1], host_names, std::cout, std::cerr);
}
