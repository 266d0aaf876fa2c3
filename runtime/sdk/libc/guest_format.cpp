/*
 * Formats guest printf text by parsing each conversion itself and handing it, one at a time, to
 * the host's snprintf. The two public formatters wrap their arguments in a common source, one over
 * registers and stack, the other over a va_list in guest memory, and then share the same parser.
 * Each fetch moves the source forward, so arguments must be taken in format order and with the
 * right width. Host specifications are rebuilt from the parsed parts, so a guest length modifier
 * does not reach the host as written.
 */
#include "runtime/sdk/libc/guest_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Where the next argument comes from; the two forms differ only here.
struct ArgumentSource {
    // Both calls consume an argument: word yields a 32-bit value and dword a 64-bit one, from the
    // same running position.
    std::function<uint32_t()> word;
    std::function<uint64_t()> dword;
    uint8_t* rdram;
    PS2Runtime* runtime;
};

template <typename T>
bool append_formatted(std::string& out, const std::string& spec, T value) {
    // The first call measures and the second writes, so no fixed buffer limits the text. On
    // failure nothing has been appended yet and the caller can add its own fallback.
    const int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n < 0) return false;
    std::string piece(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(piece.data(), piece.size(), spec.c_str(), value);
    // Appending by count rather than as a C string drops the final NUL but keeps a NUL that %c
    // produced.
    out.append(piece.data(), static_cast<size_t>(n));
    return true;
}

std::string plain_unsigned(uint64_t v, int base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    // The loop body runs once even for 0, giving "0" rather than an empty string. 255 in base 16
    // puts f in front of f.
    do {
        s.insert(s.begin(), digits[v % base]);
        v /= base;
    } while (v);
    return s;
}

std::string format_with(const char* format, ArgumentSource& src) {
    std::string out;
    if (!format) return out;
    out.reserve(std::strlen(format) + 32);
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        if (p[1] == '%') {
            out.push_back('%');
            p += 2;
            continue;
        }
        const char* start = p++;
        std::string flags;
        while (*p == ' ' || *p == '#' || *p == '+' || *p == '-' || *p == '0')
            flags.push_back(*p++);
        bool has_width = false, has_precision = false;
        int32_t width = 0, precision = -1;
        if (*p == '*') {
            // A starred width is fetched before the precision and the value, as C orders them; a
            // negative one becomes left alignment in build_host_spec.
            width = static_cast<int32_t>(src.word());
            has_width = true;
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            has_width = true;
            for (; *p >= '0' && *p <= '9'; ++p)
                width = static_cast<int32_t>(static_cast<uint32_t>(width) * 10u + static_cast<uint32_t>(*p - '0'));
        }
        if (*p == '.') {
            has_precision = true;
            ++p;
            if (*p == '*') {
                precision = static_cast<int32_t>(src.word());
                if (precision < 0) precision = -1; // still given: the host text gets precision 0
                ++p;
            } else {
                precision = 0;
                for (; *p >= '0' && *p <= '9'; ++p)
                    precision = static_cast<int32_t>(static_cast<uint32_t>(precision) * 10u +
                                                     static_cast<uint32_t>(*p - '0'));
            }
        }
        // wide makes the integer conversions fetch 64 bits; j and ll set it, and the other
        // modifiers are stepped over.
        bool wide = false, long_double = false;
        if (*p == 'L') {
            long_double = true;
            ++p;
        } else if (*p == 'h') {
            p += p[1] == 'h' ? 2 : 1;
        } else if (*p == 't' || *p == 'z') {
            ++p;
        } else if (*p == 'j') {
            wide = true;
            ++p;
        } else if (*p == 'l') {
            if (p[1] == 'l') {
                wide = true;
                p += 2;
            } else {
                ++p;
            }
        }
        const char conv = *p;
        // The format ended inside a conversion, so its text is copied from the percent sign on:
        // "50%" comes out unchanged.
        if (conv == '\0') {
            out.append(start);
            break;
        }
        ++p;
        auto spec = [&](const char* length) {
            return build_host_spec(flags, has_width, width, has_precision, has_precision ? std::max(precision, 0) : 0,
                                   length, conv);
        };
        switch (conv) {
        case 'a': case 'A': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': {
            // Variable float arguments are promoted to double, so eight bytes are taken and their
            // bits copied into one.
            const uint64_t bits = src.dword();
            double d;
            std::memcpy(&d, &bits, 8);
            const bool ok = long_double ? append_formatted(out, spec("L"), static_cast<long double>(d))
                                        : append_formatted(out, spec(""), d);
            if (!ok) append_formatted(out, "%f", d);
            break;
        }
        case 'd': case 'i': {
            // A 32-bit value is sign-extended so that one "ll" specification serves both widths:
            // 0xFFFFFFFF prints as -1. The unsigned case below zero-extends, and there the same
            // word prints as 4294967295.
            const int64_t v = wide ? static_cast<int64_t>(src.dword())
                                   : static_cast<int64_t>(static_cast<int32_t>(src.word()));
            if (!append_formatted(out, spec("ll"), static_cast<long long>(v))) out += string_from_int64(v);
            break;
        }
        case 'o': case 'u': case 'x': case 'X': {
            const uint64_t v = wide ? src.dword() : src.word();
            if (!append_formatted(out, spec("ll"), static_cast<unsigned long long>(v)))
                out += plain_unsigned(v, conv == 'o' ? 8 : conv == 'u' ? 10 : 16, conv == 'X');
            break;
        }
        case 'c': {
            const auto c = static_cast<unsigned char>(src.word() & 0xFF);
            // The host formatter writes a NUL byte as it is; count it through the length query.
            if (!append_formatted(out, spec(""), static_cast<int>(c))) out.push_back(static_cast<char>(c));
            break;
        }
        case 'p': {
            const uintptr_t v = src.word();
            if (!append_formatted(out, spec(""), reinterpret_cast<void*>(v)))
                out += "0x" + plain_unsigned(v, 16, false);
            break;
        }
        case 's': {
            const uint32_t address = src.word();
            // The string is read from guest memory, at most 512 bytes, before the host applies
            // width and precision.
            const std::string s = address ? read_guest_cstring(src.rdram, src.runtime, address, 512) : "(null)";
            if (!append_formatted(out, spec(""), s.c_str())) out += s;
            break;
        }
        case 'n':
            // The argument is consumed to keep the following ones in step, but no count is written
            // to guest memory.
            src.word();
            break;
        default:
            // An unknown conversion is copied as written and takes no value argument.
            out.append(start, p);
            break;
        }
    }
    return out;
}

} // namespace

std::string build_host_spec(const std::string& flags, bool has_width, int32_t width, bool has_precision,
                            int32_t precision, const char* length, char conversion) {
    std::string s = "%";
    // Width -5 with conversion d and length "ll" gives "%-5lld". The magnitude is taken in 64 bits
    // because the negation of the smallest int32_t does not fit in 32.
    if (has_width && width < 0 && flags.find('-') == std::string::npos) s.push_back('-');
    s += flags;
    if (has_width) s += std::to_string(width < 0 ? -static_cast<int64_t>(width) : int64_t{width});
    if (has_precision) s += "." + std::to_string(precision);
    s += length;
    s.push_back(conversion);
    return s;
}

std::string string_from_int64(int64_t value) {
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude of 2^63
    // has no signed form.
    const uint64_t magnitude = value < 0 ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
    return (value < 0 ? "-" : "") + plain_unsigned(magnitude, 10, false);
}

std::string guest_format(const char* format, GuestVarArgs& args) {
    ArgumentSource src{[&] { return args.next32(); }, [&] { return args.next64(); }, args.rdram, args.runtime};
    return format_with(format, src);
}

std::string guest_vformat(const char* format, uint8_t* rdram, PS2Runtime* runtime, uint32_t va_list_address) {
    // The EE's 64-bit EABI va_list: one 8-byte slot per argument, a 32-bit value in the slot's low word.
    uint32_t at = va_list_address;
    auto dword = [&] {
        uint32_t lo = 0, hi = 0;
        read_guest_u32(rdram, runtime, at, lo);
        read_guest_u32(rdram, runtime, at + 4, hi);
        at += 8;
        return lo | uint64_t{hi} << 32;
    };
    // A 32-bit fetch goes through dword so that it too moves a whole slot: with the list at
    // 0x1000, the second argument is read at 0x1008.
    auto word = [&] { return static_cast<uint32_t>(dword()); };
    ArgumentSource src{word, dword, rdram, runtime};
    return format_with(format, src);
}
