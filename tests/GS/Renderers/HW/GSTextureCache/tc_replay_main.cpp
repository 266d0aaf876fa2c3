// tc_replay SCRIPT: the texture cache's state after each event of a script, on the fake device.
#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tc_replay SCRIPT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "tc_replay: cannot read %s\n", argv[1]);
        return 2;
    }
    TcReplay replay;
    std::cout << replay.Run(in);
    return replay.Failed() ? 1 : 0;
}
