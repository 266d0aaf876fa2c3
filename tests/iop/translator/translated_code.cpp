#include "tests/iop/translator/translated_code.h"

#include "iop/cpu/iop_interpreter_inline.h"
#include "iop/translator/iop_module_image.h"
#include "tests/support/command.h"
#include "tests/support/files.h"

#include <dlfcn.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace kiro::iop::testing {
namespace {

std::string shell_path(const std::filesystem::path& path) {
    return qor_test::quoted(path);
}

constexpr const char* kLinkScript =
    "SECTIONS { .text 0 : { *(.text) } .data : { *(.data) }\n"
    "  /DISCARD/ : { *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.comment) } }\n";

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

} // namespace

std::string translated_code_tools_missing() {
    if (std::string(QOR_MIPS_GCC).empty() || std::string(QOR_MIPS_LD).empty())
        return "no MIPS cross compiler (mipsel-linux-gnu-gcc) installed";
    if (std::string(QOR_MODULE_CXX).empty()) return "no module compiler (clang++) installed";
    return {};
}

TranslatedCode::TranslatedCode(const std::string& assembly, uint32_t base) : base_(base) {
    error_ = build(assembly, base);
}

std::string TranslatedCode::build(const std::string& assembly, uint32_t base) {
    const auto fail = [](const std::string& what, const std::string& output) { return what + ": " + output; };
    qor_test::write_file(dir_ / "code.S", ".set noreorder\n.text\n" + assembly + "\n");
    qor_test::write_file(dir_ / "link.ld", kLinkScript);
    int rc = 0;
    std::string out = qor_test::run_output(shell_path(QOR_MIPS_GCC) +
                                               " -march=r3000 -mabi=32 -msoft-float -mno-abicalls -fno-pic -G0 -c " +
                                               shell_path(dir_ / "code.S") + " -o " + shell_path(dir_ / "code.o"),
                                           &rc);
    if (rc != 0) return fail("assembling", out);
    out = qor_test::run_output(shell_path(QOR_MIPS_LD) + " -q -e 0 -T " + shell_path(dir_ / "link.ld") + " " +
                                   shell_path(dir_ / "code.o") + " -o " + shell_path(dir_ / "code.elf"),
                               &rc);
    if (rc != 0) return fail("linking", out);
    symbols_ = qor_test::run_output(shell_path(std::string(QOR_MIPS_LD).replace(std::string(QOR_MIPS_LD).size() - 2, 2, "nm")) + " " + shell_path(dir_ / "code.elf"), &rc);
    const std::vector<uint8_t> module = bytes_of(qor_test::read_file(dir_ / "code.elf"));
    try {
        for (const IopSection& s : read_iop_module_sections(module))
            if (s.type == 1 && (s.flags & 4)) codeHi_ = base + s.address + s.size;
        codeLo_ = base;
        image_ = read_iop_module_image(module, base);
        source_ = write_iop_native_source(image_, base, codeLo_, codeHi_, &summary_);
    } catch (const std::runtime_error& e) {
        return fail("translating", e.what());
    }
    qor_test::write_file(dir_ / "gen" / "iop_native" / "adxi_native.cpp", source_);

    // The module build's compiler and freestanding flags, over the sdk's own entry source.
    const std::string resource = trimmed(qor_test::run_output(shell_path(QOR_MODULE_CXX) + " -print-resource-dir"));
    const std::string sdk = QOR_SDK_DIR;
    const std::string command =
        shell_path(QOR_MODULE_CXX) +
        " -std=gnu++20 -nostdinc -nostdinc++ -ffreestanding -fno-rtti -fno-threadsafe-statics -ffp-contract=off "
        "-O2 -DNDEBUG -DQOR_GAME_MODULE_BUILD -DQOR_MODULE_IOP -fPIC -shared -nostdlib -isystem " +
        shell_path(resource + "/include") + " -I " + shell_path(dir_ / "gen") + " -I " + shell_path(sdk + "/game_module/iop_shim") +
        " -I " + shell_path(sdk + "/inc") + " -I " + shell_path(sdk + "/game_module") + " -I " + shell_path(sdk + "/host") + " " +
        shell_path(sdk + "/game_module/module_entry.cpp") + " -o " + shell_path(dir_ / "translated.so");
    out = qor_test::run_output(command, &rc);
    if (rc != 0) return fail("compiling", out);
    library_ = dlopen((dir_ / "translated.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) return fail("loading", dlerror());
    using Find = const ::IopNativeDescriptor* (*)();
    const auto find = reinterpret_cast<Find>(dlsym(library_, "kiro_iop_native_module"));
    if (!find) return fail("loading", "no kiro_iop_native_module");
    descriptor_ = find();
    if (!descriptor_) return fail("loading", "no function was translated");
    return {};
}

TranslatedCode::~TranslatedCode() {
    if (library_) dlclose(library_);
}

uint32_t TranslatedCode::symbol(const std::string& name) const {
    std::istringstream lines(symbols_);
    std::string value, kind, label;
    while (lines >> value >> kind >> label)
        if (label == name) return base_ + uint32_t(std::stoul(value, nullptr, 16));
    throw std::runtime_error("no label " + name);
}

void TranslatedCode::load_into(IopMemory& memory) const {
    memory.writeBlock(base_, image_.data(), image_.size());
}

bool interpret_step(IopMemory& memory, IopContext& ctx) {
    const IopDecodedInstruction* insn = memory.decodeAt(ctx.pc);
    if (!insn) return false;
    detail::execute_decoded(memory, ctx, *insn);
    return true;
}

std::string state_difference(const IopContext& a, const IopMemory& ma, const IopContext& b, const IopMemory& mb) {
    std::ostringstream d;
    d << std::hex;
    for (int i = 0; i < 32; ++i)
        if (a.gpr[i] != b.gpr[i]) d << " r" << std::dec << i << std::hex << " " << a.gpr[i] << "/" << b.gpr[i];
    if (a.hi != b.hi || a.lo != b.lo) d << " hi/lo " << a.hi << ":" << a.lo << "/" << b.hi << ":" << b.lo;
    if (a.pc != b.pc) d << " pc " << a.pc << "/" << b.pc;
    if (a.branch_pending != b.branch_pending || (a.branch_pending && a.branch_target != b.branch_target))
        d << " branch " << int(a.branch_pending) << ":" << a.branch_target << "/" << int(b.branch_pending) << ":"
          << b.branch_target;
    if (a.load_pending != b.load_pending ||
        (a.load_pending && (a.load_reg != b.load_reg || a.load_value != b.load_value)))
        d << " load " << int(a.load_pending) << ":r" << a.load_reg << "=" << a.load_value << "/"
          << int(b.load_pending) << ":r" << b.load_reg << "=" << b.load_value;
    if (a.exception_taken != b.exception_taken) d << " exception " << int(a.exception_taken) << "/" << int(b.exception_taken);
    if (std::memcmp(a.cop0, b.cop0, sizeof a.cop0) != 0) d << " cop0";
    for (uint32_t at = 0; at < kIopRamSize; at += 4) {
        const uint32_t x = ma.ramWord(at), y = mb.ramWord(at);
        if (x != y) {
            d << " ram[" << at << "] " << x << "/" << y;
            break;
        }
    }
    return d.str();
}

} // namespace kiro::iop::testing
