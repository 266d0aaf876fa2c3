// The IOP address space: 2 MiB RAM, scratchpad, sparse hardware registers, sound DMA, decode cache, heap.
#pragma once

#include "iop/cpu/iop_block_cache.h"
#include "iop/cpu/r3000_instructions.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kiro::iop {

constexpr uint32_t kIopRamSize = 0x200000;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFF;
constexpr uint32_t kScratchpadBase = 0x1F800000;
constexpr uint32_t kScratchpadSize = 0x400;

constexpr uint32_t kIStat = 0x1F801070;
constexpr uint32_t kIMask = 0x1F801074;
constexpr uint32_t kICtrl = 0x1F801078;

constexpr uint32_t kHeapBegin = 0xB0000;
constexpr uint32_t kHeapEnd = 0x1F0000;

// One slot of the decode cache. All-zero bytes mean an empty slot, which lets reset clear the
// whole array with memset.
struct IopDecodedInstruction {
    uint32_t word;
    uint16_t kind;
    uint8_t rs, rt, rd, sa;
    uint8_t funct;
    uint8_t valid;
};
static_assert(sizeof(IopDecodedInstruction) == 12);

IopDecodedInstruction iop_decode(uint32_t word);

struct IopHeapBlock {
    uint32_t address;
    uint32_t size;
};

// The line and delay mean something only while pending is true. The line is 40 for channel 7 and
// 36 for channel 4.
struct IopPendingDma {
    uint64_t line;
    uint64_t delay;
    bool pending;
};

// Whether [address, address + length) lies in IOP RAM through kseg0 or kseg1.
bool iop_ram_range_valid(uint32_t address, uint64_t length);

class IopMemory {
public:
    IopMemory();
    IopMemory(const IopMemory&) = delete;
    IopMemory& operator=(const IopMemory&) = delete;

    void reset();

    uint8_t read8(uint32_t address) const;
    uint16_t read16(uint32_t address) const;
    uint32_t read32(uint32_t address) const;
    uint32_t readRegister(uint32_t address) const;
    void write8(uint32_t address, uint8_t value);
    void write16(uint32_t address, uint16_t value);
    void write32(uint32_t address, uint32_t value);
    void writeRegister(uint32_t address, uint32_t value);

    bool readBlock(uint32_t address, void* destination, uint64_t length) const;
    bool writeBlock(uint32_t address, const void* source, uint64_t length);
    bool clearBlock(uint32_t address, uint64_t length);
    bool isRangeWritten(uint32_t address, uint64_t length) const;
    std::string readCString(uint32_t address, uint32_t maxLength) const;

    // Decodes on first use and returns a pointer into the cache, shared by all mirrors of the
    // address. Null means a misaligned pc or one outside RAM; 0x1FFFFC is the last word accepted.
    // A later store to that word clears valid in the same entry, so ask again rather than keep the
    // pointer.
    IopDecodedInstruction* decodeAt(uint32_t pc) {
        const uint32_t p = pc & kPhysicalMask;
        if ((pc & 3) != 0 || p >= 0x1FFFFD) return nullptr;
        IopDecodedInstruction& entry = decode_[p >> 2];
        if (!entry.valid) entry = iop_decode(ramWord(p));
        return &entry;
    }

    bool completeSoundDma(bool channel7);
    IopPendingDma takePendingDma();
    bool dmaPending() const { return dmaPending_; }

    // Heap.
    uint32_t allocate(uint32_t size, uint32_t alignment, std::optional<uint32_t> fixed = std::nullopt);
    bool free(uint32_t address);
    std::optional<IopHeapBlock> findBlock(uint32_t address) const;
    uint32_t largestFreeGap() const;
    const std::vector<IopHeapBlock>& heapBlocks() const { return blocks_; }

    // Code watch of the translated module.
    void setWatch(uint32_t begin, uint32_t end) { watchBegin_ = begin, watchEnd_ = end; }
    // Stays true after the first store into the watched range until clearCodeWritten or reset.
    bool codeWritten() const { return codeWritten_; }
    void clearCodeWritten() { codeWritten_ = false; }

    // Writes through this pointer skip markStored, so the caller must follow them with markStored
    // or invalidateDecodes, or stale code keeps running.
    uint8_t* ram() { return ram_.get(); }
    // Forgets every decoded word and block, for RAM that changed behind the stores' back.
    void invalidateDecodes();
    IopBlockCache& blocks() { return codeBlocks_; }
    const uint8_t* ram() const { return ram_.get(); }

    uint32_t iStat() const { return iStat_; }
    uint32_t iMask() const { return iMask_; }
    uint32_t iCtrl() const { return iCtrl_; }
    void setIMask(uint32_t value) { iMask_ = value; }
    void setICtrl(uint32_t value) { iCtrl_ = value & 1; }
    // Needs the master enable and at least one status bit that the mask lets through.
    bool interruptPending() const { return iCtrl_ != 0 && (iStat_ & iMask_) != 0; }

    // Fast paths for the interpreter; p is a physical RAM offset already checked by the caller.
    uint32_t ramWord(uint32_t p) const {
        uint32_t v;
        std::memcpy(&v, ram_.get() + p, 4);
        return v;
    }
    void storeRam(uint32_t p, const void* bytes, uint32_t n) {
        std::memcpy(ram_.get() + p, bytes, n);
        markStored(p, n);
    }
    // Must follow every change to RAM bytes. It requires n of at least 1 and a range inside RAM:
    // with p and n both 0, p + n - 1 wraps and the word loop runs off decode_.
    void markStored(uint32_t p, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            written_[p + i] = 1;
        // An unaligned store can touch two words: 4 bytes at 0x1002 invalidate entries 0x400 and
        // 0x401.
        for (uint32_t w = p >> 2; w <= (p + n - 1) >> 2; ++w)
            decode_[w].valid = 0;
        // Both ranges are half-open. With a watch of 0x1000 to 0x2000, a word stored at 0xFFC does
        // not count and one at 0x1FFC does.
        if (p < watchEnd_ && p + n > watchBegin_) codeWritten_ = true;
        // Short stores are the common case and skip the block cache when neither end holds code. A
        // longer one could cover code between its ends, so it always invalidates.
        if (n > 4 || codeBlocks_.holdsCode(p) || codeBlocks_.holdsCode(p + n - 1))
            codeBlocks_.invalidate(p, n);
    }

private:
    // Memory from the aligned operator new[] must be released with the same alignment, which the
    // default deleter would not do.
    struct AlignedFree {
        void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(32)); }
    };

    uint32_t registerWord(uint32_t address) const;
    void startSoundDma(uint32_t control, bool channel7, uint32_t value);
    void refuse(uint32_t size, uint32_t alignment, uint32_t fixed);
    void markAllocated(uint32_t address, uint32_t size);

    // Physical RAM offsets, as markStored compares them with p. Both at 0 watch nothing.
    uint32_t watchBegin_ = 0;
    uint32_t watchEnd_ = 0;
    bool codeWritten_ = false;
    std::unique_ptr<uint8_t[], AlignedFree> ram_;
    // One flag per RAM byte, while decode_ has one entry per RAM word.
    std::unique_ptr<uint8_t[]> written_;
    std::unique_ptr<IopDecodedInstruction[]> decode_;
    IopBlockCache codeBlocks_;
    uint8_t scratchpad_[kScratchpadSize];
    // Keyed by physical word address; kIStat, kIMask and kICtrl live in the members below instead.
    std::unordered_map<uint32_t, uint32_t> registers_;
    std::vector<IopHeapBlock> blocks_;
    std::unordered_map<uint32_t, uint32_t> refusals_;
    uint32_t iStat_ = 0;
    uint32_t iMask_ = 0;
    uint32_t iCtrl_ = 1;
    uint64_t dmaPendingLine_ = 0;
    uint64_t dmaPendingDelay_ = 0;
    bool dmaPending_ = false;
    // Indexed by sound core: 0 for channel 4, 1 for channel 7.
    uint32_t dmaEndAddress_[2] = {0, 0};
};

} // namespace kiro::iop
