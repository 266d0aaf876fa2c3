// Guest memory as the font library reaches it: its state below gp, its slot table, and the two access
// forms (through the bounded accessor, or straight into RDRAM with wrap-around).
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

namespace font {

// Offsets below gp of the library's state words, fixed by the game's build.
inline constexpr uint32_t kClutBlock = 0x7B64;
inline constexpr uint32_t kScreenWidth = 0x7B60;
inline constexpr uint32_t kScreenHeight = 0x7B5C;
inline constexpr uint32_t kMode = 0x7C98;
inline constexpr uint32_t kColour = 0x7B4C;
inline constexpr uint32_t kScaleY = 0x7B50;
inline constexpr uint32_t kScaleX = 0x7B54;
inline constexpr uint32_t kSlot = 0x7B58;

inline constexpr uint32_t kSlotTable = 0x176148;
inline constexpr uint32_t kSlotRecordSize = 36;
inline constexpr uint32_t kGlyphBlockSize = 8208;
inline constexpr uint32_t kKerningOffset = 8192;
inline constexpr uint32_t kKerningSize = 224 * 224;

// Slot record fields.
inline constexpr uint32_t kRecGlyphs = 0, kRecZero = 4, kRecTexBase = 8, kRecBufWidth = 12, kRecWidthLog = 16,
                          kRecHeightLog = 20, kRecVOffset = 24, kRecSmallAdvance = 28, kRecNoKerning = 32;

inline uint32_t slot_record(uint32_t slot) {
    return kSlotTable + kSlotRecordSize * slot;
}
inline uint32_t state_address(const R5900Context& ctx, uint32_t below_gp) {
    return ctx.r[28].uw[0] - below_gp;
}

// Bounded (translated) access: a word that does not translate reads as `fallback` and is not written.
uint32_t span_read32(uint8_t* rdram, uint32_t address, uint32_t fallback = 0);
void span_write32(uint8_t* rdram, uint32_t address, uint32_t value);
// Copies up to `length` bytes, cut where either side reaches the end of its region.
void span_copy(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t length);

// Direct access: RDRAM offset address & 0x1FFFFFF, each byte wrapping past the end to offset 0.
uint32_t direct_read32(const uint8_t* rdram, uint32_t address);
int16_t direct_read16(const uint8_t* rdram, uint32_t address);
uint8_t direct_read8(const uint8_t* rdram, uint32_t address);
void direct_write32(uint8_t* rdram, uint32_t address, uint32_t value);
void direct_write64(uint8_t* rdram, uint32_t address, uint64_t value);
uint64_t direct_read64(const uint8_t* rdram, uint32_t address);

// The GIF channel: start a packet already written in guest memory.
void start_gif_transfer(PS2Runtime* runtime, uint32_t packet, uint32_t quadwords, bool flush);

} // namespace font
