// Makes the shared disc images of the tests once, at build time.
#include "tests/setup/disc_fixtures.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_disc_fixtures FOLDER\n");
        return 2;
    }
    const qor_test::fs::path dir = argv[1];
    qor_test::fs::remove(dir / "complete");
    if (!qor_test::make_shared_images(dir)) {
        std::fprintf(stderr, "make_disc_fixtures: a tool failed\n");
        return 1;
    }
    std::ofstream(dir / "complete") << "made by make_disc_fixtures\n";
    return 0;
}
