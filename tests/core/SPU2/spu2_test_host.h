// The error reports the core made during a test, "title: message" each.
#pragma once

#include <string>
#include <vector>

extern std::vector<std::string> g_spu2_reported_errors;
