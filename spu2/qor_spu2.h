// The SPU2 library's interface: its file name and its twelve C exports, shared by the library and the host
// that binds it by name.
#pragma once

#include <cstdint>

// File name of the SPU2 library on this platform.
#if defined(_WIN32)
inline constexpr const char* kSpu2LibraryFileName = "qor_spu2.dll";
#else
inline constexpr const char* kSpu2LibraryFileName = "libqor_spu2.so";
#endif

inline constexpr int kSpu2ApiVersion = 1;

// Event types of qor_spu2_poll_event.
inline constexpr int32_t kSpu2EventIrq = 1;
inline constexpr int32_t kSpu2EventDmaCore0 = 4;
inline constexpr int32_t kSpu2EventDmaCore1 = 7;

// The register window: halfword registers at 0x1F900000-0x1F9007FF.
inline constexpr uint32_t kSpu2RegisterBase = 0x1F900000;

#if defined(_WIN32)
#define QOR_SPU2_EXPORT __declspec(dllexport)
#else
#define QOR_SPU2_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
QOR_SPU2_EXPORT int qor_spu2_version(void);
QOR_SPU2_EXPORT int qor_spu2_open(void);
QOR_SPU2_EXPORT void qor_spu2_close(void);
QOR_SPU2_EXPORT void qor_spu2_reset(void);
QOR_SPU2_EXPORT uint32_t qor_spu2_write16(uint32_t address, uint16_t value);
QOR_SPU2_EXPORT uint16_t qor_spu2_read16(uint32_t address);
QOR_SPU2_EXPORT int qor_spu2_dma_write(uint32_t core, const void* source, uint32_t bytes);
QOR_SPU2_EXPORT int qor_spu2_dma_read(uint32_t core, void* destination, uint32_t bytes);
QOR_SPU2_EXPORT void qor_spu2_advance(uint64_t cycles);
QOR_SPU2_EXPORT uint64_t qor_spu2_cycle(void);
QOR_SPU2_EXPORT int qor_spu2_poll_event(int32_t* type, uint64_t* cycle);
QOR_SPU2_EXPORT uint64_t qor_spu2_pull_output(float* destination, uint32_t frames);
}

// The export names in one list, in the order above, for binders that resolve them by name.
inline constexpr const char* kSpu2ExportNames[] = {
    "qor_spu2_version", "qor_spu2_open",     "qor_spu2_close",    "qor_spu2_reset",
    "qor_spu2_write16", "qor_spu2_read16",   "qor_spu2_dma_write", "qor_spu2_dma_read",
    "qor_spu2_advance", "qor_spu2_cycle",    "qor_spu2_poll_event", "qor_spu2_pull_output",
};
