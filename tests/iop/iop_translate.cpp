// iop-translate [--base HEX] [--code LO-HI | --text] MODULE.irx OUT.cpp: reads an IOP module into its
// relocated image, prints what the analysis found and writes the translated C++ source.
#include "iop/translator/iop_module_analysis.h"
#include "iop/translator/iop_module_image.h"
#include "iop/translator/iop_native_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

using namespace kiro::iop;

// The defaults quoted here repeat the initial values in main() and have to change with them.
constexpr const char* kUsage =
    "usage: iop-translate [--base HEX] [--code LO-HI | --text] MODULE.irx OUT.cpp\n"
    "Translates an IOP module into C++ as the prepare does for the game's sound module.\n"
    "  --base HEX    the IOP address the module is loaded at (default 6e000)\n"
    "  --code LO-HI  the translated code range, HI exclusive (default 6e000-78500)\n"
    "  --text        the range of the module's executable sections at the base\n"
    "Exit code: 0 written, 1 the module cannot be read or translated, 2 bad command line.\n";

// Eight characters at most keep the value within 32 bits, so the cast loses nothing. On failure
// the caller's value is left as it was.
bool parse_hex(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 8) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0') return false;
    value = uint32_t(v);
    return true;
}

// Finds the span from the lowest to the highest address of the ELF program sections that are both
// loaded and executable, gaps included. Sections at 0 (size 0x100) and 0x200 (size 0x40) with base
// 0x6E000 give 6E000-6E240.
bool text_range(const std::vector<uint8_t>& module, uint32_t base, uint32_t& lo, uint32_t& hi) {
    constexpr uint32_t kAllocExec = 2 | 4;
    // 64 bits wide, so a section's address plus its size cannot wrap around.
    uint64_t low = UINT64_MAX, high = 0;
    for (const IopSection& s : read_iop_module_sections(module))
        if (s.type == 1 && (s.flags & kAllocExec) == kAllocExec && s.size) {
            low = std::min<uint64_t>(low, s.address);
            high = std::max<uint64_t>(high, uint64_t(s.address) + s.size);
        }
    // Sections of size 0 were skipped, so any match leaves high above 0.
    if (high == 0) return false;
    lo = uint32_t(base + low);
    hi = uint32_t(base + high);
    return true;
}

void print_analysis(const IopModuleAnalysis& a) {
    std::printf("code %x-%x at base %x\n", a.codeLo, a.codeHi, a.base);
    // The second word of a stub carries the function number in its low 16 bits; 0x24000014 prints
    // as 20.
    for (const uint32_t s : a.importStubs)
        std::printf("import stub %x (function %u)\n", s, a.word_at(s + 4) & 0xFFFF);
    for (const IopFunction& f : a.functions) {
        if (f.refusal)
            std::printf("function %x-%x: not translated (%s)\n", f.start, f.end, f.refusal->c_str());
        else
            std::printf("function %x-%x: %zu blocks\n", f.start, f.end, f.blocks.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    uint32_t base = 0x6E000, lo = 0x6E000, hi = 0x78500;
    bool text = false, codeGiven = false;
    int i = 1;
    // Options end at the first word without a leading dash, so they must come before the two file
    // names.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--text") {
            text = true;
            continue;
        }
        // An option without its value leaves i on the option, so one word remains instead of two
        // and the check after the loop prints the usage.
        if (i + 1 >= argc) break;
        const std::string value = argv[++i];
        // Splits a code range: "6e000-78500" gives lo 6e000 and hi 78500.
        const size_t dash = value.find('-');
        if (option == "--base" && parse_hex(value, base)) continue;
        // lo may already be changed when the second half fails to parse; that does no harm, since
        // the program then exits with 2.
        if (option == "--code" && dash != std::string::npos && parse_hex(value.substr(0, dash), lo) &&
            parse_hex(value.substr(dash + 1), hi)) {
            codeGiven = true;
            continue;
        }
        std::fprintf(stderr, "iop-translate: bad option %s %s\n", option.c_str(), value.c_str());
        return 2;
    }
    if (argc - i != 2 || (text && codeGiven)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string modulePath = argv[i], outPath = argv[i + 1];
    std::ifstream in(modulePath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "iop-translate: cannot open %s\n", modulePath.c_str());
        return 1;
    }
    // The empty braces are the end-of-stream iterator, so the whole file is read.
    const std::vector<uint8_t> module((std::istreambuf_iterator<char>(in)), {});
    try {
        // Worked out after all options are read, so --base counts even when it follows --text.
        if (text && !text_range(module, base, lo, hi)) throw std::runtime_error("the module has no code section");
        const std::vector<uint8_t> image = read_iop_module_image(module, base);
        // Printed before the translation, so the findings are visible even if the next step
        // throws.
        print_analysis(IopModuleAnalysis(image, base, lo, hi));
        TranslationSummary summary;
        const std::string source = write_iop_native_source(image, base, lo, hi, &summary);
        // Opened, and thereby emptied, once the source is complete: a module that cannot be
        // translated leaves an existing output file untouched.
        std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
        out << source;
        // Pushes buffered text out first, so that a full disk, for example, shows in the stream
        // state tested next.
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + outPath);
        std::printf("%s\n", translation_summary_line(summary).c_str());
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "iop-translate: %s: %s\n", modulePath.c_str(), e.what());
        return 1;
    }
    return 0;
}
