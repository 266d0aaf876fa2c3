/*
 * Formats guest text by walking the format once, rebuilding each directive for the host's snprintf
 * and fetching its arguments from guest registers or memory. IopGuestArgs hides where the
 * arguments lie and moves on with each fetch, so they must be taken in the order of the format:
 * star width, star precision, then the value. Text, field sizes and output are all bounded, since
 * the guest chooses them.
 */
#include "iop/services/iop_guest_format.h"

#include <algorithm>
#include <cstdio>

namespace kiro::iop {
namespace {

constexpr unsigned kMaxFieldWidth = 4096;

unsigned read_number(const std::string& f, size_t& i) {
    unsigned value = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        // Clamping at each digit keeps the value from overflowing while all digits are still
        // consumed: 99999 runs 9, 99, 999, 4096, 4096.
        value = std::min<unsigned>(value * 10 + unsigned(f[i] - '0'), kMaxFieldWidth);
        ++i;
    }
    return value;
}

} // namespace

IopGuestArgs IopGuestArgs::fromCall(const IopMemory& memory, const IopContext& ctx, unsigned first) {
    return IopGuestArgs(memory, &ctx, ctx.gpr[reg::sp], first);
}

IopGuestArgs IopGuestArgs::fromVaList(const IopMemory& memory, uint32_t address) {
    return IopGuestArgs(memory, nullptr, address, 0);
}

uint32_t IopGuestArgs::slotWord(unsigned slot) const {
    // A va_list has no context, so even its first four slots come from memory.
    if (ctx_ && slot < 4) return ctx_->gpr[reg::a0 + slot];
    return memory_.read32(base_ + 4 * slot);
}

uint32_t IopGuestArgs::next32() {
    return slotWord(slot_++);
}

uint64_t IopGuestArgs::next64() {
    // From slot 1 this moves to 2, reads slots 2 and 3 and leaves 4. An even start also means that
    // a pair never straddles registers and stack.
    slot_ = (slot_ + 1) & ~1u; // 64-bit arguments take an even slot pair
    const uint64_t low = slotWord(slot_), high = slotWord(slot_ + 1);
    slot_ += 2;
    return low | high << 32;
}

std::string iop_format_guest(const IopMemory& memory, uint32_t format, IopGuestArgs args) {
    const std::string f = memory.readCString(format, kFormatTextLimit);
    std::string out;
    // Leaves room for a number padded to the largest width or precision.
    char buffer[kMaxFieldWidth * 2 + 64];
    for (size_t i = 0; i < f.size() && out.size() < kFormatOutputLimit; ++i) {
        if (f[i] != '%') {
            out.push_back(f[i]);
            continue;
        }
        const size_t start = i++;
        std::string flags;
        while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos)
            flags += f[i++];
        unsigned width = 0;
        if (i < f.size() && f[i] == '*') {
            const int32_t w = int32_t(args.next32());
            // A negative star width means left alignment: -8 becomes the flag '-' and width 8. The
            // 64-bit negation below also copes with the smallest int32_t.
            if (w < 0) flags += '-';
            width = std::min<unsigned>(unsigned(w < 0 ? -int64_t(w) : w), kMaxFieldWidth);
            ++i;
        } else {
            width = read_number(f, i);
        }
        int precision = -1;
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (i < f.size() && f[i] == '*') {
                const int32_t p = int32_t(args.next32());
                // A negative star precision counts as none given.
                precision = p < 0 ? -1 : int(std::min<unsigned>(unsigned(p), kMaxFieldWidth));
                ++i;
            } else {
                precision = int(read_number(f, i));
            }
        }
        int longs = 0;
        while (i < f.size() && std::string_view("hlLqjzt").find(f[i]) != std::string_view::npos) {
            if (f[i] == 'l' || f[i] == 'L' || f[i] == 'q') ++longs;
            ++i;
        }
        // A format that ends inside a directive, such as "50%", is copied as it stands.
        if (i >= f.size()) {
            out.append(f, start, std::string::npos);
            break;
        }
        const char conv = f[i];
        // The guest's length letters are left out because integers are widened to long long:
        // "%-5ld" becomes "%-5lld".
        std::string directive = "%" + flags + (width ? std::to_string(width) : "") +
                                (precision >= 0 ? "." + std::to_string(precision) : "");
        int n = 0;
        switch (conv) {
        case 'd':
        case 'i': {
            const long long v = longs >= 2 ? (long long)args.next64() : (long long)int32_t(args.next32());
            n = std::snprintf(buffer, sizeof buffer, (directive + "lld").c_str(), v);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            // The 32-bit value is widened without its sign, so -1 under %x prints ffffffff and not
            // sixteen digits.
            const unsigned long long v = longs >= 2 ? args.next64() : args.next32();
            n = std::snprintf(buffer, sizeof buffer, (directive + "ll" + conv).c_str(), v);
            break;
        }
        case 'p':
            n = std::snprintf(buffer, sizeof buffer, (directive + "x").c_str(), args.next32());
            break;
        case 'c':
            n = std::snprintf(buffer, sizeof buffer, (directive + "c").c_str(), int(uint8_t(args.next32())));
            break;
        case 's': {
            const uint32_t address = args.next32();
            const std::string text = address ? memory.readCString(address, kFormatTextLimit) : "(null)";
            n = std::snprintf(buffer, sizeof buffer, (directive + "s").c_str(), text.c_str());
            break;
        }
        case '%':
            buffer[0] = '%';
            n = 1;
            break;
        case 'n':
            // The argument is consumed to keep later ones in step, but nothing is stored in guest
            // memory.
            args.next32();
            break;
        default:
            // An unknown conversion appears in the output as written and takes no value argument.
            out.append(f, start, i - start + 1);
            break;
        }
        // snprintf returns the length it needed, which for a long string may exceed the buffer, so
        // the count is cut to what was stored.
        if (n > 0) out.append(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
    }
    // The loop tests the limit only between steps, so the last directive may have gone past it.
    if (out.size() > kFormatOutputLimit) out.resize(kFormatOutputLimit);
    return out;
}

} // namespace kiro::iop
