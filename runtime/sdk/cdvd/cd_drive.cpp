// Drive calls and sector reads: every read is served inside the call, so no command is ever pending.
#include "runtime/sdk/cdvd/cd_drive_state.h"
#include "runtime/sdk/cdvd/cd_file_table.h"
#include "runtime/sdk/cdvd/cd_handlers.h"

#include "runtime/base/runtime_log.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/memory/guest_memory.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

constexpr uint64_t kRdramBytes = 0x2000000;
constexpr uint32_t kMaxRecoveredSectors = 0x4000;

// Lines logged so far by sceCdRead, capped at 16 and 32. The caps silence only the messages;
// recovery and failure go on as before.
uint32_t recovery_lines = 0;
uint32_t unresolved_lines = 0;

// Packs two decimal digits into one byte, so 59 becomes 0x59. Values of 100 or more keep only
// their last two digits.
uint8_t bcd(uint32_t v) {
    v %= 100;
    return static_cast<uint8_t>((v / 10) * 16 + v % 10);
}
uint32_t from_bcd(uint8_t b) {
    return (b >> 4) * 10u + (b & 15u);
}

struct Destination {
    uint32_t offset;
    uint64_t length;
};

// Sector buffers are RDRAM offsets, cut at the end of RDRAM.
Destination destination_of(uint32_t buffer, uint32_t count) {
    // The mask drops the upper address bits and leaves an offset below kRdramBytes, so the
    // subtraction cannot wrap. The byte count is formed in 64 bits because a large sector count
    // would overflow 32.
    const uint32_t off = buffer & 0x1FFFFFFu;
    return {off, std::min<uint64_t>(uint64_t{count} * kCdSectorBytes, kRdramBytes - off)};
}

// When the sector count cannot be had, no LBN counts as inside the image.
bool lbn_in_image(CdVirtualDisc& disc, uint32_t lbn) {
    uint64_t total = 0;
    return disc.cdImageSectorCount(total) && lbn < total;
}

// Another argument order is taken only when it is plainly a read into the game's own data: an LBN that a
// search handed out, and a 16-byte aligned buffer whose whole read lies in RDRAM below the caller's stack.
bool plausible_order(CdVirtualDisc& disc, uint32_t lbn, uint32_t count, uint32_t buffer, uint32_t stack) {
    if (count > kMaxRecoveredSectors || !disc.findMappedFileAt(lbn)) return false;
    // This mask is wider than the one in destination_of: an address past the end of RDRAM stays
    // past it and is refused, instead of being folded back into range.
    const uint32_t physical = buffer & 0x1FFFFFFFu;
    const uint64_t stackTop = stack & 0x1FFFFFFFu;
    return (buffer & 15u) == 0 && physical < kRdramBytes &&
           uint64_t{physical} + uint64_t{count} * kCdSectorBytes <= std::min(stackTop, kRdramBytes);
}

// Does nothing when the guest address has no host pointer for the whole size.
void write_record(uint8_t* rdram, uint32_t address, const void* bytes, uint32_t size) {
    if (uint8_t* p = guest_host_pointer(rdram, address, size)) std::memcpy(p, bytes, size);
}

} // namespace

// One state for the whole process, shared by the drive calls here; it is built on first use.
CdDriveState& cd_drive_state() {
    static CdDriveState state;
    return state;
}

void sceCdInit(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    cd_drive_state().driveReady = true;
    cd_virtual_disc().setErrorFlag(false);
    cd_stream_reset();
    set_result(*ctx, 1);
}

// Gives 0 until driveReady is set, which sceCdInit does.
void sceCdStatus(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, cd_drive_state().driveReady ? 6 : 0);
}

void sceCdDiskReady(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, 2);
}

void sceCdGetDiskType(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, 0x14);
}

void sceCdGetError(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, cd_virtual_disc().errorFlag() ? -1 : 0);
}

// The position is the sector after the last one read: reading 4 sectors from LBN 100 leaves 104.
void sceCdGetReadPos(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, static_cast<int32_t>(cd_drive_state().readPosition));
}

void sceCdMmode(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, 1);
}

void sceCdTrayReq(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t zero = 0;
    write_record(rdram, arg_u32(*ctx, 1), &zero, 4);
    set_result(*ctx, 1);
}

void sceCdGetToc(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    if (uint8_t* p = guest_host_pointer(rdram, arg_u32(*ctx, 0), 1024)) std::memset(p, 0, 1024);
    set_result(*ctx, 1);
}

// Converts an LBN to minute, second and frame in BCD, with 75 frames a second and 4500 a minute.
// LBN 16 becomes 166, which is 0 minutes, 2 seconds and 16 frames, stored as 00 02 16 00.
void sceCdIntToPos(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t p = arg_u32(*ctx, 0) + 150; // the lead-in before sector 0
    const uint32_t r = p % 4500;
    const uint8_t location[4] = {bcd((p / 4500) % 100), bcd(r / 75), bcd(r % 75), 0};
    uint8_t* out = guest_host_pointer(rdram, arg_u32(*ctx, 1), 4);
    if (!out) return set_result(*ctx, 0);
    std::memcpy(out, location, 4);
    set_result(*ctx, 1);
}

// The reverse of sceCdIntToPos: 00 02 16 gives 2 * 75 + 16 - 150 = 16. The fourth byte is not
// used.
void sceCdPosToInt(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint8_t* in = guest_host_pointer(rdram, arg_u32(*ctx, 0), 4);
    if (!in) return set_result(*ctx, -1);
    set_result(*ctx, static_cast<int32_t>(from_bcd(in[0]) * 4500 + from_bcd(in[1]) * 75 + from_bcd(in[2])) - 150);
}

void sceCdReadClock(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    std::tm t{};
    // With a session epoch the time comes from the guest clock and is split as UTC, so the host's
    // time zone has no effect on it. Otherwise the host's local time is used.
    if (runtime && kernel_host(runtime).hasSessionEpoch()) {
        const std::time_t s = static_cast<std::time_t>(kernel_host(runtime).guestClockSeconds());
        gmtime_r(&s, &t);
    } else {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &t);
    }
    // tm_mon counts from 0, hence the added 1, and tm_year counts from 1900, so 2024 is 124 and is
    // stored as 0x24.
    const uint8_t clock[8] = {0,
                              bcd(static_cast<uint32_t>(t.tm_sec)),
                              bcd(static_cast<uint32_t>(t.tm_min)),
                              bcd(static_cast<uint32_t>(t.tm_hour)),
                              0,
                              bcd(static_cast<uint32_t>(t.tm_mday)),
                              bcd(static_cast<uint32_t>(t.tm_mon + 1)),
                              bcd(static_cast<uint32_t>(t.tm_year % 100))};
    uint8_t* out = guest_host_pointer(rdram, arg_u32(*ctx, 0), 8);
    if (!out) return set_result(*ctx, 0);
    std::memcpy(out, clock, 8);
    set_result(*ctx, 1);
}

// Tries the arguments as LBN, count and buffer first. Only if that read fails and the LBN belongs
// to neither a mapped file nor the image are the other argument orders tried. The read position
// moves only on success.
void sceCdRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    CdVirtualDisc& disc = cd_virtual_disc();
    CdDriveState& drive = cd_drive_state();
    const uint32_t a[3] = {arg_u32(*ctx, 0), arg_u32(*ctx, 1), arg_u32(*ctx, 2)};
    const uint32_t lbn = a[0], count = a[1];
    const Destination dst = destination_of(a[2], count);
    // destination_of only computes numbers, so this test still comes before rdram is used as a
    // pointer.
    if (!rdram) return set_result(*ctx, 0);
    // An empty read succeeds without asking the disc, and leaves the position at lbn.
    if (count == 0 || dst.length == 0) {
        drive.readPosition = lbn + count;
        return set_result(*ctx, 1);
    }
    if (disc.readCdSectors(lbn, count, rdram + dst.offset, dst.length)) {
        drive.readPosition = lbn + count;
        return set_result(*ctx, 1);
    }
    // A valid LBN means the arguments were in the usual order and the read itself failed, so no
    // other order is guessed.
    const bool wellFormed = disc.findMappedFileAt(lbn) || lbn_in_image(disc, lbn);
    if (!wellFormed) {
        struct Order {
            const char* name;
            int lbn, count, buffer;
        };
        // The five remaining permutations, as indices into a. The first one that is plausible and
        // reads successfully wins, so their sequence matters.
        static constexpr Order kOrders[] = {
            {"a2/a1/a0", 2, 1, 0}, {"a0/a2/a1", 0, 2, 1}, {"a1/a0/a2", 1, 0, 2},
            {"a1/a2/a0", 1, 2, 0}, {"a2/a0/a1", 2, 0, 1},
        };
        const uint32_t stack = gpr_u32(*ctx, kSp);
        for (const Order& o : kOrders) {
            const uint32_t olbn = a[o.lbn], ocount = a[o.count], obuffer = a[o.buffer];
            if (!plausible_order(disc, olbn, ocount, obuffer, stack)) continue;
            const Destination od = destination_of(obuffer, ocount);
            // A failed read moves on to the next order; a zero count needs no read and is accepted
            // as it stands.
            if (ocount != 0 && od.length != 0 && !disc.readCdSectors(olbn, ocount, rdram + od.offset, od.length))
                continue;
            if (recovery_lines < 16) {
                ++recovery_lines;
                std::ostringstream line;
                line << std::hex << "[sceCdRead] recovered with alternate args " << o.name << " (pc=0x" << ctx->pc
                     << " ra=0x" << gpr_u32(*ctx, kRa) << " a0=0x" << a[0] << " a1=0x" << a[1] << " a2=0x" << a[2]
                     << ")";
                runtime_log_line(line.str());
            }
            drive.readPosition = olbn + ocount;
            return set_result(*ctx, 1);
        }
    }
    // The game gets zeros instead of whatever the buffer held before, along with the failure
    // result.
    std::memset(rdram + dst.offset, 0, dst.length);
    if (unresolved_lines < 32) {
        ++unresolved_lines;
        std::cerr << std::hex << "[sceCdRead] unresolved request pc=0x" << ctx->pc << " ra=0x" << gpr_u32(*ctx, kRa)
                  << " a0=0x" << a[0] << " a1=0x" << a[1] << " a2=0x" << a[2] << std::dec << std::endl;
    }
    set_result(*ctx, 0);
}

// Walks a list of 16-byte entries whose first 12 bytes are LBN, count and buffer. An LBN of
// 0xFFFFFFFF or a zero count ends it with success, and at most 64 entries are read. Argument
// recovery is not attempted here.
void sceCdReadChain(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    if (!rdram) return set_result(*ctx, 0);
    CdVirtualDisc& disc = cd_virtual_disc();
    const uint32_t chain = arg_u32(*ctx, 0);
    for (uint32_t i = 0; i < 64; ++i) {
        const uint8_t* entry = guest_host_pointer(rdram, chain + 16 * i, 12);
        if (!entry) return set_result(*ctx, 0);
        uint32_t lbn, count, buffer;
        std::memcpy(&lbn, entry, 4);
        std::memcpy(&count, entry + 4, 4);
        std::memcpy(&buffer, entry + 8, 4);
        if (lbn == 0xFFFFFFFFu || count == 0) return set_result(*ctx, 1);
        const Destination dst = destination_of(buffer, count);
        // Stops at the first failing entry; the data and the read position from earlier entries
        // stay in place.
        if (!disc.readCdSectors(lbn, count, rdram + dst.offset, dst.length)) return set_result(*ctx, 0);
        cd_drive_state().readPosition = lbn + count;
    }
    set_result(*ctx, 1);
}

} // namespace ps2_stubs
