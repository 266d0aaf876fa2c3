// The integer cases of the console's VU0 test program (VIADD, VIADDI, VIAND, VIOR, VISUB on VI registers),
// with the lines the console prints for them, for any way of running one instruction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vu_console {

// Operands as the program names them: 16-bit values of its constants.
struct ConsoleOperand {
    const char* text;
    uint32_t value;
};
inline const ConsoleOperand kNamed[] = {
    {"CVI_ZERO", 0},          {"CVI_ONE", 1},          {"CVI_NEGONE", 0xFFFF},   {"CVI_S16_MAX", 0x7FFF},
    {"CVI_S16_MIN", 0x8000},  {"CVI_S32_MAX", 0xFFFF}, {"CVI_S32_MIN", 0},       {"CVI_S64_MAX", 0xFFFF},
    {"CVI_S64_MIN", 0},       {"CVI_GARBAGE1", 0x1337}, {"CVI_GARBAGE2", 0xBEEF},
};
inline const std::pair<const char*, const char*> kPairs[] = {
    {"0", "0"}, {"0", "1"}, {"1", "1"}, {"1", "0"}, {"2", "2"}, {"-1", "1"}, {"-1", "-1"}, {"57005", "65535"},
    {"57005", "3855"}, {"CVI_ZERO", "CVI_ZERO"}, {"CVI_ZERO", "CVI_ONE"}, {"CVI_ONE", "CVI_ZERO"},
    {"CVI_ONE", "CVI_ONE"}, {"CVI_ONE", "CVI_NEGONE"}, {"CVI_S16_MAX", "CVI_S16_MAX"},
    {"CVI_S16_MIN", "CVI_S16_MIN"}, {"CVI_S32_MAX", "CVI_S32_MAX"}, {"CVI_S32_MIN", "CVI_S32_MIN"},
    {"CVI_S64_MAX", "CVI_S64_MAX"}, {"CVI_S64_MIN", "CVI_S64_MIN"}, {"CVI_GARBAGE1", "CVI_GARBAGE2"},
};
inline const std::pair<const char*, int> kImmediates[] = {
    {"0", 0}, {"1", 1}, {"0", 15}, {"0", -16}, {"1233", 1}, {"CVI_ZERO", 0}, {"CVI_ZERO", 1}, {"CVI_ONE", 0},
    {"CVI_ONE", 1}, {"CVI_ONE", -1}, {"CVI_S16_MAX", 15}, {"CVI_S16_MIN", -16}, {"CVI_S32_MAX", 15},
    {"CVI_S32_MIN", -16}, {"CVI_S64_MAX", 15}, {"CVI_S64_MIN", -15}, {"CVI_GARBAGE1", 3},
};

inline uint32_t operand(const char* text) {
    for (const ConsoleOperand& n : kNamed)
        if (std::string(text) == n.text) return n.value;
    return uint32_t(std::stol(text)) & 0xFFFF;
}

enum class IntOp { Add, AddImmediate, And, Or, Sub };

// One instruction on VI1 (and VI2, or the immediate), into VI3, or into VI0 when `to_vi0`: its 16-bit result,
// and whether the flags stayed as they were.
using RunOne = std::function<uint32_t(IntOp op, uint32_t a, uint32_t b, int imm, bool to_vi0, bool& flags_kept)>;

inline std::string hex4(uint32_t v) {
    char t[8];
    std::snprintf(t, sizeof(t), "%04x", v & 0xFFFF);
    return t;
}

// The whole output of the console's program, as `run` makes it.
inline std::vector<std::string> console_lines(const RunOne& run) {
    std::vector<std::string> lines = {"-- TEST BEGIN"};
    auto line = [&](const std::string& name, IntOp op, const std::string& args, uint32_t a, uint32_t b, int imm) {
        bool kept = true;
        const uint32_t r = run(op, a, b, imm, false, kept);
        lines.push_back("  " + name + " " + args + ": " + hex4(r) + (kept ? " (no flag changes)" : " (flags changed)"));
    };
    auto to_vi0 = [&](const std::string& name, IntOp op) {
        bool kept = true;
        lines.push_back("  " + name + " -> $0: " + hex4(run(op, 1, 1, 1, true, kept)));
        lines.push_back("");
    };
    const std::pair<const char*, IntOp> ops[] = {
        {"viadd", IntOp::Add}, {"viand", IntOp::And}, {"vior", IntOp::Or}, {"visub", IntOp::Sub}};
    for (const auto& [name, op] : ops) {
        if (op == IntOp::And) {
            lines.push_back("viaddi:");
            for (const auto& [text, imm] : kImmediates)
                line("viaddi", IntOp::AddImmediate, std::string(text) + ", " + std::to_string(imm), operand(text), 0, imm);
            to_vi0("viaddi", IntOp::AddImmediate);
        }
        lines.push_back(std::string(name) + ":");
        for (const auto& [x, y] : kPairs) line(name, op, std::string(x) + ", " + y, operand(x), operand(y), 0);
        to_vi0(name, op);
    }
    lines.push_back("-- TEST END");
    return lines;
}

// The console's own output, or empty when the test programs are absent.
inline std::vector<std::string> expected_lines(const char* autotests_dir) {
    const std::filesystem::path path = std::filesystem::path(autotests_dir) / "tests/cpu/vu0_macro/integer.expected";
    std::vector<std::string> want;
    std::ifstream file(path);
    for (std::string l; std::getline(file, l);) want.push_back(l);
    return want;
}

}  // namespace vu_console
