#pragma once
// The Direct3D 12 test program's log, kept by its stand-ins for the checks.

#include <string>
#include <vector>

namespace d3d12_wine {

std::vector<std::string>& log_lines();
bool logged(const std::string& text);

} // namespace d3d12_wine
