/*
 * Runs a demangler with fixed options and copies its result into a string; a null demangler and a
 * null result both give nullopt.
 */
#include "core/debug/symbols/Demangler.h"

#include <cstdlib>
#include <libiberty/demangle.h>

DemangleFunction LibibertyDemangler() {
    return &cplus_demangle;
}

std::optional<std::string> Demangle(DemangleFunction demangler, const char* mangled, bool parameters) {
    if (!demangler) return std::nullopt;
    // c++filt's options; -p takes the parameters off.
    const int options = DMGL_ANSI | DMGL_VERBOSE | (parameters ? DMGL_PARAMS : 0);
    char* text = demangler(mangled, options);
    if (!text) return std::nullopt;
    std::string out(text);
    // The buffer comes from malloc, and is released only after the copy.
    std::free(text);
    return out;
}
