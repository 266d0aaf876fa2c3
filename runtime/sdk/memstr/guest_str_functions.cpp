// The str functions on guest strings that end at their terminator or at their region's end, whichever
// comes first: no host string function ever reads or writes past a region.
#include "runtime/sdk/memstr/guest_memstr.h"

#include "runtime/sdk/frame/guest_frame.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

using namespace ee_ctx;

namespace {

// Byte limit handed to the reader for both strings of strcasecmp.
constexpr uint32_t kCaseCompareBytes = 1024;

// A guest string seen through host memory, which it does not own. A null p means the address could
// not be reached, and then room and length are 0. The values are taken once at construction, so a
// later write through p does not change length or terminated.
struct GuestString {
    uint8_t* p = nullptr;
    uint32_t room = 0;   // bytes to the region's end
    uint32_t length = 0; // up to the terminator or the region's end
    bool terminated = false;

    GuestString(uint8_t* rdram, uint32_t address) {
        if (!rdram) return;
        p = guest_byte_pointer(rdram, address);
        if (!p) return;
        room = guest_room(rdram, address);
        const void* nul = std::memchr(p, 0, room);
        terminated = nul != nullptr;
        // With no terminator in the region, length equals room, so the string fills the region and
        // leaves no place to append.
        length = terminated ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - p) : room;
    }
    std::string_view view() const { return {reinterpret_cast<const char*>(p), length}; }
};

void one_address_error(const char* name, uint32_t address) {
    std::fprintf(stderr, "%s error: Invalid address provided: 0x%x\n", name, address);
    std::fflush(stderr);
}

void two_address_error(const char* name, const char* first, uint32_t a, bool aValid, const char* second,
                       uint32_t b, bool bValid) {
    std::fprintf(stderr,
                 "%s error: Invalid address provided. %s: 0x%x (host ptr valid: %d), %s: 0x%x (host ptr valid: %d)\n",
                 name, first, a, aValid ? 1 : 0, second, b, bValid ? 1 : 0);
    std::fflush(stderr);
}

// The two strings of a two-address function, or false after its error line.
bool two_strings(uint8_t* rdram, R5900Context& ctx, const char* name, const char* first, const char* second,
                 GuestString& a, GuestString& b) {
    // Both addresses are resolved before either is tested, because the error line reports the
    // validity of the two together.
    a = GuestString(rdram, arg_u32(ctx, 0));
    b = GuestString(rdram, arg_u32(ctx, 1));
    if (a.p && b.p) return true;
    two_address_error(name, first, arg_u32(ctx, 0), a.p != nullptr, second, arg_u32(ctx, 1), b.p != nullptr);
    return false;
}

// Writes `bytes` at `at` within the destination's region; what does not fit is dropped.
void put(const GuestString& d, uint32_t at, const uint8_t* bytes, uint32_t n) {
    // This test must come before the subtraction below, which would wrap for an offset past the
    // region. With a room of 16, 10 bytes at offset 10 are cut to 6.
    if (at >= d.room) return;
    std::memmove(d.p + at, bytes, std::min(n, d.room - at));
}

void fill_zero(const GuestString& d, uint32_t at, uint32_t n) {
    if (at >= d.room) return;
    std::memset(d.p + at, 0, std::min(n, d.room - at));
}

// Compares as unsigned bytes and counts the end of a view as a 0 byte, so a string cut off by its
// region's end compares as if it were terminated there.
int64_t compare(std::string_view a, std::string_view b, uint64_t limit) {
    // The extra 1 lets the end of the shorter string take part: for "ab" and "abc" three positions
    // are compared, and the last gives 0 - 99 = -99. A limit of 0 compares nothing and gives 0.
    const uint64_t n = std::min<uint64_t>(limit, std::min(a.size(), b.size()) + 1);
    for (uint64_t i = 0; i < n; ++i) {
        const int ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const int cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

// Turns a host pointer inside guest memory back into a guest address; no match becomes 0.
void return_match(uint8_t* rdram, R5900Context& ctx, const uint8_t* match) {
    set_gpr_u64(ctx, kV0, match ? hostPtrToPs2Addr(rdram, match) : 0);
}

// Copies up to `n` bytes of the source and its terminator to `at` in the destination.
void copy_terminated(const GuestString& d, uint32_t at, const GuestString& s, uint32_t n) {
    // The terminator goes through the same region check as the text. With 4 bytes of room,
    // "abcdef" leaves "abcd" and the terminator is dropped.
    const uint32_t take = std::min(n, s.length);
    put(d, at, s.p, take);
    fill_zero(d, at + take, 1);
}

} // namespace

namespace ps2_stubs {

// A bad address leaves the destination untouched, but a0 is still returned, as in the other
// copying functions here.
void strcpy(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    GuestString d(nullptr, 0), s(nullptr, 0);
    if (two_strings(rdram, *ctx, "strcpy", "Dest", "Src", d, s)) copy_terminated(d, 0, s, s.length);
    return_a0(*ctx);
}

// The first n bytes of the destination are all written, within its region: "abc" with n = 8 gives
// 3 letters and 5 zeros. As in C, a source of n bytes or more leaves no terminator.
void strncpy(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    GuestString d(nullptr, 0), s(nullptr, 0);
    const uint32_t n = arg_u32(*ctx, 2);
    if (two_strings(rdram, *ctx, "strncpy", "Dest", "Src", d, s)) {
        const uint32_t take = std::min(n, s.length);
        put(d, 0, s.p, take);
        fill_zero(d, take, n - take);
    }
    return_a0(*ctx);
}

void strcat(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    GuestString d(nullptr, 0), s(nullptr, 0);
    // Appending needs the destination's terminator as its starting point; without one nothing is
    // written. Both lengths were taken before the copy, so appending a string to itself ends after
    // one copy.
    if (two_strings(rdram, *ctx, "strcat", "Dest", "Src", d, s) && d.terminated)
        copy_terminated(d, d.length, s, s.length);
    return_a0(*ctx);
}

// The third argument limits the source bytes alone, and the terminator comes on top: n = 3 can
// write 4 bytes.
void strncat(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    GuestString d(nullptr, 0), s(nullptr, 0);
    if (two_strings(rdram, *ctx, "strncat", "Dest", "Src", d, s) && d.terminated)
        copy_terminated(d, d.length, s, arg_u32(*ctx, 2));
    return_a0(*ctx);
}

void strlen(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const GuestString s(rdram, arg_u32(*ctx, 0));
    // After the error line the result is 0, the length an unreachable GuestString keeps.
    if (!s.p) one_address_error("strlen", arg_u32(*ctx, 0));
    set_gpr_u64(*ctx, kV0, s.length);
}

void strcmp(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    GuestString a(nullptr, 0), b(nullptr, 0);
    // An unreachable first string gives 1, even if the second is unreachable too; if only the
    // second is, the result is -1. These signs differ from the ones memcmp uses.
    if (!two_strings(rdram, *ctx, "strcmp", "Str1", "Str2", a, b)) return set_result(*ctx, a.p ? -1 : 1);
    set_gpr_u64(*ctx, kV0, static_cast<uint64_t>(compare(a.view(), b.view(), UINT64_MAX)));
}

void strncmp(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    GuestString a(nullptr, 0), b(nullptr, 0);
    if (!two_strings(rdram, *ctx, "strncmp", "Str1", "Str2", a, b)) return set_result(*ctx, a.p ? -1 : 1);
    // The limit counts bytes, so differences after the first n are not seen.
    set_gpr_u64(*ctx, kV0, static_cast<uint64_t>(compare(a.view(), b.view(), arg_u32(*ctx, 2))));
}

void strchr(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const GuestString s(rdram, arg_u32(*ctx, 0));
    if (!s.p) {
        one_address_error("strchr", arg_u32(*ctx, 0));
        return set_gpr_u64(*ctx, kV0, 0);
    }
    const uint8_t c = arg_u32(*ctx, 1) & 0xFF;
    const uint32_t searched = s.length + (s.terminated ? 1 : 0); // the byte 0 finds the terminator
    return_match(rdram, *ctx, static_cast<const uint8_t*>(std::memchr(s.p, c, searched)));
}

void strrchr(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const GuestString s(rdram, arg_u32(*ctx, 0));
    if (!s.p) {
        one_address_error("strrchr", arg_u32(*ctx, 0));
        return set_gpr_u64(*ctx, kV0, 0);
    }
    const uint8_t c = arg_u32(*ctx, 1) & 0xFF;
    const uint32_t searched = s.length + (s.terminated ? 1 : 0);
    const uint8_t* match = nullptr;
    // Counting i down to 1 and reading i - 1 keeps the unsigned index from wrapping below 0. For
    // 'a' in "abca", searched is 5 and the match is found at i = 4, offset 3.
    for (uint32_t i = searched; i > 0; --i)
        if (s.p[i - 1] == c) {
            match = s.p + i - 1;
            break;
        }
    return_match(rdram, *ctx, match);
}

void strstr(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    GuestString h(nullptr, 0), n(nullptr, 0);
    if (!two_strings(rdram, *ctx, "strstr", "Haystack", "Needle", h, n)) return set_gpr_u64(*ctx, kV0, 0);
    // An empty needle is found at offset 0, so the haystack's own address is returned, as in C.
    const size_t at = h.view().find(n.view());
    return_match(rdram, *ctx, at == std::string_view::npos ? nullptr : h.p + at);
}

// Works on host copies of the strings, and unlike strcmp prints no error line itself.
void strcasecmp(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const std::string a = read_guest_cstring(rdram, runtime, arg_u32(*ctx, 0), kCaseCompareBytes);
    const std::string b = read_guest_cstring(rdram, runtime, arg_u32(*ctx, 1), kCaseCompareBytes);
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return set_result(*ctx, ca - cb);
    }
    // When the common part matches, the difference in length decides: "Ab" against "abcd" gives
    // -2, not a difference of characters.
    set_result(*ctx, static_cast<int32_t>(a.size()) - static_cast<int32_t>(b.size()));
}

} // namespace ps2_stubs
