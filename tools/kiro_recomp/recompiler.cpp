/*
 * Runs one translation from the configuration to the written tree, each stage feeding the next.
 * The program is loaded and analysed, its functions are emitted on the given threads, and the
 * diagnostics gathered on the way are printed afterwards. Sources, program header, module and
 * embedded headers collect in one list, which is handed over for writing only at the end. A
 * failing stage prints one line and ends the run with exit code 1.
 */
#include "tools/kiro_recomp/recompiler.h"

#include "tools/kiro_recomp/code_emitter.h"
#include "tools/kiro_recomp/elf_image.h"
#include "tools/kiro_recomp/embedded_headers.h"
#include "tools/kiro_recomp/parallel_emit.h"
#include "tools/kiro_recomp/program_analysis.h"
#include "tools/kiro_recomp/recomp_config.h"
#include "tools/kiro_recomp/source_writer.h"

#include <cstdio>
#include <ostream>
#include <set>

namespace kiro {

namespace {

// The console's EE: MIPS with the R5900 machine flag in e_flags bits 16-23 (0x92).
constexpr uint32_t kMachR5900 = 0x00920000;
constexpr uint32_t kMachMask = 0x00FF0000;

int fail(std::ostream& err, const std::string& text) {
    err << "[kiro] error: " << text << "\n";
    return 1;
}

} // namespace

int run_recompiler(const std::string& config_path, const HostNames& host, std::ostream& out,
                   std::ostream& err, unsigned threads, RunStats* stats) {
    RecompConfig config;
    std::string error;
    if (!load_recomp_config(config_path, config, error)) return fail(err, error);
    // Before the long part: a refused output folder should not cost a whole translation.
    if (!check_output_folders(config.output, error)) return fail(err, error);
    ElfImage elf;
    if (!elf.load_file(config.input, error)) return fail(err, error);
    // Flags without machine bits pass silently; another machine only earns the warning, and the
    // run goes on.
    if ((elf.flags() & kMachMask) != 0 && (elf.flags() & kMachMask) != kMachR5900)
        err << "[kiro] warning: " << config.input << " is not marked as an R5900 program\n";

    const ProgramAnalysis analysis = analyze_program(elf, config);
    if (analysis.functions.empty()) return fail(err, config.input + " has no code to translate");

    CodeEmitter emitter(analysis, host.slots, host.handlers);
    const size_t total = analysis.functions.size();
    // The added 1 keeps the step from being zero and the output to about a hundred lines: 250
    // functions give step 3, so lines at 3, 6 and so on to 249, then the last at 250.
    const size_t step = total / 100 + 1;
    EmittedProgram program =
        emit_functions(analysis, emitter, host.slots, host.handlers, threads, [&](size_t n) {
            if (n % step == 0 || n == total) out << "[progress] " << n << "/" << total << std::endl;
        });
    const std::vector<EmittedFunction>& emitted = program.functions;
    RunStats s;
    for (const EmittedFunction& f : emitted)
        s.instructions += f.instructions;
    std::set<std::pair<uint32_t, uint32_t>> reported;
    for (const Diagnostic& d : program.diagnostics) {
        // One report for each address and word: the first text wins, and stats count an unknown
        // instruction once however often it was met.
        if (!reported.insert({d.address, d.word}).second) continue;
        char buf[64];
        snprintf(buf, sizeof buf, " at 0x%08x (word 0x%08x)", d.address, d.word);
        err << "[kiro] " << d.text << buf << "\n";
        if (d.text == "unknown instruction") ++s.unknown;
    }

    std::vector<GeneratedFile> files = split_sources(emitted, config);
    files.push_back({"kiro_program.h", emitter.program_header()});
    files.push_back({"kiro_module.cpp", emitter.module_source(config.emit_module_abi, elf.file_sha256())});
    for (const EmbeddedHeader& h : embedded_headers())
        files.push_back({std::string(h.name), std::string(h.text)});
    if (!write_generated_tree(config.output, files, error)) return fail(err, error);
    s.functions = emitted.size();
    s.files = files.size();
    // Reached only on success, so a failed run leaves the caller's stats as they were.
    if (stats) *stats = s;
    return 0;
}

} // namespace kiro
