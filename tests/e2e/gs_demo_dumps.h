// The GS demo run by qor on the graphics library's software renderer with an input script, which records its
// GS dumps into the shots folder, and the pictures qor-gsdump writes of a dump.
#pragma once

#include "tests/support/process_runner.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gs_demo {

// The environment of a run in `dir`: its user, GS data and warm-up settings.
inline std::vector<std::string> environment(const std::filesystem::path& dir) {
    return {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1",
            "QOR_GS_DATA_DIR=" + (dir / "gsdata").string()};
}

// The software renderer: its local memory is the picture, which a dump's state holds (the hardware
// renderer's targets reach it only with the read-back-on-close option). The script's quit ends the run,
// however slowly the machine draws; the limit only guards against a hang.
inline Ended run_with_script(const std::filesystem::path& dir, const std::string& script_text) {
    const std::filesystem::path script = dir / "play.txt";
    std::ofstream(script) << script_text;
    return Process({QOR_BIN, "--game-module", GS_DEMO_MODULE, "--gs-dir", GS_LIBRARY_DIR, "--renderer", "software",
                    "--headless", "--shots", (dir / "shots").string(), "--shot-every", "1000000", "--input-script",
                    script.string(), GS_DEMO_ELF},
                   environment(dir))
        .wait(300);
}

// The last picture qor-gsdump wrote into a folder of frame_NNNNN.png files.
inline std::filesystem::path last_frame(const std::filesystem::path& folder) {
    std::filesystem::path last;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".png" && (last.empty() || e.path().filename() > last.filename())) last = e.path();
    return last;
}

} // namespace gs_demo
