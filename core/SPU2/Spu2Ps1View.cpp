// The PS1 sound processor's registers (0x1F801C00-0x1F801DFF) on core 0. PS1 addresses count 8-byte units:
// a written address becomes halfwords x 4, above the PS2 driver's area when it is 0x200 or more.
#include "core/SPU2/Spu2CoreState.h"

#include "core/iop/dma/IopDma.h"

#include "spu2/dma/spu2_interrupts.h"
#include "spu2/registers/register_decoder.h"
#include "spu2/voices/envelope.h"
#include "spu2/voices/volume_slide.h"

using namespace qor_spu2;

namespace {

constexpr u32 kSpu2Window = 0x1F900000;
// write_data invalidates cached blocks from this halfword address on.
constexpr u32 kFirstCachedWord = 0x2800;

u32 from_ps1_address(u16 value) {
    // 0x1FF becomes 0x7FC, while 0x200 becomes 0x800 + 0xC0000 = 0xC0800. The largest value,
    // 0xFFFF, gives 0xFFFFC.
    return (u32{value} << 2) + (value >= 0x200 ? 0xC0000u : 0u);
}
u16 to_ps1_address(u32 address) {
    // The cast also removes the added area: 0xC4000 >> 2 is 0x31000, which is cut to 0x1000, the
    // value once written. The low two bits of the address are lost.
    return static_cast<u16>(address >> 2);
}

// A PS1 register that is a PS2 register of core 0 written the same way.
void as_spu2(u32 offset, u16 value) {
    // Going through the PS2 register write gives the PS1 register the same effects without
    // repeating them here.
    spu2WriteRegister(spu2Hardware(), kSpu2Window + offset, value);
}

void write_voice(Spu2Voice& v, u32 field, u16 value) {
    switch (field) {
    case 0x0: spu2SetVolumeRegister(v.volLeft, value); break;
    case 0x2: spu2SetVolumeRegister(v.volRight, value); break;
    case 0x4: v.pitch = value; break;
    case 0x6: v.startAddr = from_ps1_address(value); break;
    case 0x8:
        v.envelope.adsr1 = value;
        // The phases are derived from both ADSR registers, so a write to either one rebuilds the
        // table.
        spu2UpdateEnvelopeTable(v.envelope);
        break;
    case 0xA:
        v.envelope.adsr2 = value;
        spu2UpdateEnvelopeTable(v.envelope);
        break;
    case 0xC: v.envelope.level = value; break;
    case 0xE: v.loopAddr = from_ps1_address(value); break;
    default: break;
    }
}

u16 read_voice(const Spu2Voice& v, u32 field, u32 a) {
    switch (field) {
    case 0x0: return v.volLeft.reg;
    case 0x2: return v.volRight.reg;
    case 0x4: return v.pitch;
    case 0x6: return to_ps1_address(v.startAddr);
    case 0x8: return v.envelope.adsr1;
    case 0xA: return v.envelope.adsr2;
    case 0xC: return static_cast<u16>(v.envelope.level);
    case 0xE: return to_ps1_address(v.loopAddr);
    // An odd offset names no register of the voice and is answered from the raw page; a is passed
    // in just for this.
    default: return Spu2RawRead(a & 0x1FFF);
    }
}

// The PS1 data port: an interrupt address at or below the transfer address fires.
void write_data(u16 value) {
    Spu2Instance& s = spu2Hardware();
    Spu2Core& c = s.cores[0];
    // The transfer restarts from TSA with each access, so a TSA written between two accesses takes
    // effect at once.
    c.activeTsa = c.TSA;
    if (c.irqEnable && c.IRQA <= c.activeTsa) spu2RaiseIrq(s, 0);
    const u32 a = c.activeTsa & kAddressMask;
    // The decoded copy of this block no longer matches once the halfword changes. Address 0xC4005
    // drops entry 0x18800, which covers 0xC4000 to 0xC4007.
    if (a >= kFirstCachedWord) s.blockCache[a >> 3].valid = 0;
    s.soundRam[a] = static_cast<int16_t>(value);
    // Both addresses move on by one halfword and wrap at the end of sound RAM, ready for the next
    // access to the port.
    c.TSA = c.activeTsa = (c.activeTsa + 1) & kAddressMask;
}

// Reading has a side effect: it advances the same transfer address that write_data uses, so two
// reads in a row give two successive halfwords.
u16 read_data() {
    Spu2Instance& s = spu2Hardware();
    Spu2Core& c = s.cores[0];
    c.activeTsa = c.TSA;
    const u16 v = static_cast<u16>(s.soundRam[c.activeTsa & kAddressMask]);
    c.TSA = c.activeTsa = (c.activeTsa + 1) & kAddressMask;
    return v;
}

// 0x1DC4-0x1DD2 and 0x1DFC-0x1DFE: the reverb's coefficients.
int coefficient_of(u32 a) {
    // The PS1 addresses do not follow the order of the PS2 indices throughout, so each is named.
    // The -1 sends Spu2WritePs1 on to its remaining registers.
    switch (a) {
    case 0x1DC4: return IIR_VOL;
    case 0x1DC6: return COMB1_VOL;
    case 0x1DC8: return COMB2_VOL;
    case 0x1DCA: return COMB3_VOL;
    case 0x1DCC: return COMB4_VOL;
    case 0x1DCE: return WALL_VOL;
    case 0x1DD0: return APF1_VOL;
    case 0x1DD2: return APF2_VOL;
    case 0x1DFC: return IN_VOL_L;
    case 0x1DFE: return IN_VOL_R;
    default: return -1;
    }
}

void set_reverb_address(Spu2Core& c, int which, u16 value) {
    // Scaled like other PS1 addresses but without the 0xC0000 that from_ps1_address adds: 0x200
    // becomes 0x800.
    c.reverbAddr[which] = u32{value} << 2;
    // The counter moves with each address set here, as it does when a save state replaces the
    // addresses.
    ++c.reverbAddrWrites;
}

} // namespace

// Sorts an address by range first, then by single register, and finally stores the value in the
// raw page whichever branch took it. The reverb range 0x1DD4 to 0x1DFA maps by position, so 0x1DD8
// is SAME_DST_L + 2.
void Spu2WritePs1(u32 address, u16 value) {
    const u32 a = address & 0xFFFF;
    Spu2Core& c = spu2Hardware().cores[0];
    if (a >= 0x1C00 && a < 0x1D80) {
        // Voices are 16 bytes apart: 0x1C36 is voice 3, field 6, its start address. The range ends
        // after voice 23.
        write_voice(c.voices[(a >> 4) - 0x1C0], a & 0xF, value);
    } else if (a >= 0x1DD4 && a <= 0x1DFA) {
        // Twenty address registers from the same-side destination on, in the PS2 registers' order.
        set_reverb_address(c, SAME_DST_L + static_cast<int>((a - 0x1DD4) / 2), value);
    } else if (const int k = coefficient_of(a); k >= 0) {
        c.reverbCoef[k] = static_cast<int16_t>(value);
    } else {
        switch (a) {
        case 0x1D80: as_spu2(0x760, value); break;
        case 0x1D82: as_spu2(0x762, value); break;
        case 0x1D84: as_spu2(0x764, value); break;
        case 0x1D86: as_spu2(0x766, value); break;
        case 0x1D88: as_spu2(0x1A0, value); break;
        case 0x1D8A: as_spu2(0x1A2, value); break;
        case 0x1D8C: as_spu2(0x1A4, value); break;
        case 0x1D8E: as_spu2(0x1A6, value); break;
        case 0x1D90: as_spu2(0x180, value); break;
        case 0x1D92: as_spu2(0x182, value); break;
        case 0x1D94: as_spu2(0x184, value); break;
        case 0x1D96: as_spu2(0x186, value); break;
        case 0x1D98:
            // The PS1 has one reverb switch per voice where the PS2 has one for each side, so both
            // sides get the same value.
            as_spu2(0x18C, value);
            as_spu2(0x194, value);
            break;
        case 0x1D9A:
            as_spu2(0x18E, value);
            as_spu2(0x196, value);
            break;
        case 0x1DA2: c.effectsStart = from_ps1_address(value); break;
        case 0x1DA4: c.IRQA = from_ps1_address(value); break;
        case 0x1DA6: c.TSA = from_ps1_address(value); break;
        case 0x1DA8: write_data(value); break;
        case 0x1DAA: as_spu2(0x19A, value); break;
        case 0x1DAC: spu2CoreState().ps1TransferControl = value; break;
        case 0x1DC0: set_reverb_address(c, APF1_SIZE, value); break;
        case 0x1DC2: set_reverb_address(c, APF2_SIZE, value); break;
        default: break;
        }
    }
    // Done for unhandled addresses too, which lets the default case of Spu2ReadPs1 return what was
    // last written there.
    Spu2RawWrite(a & 0x1FFF, value);
}

u16 Spu2ReadPs1(u32 address) {
    const u32 a = address & 0xFFFF;
    const Spu2Core& c = spu2Hardware().cores[0];
    // The voice range is split as in Spu2WritePs1, so a register reads back from the voice it was
    // written to.
    if (a >= 0x1C00 && a < 0x1D80) return read_voice(c.voices[(a >> 4) - 0x1C0], a & 0xF, a);
    switch (a) {
    // Gives the current level, which a slide may have moved, and not the register value that
    // started it.
    case 0x1D80: return static_cast<u16>(c.masterLeft.level);
    case 0x1D82: return static_cast<u16>(c.masterRight.level);
    case 0x1D84: return static_cast<u16>(c.EVOL[0]);
    case 0x1D86: return static_cast<u16>(c.EVOL[1]);
    case 0x1D88:
    case 0x1D8A:
    case 0x1D8C:
    // The key-on and key-off registers read as 0 instead of the last value written.
    case 0x1D8E: return 0;
    case 0x1D90: return static_cast<u16>(c.PMON);
    // The 24 voice bits are split over two halfwords: voice 17 is bit 1 of this upper one.
    case 0x1D92: return static_cast<u16>(c.PMON >> 16);
    case 0x1D94: return static_cast<u16>(c.NON);
    case 0x1D96: return static_cast<u16>(c.NON >> 16);
    // The left side answers for both, since a PS1 write gives the two sides the same bits.
    case 0x1D98: return static_cast<u16>(c.VMIXEL);
    case 0x1D9A: return static_cast<u16>(c.VMIXEL >> 16);
    case 0x1D9C: return static_cast<u16>(c.ENDX);
    case 0x1D9E: return static_cast<u16>(c.ENDX >> 16);
    case 0x1DA2: return to_ps1_address(c.effectsStart);
    case 0x1DA4: return to_ps1_address(c.IRQA);
    case 0x1DA6: return to_ps1_address(c.TSA);
    case 0x1DA8: return read_data();
    case 0x1DAA: return c.ATTR;
    case 0x1DAC: return spu2CoreState().ps1TransferControl;
    case 0x1DAE: return c.STATX;
    default: return Spu2RawRead(a & 0x1FFF);
    }
}
