// VIF0 and VIF1 command streams: registers, UNPACK into VU data memory, microprogram uploads and starts,
// and VIF1 DIRECT to GIF PATH2. Each call interprets the whole buffer it is given.
#include "runtime/hw/runtime_vu1.h"
#include "runtime/memory/guest_memory.h"

#include <algorithm>
#include <cstring>

namespace {

// Words of a VIF register block (as the hardware-register code lays them out), then ROW and COL.
enum VifWord : uint32_t {
    kStat = 0,
    kMark = 3,
    kCycle = 4,
    kMode = 5,
    kNum = 6,
    kMask = 7,
    kCode = 8,
    kItops = 9,
    kBase = 10,
    kOfst = 11,
    kTops = 12,
    kItop = 13,
    kTop = 14,
    kRow = 15,
    kCol = 19,
};
constexpr uint32_t kStatMrk = 0x40;
constexpr uint32_t kStatDbf = 0x80;
constexpr uint32_t kStatInt = 0x800;

uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

struct Unpack {
    uint32_t vn, vl, m, usn, flg, num, writes, elements, elementSize, dataBytes, cl, wl;
};

Unpack decode_unpack(uint32_t word, uint32_t cycle) {
    Unpack u{};
    u.vn = (word >> 26) & 3;
    u.vl = (word >> 24) & 3;
    u.m = (word >> 28) & 1;
    u.usn = (word >> 14) & 1;
    u.flg = (word >> 15) & 1;
    u.num = (word >> 16) & 0xFF;
    u.writes = u.num == 0 ? 256 : u.num;
    u.cl = cycle & 0xFF;
    u.wl = (cycle >> 8) & 0xFF;
    if (u.cl == 0) u.cl = 1;
    if (u.wl == 0) u.wl = 1;
    u.elements = u.cl >= u.wl ? u.writes : std::min(u.cl, u.writes % u.wl) + (u.writes / u.wl) * u.cl;
    static constexpr uint32_t kBits[4] = {32, 16, 8, 5};
    u.elementSize = (u.vl == 3 && u.vn == 3) ? 2 : (kBits[u.vl] * (u.vn + 1) + 7) / 8;
    u.dataBytes = (u.elements * u.elementSize + 3) & ~3u;
    return u;
}

uint32_t write_qword(const Unpack& u, uint32_t start, uint32_t i) {
    const uint32_t q = u.cl < u.wl ? start + i : start + (i % u.wl) + (i / u.wl) * u.cl;
    return (q * 16) & 0x3FF0;
}

// The fields of one element: `count` of them valid (1 broadcasts).
uint32_t expand(const Unpack& u, const uint8_t* e, uint32_t fields[4]) {
    if (u.vl == 3 && u.vn == 3) {
        const uint32_t v = e[0] | (uint32_t{e[1]} << 8);
        fields[0] = v & 0x1F;
        fields[1] = (v >> 5) & 0x1F;
        fields[2] = (v >> 10) & 0x1F;
        fields[3] = (v >> 15) & 1;
        return 4;
    }
    const uint32_t n = u.vn + 1;
    for (uint32_t f = 0; f < n; ++f) {
        switch (u.vl) {
        case 0:
            fields[f] = load32(e + 4 * f);
            break;
        case 1: {
            const uint16_t h = static_cast<uint16_t>(e[2 * f] | (e[2 * f + 1] << 8));
            fields[f] = u.usn ? h : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(h)));
            break;
        }
        default:
            fields[f] = u.usn ? e[f] : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(e[f])));
            break;
        }
    }
    if (n == 1) fields[1] = fields[2] = fields[3] = fields[0];
    return n == 1 ? 4 : n;
}

enum class Step { done, other, cut };

// Commands that VIF0 and VIF1 share: register writes and their immediate data.
template <typename Regs>
Step shared_command(Regs& r, uint32_t cmd, uint32_t imm, const uint8_t* d, uint32_t size, uint32_t& p) {
    switch (cmd) {
    case 0x00:
    case 0x10:
    case 0x11:
        return Step::done;
    case 0x01:
        r[kCycle] = imm;
        return Step::done;
    case 0x04:
        r[kItop] = imm & 0x3FF;
        return Step::done;
    case 0x05:
        r[kMode] = imm & 3;
        return Step::done;
    case 0x07:
        r[kMark] = imm;
        r[kStat] |= kStatMrk;
        return Step::done;
    case 0x20:
        if (size - p < 4) return Step::cut;
        r[kMask] = load32(d + p);
        p += 4;
        return Step::done;
    case 0x30:
    case 0x31:
        if (size - p < 16) return Step::cut;
        for (int i = 0; i < 4; ++i)
            r[(cmd == 0x30 ? kRow : kCol) + i] = load32(d + p + 4 * i);
        p += 16;
        return Step::done;
    default:
        return Step::other;
    }
}

uint32_t mpg_bytes(uint32_t num) {
    return (num == 0 ? 256 : num) * 8;
}

} // namespace

void PS2Memory::vu1Start(uint32_t address, uint32_t top, uint32_t itop) {
    if (vu1HooksInstalled_)
        runVu1Program(address, top, itop);
    else if (vu1Start3_)
        vu1Start3_(address, top, itop);
    else
        runtimeVu1().run(address, top, itop);
}

void PS2Memory::startVu1At(uint32_t address) {
    const auto& r = vif_[1];
    vu1Start(address, r[kTop], r[kItops]);
}

void PS2Memory::vif0Process(uint32_t address, uint32_t size) {
    if (address > 0x1FFFFFF || size == 0 || !rdram_ || address >= rdramSize_) return;
    vif0Buffer(rdram_.get() + address, static_cast<uint32_t>(std::min<uint64_t>(size, rdramSize_ - address)));
}

void PS2Memory::vif1Process(uint32_t address, uint32_t size) {
    if (address > 0x1FFFFFF || size == 0 || !rdram_ || address >= rdramSize_) return;
    vif1Buffer(rdram_.get() + address, static_cast<uint32_t>(std::min<uint64_t>(size, rdramSize_ - address)));
}

void PS2Memory::vifProcessBuffer(unsigned vif, const uint8_t* data, uint32_t size) {
    if (!data || size == 0) return;
    if (vif == 0)
        vif0Buffer(data, size);
    else
        vif1Buffer(data, size);
}

void PS2Memory::vifFifoWrite(unsigned vif, const uint8_t* quadword) {
    vifProcessBuffer(vif, quadword, 16);
}

void PS2Memory::vif0Buffer(const uint8_t* d, uint32_t size) {
    auto& r = vif_[0];
    uint32_t p = 0;
    while (p + 4 <= size) {
        const uint32_t word = load32(d + p);
        const uint32_t imm = word & 0xFFFF, num = (word >> 16) & 0xFF, cmd = (word >> 24) & 0x7F;
        r[kCode] = word;
        if (word >> 31) r[kStat] |= kStatInt;
        p += 4;
        if (cmd >= 0x60) {
            const Unpack u = decode_unpack(word, r[kCycle]);
            if (size - p < u.dataBytes) return;
            if (u.vl == 0 && vu0Data_) {
                const uint32_t start = imm & 0x3FF;
                uint32_t e = 0;
                for (uint32_t i = 0; i < u.writes && e < u.elements; ++i) {
                    if (!(u.cl >= u.wl || i % u.wl < u.cl)) continue;
                    const uint32_t at = write_qword(u, start, i);
                    if (at <= 4080)
                        std::memcpy(vu0Data_.get() + at, d + p + e * u.elementSize, (u.vn + 1) * 4);
                    ++e;
                }
            }
            p += u.dataBytes;
            continue;
        }
        const Step shared = shared_command(r, cmd, imm, d, size, p);
        if (shared == Step::cut) return;
        if (shared == Step::done) continue;
        switch (cmd) {
        case 0x13:
            break; // FLUSHA has no effect on VIF0
        case 0x4A: {
            const uint32_t bytes = mpg_bytes(num);
            if (size - p < bytes) return;
            const uint32_t at = imm * 8;
            if (at < kVu0MemorySize && vu0Micro_) {
                std::memcpy(vu0Micro_.get() + at, d + p, std::min(bytes, kVu0MemorySize - at));
                dma().vu0MicroUploads.fetch_add(1);
            }
            p += bytes;
            break;
        }
        default:
            return; // VIF0 knows no other command
        }
    }
}

void PS2Memory::releaseOnePath3Packet() {
    auto& held = dma().heldPath3;
    while (!held.empty() && held.front().empty())
        held.erase(held.begin());
    if (held.empty()) return;
    std::vector<uint8_t>& buf = held.front();
    // Up to the end of the first GIF packet whose tag has EOP set.
    size_t end = buf.size();
    for (size_t q = 0; q + 16 <= buf.size();) {
        const uint64_t lo = load64(buf.data() + q), hi = load64(buf.data() + q + 8);
        const uint64_t nloop = lo & 0x7FFF, flg = (lo >> 58) & 3;
        uint64_t nreg = (lo >> 60) & 0xF;
        if (nreg == 0) nreg = 16;
        (void)hi;
        const uint64_t data =
            flg == 0 ? nloop * nreg * 16 : (flg == 1 ? ((nloop * nreg * 8 + 15) & ~15ull) : nloop * 16);
        const uint64_t next = q + 16 + data;
        if ((lo >> 15) & 1) {
            end = static_cast<size_t>(std::min<uint64_t>(next, buf.size()));
            break;
        }
        q = static_cast<size_t>(std::min<uint64_t>(next, buf.size()));
    }
    if (gsPort_) gsPort_->submit(3, buf.data(), static_cast<uint32_t>(end), 0);
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(end));
    if (buf.empty()) held.erase(held.begin());
}

void PS2Memory::vif1Buffer(const uint8_t* d, uint32_t size) {
    if (vif1Trace_) vif1Trace_(vif1TraceUser_, d, size);
    auto& r = vif_[1];
    uint32_t p = 0;
    // A DIRECT cut by the end of the last buffer goes on with this one's first quadwords, whatever GIF
    // tag they are data of: the GS side keeps each path's tag state.
    if (vif1DirectRemaining_) {
        const uint32_t n = std::min(vif1DirectRemaining_, size / 16);
        const bool hl = vif1DirectHl_;
        vif1DirectRemaining_ -= n;
        if (vif1DirectRemaining_ == 0) vif1DirectHl_ = false;
        if (n) submitGifPacket(2, d, n * 16, true, hl);
        if (vif1DirectRemaining_) return;
        p = n * 16;
    }
    while (p + 4 <= size) {
        const uint32_t word = load32(d + p);
        const uint32_t imm = word & 0xFFFF, num = (word >> 16) & 0xFF, cmd = (word >> 24) & 0x7F;
        r[kCode] = word;
        if (word >> 31) r[kStat] |= kStatInt;
        p += 4;
        if (cmd >= 0x60) {
            const Unpack u = decode_unpack(word, r[kCycle]);
            if (size - p < u.dataBytes) return;
            uint8_t* mem = vu1DataActive_;
            if (mem) {
                const uint32_t start = (imm + (u.flg ? r[kTops] : 0)) & 0x3FF;
                const uint32_t mode = r[kMode];
                const bool v45 = u.vl == 3 && u.vn == 3;
                uint32_t e = 0;
                for (uint32_t i = 0; i < u.writes; ++i) {
                    const uint32_t at = write_qword(u, start, i);
                    const bool dataWrite = e < u.elements && (u.cl >= u.wl || i % u.wl < u.cl);
                    uint32_t fields[4] = {};
                    uint32_t valid = 0;
                    const uint8_t* elem = d + p + e * u.elementSize;
                    if (dataWrite) {
                        if (u.vl == 3 && !v45) {
                            // 5-bit formats exist only as V4-5: raw bytes, and only without mask or mode.
                            if (!u.m && (mode == 0 || mode == 3)) std::memcpy(mem + at, elem, u.elementSize);
                            ++e;
                            continue;
                        }
                        valid = expand(u, elem, fields);
                        ++e;
                    }
                    const uint32_t cyc = std::min(i % u.wl, 3u);
                    for (uint32_t f = 0; f < 4; ++f) {
                        uint32_t mv = u.m ? (r[kMask] >> (8 * cyc + 2 * f)) & 3 : 0;
                        if (!dataWrite && mv == 0) mv = 1;
                        if (mv == 0 && f >= valid) continue; // V2 and V3 leave the missing fields alone
                        uint32_t out;
                        switch (mv) {
                        case 0:
                            out = fields[f];
                            if ((mode == 1 || mode == 2) && !v45) {
                                out += r[kRow + f];
                                if (mode == 2) r[kRow + f] = out;
                            }
                            break;
                        case 1:
                            out = r[kRow + f];
                            break;
                        case 2:
                            out = r[kCol + cyc];
                            break;
                        default:
                            continue;
                        }
                        std::memcpy(mem + at + 4 * f, &out, 4);
                    }
                }
            }
            p += u.dataBytes;
            continue;
        }
        const Step shared = shared_command(r, cmd, imm, d, size, p);
        if (shared == Step::cut) return;
        if (shared == Step::done) continue;
        switch (cmd) {
        case 0x02:
            r[kOfst] = imm & 0x3FF;
            r[kTops] = r[kBase];
            r[kStat] &= ~kStatDbf;
            break;
        case 0x03:
            r[kBase] = imm & 0x3FF;
            break;
        case 0x06: {
            const bool was = path3Masked_;
            path3Masked_ = (imm >> 15) & 1;
            if (was && !path3Masked_) releaseOnePath3Packet();
            break;
        }
        case 0x13:
            if (!path3Masked_) releaseHeldPath3Packets(false);
            break;
        case 0x14:
        case 0x15:
        case 0x17: {
            r[kTop] = r[kTops];
            r[kItops] = r[kItop];
            const bool dbf = r[kStat] & kStatDbf;
            r[kTops] = (r[kBase] + (dbf ? 0 : r[kOfst])) & 0x3FF;
            r[kStat] ^= kStatDbf;
            vu1Start(cmd == 0x17 ? 0xFFFFFFFFu : imm * 8, r[kTop], r[kItops]);
            break;
        }
        case 0x4A: {
            const uint32_t bytes = mpg_bytes(num);
            if (size - p < bytes) return;
            if (imm < 2048 && vu1Micro_) {
                const uint32_t at = imm * 8;
                const uint32_t n = std::min(bytes, kVu1MemorySize - at);
                std::memcpy(vu1Micro_.get() + at, d + p, n);
                notifyVu1MicroWrite(at, n);
            }
            p += bytes;
            break;
        }
        case 0x50:
        case 0x51: {
            const bool hl = cmd == 0x51;
            const uint32_t want = imm == 0 ? 65536 : imm;
            const uint32_t have = std::min(want, (size - p) / 16);
            const uint8_t* data = d + p;
            if (have) submitGifPacket(2, data, have * 16, true, hl);
            p += have * 16;
            if (have < want) {
                vif1DirectRemaining_ = want - have;
                vif1DirectHl_ = hl;
                return;
            }
            break;
        }
        default:
            break; // skipped
        }
    }
    if (!path3Masked_) releaseHeldPath3Packets(false);
}
