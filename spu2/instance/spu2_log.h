// The library's two diagnostics go to the standard error stream behind "[qor-spu2] ".
#pragma once

namespace qor_spu2 {

void spu2Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qor_spu2
