/*
 * Turns an ELF program-header table into a list of segments to load, without copying any segment
 * data. Each header is read, checked against the file size, translated to an offset in RDRAM or
 * the scratchpad, and compared with the segments already placed there. The first fault is recorded
 * in the plan and returned with whatever was gathered until then.
 */
#include "runtime/elf/elf_segments.h"

#include "runtime/base/guest_memory_map.h"

#include <iterator>
#include <map>

bool elf_scratchpad_address(uint32_t vaddr) {
    // Rounds the address down to the window size, so one comparison covers the whole window; this
    // needs a power-of-two size and an aligned base.
    return (vaddr & ~(kScratchpadSize - 1)) == kScratchpadBase;
}

namespace {

ElfSegmentPlan& fault(ElfSegmentPlan& plan, ElfSegmentFault what, uint32_t index) {
    plan.fault = what;
    plan.index = index;
    return plan;
}

// The placed segments of one memory, by start; they never overlap, so a new one need only be checked
// against its neighbours.
class PlacedRanges {
public:
    // Ends are exclusive, so touching ranges pass. With 0x1000 to 0x2000 placed, a start of 0x2000
    // is free of it, while 0x1800 overlaps because the previous end lies above it.
    bool overlaps(uint32_t start, uint64_t end) const {
        const auto next = ranges_.lower_bound(start);
        if (next != ranges_.end() && next->first < end) return true;
        return next != ranges_.begin() && std::prev(next)->second > start;
    }
    void add(uint32_t start, uint64_t end) { ranges_.emplace(start, end); }

private:
    std::map<uint32_t, uint64_t> ranges_;
};

} // namespace

ElfSegmentPlan plan_elf_segments(std::istream& in, uint64_t file_size, const Elf32Header& h,
                                 const ElfAddressTranslation& translate) {
    ElfSegmentPlan plan;
    if (h.phnum != 0 && h.phentsize < sizeof(Elf32ProgramHeader))
        return fault(plan, ElfSegmentFault::EntrySize, 0);
    // Widened to 64 bits so that a large phoff cannot wrap around and pass. Entries may be longer
    // than 32 bytes, so phentsize is the stride.
    if (file_size < uint64_t{h.phoff} + uint64_t{h.phentsize} * h.phnum)
        return fault(plan, ElfSegmentFault::TableOutOfRange, 0);
    PlacedRanges placed[2]; // RDRAM, scratchpad
    for (uint32_t i = 0; i < h.phnum; ++i) {
        const uint64_t at = uint64_t{h.phoff} + uint64_t{i} * h.phentsize;
        if (at + sizeof(Elf32ProgramHeader) > file_size)
            return fault(plan, ElfSegmentFault::HeaderOutOfRange, i);
        Elf32ProgramHeader ph{};
        // Clears an end-of-file or failure state left by earlier reads, which would make the read
        // fail.
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        if (!in || !in.read(reinterpret_cast<char*>(&ph), sizeof ph))
            return fault(plan, ElfSegmentFault::HeaderUnreadable, i);
        // Stored before the segment checks, so headers also holds entries that are skipped or
        // faulty.
        plan.headers.push_back(ph);
        if (ph.type != kPtLoad || ph.memsz == 0) continue;
        if (ph.memsz < ph.filesz) return fault(plan, ElfSegmentFault::FileszAboveMemsz, i);
        if (uint64_t{ph.offset} + ph.filesz > file_size) return fault(plan, ElfSegmentFault::BeyondFile, i);
        uint32_t physical = 0;
        if (!translate(ph.vaddr, physical, plan.detail))
            return fault(plan, ElfSegmentFault::Untranslatable, i);
        // Decided from the virtual address, because offsets in both memories start at 0 and
        // physical alone cannot tell them apart.
        const bool scratch = elf_scratchpad_address(ph.vaddr);
        const uint64_t end = uint64_t{physical} + ph.memsz;
        if (end > (scratch ? kScratchpadSize : kRdramSize)) {
            plan.scratch = scratch;
            return fault(plan, ElfSegmentFault::OutsideMemory, i);
        }
        // Two segments on the same bytes would let the later one silently replace the earlier.
        if (placed[scratch].overlaps(physical, end)) return fault(plan, ElfSegmentFault::Overlap, i);
        placed[scratch].add(physical, end);
        plan.loads.push_back({i, ph, scratch, physical});
    }
    return plan;
}
