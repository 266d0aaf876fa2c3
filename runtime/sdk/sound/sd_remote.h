// The remote sound calls answered from a host model of two transfer channels; no data moves.
#pragma once

// Both channels back to their start state; the runtime calls it when a game run starts.
void sd_remote_reset();
