// The VU1 library's interface: its file name and its C exports, shared by the library and the host that
// binds it by name.
#pragma once

#include <cstdint>

// File name of the VU1 library on this platform.
#if defined(_WIN32)
inline constexpr const char* kVuLibraryFileName = "qor_vu.dll";
#else
inline constexpr const char* kVuLibraryFileName = "libqor_vu.so";
#endif

inline constexpr int32_t kVuApiVersion = 1;

// Engines of qor_vu1_open_ex.
inline constexpr uint32_t kVu1EngineRecompiler = 0;
inline constexpr uint32_t kVu1EngineInterpreter = 1;

// Option types of qor_vu1_set_option.
inline constexpr uint32_t kVu1OptionClampMode = 0;
inline constexpr uint32_t kVu1OptionFlagHack = 1;
inline constexpr uint32_t kVu1OptionIbitHack = 2;
inline constexpr uint32_t kVu1OptionXgkickHack = 3;

// Word n holds VU integer or control register n.
struct VuIntRegs {
    uint32_t words[32];
};
static_assert(sizeof(VuIntRegs) == 128);

// Called with each complete GIF packet a program kicks; the packet is valid only during the call.
using qor_vu1_xgkick_fn = void (*)(uint64_t user, const void* packet, uint32_t bytes);

#if defined(_WIN32)
#define QOR_VU_EXPORT __declspec(dllexport)
#else
#define QOR_VU_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
QOR_VU_EXPORT int32_t qor_vu_version(void);
QOR_VU_EXPORT int32_t qor_vu1_open(qor_vu1_xgkick_fn callback, uint64_t user);
QOR_VU_EXPORT int32_t qor_vu1_open_ex(uint32_t engine, qor_vu1_xgkick_fn callback, uint64_t user);
QOR_VU_EXPORT void qor_vu1_close(void);
QOR_VU_EXPORT void qor_vu1_reset(void);
QOR_VU_EXPORT int32_t qor_vu1_set_option(uint32_t type, uint32_t value);
QOR_VU_EXPORT int32_t qor_vu1_engine(void);
QOR_VU_EXPORT void* qor_vu1_data(void);
QOR_VU_EXPORT const void* qor_vu1_micro(void);
QOR_VU_EXPORT void qor_vu1_write_micro(uint32_t address, const void* source, uint32_t length);
QOR_VU_EXPORT void qor_vu1_set_regs(const float* vf, const VuIntRegs* vi);
QOR_VU_EXPORT void qor_vu1_get_regs(float* vf, VuIntRegs* vi);
QOR_VU_EXPORT void qor_vu1_get_acc(float* acc);
QOR_VU_EXPORT void qor_vu1_set_acc(const float* acc);
QOR_VU_EXPORT void qor_vu1_set_top(uint32_t top, uint32_t itop);
QOR_VU_EXPORT uint32_t qor_vu1_execute(uint32_t address, uint32_t cycles);
QOR_VU_EXPORT uint32_t qor_vu1_continue(uint32_t cycles);
QOR_VU_EXPORT int32_t qor_vu1_running(void);
QOR_VU_EXPORT uint64_t qor_vu1_total_cycles(void);
QOR_VU_EXPORT uint64_t qor_vu1_xgkick_count(void);
}
