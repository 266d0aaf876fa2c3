#pragma once
// The IPU's front end and command worker: the four registers as the EE sees them, the 8-quadword input and
// output FIFOs with their ports, the bit reader over the input, and the resumable worker that runs a command
// as far as its input and output allow and picks up where it stopped when called again. The MPEG decoding
// commands (IDEC, BDEC, VDEC) are IpuDecode's; the DMA channels are IpuDma's.

#include "core/ee/ipu/IpuPixels.h"

#include "common/Types.h"

inline constexpr u32 kIpuFifoQuadwords = 8;

// IPU_CTRL bits.
inline constexpr u32 kIpuCtrlEcd = 1u << 14, kIpuCtrlScd = 1u << 15, kIpuCtrlRst = 1u << 30,
                     kIpuCtrlBusy = 1u << 31;
inline constexpr u64 kIpuBusy64 = 1ull << 63;

// What the IPU reaches of the machine; the machine's owner installs it.
struct IpuHooks {
    // INTC interrupt 8 when a command ends.
    void (*raise_interrupt)() = nullptr;
    // The worker's event: run IpuWorker after the delay unless it is already pending.
    void (*schedule_worker)(u32 cycles) = nullptr;
    // The output FIFO took quadwords: the IPU0 channel may drain them.
    void (*output_ready)() = nullptr;
    // The input FIFO runs low: a waiting IPU1 channel may send more.
    void (*input_wanted)() = nullptr;
    // IDEC and BDEC go on only while this holds (IPU0 started with quadwords left); unset, always.
    bool (*output_open)() = nullptr;
    // Each run of the worker for VDEC, for the video detection.
    void (*video_decode)() = nullptr;
};
void IpuSetHooks(const IpuHooks& hooks);
const IpuHooks& IpuGetHooks();

struct IpuStallFlags {
    u8 input_dma_wanted;
    u8 output_wait;
    u8 input_wait;
};

// The IPU reset: FIFOs, bit reader, thresholds and command state cleared.
void IpuReset();
u32 IpuRead32(u32 offset);
u64 IpuRead64(u32 offset);
// False when the register page must not keep the value itself.
bool IpuWrite32(u32 offset, u32 value);
bool IpuWrite64(u32 offset, u64 value);

// The FIFO ports (0x10007010 in, 0x10007000 out).
void IpuInFifoWriteSingle(const u8* quadword);
// False when the output FIFO was empty.
bool IpuOutFifoReadSingle(u8* quadword);
// The IPU1 and IPU0 channels' side: quadwords taken into the input, and quadwords drained from the output.
u32 IpuInFifoWrite(const u8* source, u32 quadwords);
u32 IpuOutFifoCount();
void IpuOutFifoRead(u8* destination, u32 quadwords);

// Runs the current command as far as input and output allow.
void IpuWorker();
const IpuStallFlags& IpuStalls();
void IpuClearInputWait();
void IpuClearOutputWait();
u32 IpuInFifoCount();
bool IpuBusy();

// The "IPU" freeze block, raw in this order: the two FIFOs (each its 8 quadwords, read and write positions,
// count, 4 spare bytes), the bit reader (48 bytes), the palette, the thresholds, the reported CBP, the
// decoder's area (coefficients, matrices, macroblock areas, decoder parameters and the registers in 3028
// bytes), the command state (32 bytes) and
// the three stall flags.
inline constexpr size_t kIpuFreezeSize = 2 * 144 + 48 + 32 + 4 + 4 + 3028 + 32 + 3;
void IpuFreeze(u8* out);
// False, with the IPU unchanged, when a position, count or flag is out of its range.
bool IpuDefrost(const u8* in, size_t size);
