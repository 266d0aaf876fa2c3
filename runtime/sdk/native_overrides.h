// The binding of guest addresses to host handlers by SDK function name.
#pragma once

#include <cstdint>
#include <string>

class PS2Runtime;
struct R5900Context;

bool bind_handler_by_name(PS2Runtime* runtime, uint32_t address, const std::string& name);
// Runs, for the guest function at address, the host handler of that SDK or kernel name (the translated
// code's call for functions named like one). False when the host has no handler of that name (with a line
// on stderr) or only its unimplemented stub: the guest function's own code then runs.
bool run_handler_by_name(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address,
                         const char* name);
