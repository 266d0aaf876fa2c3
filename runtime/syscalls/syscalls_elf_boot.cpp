// ELF parts loaded from the host, boot-mode records, and puts.
#include "iop/host_files/iop_guest_path.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/elf/elf_file.h"
#include "runtime/elf/elf_segments.h"
#include "runtime/base/guest_memory_map.h"
#include "runtime/syscalls/guest_paths.h"
#include "runtime/kernel/guest_pointer.h"
#include "runtime/syscalls/ps2_syscalls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

using namespace ee_ctx;

namespace {

// Copies at most 252 characters; a longer string is cut there without an error. The mask is
// applied to each byte, so 0x80100000 reads from offset 0x100000 and a string that runs past 32 MB
// continues at offset 0.
std::string read_guest_path(const uint8_t* rdram, uint32_t address) {
    std::string s;
    for (uint32_t i = 0; i < 252; ++i) {
        const char ch = static_cast<char>(rdram[(address + i) & 0x1FFFFFFu]);
        if (ch == '\0') break;
        s.push_back(ch);
    }
    return s;
}

// A gp of 0 means that the file named none. The entry can already be set when reason reports a
// failure, so reason has to be checked first.
struct ElfPartLoad {
    uint32_t entry = 0, gp = 0;
    std::string reason; // empty on success
};

// The register-information block's gp word at `offset`; false when it cannot be read.
bool read_register_info_gp(std::istream& in, uint32_t offset, uint32_t& gp) {
    uint8_t info[24];
    // An earlier read may have left the stream in a failed state, in which seekg would do nothing.
    in.clear();
    in.seekg(offset);
    if (!in || !in.read(reinterpret_cast<char*>(info), sizeof info)) return false;
    // The gp value is the last word of the 24-byte block, at offset 20.
    gp = block_word(info, 20);
    return true;
}

// Null means that the plan can be loaded. Faults without a text of their own fall to the
// program-header message.
const char* elf_part_reason(const ElfSegmentPlan& plan) {
    switch (plan.fault) {
    case ElfSegmentFault::None:
        return nullptr;
    case ElfSegmentFault::FileszAboveMemsz:
        return "ELF segment filesz > memsz";
    case ElfSegmentFault::OutsideMemory:
        return plan.scratch ? "ELF scratchpad segment out of range" : "ELF RDRAM segment out of range";
    case ElfSegmentFault::Overlap:
        return "ELF segment overlaps an earlier segment";
    case ElfSegmentFault::BeyondFile:
    case ElfSegmentFault::Untranslatable:
        return "failed to read ELF segment payload";
    default:
        return "failed to read ELF program headers";
    }
}

// Reads the headers, plans all segments, copies them and then looks for gp. Guest memory is
// written only after the whole plan is accepted, but a read that fails during copying leaves the
// earlier segments in place.
ElfPartLoad load_elf_part(EeKernelHost& host, uint8_t* rdram, const std::string& hostPath) {
    ElfPartLoad r;
    if (!kiro::iop::is_openable_host_file(hostPath)) return r.reason = "failed to open ELF: not a regular file", r;
    // Opened at the end so that tellg gives the file size, which the plan needs; the stream is
    // then rewound for the header.
    std::ifstream in(hostPath, std::ios::binary | std::ios::ate);
    if (!in) return r.reason = "failed to open ELF", r;
    const uint64_t fileSize = static_cast<uint64_t>(in.tellg());
    in.seekg(0);
    Elf32Header h{};
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return r.reason = "failed to read ELF header", r;
    // In the ELF format type 2 is an executable with fixed addresses and machine 8 is MIPS.
    if (!elf_magic_ok(h) || h.type != 2 || h.machine != 8) return r.reason = "not a MIPS executable ELF", r;
    r.entry = h.entry;

    // An address that does not translate is taken as the memory offset it names.
    const ElfSegmentPlan plan =
        plan_elf_segments(in, fileSize, h, [&](uint32_t vaddr, uint32_t& physical, std::string&) {
            // The translation error is dropped, because the fallback below always yields an
            // offset. For example, 0x80100000 becomes 0x100000 when the host cannot translate it.
            std::string error;
            if (!host.translateAddress(vaddr, physical, error))
                physical = elf_scratchpad_address(vaddr) ? vaddr - kScratchpadBase : (vaddr & 0x1FFFFFFu);
            return true;
        });
    if (const char* reason = elf_part_reason(plan)) return r.reason = reason, r;
    for (const ElfLoadSegment& segment : plan.loads) {
        const Elf32ProgramHeader& ph = segment.header;
        uint8_t* base = segment.scratch ? host.scratchpad() : rdram;
        // A missing scratchpad gives a null destination, which the check before the read turns
        // into a failure.
        uint8_t* dst = base ? base + segment.physical : nullptr;
        in.clear();
        in.seekg(ph.offset);
        if (!dst || !in || !in.read(reinterpret_cast<char*>(dst), ph.filesz))
            return r.reason = "failed to read ELF segment payload", r;
        // Clears the part of the segment that the file does not hold: with filesz 0x100 and memsz
        // 0x180, the last 0x80 bytes. This relies on the plan having refused filesz > memsz, which
        // would reverse the range.
        std::fill(dst + ph.filesz, dst + ph.memsz, 0);
    }
    if (plan.loads.empty()) return r.reason = "ELF has no loadable segments", r;

    // Program headers are searched first and section headers only if those gave nothing. Finding
    // no gp is not a failure: it stays 0 and sif_load_elf uses the caller's.
    bool gpFound = false;
    for (const Elf32ProgramHeader& ph : plan.headers)
        if (ph.type == kPtMipsRegInfo && ph.filesz >= 24 && read_register_info_gp(in, ph.offset, r.gp)) {
            gpFound = true;
            break;
        }
    for (uint32_t i = 0; i < h.shnum && !gpFound; ++i) {
        Elf32SectionHeader sh{};
        in.clear();
        // The values are widened before the multiplication and the sum, so large header fields do
        // not wrap at 32 bits.
        in.seekg(static_cast<std::streamoff>(h.shoff) + static_cast<std::streamoff>(i) * h.shentsize);
        // A section table that cannot be read ends the search, not the load.
        if (!in.read(reinterpret_cast<char*>(&sh), sizeof sh)) break;
        if (sh.type == kShtMipsRegInfo && sh.size >= 24) gpFound = read_register_info_gp(in, sh.offset, r.gp);
    }
    return r;
}

// Answers 0 on success and -1 for each failure. The result block is written last, so a block that
// does not resolve gives -1 although the segments are already in memory.
int sif_load_elf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t pathAddress,
                 const std::string& section, uint32_t resultAddress) {
    if (!rdram || !ctx || pathAddress == 0) return -1;
    EeKernelHost& host = kernel_host(runtime);
    const std::string guestPath = read_guest_path(rdram, pathAddress);
    if (guestPath.empty()) return -1;
    const std::string hostPath = guest_path_to_host(guestPath);
    if (hostPath.empty()) return -1;

    std::string lower = section;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The section name affects only this message, which is printed at most eight times; the same
    // segments are loaded whatever name is given.
    static std::atomic<int> filterLines{0};
    if (!lower.empty() && lower != "all" && filterLines.fetch_add(1) < 8)
        std::printf("[SifLoadElfPart] section filter \"%s\" requested; loading PT_LOAD segments only.\n",
                    lower.c_str());

    const ElfPartLoad load = load_elf_part(host, rdram, hostPath);
    if (!load.reason.empty()) {
        static std::atomic<int> failures{0};
        if (failures.fetch_add(1) < 16)
            std::fprintf(stderr, "[SifLoadElfPart] failed path=\"%s\" host=\"%s\" reason=%s\n",
                         guestPath.c_str(), hostPath.c_str(), load.reason.c_str());
        return -1;
    }
    const uint32_t gp = load.gp ? load.gp : gpr_u32(*ctx, kGp);
    if (resultAddress != 0) {
        uint8_t* out = resolve_guest_block(host, rdram, resultAddress, 16, false);
        if (!out) return -1;
        // The guest receives four words: entry point, gp, its own current sp and 0.
        const uint32_t words[4] = {load.entry, gp, gpr_u32(*ctx, kSp), 0};
        std::memcpy(out, words, sizeof words);
    }
    static std::atomic<int> successes{0};
    if (successes.fetch_add(1) < 16)
        std::printf("[SifLoadElfPart] loaded \"%s\" epc=0x%x gp=0x%x\n", guestPath.c_str(), load.entry, gp);
    return 0;
}

// The mutex guards all the other members. `used` is the number of bytes handed out from the pool,
// and `records` maps a mode to the guest address of its record.
struct BootModes {
    std::mutex mutex;
    uint32_t used = 0;
    std::map<uint8_t, uint32_t> records;
    bool initialised = false;
};

BootModes& boot_modes() {
    static BootModes b;
    return b;
}

// Room for 0x1000 / 16 = 256 records in guest memory.
constexpr uint32_t kBootPoolBase = 0xF0000, kBootPoolSize = 0x1000;

// The caller must hold b.mutex. Returns the guest address of a 16-byte record, or 0 when there is
// no memory or no room.
uint32_t boot_mode_record_alloc_locked(BootModes& b, uint8_t* rdram, uint8_t mode, uint32_t count,
                                       const uint32_t* data, uint32_t words) {
    if (!rdram) return 0;
    // `used` grows in steps of 16 up to 0x1000, so this subtraction cannot go below zero.
    if (kBootPoolSize - b.used < 16) {
        static std::atomic<int> lines{0};
        if (lines.fetch_add(1) < 8)
            std::fprintf(stderr,
                         "[kiroRuntime] boot-mode pool exhausted: asked 16 bytes with %u left in the region "
                         "0x%x-0x%x\n",
                         kBootPoolSize - b.used, kBootPoolBase, kBootPoolBase + kBootPoolSize);
        return 0;
    }
    const uint32_t address = kBootPoolBase + b.used;
    b.used += 16;
    std::memset(rdram + address, 0, 16);
    // The count goes into the top byte and the mode into the byte below: mode 3 with one word
    // gives 0x01030000. Count bits above the lowest eight are shifted out.
    set_block_word(rdram + address, 0, (count << 24) | (static_cast<uint32_t>(mode) << 16));
    // Stores only the first data word, however many `words` announces.
    if (data && words) set_block_word(rdram + address, 4, data[0]);
    return address;
}

} // namespace

uint32_t boot_mode_record_alloc(uint8_t* rdram, uint8_t mode, uint32_t count, const uint32_t* data,
                                uint32_t words) {
    // Takes the lock itself, so code that already holds it, like QueryBootMode, must use the
    // locked form: std::mutex cannot be locked twice by one thread.
    BootModes& b = boot_modes();
    std::lock_guard lk(b.mutex);
    return boot_mode_record_alloc_locked(b, rdram, mode, count, data, words);
}

namespace ps2_syscalls {

void SifLoadElfPart(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t sectionAddress = arg_u32(*ctx, 1);
    // Both a null address and an empty name mean "all".
    const std::string section = (rdram && sectionAddress) ? read_guest_path(rdram, sectionAddress) : "all";
    set_result(*ctx, sif_load_elf(rdram, ctx, runtime, arg_u32(*ctx, 0), section.empty() ? "all" : section,
                                  arg_u32(*ctx, 2)));
}

void sceSifLoadElf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    set_result(*ctx, sif_load_elf(rdram, ctx, runtime, arg_u32(*ctx, 0), "all", arg_u32(*ctx, 1)));
}

void QueryBootMode(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    BootModes& b = boot_modes();
    std::lock_guard lk(b.mutex);
    if (!b.initialised) {
        b.initialised = true;
        // The first query starts the pool over, so its six records lie at 0xF0000 to 0xF0050 in
        // steps of 16, in the order of the list below.
        b.used = 0;
        b.records.clear();
        const uint32_t zero = 0;
        for (uint8_t mode : {1, 3, 4, 5, 6, 7}) {
            // Modes 3 and 5 carry one data word, with value 0; the others consist of the header
            // alone.
            const bool withWord = mode == 3 || mode == 5;
            const uint32_t address = boot_mode_record_alloc_locked(b, rdram, mode, withWord ? 1 : 0,
                                                                   withWord ? &zero : nullptr, withWord);
            if (address) b.records[mode] = address;
        }
    }
    auto it = b.records.find(static_cast<uint8_t>(arg_u32(*ctx, 0) & 0xFF));
    // Only the low byte selects the mode, so 0x103 asks for mode 3. A mode without a record
    // answers 0.
    set_result(*ctx, it == b.records.end() ? 0 : static_cast<int32_t>(it->second));
}

void puts(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t address = arg_u32(*ctx, 0);
    // Only the first byte is resolved here; the search for the NUL is bounded separately below.
    const uint8_t* p = resolve_guest_block(kernel_host(runtime), rdram, address, 1, false);
    if (!p) {
        std::fprintf(stderr, "puts error: Invalid address provided: 0x%x\n", address);
        std::fflush(stderr);
        return set_result(*ctx, -1);
    }
    // The string ends at its NUL or at the end of the memory it lies in.
    const bool scratch = (address & 0x7FFFFFFFu) >= 0x70000000u && (address & 0x7FFFFFFFu) < 0x70004000u;
    // The end must belong to the same host buffer as p, otherwise the search would run over
    // unrelated memory.
    const uint8_t* end = scratch ? kernel_host(runtime).scratchpad() + kScratchpadSize : rdram + kRdramSize;
    const uint8_t* nul = std::find(p, end, uint8_t{0});
    // Without a NUL the search stops at the end of the memory, and everything up to there is
    // printed.
    std::string line(reinterpret_cast<const char*>(p), static_cast<size_t>(nul - p));
    line.push_back('\n');
    // One write, so that the host's own lines on the other stream cannot land inside it.
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
    std::fflush(stdout);
    set_result(*ctx, written ? 0 : -1);
}

} // namespace ps2_syscalls
