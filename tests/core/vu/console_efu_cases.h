// The cases of the console's elementary-function program (VU1, one function of VF[fs] per case, its z field
// for the one-operand functions), with the P the console gives, for any way of running one instruction.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/vu/vu_encode.h"

namespace vu_console_efu {

struct Function {
    const char* name;
    uint32_t word;  // reads VF1
};
inline const Function kFunctions[] = {
    {"EATAN", vu_encode::lower_sub_f(61, 31, 0, 2, 0, 1)}, {"EATANxy", vu_encode::lower_sub(60, 29, 12, 0, 1)},
    {"EATANxz", vu_encode::lower_sub(61, 29, 10, 0, 1)},   {"EEXP", vu_encode::lower_sub_f(62, 31, 0, 2, 0, 1)},
    {"ELENG", vu_encode::lower_sub(62, 28, 14, 0, 1)},     {"ERCPR", vu_encode::lower_sub_f(62, 30, 0, 2, 0, 1)},
    {"ERLENG", vu_encode::lower_sub(63, 28, 14, 0, 1)},    {"ERSADD", vu_encode::lower_sub(61, 28, 14, 0, 1)},
    {"ERSQRT", vu_encode::lower_sub_f(61, 30, 0, 2, 0, 1)}, {"ESADD", vu_encode::lower_sub(60, 28, 14, 0, 1)},
    {"ESIN", vu_encode::lower_sub_f(60, 31, 0, 2, 0, 1)},  {"ESQRT", vu_encode::lower_sub_f(60, 30, 0, 2, 0, 1)},
    {"ESUM", vu_encode::lower_sub(62, 29, 15, 0, 1)},
};

// The program's operand vectors (x, y, z, w).
struct Operand {
    const char* name;
    uint32_t fields[4];
};
inline const Operand kOperands[] = {
    {"CVF_ZERO", {0, 0, 0, 0}},
    {"CVF_NEGZERO", {0x80000000, 0x80000000, 0x80000000, 0x80000000}},
    {"CVF_MAX", {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}},
    {"CVF_MIN", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
    {"CVF_MAX_MANTISSA", {0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF}},
    {"CVF_MAX_EXP", {0x7F800001, 0x7F800001, 0x7F800001, 0x7F800001}},
    {"CVF_MIN_EXP", {1, 1, 1, 1}},
    {"CVF_ONE", {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000}},
    {"CVF_NEGONE", {0xBF800000, 0xBF800000, 0xBF800000, 0xBF800000}},
    {"CVF_GARBAGE1", {0x1337, 0x1337, 0x1337, 0x1337}},
    {"CVF_GARBAGE2", {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF}},
    {"CVF_INCREASING", {0x3F800000, 0x40000000, 0x40400000, 0x40800000}},
    {"CVF_DECREASING", {0x40800000, 0x40400000, 0x40000000, 0x3F800000}},
    {"CVF_PI_OVER2", {0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB}},
    {"CVF_PI", {0x40490FDB, 0x40490FDB, 0x40490FDB, 0x40490FDB}},
    {"CVF_3PI_OVER2", {0x4096CBE4, 0x4096CBE4, 0x4096CBE4, 0x4096CBE4}},
};

// Results whose last bits the unit's series and iterations give otherwise than ours: the residue of the
// arctangent of 0 (0x33E60000, past every sum of its coefficients' floats) and of the largest quotients,
// one to a few units in the last place of the arctangent, the exponential and the sine (the sine of 2 is
// 0.93 units above the exact sum of its terms, which are exact there), and a few reciprocals (of a root
// among them).
struct Known {
    const char* function;
    const char* operands;  // space-separated names
};
inline const Known kStillDifferent[] = {
    {"EATAN", "CVF_ZERO CVF_NEGZERO CVF_MIN_EXP CVF_NEGONE CVF_GARBAGE1 CVF_3PI_OVER2"},
    {"EATANxy", "CVF_ZERO CVF_NEGZERO CVF_MIN_EXP CVF_GARBAGE1"},
    {"EATANxz", "CVF_ZERO CVF_NEGZERO CVF_MIN_EXP CVF_GARBAGE1"},
    {"EEXP", "CVF_MAX_MANTISSA CVF_ONE CVF_NEGONE CVF_INCREASING CVF_DECREASING CVF_PI"},
    {"ESIN", "CVF_MAX CVF_MIN CVF_MAX_MANTISSA CVF_DECREASING"},
    {"ERCPR", "CVF_GARBAGE2 CVF_3PI_OVER2"},
    {"ERLENG", "CVF_3PI_OVER2"},
    {"ERSQRT", "CVF_GARBAGE2 CVF_PI"},
};

struct Case {
    std::string function, operand;
    uint32_t word = 0;
    uint32_t fields[4] = {};
    uint32_t p = 0;  // the console's
    bool still_different = false;
};

inline bool still_different(const std::string& function, const std::string& operand) {
    for (const Known& k : kStillDifferent) {
        if (function != k.function) continue;
        std::istringstream names(k.operands);
        for (std::string n; names >> n;)
            if (n == operand) return true;
    }
    return false;
}

// The console's lines ("  EATAN CVF_ZERO: 33e60000/+0.00") as cases; empty when the program is absent.
inline std::vector<Case> console_cases(const char* autotests_next_dir) {
    const std::filesystem::path path = std::filesystem::path(autotests_next_dir) / "tests/vu/lower/efu.expected";
    std::vector<Case> cases;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string function, operand, result;
        if (line.rfind("  ", 0) != 0 || !(words >> function >> operand >> result) || operand.empty()) continue;
        operand.pop_back();  // the colon
        Case c;
        c.function = function;
        c.operand = operand;
        c.p = uint32_t(std::strtoul(result.substr(0, 8).c_str(), nullptr, 16));
        for (const Function& f : kFunctions)
            if (function == f.name) c.word = f.word;
        for (const Operand& o : kOperands)
            if (operand == o.name) std::copy(o.fields, o.fields + 4, c.fields);
        c.still_different = still_different(function, operand);
        cases.push_back(c);
    }
    return cases;
}

}  // namespace vu_console_efu
