// The few SDL services the host frame uses outside the window, in the host's own terms.
#pragma once

#include <string>

namespace qor_host {

// The program's folder as SDL reports it; empty when SDL gives none.
std::string sdl_base_path();

// The folder of the program: SDL's base path, else the current directory, else ".".
std::string program_folder();

} // namespace qor_host
