// Channel look-up and the DMA controller's global environment.
#include "runtime/sdk/dma/dma_library.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <array>
#include <cstring>
#include <mutex>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

// The index is the channel number, so the order is fixed: 0x1000A000 sits at index 2, and
// dma_channel_number answers 2 for it.
constexpr std::array<uint32_t, 10> kBlocks = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                                              0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};
constexpr uint32_t kDCtrl = 0x1000E000, kDPcr = 0x1000E020, kDSqwc = 0x1000E030, kDRbsr = 0x1000E040,
                   kDRbor = 0x1000E050, kDStadr = 0x1000E060;
constexpr uint32_t kEnvBytes = 20;

// Guards only the saved copy below; the register accesses are made outside it.
std::mutex dma_env_mutex;
// The environment last accepted by sceDmaPutEnv, zero before that and after a reset. sceDmaGetEnv
// answers from this copy and does not read the registers back.
uint8_t dma_saved_env[kEnvBytes] = {};

uint32_t load_word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// D_CTRL's stall source, stall drain and MFIFO fields take the controller's codes of the chosen channels.
uint32_t environment_ctrl(uint32_t ctrl, uint32_t env) {
    const uint32_t source = env & 0xFF, drain = (env >> 8) & 0xFF, mfifo = (env >> 16) & 0xFF,
                   release = env >> 24;
    // Channels without a code here give 0, which means none. An env of 0x00000105 has source 5 and
    // drain 1, so sts and std_ are both 1 and add 0x10 | 0x40 = 0x50.
    const uint32_t sts = source == 3 ? 3 : source == 5 ? 1 : source == 8 ? 2 : 0;
    const uint32_t std_ = drain == 1 ? 1 : drain == 2 ? 2 : drain == 6 ? 3 : 0;
    const uint32_t mfd = mfifo == 1 ? 2 : mfifo == 2 ? 3 : 0;
    // Clears bits 2 to 7 only, so the enable bit 0 and the release bits survive.
    ctrl = (ctrl & ~0xFCu) | sts << 4 | std_ << 6 | mfd << 2;
    // Release 0 switches the cycle release off through bit 1 and leaves the old cycle code in bits
    // 8 to 10. Values 1 to 6 set bit 1 and store the value less one: 3 gives 0x002 | 0x200 =
    // 0x202.
    if (release == 0) return ctrl & ~2u;
    return (ctrl & ~0x702u) | 2u | (release - 1) << 8;
}

} // namespace

int dma_channel_number(uint32_t block) {
    for (size_t i = 0; i < kBlocks.size(); ++i)
        if (kBlocks[i] == block) return static_cast<int>(i);
    return -1;
}

// Plain numbers and block addresses are tried before guest memory, so 0 to 9 is never taken for a
// record's address. 0x10009010 drops its low byte and resolves to 0x10009000, channel 1.
uint32_t dma_resolve_channel(uint8_t* rdram, uint32_t x) {
    if (dma_channel_number(x) >= 0) return x;
    if (x <= 9) return kBlocks[x];
    if (dma_channel_number(x & ~0xFFu) >= 0) return x & ~0xFFu;
    if (!rdram) return 0;
    for (uint32_t at : {x, x + 4}) {
        const uint8_t* p = guest_span(rdram, at, 4);
        if (!p) return 0;
        if (dma_channel_number(load_word(p)) >= 0) return load_word(p);
    }
    return 0;
}

void sceDmaGetChan(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, static_cast<int32_t>(dma_resolve_channel(rdram, arg_u32(*ctx, 0))));
}

void sceDmaGetEnv(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t record = arg_u32(*ctx, 0);
    if (uint8_t* out = rdram ? guest_span(rdram, record, kEnvBytes) : nullptr) {
        std::lock_guard<std::mutex> lock(dma_env_mutex);
        std::memcpy(out, dma_saved_env, kEnvBytes);
    }
    // The answer is the record's address even when nothing could be copied.
    set_result(*ctx, static_cast<int32_t>(record));
}

void sceDmaPutEnv(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint8_t* in = rdram && runtime ? guest_span(rdram, arg_u32(*ctx, 0), kEnvBytes) : nullptr;
    if (!in) return set_result(*ctx, -1);
    const uint32_t env = load_word(in);
    // Each field has its own error code, and the checks come before the first write, so a refused
    // environment changes neither the registers nor the saved copy.
    if ((env & 0xFF) > 9) return set_result(*ctx, -1);
    if (((env >> 8) & 0xFF) > 9) return set_result(*ctx, -2);
    if (((env >> 16) & 0xFF) > 9) return set_result(*ctx, -3);
    if ((env >> 24) > 6) return set_result(*ctx, -4);
    uint8_t copy[kEnvBytes];
    std::memcpy(copy, in, kEnvBytes);
    PS2Memory& m = runtime->memory();
    m.writeHardwareRegister(kDCtrl, environment_ctrl(m.readHardwareRegister(kDCtrl), env));
    m.writeHardwareRegister(kDPcr, load_word(copy + 4));
    m.writeHardwareRegister(kDSqwc, load_word(copy + 8));
    // The record holds the ring's base before its size, the reverse of the two registers' address
    // order.
    m.writeHardwareRegister(kDRbor, load_word(copy + 12));
    m.writeHardwareRegister(kDRbsr, load_word(copy + 16));
    {
        std::lock_guard<std::mutex> lock(dma_env_mutex);
        std::memcpy(dma_saved_env, copy, kEnvBytes);
    }
    set_result(*ctx, 0);
}

void sceDmaReset(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    if (runtime) {
        PS2Memory& m = runtime->memory();
        for (uint32_t r : {kDCtrl, kDPcr, kDSqwc, kDRbor, kDRbsr, kDStadr})
            m.writeHardwareRegister(r, 0);
        // Bit 0 enables the controller; with D_CTRL left at zero no channel would transfer.
        m.writeHardwareRegister(kDCtrl, 1);
    }
    {
        std::lock_guard<std::mutex> lock(dma_env_mutex);
        std::memset(dma_saved_env, 0, kEnvBytes);
    }
    set_result(*ctx, 0);
}

void sceDmaPutStallAddr(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    uint32_t previous = 0;
    if (runtime) {
        PS2Memory& m = runtime->memory();
        previous = m.readHardwareRegister(kDStadr);
        // An argument of 0xFFFFFFFF only asks for the present stall address; either way the old
        // value is returned.
        if (arg_u32(*ctx, 0) != 0xFFFFFFFFu) m.writeHardwareRegister(kDStadr, arg_u32(*ctx, 0));
    }
    set_result(*ctx, static_cast<int32_t>(previous));
}

} // namespace ps2_stubs
