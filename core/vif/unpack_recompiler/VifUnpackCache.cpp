/*
 * Generates an x86 routine for each shape of unpack it meets and keeps it for the next unpack of
 * that shape. A call builds a key from the command, the registers and the VIF's state, finds or
 * generates the routine, runs it on a padded copy of the source, then moves the VIF's address and
 * write cycle on. Each VIF has its own code region and table of chains, and both are emptied
 * together when the region fills up. Whatever a routine cannot do goes to the interpreter, so the
 * two must leave the same memory and state.
 */
#include "core/vif/unpack_recompiler/VifUnpackCache.h"

#include "common/Console.h"
#include "common/HostSys.h"
#include "common/emitter/EmitterSimd.h"
#include "core/ee/memory/EeMemory.h"
#include "core/vif/VifUnpack.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace qor::vif {
namespace {

using namespace x86;

// The limit is tested before a routine is generated, not during it, so the 0x40000 bytes above it
// must hold the longest one: 1024 bytes for each of 256 vectors.
constexpr size_t kRegionBytes = 8u << 20, kFillLimit = 0x7C0000;
constexpr u32 kBuckets = 0x10000;

// Both VIFs' code regions, one mapping of executable memory owned for the life of the process.
class CodeRegions {
public:
    // Mapping waits for the first request. After a failure base_ stays null, and the next request
    // tries again.
    u8* region(u32 idx) {
        if (!base_) map();
        return base_ ? base_ + idx * kRegionBytes : nullptr;
    }
    ~CodeRegions() {
        if (base_) area_->Unmap(base_, 2 * kRegionBytes, false);
    }

private:
    void map() {
        area_ = SharedMemoryMappingArea::Create(2 * kRegionBytes);
        if (area_) base_ = area_->Map(kNoSharedMemory, 0, area_->BasePointer(), 2 * kRegionBytes, {1, 1, 1});
        if (!base_) LogError("VIF unpack: no executable memory; unpacks run in the interpreter");
    }
    std::unique_ptr<SharedMemoryMappingArea> area_;
    u8* base_ = nullptr;
};
CodeRegions g_regions;

// Null chains mean the cache was never set up; a null writePtr after that means there is no code
// memory.
struct Cache {
    std::unique_ptr<std::vector<VifUnpackBlock>[]> chains;
    u8* writePtr = nullptr;
    u8* endPtr = nullptr;
    u32 routines = 0;
};
Cache g_cache[2];

// The source of an unpack, copied with zeros behind it: routines load 16 bytes at a time, and past its data
// an unpack reads zeros as the interpreter does.
alignas(16) thread_local u8 t_source[4096 + 32];

IndirectOperand mem(EmitterRegister base, s64 disp) {
    return MakeMemory(MakeRegDispOperand(base, disp), 16);
}

// The lanes of one mask byte with the given 2-bit code, as BLENDPS bits (x bit 0 .. w bit 3).
u32 lanes_with(u32 b, u32 code) {
    // For b 0xE4 and code 2 only lane z matches, which gives 4.
    u32 m = 0;
    for (u32 l = 0; l < 4; l++)
        if (((b >> (2 * l)) & 3) == code) m |= 1u << l;
    return m;
}

// Unrolls an unpack into straight code: the loop over vectors runs while generating, and cycles,
// masks and displacements are settled there. XMM0 holds the current vector and XMM1 a load that
// several vectors share; plan() hands out the others from XMM2 on.
class Generator {
public:
    Generator(const VifUnpackBlock& b, bool filling)
        : b_(b), fmt_(b.upkType & 15), usn_((b.upkType >> 5) & 1), masked_((b.upkType >> 4) & 1),
          filling_(filling), mode_(fmt_ == 15 ? 0 : b.mode & 3) {}

    void emit() {
        const EmitterRegister dst = ArgumentRegister(0), src = ArgumentRegister(1), rows = ArgumentRegister(2);
        dst_ = dst;
        src_ = src;
        const u32 wl = b_.wl ? b_.wl : 256, cl = b_.cl;
        // A fill takes data for CL of every WL writes; otherwise WL of every CL quadwords are
        // written and the rest skipped.
        const u32 cycle_size = filling_ ? cl : wl, block_size = filling_ ? wl : cl;
        u32 vectors = b_.num ? b_.num : 256;
        // Either way this is WL, the writes in one cycle, so no column is planned for a cycle that
        // is never reached.
        plan(filling_ ? block_size : cycle_size);
        // The rows and columns are the caller's: the EE's VIF or the VU1 thread's copy.
        EmitMovRegReg(RAX, rows);
        if (!row_.IsEmpty()) EmitSimdLoad(MOVUPS, row_, mem(RAX, 0));
        // Offset 16 reaches the columns only because maskCol directly follows maskRow in VifState.
        if (!col_[0].IsEmpty()) {
            EmitSimdLoad(MOVUPS, col_[0], mem(RAX, 16));
            for (u32 c = 1; c < 4; c++)
                if (!col_[c].IsEmpty()) EmitSimdOp2Imm(PSHUFD, col_[c], col_[0], static_cast<u8>(0x55 * c));
            // Column 0 is spread last, since the others are taken from this register while it
            // still holds all four.
            EmitSimdOp2Imm(PSHUFD, col_[0], col_[0], 0x00);
        }
        u32 cycle = 0;
        while (vectors) {
            windows();
            cycle_ = cycle;
            if (cycle < cycle_size || filling_) {
                const bool data = cycle < cycle_size;
                unpack(data);
                store();
                dest_disp_ += 16;
                if (data) {
                    src_disp_ += VifUnpackVectorBytes[fmt_];
                    advance_iteration();
                }
                vectors--;
                cycle = cycle + 1 == block_size ? 0 : cycle + 1;
            } else {
                // This step writes no vector and only jumps the gap: 3 quadwords with CL 4 and WL
                // 1.
                dest_disp_ += static_cast<s64>(block_size - cycle_size) * 16;
                cycle = 0;
            }
        }
        // The rows stay in a register throughout; MODE 2 and 3 change them, and the next unpack
        // starts from the result.
        if (mode_ >= 2) EmitSimdStore(MOVUPS, mem(RAX, 0), row_);
        EmitRet();
    }

private:
    EmitterRegister next() { return XMM(next_++); }

    void plan(u32 cycles) {
        const u32 m = b_.mask;
        // Keeps the low bit of each pair that reads 2 (column) or 1 (row): 0xE4 gives 0x10, lane
        // z, and 0x04, lane y.
        const u32 col_lanes = (m >> 1) & ~m & 0x55555555u, row_lanes = m & ~(m >> 1) & 0x55555555u;
        if (masked_ && col_lanes) {
            // One register per cycle that takes a column, each holding its column in every lane.
            col_[0] = next();
            for (u32 c = 1; c < 4; c++)
                if (cycles > c && ((col_lanes >> (8 * c)) & 0xFF)) col_[c] = next();
        }
        if ((masked_ && row_lanes) || mode_ != 0) row_ = next();
        // Needed only where a mask can keep some lanes out of the addition.
        if ((mode_ == 1 || mode_ == 2) && masked_ && m != 0) temp_ = next();
    }

    // Keeps the displacements within a signed byte.
    void windows() {
        auto fold = [](EmitterRegister r, s64& disp) {
            s64 add = 0;
            // A displacement of 0x200 becomes 0x20 in two rounds, and the register gets a single
            // add of 0x1E0.
            while (disp >= 0x80) {
                disp -= 0xF0;
                add += 0xF0;
            }
            if (add) EmitAluRegImm(x86::ADD, r, add);
        };
        fold(dst_, dest_disp_);
        fold(src_, src_disp_);
    }

    u32 mask_byte() const { return (b_.mask >> (8 * std::min(cycle_, 3u))) & 0xFF; }
    // With no lane taking source data, the blends in store() replace all of XMM0, so loading it
    // can be left out.
    bool all_lanes_masked() const { return masked_ && lanes_with(mask_byte(), 0) == 0; }
    bool skips_write() const { return masked_ && mask_byte() == 0xFF; }

    // Counts the vectors served by one load. Only data vectors advance it, so a fill vector shows
    // the element next in line, as in the interpreter.
    void advance_iteration() {
        if (fmt_ <= 2) it_ = (it_ + 1) & 3;
        else if (fmt_ == 4 || fmt_ == 5 || fmt_ == 6) it_ ^= 1;
    }

    void extend_load(EmitterRegister r, u32 width) {
        const IndirectOperand m = mem(src_, src_disp_);
        // Four elements are widened at once: 8 source bytes at 16 bits, 4 at 8 bits.
        if (width == 2) EmitPMOVxWDLoad(usn_ ? PMOVZX : PMOVSX, r, m.WithWidth(8));
        else EmitPMOVxBDLoad(usn_ ? PMOVZX : PMOVSX, r, m.WithWidth(4));
    }
    void load(EmitterRegister r, u32 width) {
        if (width == 4) EmitSimdLoad(MOVUPS, r, mem(src_, src_disp_));
        else extend_load(r, width);
    }

    // xmm0 <- the vector's lanes before mask and mode.
    void unpack(bool data) {
        (void)data;
        const u32 vn = fmt_ >> 2, vl = fmt_ & 3, width = 4 >> vl;
        if (fmt_ == 15) {
            if (all_lanes_masked()) return;
            // The colour is copied to every lane; each pair of shifts below then brings the next
            // field to the top of the low byte, and a blend keeps it in its own lane.
            EmitMOVSSLoad(XMM1, mem(src_, src_disp_).WithWidth(4));
            EmitSimdOp2Imm(PSHUFD, XMM1, XMM1, 0);
            EmitSimdShiftImm(PSLL.D, XMM1, 3);
            EmitSimdRegMove(MOVAPS_PAIR, XMM0, XMM1);
            const u8 shifts[3] = {3, 3, 7};
            for (u32 l = 1; l < 4; l++) {
                EmitSimdShiftImm(PSRL.D, XMM1, 8);
                EmitSimdShiftImm(PSLL.D, XMM1, shifts[l - 1]);
                EmitSimdOp3Imm(BLENDPS, XMM0, XMM0, XMM1, static_cast<u8>(1u << l));
            }
            // Clears what lies above the low byte: leftover fields and bits of the next colour,
            // which the 4-byte load brought along.
            EmitSimdShiftImm(PSLL.D, XMM0, 24);
            EmitSimdShiftImm(PSRL.D, XMM0, 24);
            return;
        }
        if (vn == 0) {
            // S: one load serves four vectors.
            if (it_ == 0) load(XMM1, width);
            // The load is emitted even for a masked vector, because later ones of the group read
            // XMM1. An it_ of 2 gives 0xAA, element 2 in every lane.
            if (!all_lanes_masked()) EmitSimdOp2Imm(PSHUFD, XMM0, XMM1, static_cast<u8>(it_ * 0x55));
        } else if (vn == 1) {
            // V2: one load serves two vectors.
            if (it_ == 0) load(XMM1, width);
            // 0x44 spreads elements 0 and 1 as x, y, x, y; 0xEE does so with elements 2 and 3.
            if (!all_lanes_masked()) EmitSimdOp2Imm(PSHUFD, XMM0, XMM1, it_ ? 0xEE : 0x44);
        } else {
            // V3 reads the next vector's first element into w, V4 its own four.
            if (!all_lanes_masked()) load(XMM0, width);
        }
    }

    // The order matters: rows are blended in while row_ still holds its values from before this
    // vector, and only then does MODE change the data lanes and row_.
    void store() {
        if (skips_write()) return;
        if (!masked_ && mode_ == 0) return EmitSimdStore(MOVUPS, mem(dst_, dest_disp_), XMM0);
        const u32 b = masked_ ? mask_byte() : 0;
        const u32 rows = lanes_with(b, 1), cols = lanes_with(b, 2), prot = lanes_with(b, 3);
        const u32 data = masked_ ? lanes_with(b, 0) : 0xF;
        const EmitterRegister r = XMM0;
        if (masked_ && rows) EmitSimdOp3Imm(BLENDPS, r, r, row_, static_cast<u8>(rows));
        if (masked_ && cols) EmitSimdOp3Imm(BLENDPS, r, r, col_[std::min(cycle_, 3u)], static_cast<u8>(cols));
        if (mode_ != 0 && data) {
            if (data != 0xF) {
                if (mode_ == 3) {
                    EmitSimdOp3Imm(BLENDPS, row_, row_, r, static_cast<u8>(data));
                } else {
                    // Zeros outside the data lanes let the addition leave the blended rows and
                    // columns as they are.
                    EmitSimdOp3(PXOR, temp_, temp_, temp_);
                    EmitSimdOp3Imm(BLENDPS, temp_, temp_, row_, static_cast<u8>(data));
                    EmitSimdOp3(PADDD, r, r, temp_);
                    if (mode_ == 2) EmitSimdOp3Imm(BLENDPS, row_, row_, r, static_cast<u8>(data));
                }
            } else if (mode_ == 3) {
                EmitSimdRegMove(MOVAPS_PAIR, row_, r);
            } else {
                EmitSimdOp3(PADDD, r, r, row_);
                if (mode_ == 2) EmitSimdRegMove(MOVAPS_PAIR, row_, r);
            }
        }
        // Protected lanes keep what memory holds.
        if (prot) {
            // The blend's lane mask is the instruction's last byte and is emitted on its own, so
            // nothing may come between these two calls.
            EmitSIMDImplMem(BLENDPS, r, r, mem(dst_, dest_disp_), 1);
            EmitByte(static_cast<u8>(prot));
        }
        EmitSimdStore(MOVUPS, mem(dst_, dest_disp_), r);
    }

    const VifUnpackBlock& b_;
    const u32 fmt_;
    const bool usn_, masked_, filling_;
    const u32 mode_;
    EmitterRegister dst_, src_;
    EmitterRegister row_{}, temp_{}, col_[4] = {};
    s32 next_ = 2;
    s64 dest_disp_ = 0, src_disp_ = 0;
    u32 it_ = 0, cycle_ = 0;
};

// The table itself is kept once made, so a reference to a chain survives a reset; only its entries
// go.
void reset_chains(Cache& c) {
    if (!c.chains) c.chains = std::make_unique<std::vector<VifUnpackBlock>[]>(kBuckets);
    for (u32 i = 0; i < kBuckets; i++) {
        c.chains[i].clear();
        c.chains[i].shrink_to_fit();
    }
    c.routines = 0;
}

bool invalid_format(u32 fmt) {
    return (fmt & 3) == 3 && fmt != 15;
}

// Bytes from the first write to the end of the last, with no gap after the final block: NUM 3, CL
// 4, WL 1 give 48 + 2 * 3 * 16 = 144. A clamped length still exceeds either VU memory, so such a
// shape runs in the interpreter.
u16 block_length(const VifUnpackBlock& b, bool filling) {
    const u32 n = b.num ? b.num : 256, wl = b.wl ? b.wl : 256;
    u32 len = n * 16;
    if (!filling) len += ((n + wl - 1) / wl - 1) * (b.cl - wl) * 16;
    return static_cast<u16>(std::min(len, 0xFFFFu));
}

// The routine for the shape, generated when it is new; null without code memory.
const VifUnpackBlock* find_or_generate(u32 idx, const VifUnpackBlock& key, bool filling) {
    Cache& c = g_cache[idx];
    if (!c.chains) VifDynarecReset(idx);
    if (!c.writePtr) return nullptr;
    // Command type and NUM pick the bucket; the other fields are compared along the chain.
    const u32 bucket = key.upkType * 256u + key.num;
    std::vector<VifUnpackBlock>& chain = c.chains[bucket];
    for (const VifUnpackBlock& e : chain)
        if (e.mask == key.mask && e.mode == key.mode && e.aligned == key.aligned && e.cl == key.cl && e.wl == key.wl)
            return &e;
    if (c.writePtr >= c.endPtr) {
        LogDev("VIF unpack cache reset [0x%016llX > 0x%016llX]", static_cast<unsigned long long>(
                                                                       reinterpret_cast<uintptr_t>(c.writePtr)),
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(c.endPtr)));
        // The key is the caller's own, so it outlives the entries dropped here.
        VifDynarecReset(idx);
    }
    VifUnpackBlock b = key;
    b.length = block_length(b, filling);
    // The emitter's thread state belongs to whoever else generates code on this thread: kept and restored.
    u8* const saved_ptr = GetWritePointer();
    const u8* const saved_base = GetBaseAddress();
    const CallingConvention saved_cc = GetCallingConvention();
    SetCallingConvention(HostCallingConvention());
    SetBaseAddress(nullptr);
    SetWritePointer(c.writePtr);
    b.routine = reinterpret_cast<void (*)(u32*, const u8*, u32*)>(c.writePtr);
    Generator(b, filling).emit();
    c.writePtr = GetWritePointer();
    SetWritePointer(saved_ptr);
    SetBaseAddress(saved_base);
    SetCallingConvention(saved_cc);
    std::vector<VifUnpackBlock>& fresh = c.chains[bucket];
    fresh.push_back(b);
    c.routines++;
    if (fresh.size() >= 4) LogDevWarning("VIF unpack: bucket 0x%04x has %d routines", bucket, static_cast<int>(fresh.size()));
    // Valid until this chain grows or the cache is reset, so the caller must use it at once.
    return &fresh.back();
}
} // namespace

// New code overwrites the old from the region's start, so no routine pointer from before may be
// called afterwards.
void VifDynarecReset(u32 idx) {
    Cache& c = g_cache[idx];
    reset_chains(c);
    c.writePtr = g_regions.region(idx);
    c.endPtr = c.writePtr ? c.writePtr + kFillLimit : nullptr;
    LogDev("VIF unpack cache reset");
}

u32 VifDynarecRoutines(u32 idx) {
    return g_cache[idx].routines;
}

// Moves the write position to the limit: known shapes still run, and the next new one forces a
// reset.
void VifDynarecFillRegion(u32 idx) {
    if (!g_cache[idx].chains) VifDynarecReset(idx);
    g_cache[idx].writePtr = g_cache[idx].endPtr;
}

void VifDynarecUnpack(const VifUnpackContext& ctx, const u8* src, u32 bytes, bool filling) {
    const u32 idx = ctx.idx;
    VifState& v = *ctx.vif;
    const u32 code = ctx.code, cmd = code >> 24, mode = ctx.mode & 3;
    const u32 fmt = cmd & 0xF;
    VifUnpackBlock key{};
    key.upkType = static_cast<u8>(((v.unpackUsn ? 32u : 0u) + (cmd & 0x1F)) & 0xFF);
    key.num = static_cast<u8>((code >> 16) & 0xFF);
    // A plain unpack without the mask bit does not depend on MASK, so a zero here lets it share
    // one routine.
    key.mask = (filling || (cmd & 0x10)) ? ctx.mask : 0;
    key.mode = static_cast<u8>(mode);
    key.aligned = static_cast<u8>(fmt == 9 ? v.unpackAlign : v.unpackAlign & 1);
    const u32 cycle = ctx.cycle;
    key.cl = static_cast<u8>(cycle & 0xFF);
    key.wl = static_cast<u8>((cycle >> 8) & 0xFF);
    const u32 start = v.tagAddr & (idx ? 0x3FF0 : 0xFF0), size = VuMemBytes(idx);
    const VifUnpackBlock* b = invalid_format(fmt) ? nullptr : find_or_generate(idx, key, filling);
    // A routine writes straight on and cannot wrap, so an unpack that would pass the end of VU
    // memory is left to the loops, which mask each address.
    if (!b || start + b->length > size) {
        VifUnpackInterpret(ctx, src, bytes, filling);
        return;
    }
    const u32 n = std::min<u32>(bytes, 4096);
    std::memcpy(t_source, src, n);
    std::memset(t_source + n, 0, 32);
    // This changes only VU memory and the rows; the VIF's address and cycle still have to follow.
    b->routine(reinterpret_cast<u32*>(ctx.mem + start), t_source, v.maskRow);
    // The routine leaves the write position where the interpreter would.
    const u32 num = b->num ? b->num : 256, wl = b->wl ? b->wl : 256;
    if (filling) {
        v.tagAddr += num * 16;
        v.unpackCl = num % wl;
    } else {
        const u32 blocks = num / wl, rest = num % wl;
        // NUM 5 with CL 4 and WL 2 is two blocks of 64 bytes plus one vector: 144 bytes on, with
        // unpackCl at 1.
        v.tagAddr += blocks * b->cl * 16 + rest * 16;
        v.unpackCl = rest;
    }
    *ctx.num = 0;
}

} // namespace qor::vif
