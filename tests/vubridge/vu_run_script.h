// vu_run's scripts: words into micro memory, data and registers, runs to the E bit, registers printed.
//
//   clamp N                 clamp mode (option 0)
//   vf N X Y Z W            VF register, hex patterns
//   vi N V                  integer or control register word N (hex)
//   acc X Y Z W             accumulator, hex patterns
//   data ADDR W0 [W1 ...]   32-bit words into data memory from byte ADDR (hex)
//   top TOP ITOP            VIF1 TOP and ITOP (hex)
//   org ADDR                next pair goes to byte ADDR of micro memory (hex)
//   pair LOWER UPPER        one instruction pair (hex words)
//   run [ADDR [CYCLES]]     execute from byte ADDR (hex, default 0) for CYCLES (default 100000), then print
//   continue CYCLES         continue a program whose budget ran out, then print
#pragma once

#include <string>
#include <string_view>

#include "tests/vubridge/vu1_library.h"

namespace vu1_test {

// Opens the library on `engine`, runs the script and closes it again. The printed state after each run or
// continue, and a "kick" line for each GIF packet delivered; a line starting "error:" when the script is bad
// or the library refuses.
std::string run_vu_script(const Vu1Library& lib, std::string_view script, uint32_t engine);

}  // namespace vu1_test
