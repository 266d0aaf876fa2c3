// The core IOP from reset, and guest code assembled by Debian's MIPS cross assembler as R3000 code.
#pragma once

#include "core/ee/memory/EeMemory.h"
#include "core/iop/hw/IopHwPage1.h"
#include "core/iop/interpreter/IopInterpreter.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace iop_test {

inline bool reset_iop(u32 ram = kIopRamSize) {
    if (!SysMemoryReserve()) return false;
    MemorySetExtendedRam(ram == kIopRamSizeExtended ? 1 : 0);
    iopRamSize = ram;
    iopNeighbours = {};
    iopMemoryDevices = {};
    if (!IopMemReset()) return false;
    IopCpuReset();
    iopCpu = &IopInterpreterCpu;
    return true;
}

// The same with register page 1, the counters, DMA and the console register in place.
inline bool reset_iop_hw() {
    if (!reset_iop()) return false;
    IopHwInstall();
    IopCpuReset();
    return true;
}

// The words of `source` assembled and linked at `base`; empty with `why` set when the cross assembler is
// not there.
inline std::string hex(u32 v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

inline std::vector<u32> assemble(const std::string& source, u32 base, std::string& why) {
    qor_test::TempDir dir("iop-asm");
    qor_test::write_file(dir / "a.s", ".set noreorder\n.set noat\n.text\n" + source + "\n");
    int rc = -1;
    const std::string out = qor_test::run_output(
        "mipsel-linux-gnu-as -march=r3000 -EL -o " + qor_test::quoted(dir / "a.o") + " " +
            qor_test::quoted(dir / "a.s") + " 2>&1 && mipsel-linux-gnu-ld -Ttext=" + hex(base) +
            " -e 0 -o " + qor_test::quoted(dir / "a.elf") + " " + qor_test::quoted(dir / "a.o") +
            " 2>&1 && mipsel-linux-gnu-objcopy -O binary -j .text " + qor_test::quoted(dir / "a.elf") + " " +
            qor_test::quoted(dir / "a.bin") + " 2>&1",
        &rc);
    if (rc != 0) {
        why = "mipsel-linux-gnu-as is not usable: " + out.substr(0, 300);
        return {};
    }
    const std::string bytes = qor_test::read_file(dir / "a.bin");
    std::vector<u32> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

inline void place(u32 address, const std::vector<u32>& words) {
    for (size_t i = 0; i < words.size(); ++i) IopMemWrite32(address + 4 * static_cast<u32>(i), words[i]);
}

// Runs from `entry` until pc reaches `stop` (a loop the program ends in), a slice of EE cycles at a time.
inline bool run_until(u32 entry, u32 stop, int slices = 1000) {
    iopRegs.pc = entry;
    for (int i = 0; i < slices && iopRegs.pc != stop; ++i) IopInterpExecuteBlock(64);
    return iopRegs.pc == stop;
}

} // namespace iop_test
