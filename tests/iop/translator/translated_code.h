// Test support: MIPS I code assembled by the cross assembler, translated, compiled with the module build's
// compiler into a library of its own, and run beside the interpreter on the same start state.
#pragma once

#include "iop/cpu/iop_context.h"
#include "iop/cpu/iop_memory.h"
#include "iop/translator/iop_native_source.h"
#include "tests/support/temp_dir.h"

#include "sdk/host/game_module/module_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kiro::iop::testing {

// Empty when the cross assembler and the module compiler are there; else why the test cannot run.
std::string translated_code_tools_missing();

class TranslatedCode {
public:
    // Assembles the text (".set noreorder" in force) with its .text at 0, loads it at base and translates
    // the whole .text. Check error() before use.
    TranslatedCode(const std::string& assembly, uint32_t base);
    ~TranslatedCode();
    TranslatedCode(const TranslatedCode&) = delete;
    TranslatedCode& operator=(const TranslatedCode&) = delete;

    const std::string& error() const { return error_; }
    const std::string& source() const { return source_; }
    const TranslationSummary& summary() const { return summary_; }
    const std::vector<uint8_t>& image() const { return image_; }
    uint32_t codeLo() const { return codeLo_; }
    uint32_t codeHi() const { return codeHi_; }
    // The address of a label of the assembly.
    uint32_t symbol(const std::string& name) const;
    const ::IopNativeDescriptor& descriptor() const { return *descriptor_; }

    // Fresh memory holding the loaded image.
    void load_into(IopMemory& memory) const;

private:
    std::string build(const std::string& assembly, uint32_t base);

    qor_test::TempDir dir_{"qor-iop-translated"};
    std::string error_, source_;
    TranslationSummary summary_;
    std::vector<uint8_t> image_;
    uint32_t base_ = 0, codeLo_ = 0, codeHi_ = 0;
    std::string symbols_;
    void* library_ = nullptr;
    const ::IopNativeDescriptor* descriptor_ = nullptr;
};

// One interpreter step; false when the pc left RAM (nothing ran).
bool interpret_step(IopMemory& memory, IopContext& ctx);

// The register file, pending states and RAM of two runs, as one difference text (empty when equal).
std::string state_difference(const IopContext& a, const IopMemory& ma, const IopContext& b, const IopMemory& mb);

} // namespace kiro::iop::testing
