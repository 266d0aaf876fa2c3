/*
 * Maps IOP addresses onto RAM, scratchpad, the SPU2 device and a sparse map of register words.
 * Accesses mask the address to a physical one, try the direct regions first and end in whole
 * register words. RAM stores made here go through storeRam or markStored, which keep written
 * flags, decoded words, cached blocks and the code watch in step with the bytes. Setting the start
 * bit in a sound DMA control word runs startSoundDma: with a device the data moves at once and
 * completeSoundDma closes the transfer later, without one a pending request waits for
 * takePendingDma.
 */
#include "iop/cpu/iop_memory.h"

#include "iop/cpu/checked_range.h"
#include "iop/cpu/iop_spu2_device.h"

#include <cstring>

namespace kiro::iop {
namespace {

constexpr uint32_t kSoundBase = 0x1F900000;
// Channel 4 carries the data of sound core 0, channel 7 that of core 1.
constexpr uint32_t kDma4Address = 0x1F8010C0;
constexpr uint32_t kDma4Block = 0x1F8010C4;
constexpr uint32_t kDma4Control = 0x1F8010C8;
constexpr uint32_t kDma7Address = 0x1F801500;
constexpr uint32_t kDma7Block = 0x1F801504;
constexpr uint32_t kDma7Control = 0x1F801508;
// Doubles as the busy flag: with a device installed it stays set in the control word until
// completeSoundDma clears it.
constexpr uint32_t kDmaStart = 0x01000000;
constexpr uint32_t kCore0Status = 0x1F900344;
constexpr uint32_t kCore1Status = 0x1F900744;

// The mask ignores the low 11 bits, so the window is the 2 KiB from 0x1F900000 to 0x1F9007FF.
bool in_sound_range(uint32_t p) {
    return (p & 0x1FFFF800) == kSoundBase;
}
bool in_scratchpad_byte(uint32_t p) {
    return (p & 0x1FFFFC00) == kScratchpadBase;
}
bool in_scratchpad_word(uint32_t p) {
    return (p & 3) == 0 && p >= kScratchpadBase && p - kScratchpadBase <= 1020;
}

// The physical start and length of a block operation, or false when it leaves RAM.
bool block_in_ram(uint32_t address, uint64_t length, uint32_t& p) {
    p = address & kPhysicalMask;
    return range_within(p, length, kIopRamSize);
}

} // namespace

// The immediate and jump target are not split out, so readers take them from word. For example
// 0x24020005 gives kind 9 (addiu), rs 0, rt 2, and its immediate 5 is still in the low half of
// word.
IopDecodedInstruction iop_decode(uint32_t word) {
    IopDecodedInstruction d;
    d.word = word;
    d.kind = iop_instruction_kind(word);
    d.rs = uint8_t((word >> 21) & 31);
    d.rt = uint8_t((word >> 16) & 31);
    d.rd = uint8_t((word >> 11) & 31);
    d.sa = uint8_t((word >> 6) & 31);
    d.funct = uint8_t(word & 0x3F);
    d.valid = 1;
    return d;
}

IopMemory::IopMemory()
    : ram_(static_cast<uint8_t*>(::operator new[](kIopRamSize, std::align_val_t(32)))),
      written_(new uint8_t[kIopRamSize]), decode_(new IopDecodedInstruction[kIopRamSize / 4]) {
    // The arrays and scratchpad_ hold indeterminate values until this call fills them.
    reset();
}

void IopMemory::reset() {
    std::memset(ram_.get(), 0, kIopRamSize);
    std::memset(written_.get(), 0, kIopRamSize);
    std::memset(decode_.get(), 0, sizeof(IopDecodedInstruction) * (kIopRamSize / 4));
    codeBlocks_.clear();
    std::memset(scratchpad_, 0, sizeof scratchpad_);
    registers_.clear();
    blocks_.clear();
    watchBegin_ = watchEnd_ = 0;
    codeWritten_ = false;
    iStat_ = iMask_ = 0;
    iCtrl_ = 1;
    dmaPending_ = false;
}

void IopMemory::invalidateDecodes() {
    // Dropping the valid flag is enough, because decodeAt decodes an invalid entry again from RAM
    // on its next use.
    for (uint32_t w = 0; w < kIopRamSize / 4; ++w) decode_[w].valid = 0;
    codeBlocks_.clear();
}

// The address is used as the map key unchanged, so callers pass a physical, word-aligned one. The
// three interrupt registers never enter the map, so they fall through to registerWord; a register
// that was never written reads 0.
uint32_t IopMemory::readRegister(uint32_t address) const {
    if (auto it = registers_.find(address); it != registers_.end()) return it->second;
    return registerWord(address);
}

uint32_t IopMemory::registerWord(uint32_t address) const {
    switch (address) {
    case kIStat:
        return iStat_;
    case kIMask:
        return iMask_;
    case kICtrl:
        return iCtrl_;
    default:
        return 0;
    }
}

uint8_t IopMemory::read8(uint32_t address) const {
    const uint32_t p = address & kPhysicalMask;
    if (p < kIopRamSize) return ram_[p];
    if (in_scratchpad_byte(p)) return scratchpad_[p - kScratchpadBase];
    if (in_sound_range(p)) {
        // Without a device the access falls through to the register map, where startSoundDma
        // leaves the core status words for the IOP to read.
        if (const IopSpu2Device* device = get_iop_spu2_device())
            return uint8_t(device->read16(device->context, p & ~1u) >> ((p & 1) * 8));
    }
    // Registers are kept as words, so a byte is shifted out of its little-endian lane: address
    // 0x1F801071 reads bits 8 to 15 of the word at 0x1F801070.
    return uint8_t(readRegister(p & ~3u) >> ((p & 3) * 8));
}

uint16_t IopMemory::read16(uint32_t address) const {
    const uint32_t p = address & kPhysicalMask;
    if (p <= 0x1FFFFE) return uint16_t(ram_[p] | ram_[p + 1] << 8);
    if ((p & 1) == 0 && in_sound_range(p)) {
        if (const IopSpu2Device* device = get_iop_spu2_device()) return device->read16(device->context, p);
    }
    // Reached by odd addresses outside RAM and by a halfword that straddles the end of RAM; each
    // byte then finds its own region.
    return uint16_t(read8(p) | read8(p + 1) << 8);
}

uint32_t IopMemory::read32(uint32_t address) const {
    const uint32_t p = address & kPhysicalMask;
    if ((p & 3) == 0) {
        if (p <= 0x1FFFFC) return ramWord(p);
        if (in_scratchpad_word(p)) {
            uint32_t v;
            std::memcpy(&v, scratchpad_ + (p - kScratchpadBase), 4);
            return v;
        }
        if (in_sound_range(p)) {
            if (const IopSpu2Device* device = get_iop_spu2_device())
                return uint32_t(device->read16(device->context, p)) |
                       uint32_t(device->read16(device->context, p + 2)) << 16;
        }
        // A shortcut for the usual register areas. Other aligned addresses reach the same
        // readRegister a byte at a time below and give the same word.
        if ((p & 0x1FFFF000) == 0x1D000000 || (p >= 0x1F801000 && p <= 0x1F9FFFFF)) return readRegister(p);
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i)
        v |= uint32_t(read8(p + i)) << (8 * i);
    return v;
}

void IopMemory::write8(uint32_t address, uint8_t value) {
    const uint32_t p = address & kPhysicalMask;
    if (p < kIopRamSize) return storeRam(p, &value, 1);
    if (in_scratchpad_byte(p)) {
        scratchpad_[p - kScratchpadBase] = value;
        return;
    }
    if (in_sound_range(p)) {
        if (const IopSpu2Device* device = get_iop_spu2_device()) {
            const unsigned shift = (p & 1) * 8;
            // The device takes halfwords only, so the other byte is read and written back: 0xAB
            // stored at an odd address over 0x1234 gives 0xAB34.
            uint16_t half = device->read16(device->context, p & ~1u);
            half = uint16_t((half & ~(0xFFu << shift)) | uint32_t(value) << shift);
            device->write16(device->context, p & ~1u, half);
            return;
        }
    }
    const unsigned shift = (p & 3) * 8;
    // Merging into the current word keeps the other three bytes. For kIStat, whose writes are
    // ANDed in, those lanes are ANDed with themselves and stay as they were.
    const uint32_t word = readRegister(p & ~3u);
    writeRegister(p & ~3u, (word & ~(0xFFu << shift)) | uint32_t(value) << shift);
}

void IopMemory::write16(uint32_t address, uint16_t value) {
    const uint32_t p = address & kPhysicalMask;
    if (p <= 0x1FFFFE) {
        const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
        return storeRam(p, bytes, 2);
    }
    if ((p & 1) == 0 && in_sound_range(p)) {
        if (const IopSpu2Device* device = get_iop_spu2_device())
            return device->write16(device->context, p, value);
    }
    write8(p, uint8_t(value));
    write8(p + 1, uint8_t(value >> 8));
}

void IopMemory::write32(uint32_t address, uint32_t value) {
    const uint32_t p = address & kPhysicalMask;
    if ((p & 3) == 0) {
        if (p <= 0x1FFFFC) return storeRam(p, &value, 4);
        if (in_scratchpad_word(p)) {
            std::memcpy(scratchpad_ + (p - kScratchpadBase), &value, 4);
            return;
        }
        if (in_sound_range(p)) {
            if (const IopSpu2Device* device = get_iop_spu2_device()) {
                device->write16(device->context, p, uint16_t(value));
                device->write16(device->context, p + 2, uint16_t(value >> 16));
                return;
            }
        }
        return writeRegister(p, value);
    }
    for (uint32_t i = 0; i < 4; ++i)
        write8(p + i, uint8_t(value >> (8 * i)));
}

void IopMemory::writeRegister(uint32_t address, uint32_t value) {
    switch (address) {
    case kICtrl:
        iCtrl_ = value & 1;
        return;
    case kIMask:
        iMask_ = value;
        return;
    case kIStat:
        // Writing a 0 bit acknowledges an interrupt and a 1 bit leaves it alone: with 0x11
        // pending, writing 0xFFFFFFFE leaves 0x10. A write can never raise one.
        iStat_ &= value;
        return;
    default:
        break;
    }
    // The control word must be stored before the DMA starts, since startSoundDma may clear the
    // start bit in this entry and completeSoundDma looks for it there.
    registers_[address] = value;
    if ((address == kDma4Control || address == kDma7Control) && (value & kDmaStart))
        startSoundDma(address, address == kDma7Control, value);
}

void IopMemory::startSoundDma(uint32_t control, bool channel7, uint32_t value) {
    const uint32_t blockRegister = channel7 ? kDma7Block : kDma4Block;
    const auto block = registers_.find(blockRegister);
    const IopSpu2Device* device = get_iop_spu2_device();
    if (!device) {
        registers_[control] = value & ~kDmaStart;
        const uint32_t status = channel7 ? kCore1Status : kCore0Status;
        registers_[status] |= 0x80;
        uint64_t size = 1, count = 1;
        if (block != registers_.end()) {
            size = block->second & 0xFFFF;
            count = block->second >> 16;
            if (size == 0) size = 1;
            if (count == 0) count = 1;
        }
        dmaPendingLine_ = channel7 ? 40 : 36;
        // A block word of 0x00020010 gives 2 * 16 * 48 = 1536. Zero fields count as 1 here, so the
        // least delay is 48.
        dmaPendingDelay_ = count * size * 48;
        dmaPending_ = true;
        return;
    }
    const auto addressEntry = registers_.find(channel7 ? kDma7Address : kDma4Address);
    const uint32_t start = addressEntry != registers_.end() ? addressEntry->second & 0xFFFFFC : 0;
    uint64_t length =
        block != registers_.end() ? uint64_t(block->second >> 16) * (block->second & 0xFFFF) * 4 : 0;
    // Clips the transfer at the end of RAM without wrapping: start 0x1FFF00 with 0x800 bytes asked
    // moves 0x100. A start beyond RAM, or a zero block field, moves nothing.
    length = start >= kIopRamSize ? 0 : std::min<uint64_t>(length, kIopRamSize - start);
    const uint32_t core = channel7 ? 1 : 0;
    // Kept aside until completeSoundDma publishes it, so the address register still shows the
    // start while the channel is busy.
    dmaEndAddress_[core] = uint32_t(start + length);
    if (value & 1) {
        device->dmaWrite(device->context, core, ram_.get() + start, uint32_t(length));
    } else {
        std::vector<uint8_t> buffer(length, 0);
        device->dmaRead(device->context, core, buffer.data(), uint32_t(length));
        // Going through storeRam rather than letting the device fill RAM directly invalidates code
        // the data overlays. markStored needs at least one byte, hence the length test.
        if (length) storeRam(start, buffer.data(), uint32_t(length));
    }
}

bool IopMemory::completeSoundDma(bool channel7) {
    const auto control = registers_.find(channel7 ? kDma7Control : kDma4Control);
    // A completion for a channel that is not busy changes nothing and reports false, so a repeated
    // one is harmless.
    if (control == registers_.end() || !(control->second & kDmaStart)) return false;
    // This comes before the address write, because operator[] may insert an entry and rehash,
    // which invalidates the iterator.
    control->second &= ~kDmaStart;
    registers_[channel7 ? kDma7Address : kDma4Address] = dmaEndAddress_[channel7 ? 1 : 0];
    return true;
}

IopPendingDma IopMemory::takePendingDma() {
    IopPendingDma result{dmaPendingLine_, dmaPendingDelay_, dmaPending_};
    // Only the flag is cleared, so a second call returns the old line and delay with pending
    // false.
    dmaPending_ = false;
    return result;
}

bool iop_ram_range_valid(uint32_t address, uint64_t length) {
    // Accepts the 2 MiB at 0x00000000, 0x80000000 and 0xA0000000. This is stricter than
    // block_in_ram, which only masks: 0x20000000 fails here but becomes offset 0 there.
    const bool window = (address & 0x7FE00000) == 0 || (address & 0xFFE00000) == 0xA0000000;
    const uint32_t p = address & kPhysicalMask;
    return window && p <= kIopRamSize && length <= kIopRamSize - p;
}

bool IopMemory::readBlock(uint32_t address, void* destination, uint64_t length) const {
    uint32_t p;
    // A null pointer is accepted for an empty range, and the copy is then skipped.
    if (!block_in_ram(address, length, p) || (length && !destination)) return false;
    if (length) std::memcpy(destination, ram_.get() + p, length);
    return true;
}

bool IopMemory::writeBlock(uint32_t address, const void* source, uint64_t length) {
    uint32_t p;
    if (!block_in_ram(address, length, p) || (length && !source)) return false;
    if (length) storeRam(p, source, uint32_t(length));
    return true;
}

bool IopMemory::clearBlock(uint32_t address, uint64_t length) {
    uint32_t p;
    if (!block_in_ram(address, length, p)) return false;
    if (length) {
        std::memset(ram_.get() + p, 0, length);
        // The cleared bytes count as written, and any code decoded from them is dropped.
        markStored(p, uint32_t(length));
    }
    return true;
}

// Tracks single bytes: one byte not stored since the last reset makes the answer false. An empty
// range inside RAM is true.
bool IopMemory::isRangeWritten(uint32_t address, uint64_t length) const {
    uint32_t p;
    if (!block_in_ram(address, length, p)) return false;
    for (uint64_t i = 0; i < length; ++i)
        if (!written_[p + i]) return false;
    return true;
}

std::string IopMemory::readCString(uint32_t address, uint32_t maxLength) const {
    std::string text;
    for (uint32_t i = 0; i < maxLength; ++i) {
        // Using read8 lets the string lie outside RAM too. Without a terminator the text simply
        // ends after maxLength bytes.
        const uint8_t c = read8(address + i);
        if (c == 0) break;
        text.push_back(char(c));
    }
    return text;
}

} // namespace kiro::iop
