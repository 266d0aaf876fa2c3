#pragma once
// The probe module beside its program's analysis, to see which form the emitter gives a loop.
#include "tests/tools/kiro_recomp/module_harness.h"
#include "tools/kiro_recomp/code_emitter.h"
#include "tools/kiro_recomp/elf_image.h"
#include "tools/kiro_recomp/recomp_config.h"

#include <string>
#include <vector>

namespace kiro_test {

struct Probes {
    ModuleHarness h{KIRO_PROBES_MODULE, KIRO_PROBES_ELF};
    kiro::ElfImage elf;
    std::string error;
    bool loaded = elf.load_file(KIRO_PROBES_ELF, error);
    kiro::ProgramAnalysis analysis = kiro::analyze_program(elf, kiro::RecompConfig{});
    kiro::CodeEmitter emitter{analysis, std::vector<std::string>{}};
};

} // namespace kiro_test
