// The calling frame every SDK handler shares: guest addresses to host bytes, clamped guest lengths,
// guest strings and words, and the argument words of variadic calls.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>
#include <string>

class PS2Runtime;

inline constexpr uint32_t kGuestRangeLimit = 0x2000000;

// Host pointer to one guest byte by the address rule, or null (the pointer is good to the end of its
// region only).
uint8_t* guest_byte_pointer(uint8_t* rdram, uint32_t address);
// The one bounded accessor: host pointer to `size` bytes at `address` when all of them lie inside one
// region, else null. Callers never touch guest bytes beyond what it granted.
uint8_t* guest_span(uint8_t* rdram, uint32_t address, uint32_t size);

// Bytes from `address` to the end of the region it maps into, 0 when it maps nowhere.
uint32_t guest_room(uint8_t* rdram, uint32_t address);

// Sizes above the RDRAM size are clamped to it, the first 16 clamps of each name reported on stderr.
uint32_t clamp_guest_range(uint32_t size, const char* name);

std::string read_guest_cstring(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, uint32_t max_bytes);
// Leaves `out` unchanged when the word cannot be read.
void read_guest_u32(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, uint32_t& out);
bool write_guest_bytes(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, const void* bytes,
                       uint32_t length);
// Reads guest bytes across region ends (RDRAM wraps to its start); false at the first unreadable byte.
bool read_guest_bytes(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, void* out, uint32_t length);
uint32_t hostPtrToPs2Addr(uint8_t* rdram, const void* host_pointer);
// Guest text for a log line: bytes other than tab, newline, carriage return and 0x20-0x7E become '.'.
std::string printable_for_log(std::string text);

// Argument `index` of a call as the EE's 64-bit EABI passes it: 0-7 whole in a0-t3, each later one in its
// own 8-byte stack slot from sp on; 0 where it cannot be read.
uint64_t guest_argument(uint8_t* rdram, PS2Runtime* runtime, const R5900Context& ctx, uint32_t index);

struct GuestVarArgs {
    uint8_t* rdram = nullptr;
    R5900Context* ctx = nullptr;
    PS2Runtime* runtime = nullptr;
    uint32_t next_index = 0;

    GuestVarArgs(uint8_t* r, R5900Context* c, PS2Runtime* rt, uint32_t fixed_args);
    // Each value takes one argument, whatever its size.
    uint32_t word(uint32_t index) const { return static_cast<uint32_t>(argument(index)); }
    uint64_t argument(uint32_t index) const;
    uint32_t next32() { return word(next_index++); }
    uint64_t next64() { return argument(next_index++); }
};
