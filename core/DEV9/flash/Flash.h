#pragma once
// The DEV9 NAND flash (528-byte pages, its command set through five registers at 0x10004800, contents from
// "flash.dat") and the bit-banged serial EEPROM that holds the network MAC address ("eeprom.dat" mapped, or
// a built-in image).

#include "common/Types.h"

#include <string>

inline constexpr u32 kFlashPageSize = 528, kFlashPages = 16384;
inline constexpr u32 kFlashSize = kFlashPageSize * kFlashPages; // 8,650,752
inline constexpr u32 FLASH_R_DATA = 0x4800, FLASH_R_CMD = 0x4804, FLASH_R_ADDR = 0x4808, FLASH_R_CTRL = 0x480C,
                     FLASH_R_ID = 0x4814;

// The page register's spare bytes from its 512 data bytes: three ECC bytes per 128-byte quarter.
void FlashEcc(u8* page);

// Resets the chip and reloads its contents from `path` (erased when it cannot be read).
void FlashReset(const std::string& path = "flash.dat");
u32 FlashRead(u32 address, int bytes);
void FlashWrite(u32 address, u32 value, int bytes);
// The chip's contents, kFlashSize bytes.
const u8* FlashImage();

inline constexpr u32 kEepromBuiltInWords = 32;
// Maps `path` as the EEPROM, or selects the built-in image when it cannot be opened or mapped.
void EepromOpen(const std::string& path = "eeprom.dat");
void EepromClose();
void EepromPioDir(u16 value);
void EepromPioData(u16 value);
u16 EepromPioRead();
// The EEPROM's words (mapped file or built-in image) and how many there are.
u16* EepromWords();
u32 EepromWordCount();

// Hands the flash registers and the EEPROM pins to the speed chip.
void FlashInstall();
