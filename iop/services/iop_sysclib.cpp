// sysclib: string, memory and character routines answered directly on IOP memory.
#include "iop/services/iop_guest_format.h"
#include "iop/services/iop_kernel_modules.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kiro::iop {
namespace {

// Bounds the loops that look for a NUL in guest memory, so text without a terminator cannot keep
// the host looping.
constexpr uint32_t kScanLimit = 0x100000;
// The limit given to readCString where guest text becomes a host string: separator sets, search
// text and numbers.
constexpr uint32_t kTextLimit = 4096;

// Guest counts are untrusted (a negative int is 4 GiB): a run of bytes stops at the end of the memory it
// starts in, the 2 MiB RAM or the scratchpad, and anywhere else after one RAM's length.
uint32_t region_room(uint32_t address) {
    // The mask comes first so that the comparisons work on physical addresses. With 2 MiB of RAM,
    // 0x1FFFF0 has 16 bytes of room.
    const uint32_t p = address & kPhysicalMask;
    if (p < kIopRamSize) return kIopRamSize - p;
    if (p >= kScratchpadBase && p - kScratchpadBase < kScratchpadSize)
        return kScratchpadBase + kScratchpadSize - p;
    return kIopRamSize;
}

// A count of 0xFFFFFFFF at 0x1FFFF0 becomes 16. The overload for two addresses takes the smaller
// room, so neither run of bytes leaves its region.
uint32_t clamp_count(uint32_t count, uint32_t a) {
    return std::min(count, region_room(a));
}

uint32_t clamp_count(uint32_t count, uint32_t a, uint32_t b) {
    return std::min({count, region_room(a), region_room(b)});
}

// Length of the text at s, at most kScanLimit.
uint32_t guest_strlen(const IopMemory& m, uint32_t s) {
    uint32_t n = 0;
    while (n < kScanLimit && m.read8(s + n) != 0)
        ++n;
    return n;
}

bool in_set(const std::string& set, uint8_t c) {
    return set.find(char(c)) != std::string::npos;
}

// strtol/strtoul as a C library with a 32-bit long computes them, saturating out-of-range values.
uint32_t guest_strto(IopMemory& m, uint32_t text, uint32_t end, int base, bool isSigned) {
    // The number is parsed in a host copy, so only the offset of stop has a meaning for the guest;
    // it is added back to text at the end.
    const std::string t = m.readCString(text, kTextLimit);
    size_t i = 0;
    while (i < t.size() && std::isspace(uint8_t(t[i])))
        ++i;
    // The sign is looked up separately because strtoull folds it into its result: "-5" comes back
    // as 2^64 - 5, and subtracting that from 0 gives the magnitude 5 again.
    const bool negative = i < t.size() && t[i] == '-';
    char* stop = nullptr;
    // strtoull sets errno on failure but does not clear it on success, so an old ERANGE would pass
    // for an overflow.
    errno = 0;
    const unsigned long long raw = std::strtoull(t.c_str(), &stop, base);
    const unsigned long long magnitude = negative ? 0ull - raw : raw;
    const bool overflow = errno == ERANGE;
    uint32_t value;
    // Signed results stop at the ends of the 32-bit range: "3000000000" gives 0x7FFFFFFF and
    // "-3000000000" gives 0x80000000. The overflow flag is tested as well because a value beyond
    // 64 bits returns the maximum, whose negated form is a harmless looking 1.
    if (isSigned) {
        if (negative)
            value =
                (overflow || magnitude > 0x80000000ull) ? 0x80000000u : uint32_t(0u - uint32_t(magnitude));
        else
            value = (overflow || magnitude > 0x7FFFFFFFull) ? 0x7FFFFFFFu : uint32_t(magnitude);
    } else {
        // Unsigned results saturate by magnitude, and a minus sign then wraps: "-1" gives
        // 0xFFFFFFFF, as does "4294967296".
        value = (overflow || magnitude > 0xFFFFFFFFull)
                    ? 0xFFFFFFFFu
                    : (negative ? 0u - uint32_t(magnitude) : uint32_t(magnitude));
    }
    // A null end means the caller does not want the position. If the text holds no number, stop is
    // still at its start and the guest gets its own text pointer back.
    if (end) m.write32(end, text + uint32_t(stop - t.c_str()));
    return value;
}

// One step of strtok over the text at `text` (0: go on from `next`): skips leading separators, ends the token
// at the first separator with a NUL and leaves `next` after it; 0 when no token is left.
uint32_t guest_strtok(IopMemory& m, uint32_t text, uint32_t separators, uint32_t& next) {
    // With text 0 and nothing to go on from, there is no token and memory is not touched.
    uint32_t p = text ? text : next;
    if (p == 0) return 0;
    const std::string set = m.readCString(separators, kTextLimit);
    uint32_t n = 0;
    while (n < kScanLimit && m.read8(p) != 0 && in_set(set, m.read8(p)))
        ++p, ++n;
    if (m.read8(p) == 0) {
        // Parking next on the NUL makes further calls with text 0 end here again and return 0.
        next = p;
        return 0;
    }
    const uint32_t token = p;
    // For "a,b" with separator ",", the first call returns offset 0, writes a NUL at 1 and sets
    // next to 2. The second returns offset 2 and leaves next on the NUL at 3, and the third
    // returns 0.
    for (n = 0; n < kScanLimit; ++n, ++p) {
        const uint8_t b = m.read8(p);
        if (b == 0) break;
        if (in_set(set, b)) {
            m.write8(p, 0);
            next = p + 1;
            return token;
        }
    }
    // Here the token ran up to the text's own NUL. next stays on it and not after it, or the next
    // call would read beyond the text.
    next = p;
    return token;
}

} // namespace

// Picks the routine by export number, with arguments in a0 to a2 and the result in v0. v0 starts
// at 0, so a search that finds nothing or a comparison that finds no difference simply breaks. An
// unknown number returns false with the registers unchanged.
bool iop_sysclib_export(IopSysclibState& state, uint32_t number, IopContext& ctx) {
    IopMemory& m = state.memory;
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1], a2 = ctx.gpr[reg::a2];
    // The searches and fills take their character from the low byte of a1, as the C functions
    // convert theirs to unsigned char.
    const uint8_t c = uint8_t(a1);
    uint32_t v0 = 0;
    switch (number) {
    case 4:
    case 8:
    case 9:
    case 18:
    case 37:
        break;
    case 35:
        // The position lives in the state, so all callers of this export share one; export 43 lets
        // each caller keep its own.
        v0 = guest_strtok(m, a0, a1, state.strtokNext);
        break;
    case 43: {
        // strtok_r keeps its place in the caller's word at a2.
        if (a2 == 0) break;
        uint32_t next = m.read32(a2);
        v0 = guest_strtok(m, a0, a1, next);
        m.write32(a2, next);
        break;
    }
    case 5:
        v0 = a1 ? a1 : 1;
        break;
    case 6:
        // The mask keeps the argument within 0 to 255, because toupper and tolower are undefined
        // for other values except EOF.
        v0 = uint32_t(std::toupper(int(a0 & 0xFF)));
        break;
    case 7:
        v0 = uint32_t(std::tolower(int(a0 & 0xFF)));
        break;
    case 10:
        for (uint32_t i = 0, n = clamp_count(a2, a0); i < n; ++i)
            if (m.read8(a0 + i) == c) {
                v0 = a0 + i;
                break;
            }
        break;
    case 11:
    case 15:
        for (uint32_t i = 0, n = clamp_count(a2, a0, a1); i < n; ++i) {
            // Bytes compare as unsigned, so 0x80 against 0x01 gives 127. A negative difference is
            // stored in two's complement, which the guest reads back as a signed int.
            const int diff = int(m.read8(a0 + i)) - int(m.read8(a1 + i));
            if (diff) {
                v0 = uint32_t(diff);
                break;
            }
        }
        break;
    case 12:
        // Copies upwards byte by byte, so an overlapping destination above the source rereads
        // bytes already written. Export 13 is the one that handles overlap.
        for (uint32_t i = 0, n = clamp_count(a2, a0, a1); i < n; ++i)
            m.write8(a0 + i, m.read8(a1 + i));
        v0 = a0;
        break;
    case 13: {
        // Reading the whole source before the first write makes overlap harmless: moving 3 bytes
        // of "abcd" up by one gives "aabc", where the loop of export 12 would give "aaaa".
        std::vector<uint8_t> bytes(clamp_count(a2, a0, a1));
        for (uint32_t i = 0; i < bytes.size(); ++i)
            bytes[i] = m.read8(a1 + i);
        for (uint32_t i = 0; i < bytes.size(); ++i)
            m.write8(a0 + i, bytes[i]);
        v0 = a0;
        break;
    }
    case 14:
        for (uint32_t i = 0, n = clamp_count(a2, a0); i < n; ++i)
            m.write8(a0 + i, c);
        v0 = a0;
        break;
    case 16:
        // Source and destination are swapped against export 12: a0 is read and a1 is written. v0
        // stays 0.
        for (uint32_t i = 0, n = clamp_count(a2, a0, a1); i < n; ++i)
            m.write8(a1 + i, m.read8(a0 + i));
        break;
    case 17:
        // The byte count is in a1 here, not in a2 as for the other fills and copies.
        for (uint32_t i = 0, n = clamp_count(a1, a0); i < n; ++i)
            m.write8(a0 + i, 0);
        break;
    case 19:
    case 42: {
        // The text is complete in a host string before the first byte is stored, so an argument
        // that lies in the destination is still read intact. Export 19 takes its values from the
        // call after two fixed parameters, export 42 from the list at a2.
        const std::string text = number == 19 ? iop_format_guest(m, a1, IopGuestArgs::fromCall(m, ctx, 2))
                                              : iop_format_guest(m, a1, IopGuestArgs::fromVaList(m, a2));
        for (uint32_t i = 0; i < text.size(); ++i)
            m.write8(a0 + i, uint8_t(text[i]));
        m.write8(a0 + uint32_t(text.size()), 0);
        v0 = uint32_t(text.size());
        break;
    }
    case 20: {
        // The end is measured once, before the copy overwrites the old NUL.
        const uint32_t end = a0 + guest_strlen(m, a0);
        uint32_t i = 0;
        for (; i < kScanLimit; ++i) {
            const uint8_t b = m.read8(a1 + i);
            m.write8(end + i, b);
            if (b == 0) break;
        }
        // Reached when the source had no NUL within the limit; the result still needs a
        // terminator.
        if (i == kScanLimit) m.write8(end + i, 0);
        v0 = a0;
        break;
    }
    case 21:
    case 25:
        for (uint32_t i = 0; i < kScanLimit; ++i) {
            const uint8_t b = m.read8(a0 + i);
            // The match is tested before the NUL, so a search for character 0 returns the address
            // of the terminator.
            if (b == c) {
                v0 = a0 + i;
                break;
            }
            if (b == 0) break;
        }
        break;
    case 22:
    case 29: {
        // Export 22 has no count and takes the scan limit, while export 29 compares at most a2
        // bytes. Both stop at a NUL the two texts share, so bytes after it do not matter.
        const uint32_t limit = number == 22 ? kScanLimit : clamp_count(a2, a0, a1);
        for (uint32_t i = 0; i < limit; ++i) {
            const uint8_t x = m.read8(a0 + i), y = m.read8(a1 + i);
            if (x != y) {
                v0 = uint32_t(int(x) - int(y));
                break;
            }
            if (x == 0) break;
        }
        break;
    }
    case 23:
        // No length limit but the memory's end: a copy onto its own source never meets a NUL.
        for (uint32_t i = 0, n = clamp_count(0xFFFFFFFFu, a0, a1); i < n; ++i) {
            const uint8_t b = m.read8(a1 + i);
            m.write8(a0 + i, b);
            if (b == 0) break;
        }
        v0 = a0;
        break;
    case 24:
    case 33: {
        const std::string set = m.readCString(a1, kTextLimit);
        // Export 33 counts leading bytes that are in the set, export 24 those that are not. For
        // "aab1" and the set "ab" they give 3 and 0.
        const bool wantIn = number == 33;
        uint32_t i = 0;
        for (; i < kScanLimit; ++i) {
            const uint8_t b = m.read8(a0 + i);
            if (b == 0 || in_set(set, b) != wantIn) break;
        }
        v0 = i;
        break;
    }
    case 26:
    case 32:
        for (uint32_t i = 0; i < kScanLimit; ++i) {
            const uint8_t b = m.read8(a0 + i);
            // Goes on after a match so that the last one wins, and tests before the NUL so that
            // character 0 finds the terminator.
            if (b == c) v0 = a0 + i;
            if (b == 0) break;
        }
        break;
    case 27:
        v0 = guest_strlen(m, a0);
        break;
    case 28: {
        const uint32_t end = a0 + guest_strlen(m, a0);
        uint32_t i = 0;
        // Room is measured from end, where the writes begin, and not from a0. The NUL comes on top
        // of the count: appending 3 bytes writes 4.
        for (const uint32_t n = clamp_count(a2, end, a1); i < n; ++i) {
            const uint8_t b = m.read8(a1 + i);
            if (b == 0) break;
            m.write8(end + i, b);
        }
        m.write8(end + i, 0);
        v0 = a0;
        break;
    }
    case 30: {
        bool ended = false;
        for (uint32_t i = 0, n = clamp_count(a2, a0, a1); i < n; ++i) {
            // After the source's NUL the rest is filled with zeros and the source is no longer
            // read: "ab" with count 4 gives a, b, 0, 0. A source of a2 or more bytes gets no
            // terminator.
            const uint8_t b = ended ? 0 : m.read8(a1 + i);
            if (b == 0) ended = true;
            m.write8(a0 + i, b);
        }
        v0 = a0;
        break;
    }
    case 31: {
        const std::string set = m.readCString(a1, kTextLimit);
        if (set.empty()) break;
        for (uint32_t i = 0; i < kScanLimit; ++i) {
            const uint8_t b = m.read8(a0 + i);
            if (b == 0) break;
            if (in_set(set, b)) {
                v0 = a0 + i;
                break;
            }
        }
        break;
    }
    case 34: {
        const std::string needle = m.readCString(a1, kTextLimit);
        if (needle.empty()) {
            v0 = a0;
            break;
        }
        const uint32_t length = guest_strlen(m, a0);
        // Adding on the left avoids a subtraction that would wrap when the needle is longer than
        // the text: 0 + 3 <= 2 fails at once and v0 stays 0.
        for (uint32_t i = 0; i + needle.size() <= length; ++i) {
            bool match = true;
            for (uint32_t k = 0; k < needle.size() && match; ++k)
                match = m.read8(a0 + i + k) == uint8_t(needle[k]);
            if (match) {
                v0 = a0 + i;
                break;
            }
        }
        break;
    }
    case 36:
    case 38:
        v0 = guest_strto(m, a0, a1, int(int32_t(a2)), number == 36);
        break;
    case 40:
        // a2 counts words. The room is divided by 4 instead of multiplying the count, since
        // 0x40000000 * 4 would wrap to 0 in 32 bits.
        for (uint32_t i = 0, n = std::min(a2, clamp_count(0xFFFFFFFFu, a0, a1) / 4); i < n; ++i)
            m.write32(a0 + 4 * i, m.read32(a1 + 4 * i));
        v0 = a0;
        break;
    case 41:
        for (uint32_t i = 0, n = std::min(a2, clamp_count(0xFFFFFFFFu, a0) / 4); i < n; ++i)
            m.write32(a0 + 4 * i, a1);
        v0 = a0;
        break;
    default:
        return false;
    }
    ctx.gpr[reg::v0] = v0;
    return true;
}

} // namespace kiro::iop
