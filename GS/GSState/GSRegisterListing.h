#pragma once
// The readable register listing of a draw's context dump: field by field, with mode names.

#include "GS/GSState/GSRegs.h"

#include <string>

// The drawing environment's registers into a new file; nothing when the file cannot be made.
void GSDumpPrintRegisterB(const std::string& path, const GSDrawEnv& env);
// One drawing context's registers appended to the file.
void GSDumpPrintRegisterA(const std::string& path, const GSDrawContext& ctx);
