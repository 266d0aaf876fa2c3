// VIF0 and VIF1 command streams: registers, UNPACK into VU data memory, microprogram uploads and starts,
// and VIF1 DIRECT to GIF PATH2. Each call interprets the whole buffer it is given.
#include "runtime/hw/vif_registers.h"

#include "runtime/hw/gif_registers.h"
#include "runtime/hw/unit_memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kStatMrk = 0x40;
constexpr uint32_t kStatDbf = 0x80;
constexpr uint32_t kStatInt = 0x800;

uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

struct Unpack {
    uint32_t vn, vl, m, usn, flg, num, writes, elements, elementSize, dataBytes, cl, wl;
};

// Works out an UNPACK's length from its command word and the CYCLE register (CL in bits 0-7, WL in
// 8-15). Both process() loops need dataBytes to find the next command, even when nothing is
// written.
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
    // A WL of 0 would divide by zero below and in write_qword().
    if (u.wl == 0) u.wl = 1;
    // With CL < WL, each group of WL writes reads just CL elements. CL 2, WL 4 and 10 writes give
    // two whole groups with 4 elements, plus min(2, 2) for the last two writes: 6.
    u.elements = u.cl >= u.wl ? u.writes : std::min(u.cl, u.writes % u.wl) + (u.writes / u.wl) * u.cl;
    static constexpr uint32_t kBits[4] = {32, 16, 8, 5};
    // Bits round up to whole bytes: three 16-bit fields take 6. The data as a whole is then padded
    // to a word, so five elements of three 8-bit fields take 15 bytes and occupy 16.
    u.elementSize = (u.vl == 3 && u.vn == 3) ? 2 : (kBits[u.vl] * (u.vn + 1) + 7) / 8;
    u.dataBytes = (u.elements * u.elementSize + 3) & ~3u;
    return u;
}

// Byte address of write i. With CL >= WL, each group of WL writes advances by CL quadwords: CL 4,
// WL 1, start 0x10 and i 2 give quadword 0x18, byte 0x180. The mask wraps the address within 16
// KB.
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

// done: go on at p; other: the caller must handle the command itself; cut: the immediate data runs
// past the buffer, so the caller stops.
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
        r[kVifCycle] = imm;
        return Step::done;
    case 0x04:
        r[kVifItop] = imm & 0x3FF;
        return Step::done;
    case 0x05:
        r[kVifMode] = imm & 3;
        return Step::done;
    case 0x07:
        r[kVifMark] = imm;
        r[kVifStat] |= kStatMrk;
        return Step::done;
    case 0x20:
        if (size - p < 4) return Step::cut;
        r[kVifMask] = load32(d + p);
        p += 4;
        return Step::done;
    case 0x30:
    case 0x31:
        if (size - p < 16) return Step::cut;
        for (int i = 0; i < 4; ++i)
            r[(cmd == 0x30 ? kVifRow : kVifCol) + i] = load32(d + p + 4 * i);
        p += 16;
        return Step::done;
    default:
        return Step::other;
    }
}

uint32_t mpg_bytes(uint32_t num) {
    return (num == 0 ? 256 : num) * 8;
}

// The bytes at an RDRAM offset, `size` cut to the end of RDRAM; null when none are there.
const uint8_t* rdram_span(UnitMemory& memory, uint32_t address, uint32_t& size) {
    const uint64_t rdramSize = memory.rdramSize();
    if (address > 0x1FFFFFF || size == 0 || !memory.rdram() || address >= rdramSize) return nullptr;
    size = static_cast<uint32_t>(std::min<uint64_t>(size, rdramSize - address));
    return memory.rdram() + address;
}

} // namespace

void Vif0Registers::reset() {
    regs_.fill(0);
    microUploads_.store(0);
}

void Vif1Registers::reset() {
    regs_.fill(0);
    // Forgets a DIRECT still owed data; otherwise the next buffer's first quadwords would go to
    // the GIF and not be read as commands.
    directRemaining_ = 0;
    directHl_ = false;
}

// Starts a program on the current TOP and ITOPS, without the buffer swap that the start commands
// in process() make first.
void Vif1Registers::startVu1At(uint32_t address) {
    memory_.startVu1(address, regs_[kVifTop], regs_[kVifItops]);
}

void Vif0Registers::processRdram(uint32_t address, uint32_t size) {
    if (const uint8_t* d = rdram_span(memory_, address, size)) process(d, size);
}

void Vif1Registers::processRdram(uint32_t address, uint32_t size) {
    if (const uint8_t* d = rdram_span(memory_, address, size)) process(d, size);
}

// Walks the buffer command by command. A command whose data is cut ends the call, and nothing is
// carried over to the next buffer.
void Vif0Registers::process(const uint8_t* d, uint32_t size) {
    if (!d || size == 0) return;
    auto& r = regs_;
    uint32_t p = 0;
    while (p + 4 <= size) {
        const uint32_t word = load32(d + p);
        const uint32_t imm = word & 0xFFFF, num = (word >> 16) & 0xFF, cmd = (word >> 24) & 0x7F;
        r[kVifCode] = word;
        if (word >> 31) r[kVifStat] |= kStatInt;
        p += 4;
        if (cmd >= 0x60) {
            const Unpack u = decode_unpack(word, r[kVifCycle]);
            if (size - p < u.dataBytes) return;
            uint8_t* vu0Data = memory_.vu0Data();
            if (u.vl == 0 && vu0Data) {
                const uint32_t start = imm & 0x3FF;
                uint32_t e = 0;
                for (uint32_t i = 0; i < u.writes && e < u.elements; ++i) {
                    if (!(u.cl >= u.wl || i % u.wl < u.cl)) continue;
                    const uint32_t at = write_qword(u, start, i);
                    // 4080 is the last quadword of a 4 KB memory; an element aimed past it is
                    // dropped but still used up.
                    if (at <= 4080)
                        std::memcpy(vu0Data + at, d + p + e * u.elementSize, (u.vn + 1) * 4);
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
            if (uint8_t* micro = memory_.vu0Micro(); at < kVu0MemorySize && micro) {
                // The copy stops at the end of micro memory, yet p moves by the full upload so
                // that the next word read is a command.
                std::memcpy(micro + at, d + p, std::min(bytes, kVu0MemorySize - at));
                microUploads_.fetch_add(1);
            }
            p += bytes;
            break;
        }
        default:
            return; // VIF0 knows no other command
        }
    }
}

void Vif1Registers::process(const uint8_t* d, uint32_t size) {
    if (!d || size == 0) return;
    if (trace_) trace_(traceUser_, d, size);
    auto& r = regs_;
    uint32_t p = 0;
    // A DIRECT cut by the end of the last buffer goes on with this one's first quadwords, whatever GIF
    // tag they are data of: the GS side keeps each path's tag state.
    if (directRemaining_) {
        // A DIRECT of 10 quadwords with 4 in its buffer leaves 6: a next buffer of 32 bytes
        // supplies 2 and returns, and a longer one after it supplies 4 and is read as commands
        // from byte 64.
        const uint32_t n = std::min(directRemaining_, size / 16);
        // Copied because the flag is cleared before the submit, and the last part must still go
        // out with its own HL setting.
        const bool hl = directHl_;
        directRemaining_ -= n;
        if (directRemaining_ == 0) directHl_ = false;
        if (n) gif_.submitPacket(2, d, n * 16, true, hl);
        if (directRemaining_) return;
        p = n * 16;
    }
    while (p + 4 <= size) {
        const uint32_t word = load32(d + p);
        const uint32_t imm = word & 0xFFFF, num = (word >> 16) & 0xFF, cmd = (word >> 24) & 0x7F;
        r[kVifCode] = word;
        if (word >> 31) r[kVifStat] |= kStatInt;
        p += 4;
        if (cmd >= 0x60) {
            const Unpack u = decode_unpack(word, r[kVifCycle]);
            if (size - p < u.dataBytes) return;
            uint8_t* mem = memory_.vu1Data();
            if (mem) {
                // FLG makes the address relative to TOPS. The mask also drops the FLG and USN
                // bits, which are still in imm: 0x8010 with TOPS 0x200 gives 0x210.
                const uint32_t start = (imm + (u.flg ? r[kVifTops] : 0)) & 0x3FF;
                const uint32_t mode = r[kVifMode];
                const bool v45 = u.vl == 3 && u.vn == 3;
                uint32_t e = 0;
                for (uint32_t i = 0; i < u.writes; ++i) {
                    const uint32_t at = write_qword(u, start, i);
                    // False on the fill cycles of CL < WL, which use up no stream data and take
                    // ROW where the mask would have asked for data.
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
                    // The mask and COL have four rows, so the fourth and later writes of a group
                    // share the last.
                    const uint32_t cyc = std::min(i % u.wl, 3u);
                    for (uint32_t f = 0; f < 4; ++f) {
                        // Two bits per field choose the source: 0 data, 1 ROW, 2 COL, 3 keep what
                        // is in memory. A low mask byte of 0xE4 gives X data, Y ROW, Z COL and
                        // leaves W alone in a group's first write.
                        uint32_t mv = u.m ? (r[kVifMask] >> (8 * cyc + 2 * f)) & 3 : 0;
                        if (!dataWrite && mv == 0) mv = 1;
                        if (mv == 0 && f >= valid) continue; // V2 and V3 leave the missing fields alone
                        uint32_t out;
                        switch (mv) {
                        case 0:
                            out = fields[f];
                            // Mode 1 adds ROW as a fixed offset; mode 2 also stores the sum back
                            // as a running total: ROW 100 with data 1, 2, 3 writes 101, 103, 106.
                            if ((mode == 1 || mode == 2) && !v45) {
                                out += r[kVifRow + f];
                                if (mode == 2) r[kVifRow + f] = out;
                            }
                            break;
                        case 1:
                            out = r[kVifRow + f];
                            break;
                        case 2:
                            out = r[kVifCol + cyc];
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
            r[kVifOfst] = imm & 0x3FF;
            // OFFSET restarts double buffering at BASE; a BASE command by itself leaves TOPS as it
            // is until the next OFFSET or program start.
            r[kVifTops] = r[kVifBase];
            r[kVifStat] &= ~kStatDbf;
            break;
        case 0x03:
            r[kVifBase] = imm & 0x3FF;
            break;
        case 0x06: {
            gif_.maskPath3((imm >> 15) & 1);
            break;
        }
        case 0x13:
            gif_.releaseHeldPath3Packets(false); // nothing while PATH3 is masked
            break;
        case 0x14:
        case 0x15:
        case 0x17: {
            // The program gets the buffer just filled, so TOP must take TOPS before TOPS flips to
            // the other one. With BASE 0x10 and OFST 0x100, the first start after OFFSET has TOP
            // 0x10 and TOPS 0x110, the second the reverse.
            r[kVifTop] = r[kVifTops];
            r[kVifItops] = r[kVifItop];
            const bool dbf = r[kVifStat] & kStatDbf;
            r[kVifTops] = (r[kVifBase] + (dbf ? 0 : r[kVifOfst])) & 0x3FF;
            r[kVifStat] ^= kStatDbf;
            memory_.startVu1(cmd == 0x17 ? 0xFFFFFFFFu : imm * 8, r[kVifTop], r[kVifItops]);
            break;
        }
        case 0x4A: {
            const uint32_t bytes = mpg_bytes(num);
            if (size - p < bytes) return;
            if (uint8_t* micro = memory_.vu1Micro(); imm < 2048 && micro) {
                const uint32_t at = imm * 8;
                const uint32_t n = std::min(bytes, kVu1MemorySize - at);
                std::memcpy(micro + at, d + p, n);
                // Must follow the copy: the attachment reads the new code back from micro memory.
                memory_.notifyVu1MicroWrite(at, n);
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
            if (have) gif_.submitPacket(2, data, have * 16, true, hl);
            p += have * 16;
            if (have < want) {
                // The rest is owed by the next process() call, so buffers must arrive in stream
                // order. Returning here also skips the PATH3 release at the end.
                directRemaining_ = want - have;
                directHl_ = hl;
                return;
            }
            break;
        }
        default:
            break; // skipped
        }
    }
    // Held PATH3 packets go out once the buffer has been read through, behind its PATH2 data.
    if (!gif_.path3Masked()) gif_.releaseHeldPath3Packets(false);
}
