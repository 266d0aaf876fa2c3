#pragma once
// Runs GIF register writes written as text lines through a recording GS and lists its draws:
//   NAME value        an A+D write (value in hex or decimal)
//   PACKED NAME lo hi  one register of a PACKED tag (XYZ2, XYZF2, XYZ3, XYZF3: the 16-byte quadword)
//   RUN st_lo st_hi rgbaq xyz_lo xyz_hi   one vertex of an ST, RGBAQ, XYZ2 run
//   FLUSH             a flush with reason CONTEXT CHANGE
// Each draw reads "reason vertices indices x0,y0,x1,y1".

#include "tests/GS/gs_test_support.h"

#include "GS/GSRenderer/GSRenderer.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace gs_test {

inline const std::map<std::string, uint8_t>& register_addresses() {
    static const std::map<std::string, uint8_t> m = {
        {"PRIM", 0x00},      {"RGBAQ", 0x01},      {"ST", 0x02},         {"UV", 0x03},       {"XYZF2", 0x04},
        {"XYZ2", 0x05},      {"TEX0_1", 0x06},     {"CLAMP_1", 0x08},    {"FOG", 0x0A},      {"XYZF3", 0x0C},
        {"XYZ3", 0x0D},      {"TEX1_1", 0x14},     {"XYOFFSET_1", 0x18}, {"PRMODECONT", 0x1A}, {"TEXA", 0x3B},
        {"SCISSOR_1", 0x40}, {"ALPHA_1", 0x42},    {"DTHE", 0x45},       {"TEST_1", 0x47},   {"FRAME_1", 0x4C},
        {"ZBUF_1", 0x4E},
    };
    return m;
}

inline std::vector<std::string> run_register_script(GSRendererRecording& gs, const std::string& script) {
    std::istringstream lines(script);
    std::string line;
    const size_t before = gs.Draws().size();
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string op;
        if (!(w >> op)) continue;
        auto num = [&w] {
            std::string t;
            w >> t;
            return static_cast<uint64_t>(std::stoull(t, nullptr, 0));
        };
        Gif g;
        if (op == "FLUSH") {
            gs.Flush(GSFlushContextChange);
            continue;
        } else if (op == "PACKED") {
            std::string name;
            w >> name;
            const uint8_t desc = register_addresses().at(name);
            const uint64_t lo = num(), hi = num();
            g.tag(1, 0, 1, desc).qw(lo, hi);
        } else if (op == "RUN") {
            const uint64_t st_lo = num(), st_hi = num(), rgbaq = num(), xyz_lo = num(), xyz_hi = num();
            const uint64_t c_lo = (rgbaq & 0xFF) | ((rgbaq >> 8) & 0xFF) << 32, c_hi = ((rgbaq >> 16) & 0xFF) | ((rgbaq >> 24) & 0xFF) << 32;
            g.tag(1, 0, 3, 0x512).qw(st_lo, st_hi).qw(c_lo, c_hi).qw(xyz_lo, xyz_hi);
        } else {
            g.regs({{register_addresses().at(op), num()}});
        }
        send(gs, g);
    }
    std::vector<std::string> out;
    for (size_t i = before; i < gs.Draws().size(); ++i) {
        const auto& d = gs.Draws()[i];
        std::ostringstream o;
        o << d.cause << ' ' << d.vertices << ' ' << d.indices << ' ' << d.rect.left << ',' << d.rect.top << ','
          << d.rect.right << ',' << d.rect.bottom;
        out.push_back(o.str());
    }
    return out;
}

} // namespace gs_test
