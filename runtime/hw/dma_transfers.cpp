// The DMA controller at the level of whole transfers: a CHCR start gathers the transfer, hands GIF data
// to the GS packet sink and VIF data to the VIF command interpreters, and completes the channel at once.
#include "runtime/hw/dmac_registers.h"

#include "runtime/hw/gif_registers.h"
#include "runtime/base/guest_memory_map.h"
#include "runtime/hw/unit_memory.h"
#include "runtime/hw/vif_registers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Each CHCR address is also the base of its channel: MADR sits at +0x10, QWC at +0x20, TADR at
// +0x30, ASR0 and ASR1 at +0x40 and +0x50, and SADR at +0x80.
constexpr uint32_t kDCtrl = 0x1000E000;
constexpr uint32_t kDStat = 0x1000E010;
constexpr uint32_t kVif0Chcr = 0x10008000;
constexpr uint32_t kVif1Chcr = 0x10009000;
constexpr uint32_t kGifChcr = 0x1000A000;
constexpr uint32_t kToIpuChcr = 0x1000B400;
constexpr uint32_t kFromSprChcr = 0x1000D000;
constexpr uint32_t kToSprChcr = 0x1000D400;
constexpr uint32_t kChcrStart = 1u << 8;
// Stops loops of tags that carry no data, such as a next tag pointing at itself, which the byte
// limit would not catch.
constexpr uint32_t kMaxChainTags = 4096;
// A chain never gathers more than RDRAM holds: tag loops would otherwise ask for gigabytes.
constexpr size_t kMaxChainBytes = kRdramSize;

// Ignores bit 31 and the offset within the 16 KiB: 0x70003FF0 and 0xF0000010 match, 0x70004000
// does not.
bool is_scratchpad_address(uint32_t a) {
    return (a & 0x7FFFC000u) == 0x70000000u;
}

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Splits the low 64 bits of a DMA tag. 0x0010000020000004 gives qwc 4, id 2, irq 0, addr
// 0x00100000 and high 0x2000; high repeats the id and irq bits in the form CHCR stores them.
struct ChainTag {
    uint32_t qwc, id, irq, addr, high;
    explicit ChainTag(uint64_t t)
        : qwc(static_cast<uint32_t>(t & 0xFFFF)), id(static_cast<uint32_t>((t >> 28) & 7)),
          irq(static_cast<uint32_t>((t >> 31) & 1)), addr(static_cast<uint32_t>((t >> 32) & 0x7FFFFFFF)),
          high(static_cast<uint32_t>((t >> 16) & 0xFFFF)) {}
};

// The tag's address stack: call pushes into ASR0 then ASR1; ret pops, false when the stack is empty.
struct AddressStack {
    // References to the caller's locals, so push and pop change the values that the caller later
    // writes back to the registers.
    uint32_t& asp;
    uint32_t& asr0;
    uint32_t& asr1;
    void push(uint32_t ret) {
        if (asp == 0) {
            asr0 = ret;
            asp = 1;
        } else if (asp == 1) {
            asr1 = ret;
            asp = 2;
        }
    }
    bool pop(uint32_t& next) {
        if (asp == 0) return false;
        next = asp == 2 ? asr1 : asr0;
        --asp;
        return true;
    }
};

} // namespace

// Clears the start bit, sets the channel's status bit and recomputes bit 31, which is set while a
// status bit in 0-9 has its mask bit, 16 places higher, set too. Channel 2 with D_STAT at
// 0x00040000 gives 0x80040004.
void DmacRegisters::completeChannel(uint32_t chcrAddress, uint32_t channel) {
    store_.set(chcrAddress, store_.get(chcrAddress) & ~kChcrStart);
    uint32_t stat = store_.get(kDStat) | (1u << channel);
    stat = (stat & 0x7FFFFFFF) | (((stat & 0x3FF) & ((stat >> 16) & 0x3FF)) ? 0x80000000u : 0u);
    store_.set(kDStat, stat);
    noteCompleted(channel);
}

// Copies from the scratchpad to RDRAM for channel 8 and the other way otherwise. On false nothing
// was copied and no register changed.
bool DmacRegisters::scratchpadTransfer(uint32_t b, uint32_t channel) {
    const uint32_t madr = store_.get(b + 0x10), qwc = store_.get(b + 0x20),
                   sadr = store_.get(b + 0x80);
    uint32_t m;
    try {
        m = memory_.translateAddress(madr & 0x7FFFFFF0);
    } catch (const std::exception&) {
        return false;
    }
    const uint32_t n = (qwc & 0xFFFF) * 16;
    // m is compared with the size first so that the subtraction cannot wrap.
    if (m > kRdramSize || kRdramSize - m < n || m + n > memory_.rdramSize()) return false;
    uint32_t s = sadr & 0x3FF0;
    for (uint32_t done = 0; done < n;) {
        // The scratchpad address wraps at 16 KiB: from s 0x3FF0 a 64-byte transfer copies 16
        // bytes, then 48 at offset 0.
        const uint32_t piece = std::min(0x4000 - s, n - done);
        if (channel == 8) {
            std::memcpy(memory_.rdram() + m + done, memory_.scratchpad() + s, piece);
            // Only this direction writes RDRAM, where guest code may lie, so each piece is
            // reported.
            memory_.markCodeModified(m + done, piece);
        } else {
            std::memcpy(memory_.scratchpad() + s, memory_.rdram() + m + done, piece);
        }
        done += piece;
        s = (s + piece) & 0x3FFF;
    }
    store_.set(b + 0x10, (madr + n) & 0x7FFFFFF0);
    store_.set(b + 0x20, 0);
    store_.set(b + 0x80, (sadr + n) & 0x3FF0);
    completeChannel(b, channel);
    return true;
}

// Walks the tags from TADR, appends their data to out and stores the final TADR, ASR0, ASR1 and
// CHCR. The start bit is kept as it was; completeChannel clears it later.
void DmacRegisters::gatherChain(uint32_t b, uint32_t v, std::vector<uint8_t>& out) {
    uint32_t tadr = store_.get(b + 0x30), asr0 = store_.get(b + 0x40),
             asr1 = store_.get(b + 0x50);
    uint32_t asp = (v >> 4) & 3;
    AddressStack stack{asp, asr0, asr1};
    const bool tte = (b == kVif0Chcr || b == kVif1Chcr) && ((v >> 6) & 1);
    uint32_t high = v >> 16;
    const uint32_t rdramRegion = static_cast<uint32_t>(std::min<uint64_t>(kRdramSize, memory_.rdramSize()));
    for (uint32_t n = 0; n < kMaxChainTags; ++n) {
        const bool tagInSpr = is_scratchpad_address(tadr);
        uint32_t off;
        try {
            off = memory_.translateAddress(tadr);
        } catch (const std::exception&) {
            break;
        }
        const uint32_t region = tagInSpr ? 0x4000 : rdramRegion;
        if (off > region || region - off < 16) break;
        const uint8_t* tagPtr = (tagInSpr ? memory_.scratchpad() : memory_.rdram()) + off;
        const ChainTag tag(load64(tagPtr));
        uint32_t data = tadr + 16, next = tadr + 16;
        bool goesOn = true;
        switch (tag.id) {
        case 0:
            data = tag.addr;
            goesOn = false;
            break; // refe
        case 1:
            // A cnt tag at 0x1000 with qwc 2 has its data at 0x1010 and the next tag at 0x1030.
            next = tadr + 16 + tag.qwc * 16;
            break; // cnt
        case 2:
            next = tag.addr;
            break; // next
        case 3:    // ref
        case 4:
            data = tag.addr;
            break; // refs
        case 5:    // call
            stack.push(tadr + 16 + tag.qwc * 16);
            next = tag.addr;
            break;
        case 6: // ret
            // With nothing to return to, the walk ends after this tag's own data, and TADR stays
            // on the tag.
            if (!stack.pop(next)) {
                next = tadr;
                goesOn = false;
            }
            break;
        default:
            next = tadr;
            goesOn = false;
            break; // end
        }
        // With TTE set, the tag's upper 8 bytes travel ahead of its data; on the VIF channels they
        // hold VIF codes.
        if (tte) out.insert(out.end(), tagPtr + 8, tagPtr + 16);
        if (tag.qwc) {
            const size_t bytes = static_cast<size_t>(tag.qwc) * 16;
            if (out.size() + bytes > kMaxChainBytes) {
                if (!chainLimitReported_) {
                    chainLimitReported_ = true;
                    std::fprintf(
                        stderr, "[qor] DMA chain at 0x%08X gathered more than 32 MiB: the walk stops there\n",
                        b);
                }
                // Leaves the tag loop before tadr moves on, so the stored TADR points at the tag
                // whose data did not fit.
                break;
            }
            const bool dataInSpr = is_scratchpad_address(data);
            uint32_t doff = memory_.translateAddress(data); // a TLB miss here ends the register write
            const uint8_t* base = dataInSpr ? memory_.scratchpad() : memory_.rdram();
            const uint32_t dregion = dataInSpr ? 0x4000 : rdramRegion;
            if (doff >= dregion) doff = 0;
            // Data that reaches the end of its region continues at the region's start.
            for (size_t left = bytes; left;) {
                const size_t piece = std::min<size_t>(left, dregion - doff);
                out.insert(out.end(), base + doff, base + doff + piece);
                left -= piece;
                doff = 0;
            }
        }
        high = tag.high;
        tadr = next;
        // The irq bit ends the chain only when CHCR bit 7 is set. The check follows the copy, so
        // the data of the tag that stops the walk is still sent.
        if (!goesOn || (tag.irq && ((v >> 7) & 1))) break;
    }
    store_.set(b + 0x30, tadr);
    store_.set(b + 0x40, asr0);
    store_.set(b + 0x50, asr1);
    // Bits 4-5 take the new stack depth and the upper half comes from the last tag: 0x0145 with
    // depth 1 and high 0x7000 becomes 0x70000155.
    store_.set(b, (v & 0xFFCF) | (asp << 4) | (high << 16));
}

void DmacRegisters::startDma(uint32_t b) {
    // A D_CTRL that is absent from the store counts as enabled.
    if (const uint32_t* ctrl = store_.find(kDCtrl); ctrl && !(*ctrl & 1)) return;
    const uint32_t v = store_.get(b);
    const uint32_t mode = (v >> 2) & 3;
    if ((b == kFromSprChcr || b == kToSprChcr) && mode == 0) {
        scratchpadTransfer(b, b == kFromSprChcr ? 8 : 9);
        return;
    }
    if (b != kVif0Chcr && b != kVif1Chcr && b != kGifChcr) return;
    if (b != kVif0Chcr && !memory_.gsLocalMemory()) return;
    std::vector<PendingTransfer>& queue = b == kGifChcr ? gifQueue_ : (b == kVif0Chcr ? vif0Queue_ : vif1Queue_);
    const uint32_t madr = store_.get(b + 0x10), qwc = store_.get(b + 0x20);
    if (mode == 1) {
        std::vector<uint8_t> buf;
        // clear() keeps the capacity of a pooled buffer, so gathering can fill it again without a
        // new allocation.
        if (!pool_.empty()) {
            buf = std::move(pool_.back());
            pool_.pop_back();
            buf.clear();
        } else {
            buf.reserve(kNewBufferReserve);
        }
        gatherChain(b, v, buf);
        // Non-empty data is what marks an entry as a gathered chain in flushPendingTransfers, so
        // an empty buffer is not queued but goes back to the pool.
        if (!buf.empty()) {
            queue.push_back({false, 0, 0, std::move(buf)});
        } else if (pool_.size() < kPoolSize) {
            pool_.push_back(std::move(buf));
        }
    } else if (qwc != 0) {
        // Queues only the address and count; the bytes are read from guest memory at the flush.
        queue.push_back({is_scratchpad_address(madr), madr, qwc, {}});
    }
    // Without a packet port a GIF start only queues its transfer, which then waits for a later
    // flush. VIF starts flush right away.
    if (b != kGifChcr || memory_.gsPacketPort()) flushPendingTransfers();
}

// Hands a memory transfer to `sink` in contiguous pieces of at least `minimum` bytes.
template <typename Sink>
void DmacRegisters::walkTransfer(const PendingTransfer& t, uint32_t minimum, Sink&& sink) {
    if (t.qwc == 0) return;
    uint32_t off;
    try {
        off = memory_.translateAddress(t.address);
    } catch (const std::exception&) {
        return;
    }
    uint64_t left = t.qwc >= 0x10000000 ? 0xFFFFFFFFull : uint64_t{t.qwc} * 16;
    const uint32_t region =
        t.scratchpad ? 0x4000 : static_cast<uint32_t>(std::min<uint64_t>(kRdramSize, memory_.rdramSize()));
    off = t.scratchpad ? (off & 0x3FFF) : (off >= region ? 0 : off);
    while (left > 15) {
        if (off >= region) off = 0;
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(left, region - off));
        if (piece >= minimum) sink(t.scratchpad, off, piece);
        left -= piece;
        off += piece;
    }
}

void DmacRegisters::flushPendingTransfers() {
    // Counts the waiting quadwords, up to 16, before delivery. A 3-quadword transfer and a
    // 320-byte chain count 3 + 16 and give 16.
    uint32_t fifo = 0;
    for (const PendingTransfer& t : gifQueue_) {
        fifo += t.data.empty() ? t.qwc : static_cast<uint32_t>(std::min<size_t>(t.data.size() / 16, 16));
        if (fifo >= 16) {
            fifo = 16;
            break;
        }
    }
    if (fifo) gif_.setFifoCount(fifo);
    // Noted now, because the swaps below empty the queues before the channels are completed.
    const bool hadGif = !gifQueue_.empty(), hadVif0 = !vif0Queue_.empty(), hadVif1 = !vif1Queue_.empty();

    // Consumers may start more DMA; each queue is taken before it is delivered.
    std::vector<PendingTransfer> gif;
    gif.swap(gifQueue_);
    for (const PendingTransfer& t : gif) {
        if (!t.data.empty()) {
            if (t.data.size() >= 16) gif_.deliverPath3Chunk(t.data.data(), static_cast<uint32_t>(t.data.size()));
            continue;
        }
        walkTransfer(t, 16, [this](bool spr, uint32_t off, uint32_t n) {
            gif_.deliverPath3Chunk((spr ? memory_.scratchpad() : memory_.rdram()) + off, n);
        });
    }
    recycle(gif);

    auto process_vif = [this](unsigned vif, const uint8_t* data, uint32_t size) {
        if (vif == 0)
            vif0_.process(data, size);
        else
            vif1_.process(data, size);
    };
    for (unsigned vif = 0; vif < 2; ++vif) {
        std::vector<PendingTransfer> q;
        q.swap(vif == 0 ? vif0Queue_ : vif1Queue_);
        for (const PendingTransfer& t : q) {
            if (!t.data.empty()) {
                process_vif(vif, t.data.data(), static_cast<uint32_t>(t.data.size()));
                continue;
            }
            walkTransfer(t, 1, [this, vif, &process_vif](bool spr, uint32_t off, uint32_t n) {
                if (spr)
                    process_vif(vif, memory_.scratchpad() + off, n);
                else if (vif == 0)
                    vif0_.processRdram(off, n);
                else
                    vif1_.processRdram(off, n);
            });
        }
        recycle(q);
    }

    // The port is flushed before the channels are marked complete, so completion is not reported
    // ahead of the data.
    if (GsPacketPort* port = memory_.gsPacketPort()) port->flush();
    // Runs once per channel, however many transfers were queued. The new MADR is worked out from
    // QWC, so QWC is cleared last.
    auto finish = [this](uint32_t chcr, uint32_t channel) {
        // A normal transfer leaves MADR past the data it sent, as the console's channel does.
        if (((store_.get(chcr) >> 2) & 3) == 0)
            store_.set(chcr + 0x10, store_.get(chcr + 0x10) + store_.get(chcr + 0x20) * 16);
        completeChannel(chcr, channel);
        store_.set(chcr + 0x20, 0);
    };
    if (hadGif) finish(kGifChcr, 2);
    if (hadVif0) finish(kVif0Chcr, 0);
    if (hadVif1) finish(kVif1Chcr, 1);
}

// Lets the consumer pull data: appends up to maxBytes to out and returns the number of bytes
// added. Returns 0 when the channel is not active or there is no room for one quadword. Position
// and remaining count live in the channel's registers between calls.
uint32_t DmacRegisters::readToIpuChain(std::vector<uint8_t>& out, uint32_t maxBytes) {
    if (maxBytes < 16 || !toIpuActive_) return 0;
    const uint32_t b = kToIpuChcr;
    uint32_t chcr = store_.get(b), madr = store_.get(b + 0x10),
             qwc = store_.get(b + 0x20) & 0xFFFF;
    uint32_t tadr = store_.get(b + 0x30), asr0 = store_.get(b + 0x40),
             asr1 = store_.get(b + 0x50);
    const bool normal = ((chcr >> 2) & 3) != 1;
    uint32_t id = (chcr >> 28) & 7, asp = (chcr >> 4) & 3, done = 0;
    AddressStack stack{asp, asr0, asr1};
    bool finished = false;
    // Masks the address directly instead of using translateAddress: 0x80100008 becomes RDRAM
    // offset 0x00100000.
    auto region_of = [this](uint32_t a, uint32_t& off) -> const uint8_t* {
        if (is_scratchpad_address(a)) {
            off = a & 0x3FFF;
            return memory_.scratchpad();
        }
        off = a & 0x01FFFFF0;
        return memory_.rdram();
    };
    auto region_size = [this](uint32_t a) -> uint32_t {
        return is_scratchpad_address(a) ? 0x4000
                                        : static_cast<uint32_t>(std::min<uint64_t>(kRdramSize, memory_.rdramSize()));
    };
    uint32_t tags = 0;
    for (;;) {
        while (qwc == 0 && !finished) {
            if (normal) {
                finished = true;
                break;
            }
            uint32_t toff;
            const uint8_t* base = region_of(tadr, toff);
            if (toff + 16 > region_size(tadr)) {
                finished = true;
                break;
            }
            const ChainTag tag(load64(base + toff));
            uint32_t tagId = tag.id;
            switch (tag.id) {
            case 1:
            case 7:
                madr = tadr + 16;
                tadr = tadr + 16 + tag.qwc * 16;
                break;
            case 2:
                madr = tadr + 16;
                tadr = tag.addr;
                break;
            case 5:
                stack.push(tadr + 16 + tag.qwc * 16);
                madr = tadr + 16;
                tadr = tag.addr;
                break;
            case 6:
                madr = tadr + 16;
                // A ret with an empty stack is treated as an end tag: its data still goes out,
                // then the transfer finishes.
                if (!stack.pop(tadr)) tagId = 7;
                break;
            default:
                madr = tag.addr;
                tadr += 16;
                break;
            }
            id = tagId;
            chcr = (chcr & 0xFFFF) | (tag.high << 16);
            qwc = tag.qwc;
            // A last tag without data has to finish here, as the check after the copy is reached
            // only when there is data.
            if (qwc == 0 && (id == 0 || id == 7)) finished = true;
            if (++tags >= kMaxChainTags) finished = true;
        }
        if (finished) break;
        // Whole quadwords only: with maxBytes 100 and qwc 10, n is 6, and the 4 bytes of room left
        // over end the call.
        const uint32_t n = std::min((maxBytes - done) / 16, qwc);
        if (n == 0) break;
        uint32_t off;
        const uint8_t* base = region_of(madr, off);
        const uint32_t size = region_size(madr);
        // Cut at the end of the region so that the insert does not read past it.
        const uint32_t take = off >= size ? 0 : std::min(n * 16, size - off);
        out.insert(out.end(), base + off, base + off + take);
        done += take;
        madr += take;
        qwc -= take / 16;
        if (take == 0) qwc = 0; // nothing readable there: the transfer cannot go on
        if (qwc == 0 && (normal || id == 0 || id == 7)) {
            finished = true;
            break;
        }
        if (maxBytes - done < 16) break;
    }
    store_.set(b + 0x10, madr);
    store_.set(b + 0x20, qwc);
    store_.set(b + 0x30, tadr);
    store_.set(b + 0x40, asr0);
    store_.set(b + 0x50, asr1);
    store_.set(b, (chcr & 0xFFCF) | (asp << 4));
    // Only a finished transfer completes channel 4. After a partial read toIpuActive_ stays set,
    // and the next call goes on from the stored MADR and QWC.
    if (finished) {
        toIpuActive_ = false;
        completeChannel(b, 4);
    }
    return done;
}

// Moves chain buffers into the pool until it holds kPoolSize; the rest are freed with the queue.
// Normal transfers own no buffer and are passed over.
void DmacRegisters::recycle(std::vector<PendingTransfer>& queue) {
    for (PendingTransfer& t : queue)
        if (t.data.capacity() && pool_.size() < kPoolSize) {
            t.data.clear();
            pool_.push_back(std::move(t.data));
        }
    queue.clear();
}
