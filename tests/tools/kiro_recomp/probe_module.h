#pragma once
// The probe module beside its program's analysis, to see which form the emitter gives a loop.
#include "tests/tools/kiro_recomp/module_harness.h"
#include "tools/kiro_recomp/code_emitter.h"
#include "tools/kiro_recomp/elf_image.h"
#include "tools/kiro_recomp/recomp_config.h"

#include <gtest/gtest.h>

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

// Whether the emitter's text for the function holding `name` holds each of forms and none of never; the text
// into *text.
inline ::testing::AssertionResult probe_holds(Probes& module, const char* name, const std::vector<const char*>& forms,
                                              const std::vector<const char*>& never = {}, std::string* text = nullptr) {
    const kiro::GuestFunction* f = module.analysis.function_containing(module.h.symbol(name));
    if (!f) return ::testing::AssertionFailure() << "no function holds " << name;
    const std::string t = module.emitter.emit(*f).text;
    for (const char* form : forms)
        if (t.find(form) == std::string::npos) return ::testing::AssertionFailure() << name << " has no " << form;
    for (const char* form : never)
        if (t.find(form) != std::string::npos) return ::testing::AssertionFailure() << name << " has " << form;
    if (text) *text = t;
    return ::testing::AssertionSuccess();
}

} // namespace kiro_test
