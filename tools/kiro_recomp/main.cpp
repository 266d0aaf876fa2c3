// kiro_recomp <config.toml>: translates the configured R5900 program into C++ sources.
#include "recompiler.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "[kiro] usage: kiro_recomp <config.toml>\n";
        return 2;
    }
    return kiro::run_recompiler(argv[1], {}, std::cout, std::cerr);
}
