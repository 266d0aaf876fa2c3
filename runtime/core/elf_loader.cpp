/*
 * Reads a 32-bit MIPS executable into guest memory and records what was loaded. loadELF checks the
 * file header, selects the rom0 profile and restarts the IOP services, and lets plan_elf_segments
 * turn the program headers into a plan. It then sets the entry point, copies the planned segments,
 * registers the image and applies the game overrides. A failure prints a message and returns
 * false, but steps already taken, such as the new paths or copied segments, stay in effect.
 */
#include "runtime/core/elf_loader.h"

#include "runtime/elf/elf_file.h"
#include "runtime/elf/elf_segments.h"
#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/base/hex_text.h"
#include "runtime/module/game_overrides.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/base/runtime_log.h"
#include "runtime/base/runtime_paths.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

// The lower limit for the reported image end, even when the segments all end below it.
constexpr uint32_t kRuntimeGuestEnd = 0x100000;

bool fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return false;
}

} // namespace

bool loadELF(PS2Runtime* runtime, const std::string& path) {
    // This comes before any check of the file, so the host folders follow the given path even when
    // the load then fails.
    configure_paths_for_elf(path);
    std::error_code ec;
    // A named pipe would block the open; a folder opens but is no program.
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec))
        return fail("Failed to open ELF file: " + path + " (not a regular file)");
    // Opening at the end lets tellg give the file size; the stream is moved back to 0 before the
    // header is read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return fail("Failed to open ELF file: " + path);
    const uint64_t fileSize = static_cast<uint64_t>(in.tellg());
    if (fileSize < sizeof(Elf32Header)) return fail("ELF file is too small: " + path);
    in.seekg(0);
    Elf32Header h{};
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h))
        return fail("Failed to read ELF header from: " + path);
    if (!elf_magic_ok(h)) return fail("Invalid ELF magic number");
    if (h.ident[4] != 1 || h.ident[5] != 1)
        return fail("Unsupported ELF format (expected 32-bit little-endian).");
    // Machine 8 is MIPS and type 2 a fixed executable, so relocatable objects and shared libraries
    // are refused.
    if (h.machine != 8 || h.type != 2) return fail("Not a MIPS executable ELF file");
    {
        // The rom0: files follow the executable; the IOP starts afresh for it.
        uint32_t crc = 0;
        elf_crc32(path, crc);
        const kiro::iop::RomProfileRequest request{std::filesystem::path(path).filename().string(), h.entry, crc};
        std::string error;
        if (!runtime->iop().selectRomProfile(request, &error))
            return fail("[ROM0] failed to configure profile: " + error);
        runtime->iop().resetIopServices();
    }
    PS2Memory& memory = runtime->memory();
    const ElfSegmentPlan plan =
        plan_elf_segments(in, fileSize, h, [&](uint32_t vaddr, uint32_t& physical, std::string& error) {
            // translateAddress reports a bad address by throwing; the callback turns that into
            // false and a text, so no standard exception from it passes through the planner.
            try {
                physical = memory.translateAddress(vaddr);
                return true;
            } catch (const std::exception& e) {
                error = e.what();
                return false;
            }
        });
    const std::string n = std::to_string(plan.index);
    // Faults are reported in two groups. A bad header table ends the load while the context still
    // has its old pc; a fault in a single segment is reported further down, after the entry point
    // has been stored.
    switch (plan.fault) {
    case ElfSegmentFault::EntrySize:
        return fail("Unsupported ELF program-header entry size: " + std::to_string(h.phentsize));
    case ElfSegmentFault::TableOutOfRange:
        return fail("ELF program-header table is out of range.");
    default:
        break;
    }

    R5900Context& ctx = runtime->context();
    ctx.pc = h.entry;
    {
        // Only the pc changes here; ra, sp and gp are written back as they were.
        const auto last = runtime->lastGuestRegisters();
        runtime->setLastGuestRegisters(h.entry, last.ra, last.sp, last.gp);
    }
    switch (plan.fault) {
    case ElfSegmentFault::HeaderOutOfRange:
        return fail("ELF program header " + n + " is out of range.");
    case ElfSegmentFault::HeaderUnreadable:
        return fail("Failed to read ELF program header " + n);
    case ElfSegmentFault::FileszAboveMemsz:
        return fail("ELF segment " + n + " has filesz > memsz.");
    case ElfSegmentFault::BeyondFile:
        return fail("ELF segment " + n + " exceeds file bounds.");
    case ElfSegmentFault::Untranslatable:
        // The messages take their numbers from the last planned header, which relies on the
        // planner stopping at the segment at fault.
        return fail("Failed to translate ELF segment " + n + " virtual address 0x" +
                    hex_text(plan.headers.back().vaddr) + ": " + plan.detail);
    case ElfSegmentFault::OutsideMemory: {
        const Elf32ProgramHeader& ph = plan.headers.back();
        return fail("ELF segment " + n + " exceeds " + (plan.scratch ? "scratchpad" : "RDRAM") +
                    " bounds (vaddr=0x" + hex_text(ph.vaddr) + " memsz=0x" + hex_text(ph.memsz) + ").");
    }
    case ElfSegmentFault::Overlap:
        return fail("ELF segment " + n + " overlaps an earlier segment.");
    default:
        break;
    }

    // The bounds are 64-bit because vaddr + memsz can pass the 32-bit limit.
    uint64_t lowest = UINT64_MAX, highest = 0, imageEnd = kRuntimeGuestEnd;
    bool copied = false;
    for (const ElfLoadSegment& segment : plan.loads) {
        const Elf32ProgramHeader& ph = segment.header;
        const std::string i = std::to_string(segment.index);
        uint8_t* base = segment.scratch ? memory.scratchpad() : memory.rdram();
        if (!base) return fail("ELF segment " + i + " has no destination memory backing.");
        uint8_t* dst = base + segment.physical;
        // An earlier read may have left the stream in a failed state, and seekg does nothing while
        // the fail bit is set.
        in.clear();
        in.seekg(ph.offset);
        if (ph.filesz && !in.read(reinterpret_cast<char*>(dst), ph.filesz))
            return fail("Failed to read ELF segment " + i + " payload.");
        // Memory beyond the file's bytes starts as zero. With filesz 0x300 and memsz 0x500, 0x300
        // bytes are read and the next 0x200 cleared. This needs filesz <= memsz, which the
        // FileszAboveMemsz fault has already enforced.
        std::fill(dst + ph.filesz, dst + ph.memsz, 0);
        runtime_log_line("Loading segment: 0x" + hex_text(ph.vaddr) + " - 0x" +
                         hex_text(uint64_t{ph.vaddr} + ph.memsz) + " (filesz: 0x" + hex_text(ph.filesz) +
                         ", memsz: 0x" + hex_text(ph.memsz) + ")");
        // Flag bit 0 marks an executable segment. Only the bytes from the file are registered, not
        // the zeroed tail, and the test keeps the 32-bit end from wrapping.
        if ((ph.flags & 1) && uint64_t{ph.vaddr} + ph.filesz <= 0xFFFFFFFFu)
            memory.registerCodeRegion(ph.vaddr, ph.vaddr + ph.filesz);
        lowest = std::min<uint64_t>(lowest, ph.vaddr);
        highest = std::max<uint64_t>(highest, std::min<uint64_t>(uint64_t{ph.vaddr} + ph.memsz, 0xFFFFFFFFu));
        // The image end is an offset in main RAM, so scratchpad segments must not count towards
        // it.
        if (!segment.scratch) imageEnd = std::max<uint64_t>(imageEnd, uint64_t{segment.physical} + ph.memsz);
        copied = true;
    }
    if (!copied) return fail("ELF contains no loadable PT_LOAD segments.");
    runtime_log_line("[kiroRuntime] game image ends at 0x" +
                     hex_text(std::min<uint64_t>(imageEnd, kRdramSize)) +
                     "; the runtime's own guest memory is below 0x" + hex_text(kRuntimeGuestEnd));
    const size_t slash = path.find_last_of("/\\");
    const uint64_t base = lowest == UINT64_MAX ? kRuntimeGuestEnd : lowest;
    // The image is recorded as one range that includes gaps between segments: 0x100000 to 0x180000
    // and 0x200000 to 0x200500 give base 0x100000 and size 0x100500.
    runtime->addGameImage({slash == std::string::npos ? path : path.substr(slash + 1),
                           static_cast<uint32_t>(base),
                           static_cast<uint32_t>(highest > base ? highest - base : 0), 1});
    uint32_t crc = 0;
    const bool crcValid = elf_crc32(path, crc);
    if (!crcValid) {
        std::fprintf(stderr, "[kiroIOP] failed to compute ELF CRC32 for '%s'\n", path.c_str());
        // A failed checksum does not stop the load. The overrides get 0 together with crcValid
        // false, which tells it apart from a real checksum of 0.
        crc = 0;
    }
    apply_game_overrides(runtime, path, ctx.pc, crc, crcValid);
    runtime_log_line("ELF file loaded successfully. Entry point: 0x" + hex_text(h.entry));
    return true;
}
