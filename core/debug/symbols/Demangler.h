#pragma once
// C++ names demangled by libiberty, as c++filt prints them (parameters on or off).

#include <optional>
#include <string>

// libiberty's entry: the demangled name in a buffer the caller frees, or null when the name is not mangled.
using DemangleFunction = char* (*)(const char* mangled, int options);

// The demangler the importers are given when demangling is on.
DemangleFunction LibibertyDemangler();
std::optional<std::string> Demangle(DemangleFunction demangler, const char* mangled, bool parameters);
