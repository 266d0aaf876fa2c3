/*
 * Interprets a line-based script against the VU1 library and collects everything it prints in one
 * string. Register lines edit a local copy that is handed to the library when a run starts and
 * read back after it, while memory, accumulator and TOP lines act on the library at once. Packets
 * kicked during a run are appended to the same string by a callback, so they stand before the
 * state printed for that run. The library is opened at the start and closed on both ways out, at
 * the end or at the first bad line.
 */
#include "tests/vubridge/vu_run_script.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace vu1_test {
namespace {

std::string hex(uint32_t v, int width) {
    char text[16];
    std::snprintf(text, sizeof(text), "%0*x", width, v);
    return text;
}

// `user` is the address of the output string given to open_ex, so that string has to outlive the
// open library.
void on_kick(uint64_t user, const void* packet, uint32_t bytes) {
    auto* out = reinterpret_cast<std::string*>(user);
    *out += "kick " + std::to_string(bytes);
    const auto* words = static_cast<const uint8_t*>(packet);
    // At most eight words are shown, though the byte count before them is the full one: a 16-byte
    // packet prints four words, a 64-byte one eight.
    for (uint32_t i = 0; i < bytes && i < 32; i += 4) {
        uint32_t w;
        std::memcpy(&w, words + i, 4);
        *out += " " + hex(w, 8);
    }
    *out += "\n";
}

void print_state(const Vu1Library& lib, uint32_t cycles, std::string& out) {
    float vf[128];
    VuIntRegs vi;
    float acc[4];
    lib.get_regs(vf, &vi);
    lib.get_acc(acc);
    out += "cycles " + std::to_string(cycles) + " running " + std::to_string(lib.running()) + "\n";
    for (int r = 0; r < 32; r++) {
        uint32_t w[4];
        std::memcpy(w, vf + r * 4, 16);
        // Zero registers are left out to keep the output short, except vf0. The test is on bits,
        // so a negative zero (80000000) is printed.
        if (r && !(w[0] | w[1] | w[2] | w[3])) continue;
        out += "vf" + std::to_string(r);
        for (uint32_t c : w) out += " " + hex(c, 8);
        out += "\n";
    }
    // vi0 is not printed, and a missing line means zero; readers of the output rely on both.
    for (int r = 1; r < 16; r++)
        if (vi.words[r]) out += "vi" + std::to_string(r) + " " + hex(vi.words[r], 4) + "\n";
    // The words from index 16 up are control registers and are printed even when zero.
    out += "status " + hex(vi.words[16], 3) + " mac " + hex(vi.words[17], 4) + " clip " + hex(vi.words[18], 6) + "\n";
    out += "r " + hex(vi.words[20], 8) + " i " + hex(vi.words[21], 8) + " q " + hex(vi.words[22], 8) + " p " +
           hex(vi.words[23], 8) + " tpc " + std::to_string(vi.words[26]) + "\n";
    uint32_t a[4];
    std::memcpy(a, acc, 16);
    out += "acc " + hex(a[0], 8) + " " + hex(a[1], 8) + " " + hex(a[2], 8) + " " + hex(a[3], 8) + "\n";
}

// On failure `v` keeps its value, which lets callers set a default beforehand. The whole word must
// be hex and fit 32 bits: "12g" and "100000000" are refused.
bool read_hex(std::istringstream& in, uint32_t& v) {
    std::string word;
    if (!(in >> word)) return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(word.c_str(), &end, 16);
    if (*end || value > 0xFFFFFFFFul) return false;
    v = uint32_t(value);
    return true;
}

}  // namespace

std::string run_vu_script(const Vu1Library& lib, std::string_view script, uint32_t engine) {
    std::string out;
    if (lib.open_ex(engine, on_kick, reinterpret_cast<uint64_t>(&out)) != 0)
        return "error: the VU1 library refused engine " + std::to_string(engine) + "\n";
    lib.reset();
    float vf[128] = {};
    VuIntRegs vi{};
    // Starting from the library's state after reset means that a script's lines change only the
    // registers they name.
    lib.get_regs(vf, &vi);
    uint32_t cursor = 0;
    std::istringstream lines{std::string(script)};
    std::string line;
    int number = 0;
    // Output so far is kept in front of the error line, and the library is closed before
    // returning.
    auto fail = [&](const std::string& why) {
        lib.close();
        return out + "error: line " + std::to_string(number) + ": " + why + "\n";
    };
    while (std::getline(lines, line)) {
        number++;
        std::istringstream in(line);
        std::string command;
        if (!(in >> command) || command[0] == '#') continue;
        uint32_t a = 0, b = 0;
        if (command == "clamp") {
            if (!read_hex(in, a) || lib.set_option(kVu1OptionClampMode, a) != 0) return fail("bad clamp mode");
        } else if (command == "vf" || command == "acc") {
            uint32_t r = 0, w[4];
            // Register numbers are read as decimal, their values as hex.
            if (command == "vf" && (!(in >> r) || r > 31)) return fail("bad register");
            for (uint32_t& c : w)
                if (!read_hex(in, c)) return fail("four hex words expected");
            if (command == "vf") std::memcpy(vf + r * 4, w, 16);
            else lib.set_acc(reinterpret_cast<const float*>(w));
        } else if (command == "vi") {
            uint32_t r = 0;
            if (!(in >> r) || r > 31 || !read_hex(in, a)) return fail("vi N VALUE expected");
            vi.words[r] = a;
        } else if (command == "data") {
            if (!read_hex(in, a)) return fail("address expected");
            auto* mem = static_cast<uint8_t*>(lib.data());
            while (read_hex(in, b)) {
                // The mask wraps at 16 KiB and drops the low two bits, so 0x4006 writes to 0x0004.
                std::memcpy(mem + (a & 0x3FFC), &b, 4);
                a += 4;
            }
        } else if (command == "top") {
            if (!read_hex(in, a) || !read_hex(in, b)) return fail("top TOP ITOP expected");
            lib.set_top(a, b);
        } else if (command == "org") {
            if (!read_hex(in, cursor)) return fail("address expected");
        } else if (command == "pair") {
            uint32_t words[2];
            if (!read_hex(in, words[0]) || !read_hex(in, words[1])) return fail("pair LOWER UPPER expected");
            lib.write_micro(cursor, words, 8);
            // The pair after the one at 0x3FF8 goes to 0, as 0x4000 is masked away.
            cursor = (cursor + 8) & 0x3FFF;
        } else if (command == "run" || command == "continue") {
            uint32_t cycles = 100000;
            if (command == "run") {
                lib.set_regs(vf, &vi);
                // Without an address `a` is still 0. A failed read of the decimal count stores 0
                // in `cycles`, so the default has to be set again.
                if (read_hex(in, a) && !(in >> cycles)) cycles = 100000;
                print_state(lib, lib.execute(a, cycles), out);
            } else {
                if (!(in >> cycles)) return fail("cycles expected");
                // Registers are not handed over here: vf and vi lines placed between a run and its
                // continue do not reach the program, and the read below replaces them.
                print_state(lib, lib.continue_run(cycles), out);
            }
            // The next run starts from the registers this one left behind.
            lib.get_regs(vf, &vi);
        } else {
            return fail("unknown command " + command);
        }
    }
    lib.close();
    return out;
}

}  // namespace vu1_test
