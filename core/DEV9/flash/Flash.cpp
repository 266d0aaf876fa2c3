// The NAND flash: page register, address bytes and commands. Every address is kept inside the chip and
// every page-register access inside its 528 bytes.
#include "core/DEV9/flash/Flash.h"

#include "core/DEV9/speed/Dev9State.h"

#include "common/Console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
enum : u32 {
    CMD_READ1 = 0x00, CMD_READ2 = 0x01, CMD_PROGRAMPAGE = 0x10, CMD_READ3 = 0x50, CMD_ERASEBLOCK = 0x60,
    CMD_GETSTATUS = 0x70, CMD_WRITEDATA = 0x80, CMD_READID = 0x90, CMD_ERASECONFIRM = 0xD0, CMD_RESET = 0xFF,
};
constexpr u32 kReady = 1;
// Byte addresses of the chip: 16384 pages of 512 data bytes.
constexpr u32 kAddressMask = kFlashPages * 512 - 1;

struct FlashState {
    std::vector<u8> image = std::vector<u8>(kFlashSize, 0xFF);
    u8 pageBuffer[kFlashPageSize];
    u32 flashCmd = CMD_RESET;
    u32 counter = 0, flashAddress = 0, addrByte = 0, flashCtrl = kReady;
    std::string file = "flash.dat";
};
FlashState& f() {
    static FlashState state;
    return state;
}

const char* name(u32 c) {
    switch (c) {
    case CMD_READ1: return "READ1";
    case CMD_READ2: return "READ2";
    case CMD_PROGRAMPAGE: return "PROGRAMPAGE";
    case CMD_READ3: return "READ3";
    case CMD_ERASEBLOCK: return "ERASEBLOCK";
    case CMD_GETSTATUS: return "GETSTATUS";
    case CMD_WRITEDATA: return "WRITEDATA";
    case CMD_READID: return "READID";
    case CMD_ERASECONFIRM: return "ERASECONFIRM";
    case CMD_RESET: return "RESET";
    default: return "unknown";
    }
}

u32 page_of(u32 address) {
    return (address & kAddressMask) >> 9;
}
void load_page() {
    FlashState& s = f();
    s.flashCtrl &= ~kReady;
    std::memcpy(s.pageBuffer, s.image.data() + page_of(s.flashAddress) * kFlashPageSize, 512);
    FlashEcc(s.pageBuffer);
    s.flashCtrl |= kReady;
}
void program_page() {
    FlashState& s = f();
    s.flashCtrl &= ~kReady;
    FlashEcc(s.pageBuffer);
    std::memcpy(s.image.data() + page_of(s.flashAddress) * kFlashPageSize, s.pageBuffer, kFlashPageSize);
    s.flashCtrl |= kReady;
}

// The page advance after a data read; true when the counter wrapped into the next page.
bool advance_page() {
    FlashState& s = f();
    if (s.flashCmd == CMD_READ3) {
        if (s.counter >= kFlashPageSize) {
            s.counter = 512;
            return true;
        }
        return false;
    }
    if (s.flashCtrl & 0x1000) {
        if (s.counter > 511) {
            s.counter %= 512;
            return true;
        }
        return false;
    }
    if (s.counter >= kFlashPageSize) {
        s.counter %= kFlashPageSize;
        return true;
    }
    return false;
}

u32 read_data(int bytes) {
    FlashState& s = f();
    u32 v = 0;
    // An access that reaches the register's end is split there: the rest comes from the next page.
    for (int i = 0; i < bytes; ++i) {
        v |= static_cast<u32>(s.pageBuffer[s.counter]) << (8 * i);
        ++s.counter;
        if (advance_page()) {
            s.flashAddress = (s.flashAddress + 512) & 0x7FFFFF;
            load_page();
        }
    }
    LogDev("DEV9: *FLASH DATA %dbit read 0x%08lX %s", bytes * 8, static_cast<unsigned long>(v),
           (s.flashCtrl & 0x800) ? "READ_ENABLE" : "READ_DISABLE");
    return v;
}

void write_data(u32 value, int bytes) {
    FlashState& s = f();
    LogDev("DEV9: *FLASH DATA %dbit write 0x%08lX %s", bytes * 8, static_cast<unsigned long>(value),
           (s.flashCtrl & 0x80) ? "WRITE_ENABLE" : "WRITE_DISABLE");
    for (int i = 0; i < bytes; ++i) {
        s.pageBuffer[s.counter] = static_cast<u8>(value >> (8 * i));
        s.counter = (s.counter + 1) % kFlashPageSize;
    }
}

void write_address(u32 value, int bytes) {
    FlashState& s = f();
    LogDev("DEV9: *FLASH ADDR %dbit write 0x%08lX", bytes * 8, static_cast<unsigned long>(value));
    const u32 shift = s.addrByte == 0 ? 0 : 8 * s.addrByte + 1;
    if (shift < 32) s.flashAddress |= (value & 0xFF) << shift;
    s.flashAddress &= 0x7FFFFF;
    s.addrByte += 1;
    LogDev("DEV9: *FLASH ADDR = 0x%08lX (addrbyte=%d)", static_cast<unsigned long>(s.flashAddress), s.addrByte);
    if (value & 0x100) return;
    if (s.flashCmd == CMD_READ1 || s.flashCmd == CMD_READ2 || s.flashCmd == CMD_READ3) load_page();
    s.addrByte = 0;
    LogDev("DEV9: *FLASH ADDR = 0x%08lX (%d:%d:%d) (addrbyte=%d) FINAL", static_cast<unsigned long>(s.flashAddress),
           s.flashAddress >> 13, (s.flashAddress >> 9) & 15, s.flashAddress & 0x1FF, 0);
}

void write_command(u32 c, int bytes) {
    FlashState& s = f();
    if (!(s.flashCtrl & kReady) && c != CMD_GETSTATUS && c != CMD_RESET) {
        LogDev("DEV9: *FLASH CMD %dbit write %s ILLEGAL in busy mode - IGNORED", bytes * 8, name(c));
        return;
    }
    // After WRITEDATA a stray command leaves the chip busy; its status can still be asked.
    if (s.flashCmd == CMD_WRITEDATA && c != CMD_PROGRAMPAGE && c != CMD_RESET && c != CMD_GETSTATUS) {
        LogDev("DEV9: *FLASH CMD %dbit write %s ILLEGAL after WRITEDATA cmd - IGNORED", bytes * 8, name(c));
        s.flashCtrl &= ~kReady;
        return;
    }
    LogDev("DEV9: *FLASH CMD %dbit write %s", bytes * 8, name(c));
    switch (c) {
    case CMD_READ1:
    case CMD_READ2:
    case CMD_READ3: {
        const u32 start = c == CMD_READ1 ? 0 : c == CMD_READ2 ? 256 : 512;
        s.counter = start;
        if (s.flashCmd != CMD_GETSTATUS) s.flashAddress = start;
        s.addrByte = 0;
        break;
    }
    case CMD_ERASEBLOCK:
        s.counter = 0;
        std::memset(s.pageBuffer, 0xFF, 512);
        s.flashAddress = 0;
        s.addrByte = 1;
        break;
    case CMD_GETSTATUS: break;
    case CMD_WRITEDATA:
    case CMD_READID:
        s.counter = 0;
        s.flashAddress = 0;
        s.addrByte = 0;
        break;
    case CMD_PROGRAMPAGE:
    case CMD_ERASECONFIRM: program_page(); break;
    case CMD_RESET: FlashReset(s.file); break;
    default: s.flashCtrl &= ~kReady; return;
    }
    s.flashCmd = c;
}
} // namespace

void FlashEcc(u8* page) {
    u8* spare = page + 512;
    std::memset(spare, 0, 16);
    for (int q = 0; q < 4; ++q) {
        u8 a = 0, b = 0, c = 0;
        for (int i = 0; i < 128; ++i) {
            const u8 v = page[q * 128 + i];
            u8 t = 0;
            for (int k = 0; k < 8; ++k)
                if (v & (1 << k)) t ^= static_cast<u8>(0x80 | (k << 4) | (7 - k));
            a ^= t;
            if (t & 0x80) {
                b ^= static_cast<u8>(i);
                c ^= static_cast<u8>(~i & 0xFF);
            }
        }
        spare[3 * q] = static_cast<u8>(~a & 0x77);
        spare[3 * q + 1] = static_cast<u8>(~c & 0x7F);
        spare[3 * q + 2] = static_cast<u8>(~b & 0x7F);
    }
}

void FlashReset(const std::string& path) {
    FlashState& s = f();
    s.counter = s.addrByte = s.flashAddress = 0;
    std::memset(s.pageBuffer, 0xFF, 512);
    FlashEcc(s.pageBuffer);
    s.flashCtrl = kReady;
    s.file = path;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fill(s.image.begin(), s.image.end(), 0xFF);
        return;
    }
    const size_t got = std::fread(s.image.data(), 1, kFlashSize, file);
    std::fclose(file);
    if (got < kFlashSize) LogDev("DEV9: Reading error.");
}

const u8* FlashImage() {
    return f().image.data();
}

u32 FlashRead(u32 address, int bytes) {
    FlashState& s = f();
    switch (address & 0xFFFF) {
    case FLASH_R_DATA: return read_data(bytes);
    case FLASH_R_CMD:
        LogDev("DEV9: *FLASH CMD %dbit read %s DENIED", bytes * 8, name(s.flashCmd));
        return s.flashCmd;
    case FLASH_R_ADDR: LogDev("DEV9: *FLASH ADDR %dbit read DENIED", bytes * 8); return 0;
    case FLASH_R_CTRL:
        LogDev("DEV9: *FLASH CTRL %dbit read 0x%08lX", bytes * 8, static_cast<unsigned long>(s.flashCtrl));
        return s.flashCtrl;
    case FLASH_R_ID:
        if (s.flashCmd == CMD_GETSTATUS) {
            const u32 v = ((s.flashCtrl | 2) << 6) & 0xFF;
            LogDev("DEV9: *FLASH STATUS %dbit read 0x%08lX", bytes * 8, static_cast<unsigned long>(v));
            return v;
        }
        if (s.flashCmd == CMD_READID) {
            LogDev("DEV9: *FLASH ID %dbit read 0x%08lX", bytes * 8, 0xE6ul);
            return 0xE6;
        }
        return 0;
    default:
        LogDev("DEV9: *FLASH Unknown %dbit read at address %lx", bytes * 8, static_cast<unsigned long>(address));
        return 0;
    }
}

void FlashWrite(u32 address, u32 value, int bytes) {
    FlashState& s = f();
    switch (address & 0xFFFF) {
    case FLASH_R_DATA: write_data(value, bytes); return;
    case FLASH_R_CMD: write_command(value, bytes); return;
    case FLASH_R_ADDR: write_address(value, bytes); return;
    case FLASH_R_CTRL:
        LogDev("DEV9: *FLASH CTRL %dbit write 0x%08lX", bytes * 8, static_cast<unsigned long>(value));
        s.flashCtrl = (value & ~kReady) | (s.flashCtrl & kReady);
        return;
    case FLASH_R_ID:
        LogDev("DEV9: *FLASH ID %dbit write 0x%08lX DENIED :P", bytes * 8, static_cast<unsigned long>(value));
        return;
    default:
        LogDev("DEV9: *FLASH Unkwnown %dbit write at address 0x%08lX= 0x%08lX IGNORED", bytes * 8,
               static_cast<unsigned long>(address), static_cast<unsigned long>(value));
        return;
    }
}

void FlashInstall() {
    dev9Devices.flash_read = FlashRead;
    dev9Devices.flash_write = FlashWrite;
    dev9Devices.eeprom_pio_dir = EepromPioDir;
    dev9Devices.eeprom_pio_data = EepromPioData;
    dev9Devices.eeprom_pio_read = EepromPioRead;
}
