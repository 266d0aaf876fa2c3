// The built VU1 library, loaded as the host loads it: by file, every export resolved by name.
#pragma once

#include <cstdint>
#include <string>

#include "vubridge/qor_vu.h"

namespace vu1_test {

struct Vu1Library {
    void* handle = nullptr;
    int32_t (*version)() = nullptr;
    int32_t (*open)(qor_vu1_xgkick_fn, uint64_t) = nullptr;
    int32_t (*open_ex)(uint32_t, qor_vu1_xgkick_fn, uint64_t) = nullptr;
    void (*close)() = nullptr;
    void (*reset)() = nullptr;
    int32_t (*set_option)(uint32_t, uint32_t) = nullptr;
    int32_t (*engine)() = nullptr;
    void* (*data)() = nullptr;
    const void* (*micro)() = nullptr;
    void (*write_micro)(uint32_t, const void*, uint32_t) = nullptr;
    void (*set_regs)(const float*, const VuIntRegs*) = nullptr;
    void (*get_regs)(float*, VuIntRegs*) = nullptr;
    void (*get_acc)(float*) = nullptr;
    void (*set_acc)(const float*) = nullptr;
    void (*set_top)(uint32_t, uint32_t) = nullptr;
    uint32_t (*execute)(uint32_t, uint32_t) = nullptr;
    uint32_t (*continue_run)(uint32_t) = nullptr;
    int32_t (*running)() = nullptr;
    uint64_t (*total_cycles)() = nullptr;
    uint64_t (*xgkick_count)() = nullptr;
};

// Loads the library at `path`; the empty text on success, else what failed.
std::string load_vu1_library(Vu1Library& lib, const char* path);

// The engine a QOR_VU1 value names in the library: 0 recompiler, 1 zamrixinterp, -1 anything else.
int engine_for_setting(const char* value);

}  // namespace vu1_test
