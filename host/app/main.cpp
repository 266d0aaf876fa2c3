/*
 * Hands the command line to qor_main and returns its exit code.
 */
#include "host/game/host_game.h"

int main(int argc, char** argv) {
    return qor_host::qor_main(argc, argv);
}
