// Chain and normal sends: the channel's registers start the transfer, everything queued is delivered at once
// and the guest's DMAC handlers run for the finished channels, so a wait only reports busy once per send.
#include "runtime/sdk/dma/dma_library.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/base/runtime_log.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "runtime/syscalls/syscall_dispatch.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <vector>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

// The channel's start bit, set while its transfer is running.
constexpr uint32_t kChcrStart = 1u << 8;
constexpr uint32_t kSendLogLimit = 64;

std::mutex dma_send_mutex;
// Maps a channel's block address to the number of polls still to be answered as busy. A send sets
// it to 1 and sceDmaSync uses it up; dma_send_mutex guards it and the log count.
std::unordered_map<uint32_t, int> dma_pending_sync;
uint32_t dma_send_log_count = 0;

struct SendRegisters {
    uint32_t chcr, madr, qwc, tadr;
};

void log_line(const std::ostringstream& s) {
    const std::string line = s.str();
    std::cout << line << std::endl;
    runtime_log_record(line);
}

// The chain's first tag as the channel will read it, from the scratchpad or RDRAM.
void log_first_tag(PS2Runtime* runtime, uint8_t* rdram, uint32_t block, uint32_t tadr) {
    const uint8_t* tag = nullptr;
    // Picks the 16 KB scratchpad window. The 16-byte tag must fit whole, so 0x3FF0 is the last
    // offset accepted.
    if ((tadr & 0x7FFFC000u) == 0x70000000u) {
        const uint8_t* spr = runtime->memory().scratchpad();
        const uint32_t offset = tadr - 0x70000000u;
        if (!spr || offset > 0x4000 - 16) return;
        tag = spr + offset;
    } else {
        tag = guest_span(rdram, tadr & 0x1FFFFFFu, 16);
        if (!tag) return;
    }
    uint64_t t;
    uint32_t w2, w3;
    std::memcpy(&t, tag, 8);
    std::memcpy(&w2, tag + 8, 4);
    std::memcpy(&w3, tag + 12, 4);
    std::ostringstream s;
    s << std::hex << "[sceDmaSend:head] ch=0x" << block << " tagQwc=0x" << (t & 0xFFFF) << " id=0x"
      << ((t >> 28) & 7) << " irq=0x" << ((t >> 31) & 1) << " addr=0x" << ((t >> 32) & 0x7FFFFFFF) << " w2=0x"
      << w2 << " w3=0x" << w3;
    log_line(s);
}

void send(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool chain) {
    const uint32_t block = runtime ? dma_resolve_channel(rdram, arg_u32(*ctx, 0)) : 0;
    if (block == 0) return set_result(*ctx, -1);
    const uint32_t a1 = arg_u32(*ctx, 1);
    // Scratchpad addresses written as 0xF0000000 to 0xF0003FFF lose only the top bit and land at
    // 0x70000000; others keep their low 29 bits, so the uncached 0x20100000 becomes 0x00100000.
    const uint32_t address = (a1 >= 0xF0000000u && a1 < 0xF0004000u) ? a1 & 0x7FFFFFFFu : a1 & 0x1FFFFFFFu;
    PS2Memory& m = runtime->memory();
    // Bit 6 of CHCR, the tag transfer setting, belongs to the guest and must outlive the send; the
    // other bits are replaced.
    const uint32_t keep = m.readHardwareRegister(block) & 0x40;
    SendRegisters r{};
    if (chain) {
        // 0x185 is start, tag interrupt enable, chain mode and direction from memory. The normal
        // send's 0x181 differs only in having no chain mode bit.
        r = {keep | 0x185, 0, 0, address};
    } else {
        // Counts below 0x10000 are taken as quadwords. A value of 0x10000 is read as bytes and
        // becomes 0x1000 quadwords, rounded up, and the cap keeps the result within the register's
        // 16 bits.
        uint32_t qwc = arg_u32(*ctx, 2);
        // A count this large can only be the byte count some callers pass.
        if (qwc >= 0x10000) qwc = std::min<uint32_t>((qwc + 15) >> 4, 0xFFFF);
        r = {keep | 0x181, address, qwc, address};
    }
    m.writeHardwareRegister(block + 0x20, r.qwc);
    m.writeHardwareRegister(block + 0x10, r.madr);
    m.writeHardwareRegister(block + 0x30, r.tadr);
    // CHCR goes last because its start bit sets the transfer off, and the count and addresses must
    // be in place by then.
    m.writeHardwareRegister(block, r.chcr);
    m.flushPendingTransfers();
    std::vector<uint32_t> finished;
    m.takeCompletedDmaChannels(finished);
    const int number = dma_channel_number(block);
    // When no completion was reported but the start bit has cleared, channels 0 to 2 are added by
    // hand so that the guest's handler still runs.
    if (finished.empty() && !(m.readHardwareRegister(block) & kChcrStart) && number <= 2)
        finished.push_back(static_cast<uint32_t>(number));
    {
        // The lock ends before the interrupts are raised: a guest handler may send or sync again,
        // and this mutex cannot be taken twice by one thread.
        std::lock_guard<std::mutex> lock(dma_send_mutex);
        dma_pending_sync[block] = 1;
        if (dma_send_log_count < kSendLogLimit) {
            std::ostringstream s;
            s << std::hex << "[sceDmaSend] ch=0x" << block << " madr=0x" << r.madr << " qwc=0x" << r.qwc
              << " tadr=0x" << r.tadr << " chcr=0x" << r.chcr;
            log_line(s);
            if (chain && (number == 1 || number == 2) && rdram) log_first_tag(runtime, rdram, block, r.tadr);
            ++dma_send_log_count;
        }
    }
    for (uint32_t channel : finished)
        raise_dmac_interrupt(rdram, runtime, channel);
    set_result(*ctx, 0);
}

} // namespace

void sceDmaSend(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    send(rdram, ctx, runtime, true);
}

void sceDmaSendN(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    send(rdram, ctx, runtime, false);
}

void sceDmaSync(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t block = runtime ? dma_resolve_channel(rdram, arg_u32(*ctx, 0)) : 0;
    if (block == 0) return set_result(*ctx, -1);
    const bool poll = arg_u32(*ctx, 1) != 0;
    bool counted = false;
    int32_t result = 0;
    {
        std::lock_guard<std::mutex> lock(dma_send_mutex);
        auto it = dma_pending_sync.find(block);
        // The first poll after a send uses the entry up and answers 1; the next finds none and
        // reads the start bit. A blocking sync drops the entry and answers 0 at once.
        if (it != dma_pending_sync.end() && it->second > 0) {
            counted = true;
            if (!poll) {
                dma_pending_sync.erase(it);
            } else {
                if (--it->second == 0) dma_pending_sync.erase(it);
                result = 1;
            }
        }
    }
    // With no send pending, a poll reports the channel's real state, while a blocking call keeps
    // the result 0.
    if (!counted && poll) result = (runtime->memory().readHardwareRegister(block) & kChcrStart) ? 1 : 0;
    set_result(*ctx, result);
}

} // namespace ps2_stubs
