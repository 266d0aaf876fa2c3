// The PT_LOAD segments of an executable, checked against the file and guest memory before any is copied.
// Both loaders (the boot executable and ELF parts) read their segments here and word a fault their own way.
#pragma once

#include "runtime/elf/elf_file.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

enum class ElfSegmentFault : uint8_t {
    None,
    EntrySize,        // program-header entries shorter than 32 bytes
    TableOutOfRange,  // the program-header table runs past the end of the file
    HeaderOutOfRange, // header `index` does not lie inside the file
    HeaderUnreadable, // header `index` could not be read
    FileszAboveMemsz, // segment `index`
    BeyondFile,       // segment `index`: offset + filesz past the end of the file
    Untranslatable,   // segment `index`: its address does not translate; `detail` says why
    OutsideMemory,    // segment `index`: physical + memsz past the end of RDRAM or the scratchpad
    Overlap,          // segment `index` lies on bytes of an earlier one
};

struct ElfLoadSegment {
    uint32_t index;
    Elf32ProgramHeader header;
    bool scratch;      // in the scratchpad, else in RDRAM
    uint32_t physical; // offset in that memory
};

struct ElfSegmentPlan {
    ElfSegmentFault fault = ElfSegmentFault::None;
    uint32_t index = 0;
    bool scratch = false; // of segment `index`, for OutsideMemory
    std::string detail;
    std::vector<Elf32ProgramHeader> headers; // every program header read, in order
    std::vector<ElfLoadSegment> loads;       // the PT_LOAD segments with a memory size, in order
};

// A guest address to its offset in RDRAM or the scratchpad; false with the reason when it has none.
using ElfAddressTranslation = std::function<bool(uint32_t vaddr, uint32_t& physical, std::string& error)>;

// True when the address lies in the scratchpad's window.
bool elf_scratchpad_address(uint32_t vaddr);

// Reads every program header of the file behind `in` (its size `file_size`) and places its PT_LOAD
// segments; the first fault ends the reading.
ElfSegmentPlan plan_elf_segments(std::istream& in, uint64_t file_size, const Elf32Header& header,
                                 const ElfAddressTranslation& translate);
