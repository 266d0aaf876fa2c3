// Guest FILE handles: small numbers from 1 up, each standing for one host stream.
#pragma once

#include <cstdint>
#include <cstdio>

// The host stream of a handle, or null; 0 is never a handle.
std::FILE* lookup_guest_file(uint32_t handle);
// Enters an open stream and returns its new handle (never 0, not one still open).
uint32_t enter_guest_file(std::FILE* stream);
// Closes and removes the handle's stream: the host fclose result, or -1 (with its line) when unknown.
int close_guest_file(uint32_t handle);
