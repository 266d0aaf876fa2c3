// vu_run SCRIPT: runs a VU1 script (see vu_run_script.h) on the VU1 library that QOR_VU1 selects.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/vubridge/vu_run_script.h"

// Exit status 2 means a bad command line, setting or script file; 1 means the library did not load
// or the script reported an error.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vu_run SCRIPT (QOR_VU1=recompiler|zamrixinterp picks the engine)\n");
        return 2;
    }
    const char* setting = std::getenv("QOR_VU1");
    // An unset variable gives null, which selects the recompiler, so `setting` is not null where
    // the message below prints it.
    const int engine = vu1_test::engine_for_setting(setting);
    if (engine < 0) {
        std::fprintf(stderr, "vu_run: QOR_VU1=\"%s\" is not one of recompiler, zamrixinterp\n", setting);
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::fprintf(stderr, "vu_run: cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream script;
    script << file.rdbuf();
    vu1_test::Vu1Library lib;
    if (const std::string error = vu1_test::load_vu1_library(lib, QOR_VU_LIBRARY); !error.empty()) {
        std::fprintf(stderr, "vu_run: %s\n", error.c_str());
        return 1;
    }
    const std::string out = vu1_test::run_vu_script(lib, script.str(), uint32_t(engine));
    std::fputs(out.c_str(), stdout);
    // Output printed before a script error is still written; the status comes from searching the
    // text, as no other output line contains "error:".
    return out.find("error:") == std::string::npos ? 0 : 1;
}
