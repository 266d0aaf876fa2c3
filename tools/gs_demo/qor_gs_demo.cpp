// qor_gs_demo OUT.png: draws the GS demo on the host's CPU GS back end and writes the picture.
#include "host/devices/gs/png_file.h"
#include "gs_demo_replay.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: qor_gs_demo OUT.png\n"
    "Draws the GS demo program's traffic on the host's CPU GS back end and writes the "
    "picture to OUT.png.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A word starting with '-' is an option we do not have, never a file name.
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    qor_host::GsDemoPicture pic;
    if (!qor_host::replay_gs_demo(pic)) {
        std::fprintf(stderr, "[qor-gs] the demo showed no picture\n");
        return 1;
    }
    std::string err;
    if (!qor_host::write_png_rgba(argv[1], pic.rgba.data(), pic.width, pic.height, err)) {
        std::fprintf(stderr, "[qor-gs] %s\n", err.c_str());
        return 1;
    }
    std::printf("[qor-gs] demo picture %ux%u written to %s (GIF DMA completions %u, VIF1 %u)\n", pic.width,
                pic.height, argv[1], pic.gif_completions, pic.vif1_completions);
    return 0;
}
