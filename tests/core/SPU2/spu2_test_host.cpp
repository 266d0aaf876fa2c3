// The host around the core's SPU2 in its tests: error reports are kept for the test to read.
#include "tests/core/SPU2/spu2_test_host.h"

#include "common/Host.h"

std::vector<std::string> g_spu2_reported_errors;

namespace Host {
void ReportErrorAsync(std::string_view title, std::string_view message) {
    g_spu2_reported_errors.push_back(std::string(title) + ": " + std::string(message));
}
} // namespace Host
