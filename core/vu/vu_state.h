#pragma once
// The register record of one vector unit and the pipeline state the step routine keeps beside it.

#include "common/Types.h"

namespace qor::vu {

inline constexpr u32 kVu0MemSize = 0x1000;
inline constexpr u32 kVu1MemSize = 0x4000;

// Special registers in the VI array.
enum VuSpecialReg : u32 {
    REG_STATUS_FLAG = 16,
    REG_MAC_FLAG = 17,
    REG_CLIP_FLAG = 18,
    REG_R = 20,
    REG_I = 21,
    REG_Q = 22,
    REG_P = 23,
    REG_TPC = 26,
    REG_CMSAR0 = 27,
    REG_FBRST = 28,
    REG_VPU_STAT = 29,
    REG_CMSAR1 = 31,
};

// Usage-mask bits without a VI slot of their own.
inline constexpr u32 kUsageAcc = 1u << 19;
inline constexpr u32 kUsageVf0 = 1u << 24;

enum class VuPipeKind : u8 { None = 0, Fmac = 1, Fdiv = 2, Efu = 3, Ialu = 4, Branch = 5, XgKick = 6 };

struct VuRegUsage {
    VuPipeKind pipe;
    u8 vf_write;
    u8 vf_write_comps;
    u8 read0_comps;
    u8 read1_comps;
    u8 vf_read0;
    u8 vf_read1;
    u32 vi_write;
    u32 vi_read;
    s32 cycles;
};

union VuVector {
    float f[4];
    u32 u[4];
    s32 s[4];
};
static_assert(sizeof(VuVector) == 16);

struct VuFmacEntry {
    u8 reg_upper, comps_upper, reg_lower, comps_lower;
    u32 vi_write;
    u64 start;
    u32 latency;
    u32 mac, status, clip;
};

struct VuFdivSlot {
    bool enable;
    u64 start;
    u32 latency;
    u32 q;
    u32 status;
};

struct VuEfuSlot {
    bool enable;
    u64 start;
    u32 latency;
    u32 p;
};

struct VuIaluEntry {
    u32 mask;
    u64 start;
    u32 latency;
};

class VuGlue;

struct VuState {
    VuVector VF[32];
    VuVector VI[32];  // low word of each slot holds the value
    VuVector ACC;
    VuVector pending_q;
    VuVector pending_p;
    u64 cycle;
    u32 run_flags;
    u32 code;
    u32 start_pc;
    s32 branch;
    u32 branch_pc;
    u32 delay_branch_pc;
    bool take_delay_branch;
    u32 ebit;
    u32 micro_macflags[4];
    u32 micro_clipflags[4];
    u32 micro_statusflags[4];
    u32 macflag;
    u32 statusflag;
    u32 clipflag;
    u64 next_block_cycles;
    u8* Mem;
    u8* Micro;
    u32 xgkick_addr;
    u32 xgkick_diff;
    u32 xgkick_size_remaining;
    u64 xgkick_last_cycle;
    u32 xgkick_cycle_count;
    u32 xgkick_enable;
    u32 xgkick_end_packet;
    u32 xgkick_sent;  // bytes of the current packet sent so far
    u8 vi_backup_cycles;
    u32 vi_old_value;
    u32 vi_reg;

    VuFmacEntry fmac[4];
    u32 fmac_write_pos, fmac_read_pos, fmac_count;
    VuFdivSlot fdiv;
    VuEfuSlot efu;
    VuIaluEntry ialu[4];
    u32 ialu_write_pos, ialu_read_pos, ialu_count;

    // Binding of this record: its unit, the other unit's record (VU0 reaches VU1's registers, VU1 reaches
    // VPU-STAT in VU0's) and the surrounding machine.
    u32 unit;
    VuState* other;
    VuGlue* glue;

    bool is_vu1() const { return unit == 1; }
    u32 mem_mask() const { return unit ? kVu1MemSize - 1 : kVu0MemSize - 1; }
    u32& vpu_stat() { return (unit ? other : this)->VI[REG_VPU_STAT].u[0]; }
};

// What the unit needs of the machine around it.
class VuGlue {
public:
    virtual ~VuGlue() = default;
    // TOP and ITOP of the unit's VIF.
    virtual u32 vif_top() = 0;
    virtual u32 vif_itop(u32 unit) = 0;
    // Interrupt line 6 (VU0) or 7 (VU1).
    virtual void raise_interrupt(u32 line) = 0;
    // Size of the next GIF tag with its data at a byte offset of VU1 data memory, bit 31 set when the tag
    // ends the packet; 0 when the packet would not fit in the memory.
    virtual u32 gif_packet_size(const u8* mem, u32 offset) = 0;
    // A piece of GIF data on path 1.
    virtual void gif_send(const u8* data, u32 bytes) = 0;
    // A packet that does not fit in VU1 data memory was given up.
    virtual void gif_packet_dropped() = 0;
    // Whether VU1's registers may still change under VU0 (`vu0` asks): VU1 busy, VPU_STAT bit 8, unless the
    // machine knows more (VU1 on a thread of its own).
    virtual bool vu1_busy(const VuState& vu0) { return vu0.VI[REG_VPU_STAT].u[0] & 0x100; }
    // Called before VU0 touches VU1's registers while VU1 is busy: returns once VU1 has stopped.
    virtual void wait_vu1_stopped() = 0;
    // VU1's XGKICK sent the last quadword of its packet: a VIF1 waiting for the GIF looks again.
    virtual void xgkick_done() {}
};

// Bits of the dest field and component masks: x 8, y 4, z 2, w 1.
inline constexpr u32 dest_of(u32 code) { return (code >> 21) & 15; }
inline constexpr u32 ft_of(u32 code) { return (code >> 16) & 31; }
inline constexpr u32 fs_of(u32 code) { return (code >> 11) & 31; }
inline constexpr u32 fd_of(u32 code) { return (code >> 6) & 31; }
inline constexpr u32 it_of(u32 code) { return (code >> 16) & 15; }
inline constexpr u32 is_of(u32 code) { return (code >> 11) & 15; }
inline constexpr u32 id_of(u32 code) { return (code >> 6) & 15; }
inline constexpr u32 bc_of(u32 code) { return code & 3; }
inline constexpr u32 fsf_of(u32 code) { return (code >> 21) & 3; }
inline constexpr u32 ftf_of(u32 code) { return (code >> 23) & 3; }
inline constexpr s32 imm11_of(u32 code) { return s32(code << 21) >> 21; }
inline constexpr u32 comp_bit(u32 component) { return 8u >> component; }

}  // namespace qor::vu
