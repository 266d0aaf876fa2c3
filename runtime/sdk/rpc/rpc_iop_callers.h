// Calls that IOP threads make to the servers the game registered on the EE side.
#pragma once

#include "iop/bridge/iop_host.h"

#include <cstdint>

class PS2Runtime;

// The server record registered for a SID, or 0.
uint32_t rpc_ee_server_of(uint32_t sid);
// Runs the server's function for the call on a callback thread of the EE kernel, then hands the reply to the
// IOP; false when there is no such server or no runtime to run it.
bool serve_iop_rpc_call(PS2Runtime* runtime, uint8_t* rdram, const kiro::iop::IopEeRpcCall& call);
