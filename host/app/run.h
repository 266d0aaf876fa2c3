// One run of the game: start-up, main loop, shut-down; returns the exit code.
#pragma once

namespace qor_host {

struct QorHostOptions;
struct QorHostGame;

int run(const QorHostOptions& options, const QorHostGame& game);

} // namespace qor_host
