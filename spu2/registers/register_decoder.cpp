/*
 * Turns halfword reads and writes in the register window into accesses to the instance's state.
 * Reading and writing both use address bits 1 to 10 as an index into the register map, whose entry
 * gives a kind, a core and an item, and then switch on the kind. Values wider than 16 bits are
 * reached as a high and a low half. Writes also bring derived state up to date, such as voice
 * gates, noise flags and the play mode, so setting a raw register field elsewhere would leave the
 * two out of step. Neither direction checks the window or the open flag or catches up the clock;
 * the C exports do so before they call.
 */
#include "spu2/registers/register_decoder.h"

#include "spu2/dma/spu2_dma.h"
#include "spu2/registers/register_map.h"
#include "spu2/voices/envelope.h"
#include "spu2/voices/volume_slide.h"

namespace qor_spu2 {
namespace {

uint16_t low(uint32_t v) { return static_cast<uint16_t>(v); }
uint16_t high(uint32_t v) { return static_cast<uint16_t>(v >> 16); }
void setLow(uint32_t& v, uint16_t value) { v = (v & 0xFFFF0000u) | value; }
void setHigh(uint32_t& v, uint16_t value) { v = (v & 0xFFFFu) | (uint32_t{value} << 16); }
// Gives 0 or -1, that is all bits clear or all set, so a gate works as an AND mask: gate(0x800,
// 11) is -1.
int32_t gate(uint32_t bits, uint32_t bit) { return -static_cast<int32_t>((bits >> bit) & 1); }

// `item` must be 0 to 6, as nothing checks it here; the order of the list must match the items in
// the register map.
uint16_t* spdifField(SpdifRegisters& r, uint32_t item) {
    uint16_t* fields[7] = {&r.OUT, &r.IRQINFO, &r.R7C4, &r.MODE, &r.MEDIA, &r.R7CA, &r.PROTECT};
    return fields[item];
}

// The tests run in order of priority, so bit 2 of OUT beats bit 8, and bit 8 beats bit 5: OUT
// 0x104 gives 8, OUT 0x100 gives 2 or 4 by bit 1 of MODE, and OUT 0x20 gives 1.
void updatePlayMode(Spu2Instance& s) {
    const uint16_t out = s.spdif.OUT;
    if (out & 0x4)
        s.playMode = 8;
    else if (out & 0x100)
        s.playMode = (s.spdif.MODE & 0x2) ? 2 : 4;
    else
        s.playMode = (out >> 5) & 1;
}

// A VMIX half: the gates follow the written bits when the mask changed.
void writeVoiceMix(Spu2Core& c, uint32_t& mask, bool highHalf, uint16_t value, int32_t Spu2Voice::* gateOf) {
    // `gateOf` picks which of a voice's gates this mask drives. An unchanged mask returns early,
    // so code that sets a mask by another route must set the gates too. In the high half only bits
    // 0 to 7 have voices: 0x0005 opens voices 16 and 18 and shuts the other six, while bits 8 to
    // 15 are merely stored.
    const uint32_t old = mask;
    highHalf ? setHigh(mask, value) : setLow(mask, value);
    if (mask == old) return;
    const uint32_t first = highHalf ? 16 : 0;
    const uint32_t count = highHalf ? 8 : 16;
    for (uint32_t i = 0; i < count; ++i) c.voices[first + i].*gateOf = gate(value, i);
}

void writeMmix(Spu2Core& c, uint16_t value) {
    // The value is kept whole for reading back; the mask below touches only the gates. On core 0 a
    // write of 0xFFF reads back as 0xFFF but opens just the eight gates of bits 4 to 11.
    c.MMIX = value;
    // Core 0 has no external input: its external gates stay shut.
    const uint32_t v = value & (c.index == 0 ? 0xFF0u : 0xFFFu);
    c.dryGate.voicesLeft = gate(v, 11);
    c.dryGate.voicesRight = gate(v, 10);
    c.wetGate.voicesLeft = gate(v, 9);
    c.wetGate.voicesRight = gate(v, 8);
    c.dryGate.inputLeft = gate(v, 7);
    c.dryGate.inputRight = gate(v, 6);
    c.wetGate.inputLeft = gate(v, 5);
    c.wetGate.inputRight = gate(v, 4);
    c.dryGate.externalLeft = gate(v, 3);
    c.dryGate.externalRight = gate(v, 2);
    c.wetGate.externalLeft = gate(v, 1);
    c.wetGate.externalRight = gate(v, 0);
}

void writeAttr(Spu2Instance& s, Spu2Core& c, uint16_t value) {
    // The old mode and enable are saved before they are overwritten, since the steps below act on
    // their changes.
    const uint8_t oldDmaMode = c.dmaMode;
    const uint8_t oldIrqEnable = c.irqEnable;
    c.ATTR = value;
    c.dmaMode = (value >> 4) & 3;
    c.irqEnable = (value >> 6) & 1;
    // One bit per core gathers the interrupt enables of both cores: clear this core's bit, then
    // put in the new one.
    s.irqEnabledCores = static_cast<uint8_t>((s.irqEnabledCores & ~(1u << c.index)) | (c.irqEnable << c.index));
    c.fxEnable = (value >> 7) & 1;
    c.noiseClock = (value >> 8) & 0x3F;
    // Bit 0x80 of STATX is set when the DMA mode leaves zero, and not again on a change from one
    // nonzero mode to another. With the mode at zero it is cleared, unless bit 0x400 is set.
    if (c.dmaMode != 0 && oldDmaMode == 0)
        c.STATX |= 0x80;
    else if (c.dmaMode == 0 && !(c.STATX & 0x400))
        c.STATX &= ~0x80;
    // Every ATTR write reloads the working address, even with the DMA mode unchanged. Writing TSA
    // alone changes only the TSA field.
    c.activeTsa = c.TSA;
    // Turning the enable off also withdraws this core's pending flag, bit 2 for core 0 or bit 3
    // for core 1, which qor_spu2_write16 returns.
    if (oldIrqEnable && !c.irqEnable) s.spdif.IRQINFO &= ~static_cast<uint16_t>(4u << c.index);
}

void setModulation(Spu2Core& c, uint16_t value, bool highHalf) {
    if (highHalf) {
        for (uint32_t i = 0; i < 8; ++i) c.voices[16 + i].modulated = (value >> i) & 1;
    } else {
        // Starts at 1 because voice 0 has no voice before it to be modulated by; its bit still
        // reads back from PMON.
        for (uint32_t i = 1; i < 16; ++i) c.voices[i].modulated = (value >> i) & 1;
    }
}

void setNoise(Spu2Core& c, uint16_t value, bool highHalf) {
    const uint32_t first = highHalf ? 16 : 0;
    const uint32_t count = highHalf ? 8 : 16;
    for (uint32_t i = 0; i < count; ++i) c.voices[first + i].noise = (value >> i) & 1;
}

} // namespace

uint16_t spu2ReadRegister(Spu2Instance& s, uint32_t address) {
    // Bit 0 falls away, so an odd address reaches the same register as the even one below it:
    // 0x1F9001A0 and 0x1F9001A1 both give index 0xD0.
    const uint32_t index = (address >> 1) & 0x3FF;
    const RegEntry& e = spu2RegisterMap()[index];
    Spu2Core& c = s.cores[e.core];
    // The remainder keeps this reference in range for kinds whose item is not a voice, such as a
    // reverb address; those cases never use it.
    const Spu2Voice& v = c.voices[e.item % kVoicesPerCore];
    switch (e.kind) {
    case Reg::Plain: return s.regBacking[index];
    case Reg::VolL: return v.volLeft.reg;
    case Reg::VolR: return v.volRight.reg;
    case Reg::Pitch: return v.pitch;
    case Reg::Adsr1: return v.envelope.adsr1;
    case Reg::Adsr2: return v.envelope.adsr2;
    case Reg::Envx: return low(static_cast<uint32_t>(v.envelope.level));
    case Reg::VolxL: return low(static_cast<uint32_t>(v.volLeft.level));
    case Reg::VolxR: return low(static_cast<uint32_t>(v.volRight.level));
    case Reg::SsaH: return high(v.startAddr);
    case Reg::SsaL: return low(v.startAddr);
    case Reg::LsaxH: return high(v.loopAddr);
    case Reg::LsaxL: return low(v.loopAddr);
    case Reg::NaxH: return high(v.nextAddr);
    case Reg::NaxL: return low(v.nextAddr);
    case Reg::Pmon0: return low(c.PMON);
    case Reg::Pmon1: return high(c.PMON);
    case Reg::Non0: return low(c.NON);
    case Reg::Non1: return high(c.NON);
    case Reg::VmixL0: return low(c.VMIXL);
    case Reg::VmixL1: return high(c.VMIXL);
    case Reg::VmixEL0: return low(c.VMIXEL);
    case Reg::VmixEL1: return high(c.VMIXEL);
    case Reg::VmixR0: return low(c.VMIXR);
    case Reg::VmixR1: return high(c.VMIXR);
    case Reg::VmixER0: return low(c.VMIXER);
    case Reg::VmixER1: return high(c.VMIXER);
    case Reg::Mmix: return c.MMIX;
    case Reg::Attr: return c.ATTR;
    case Reg::IrqaH: return high(c.IRQA);
    case Reg::IrqaL: return low(c.IRQA);
    // Reads back the key-on bits still pending, not the voices that are sounding.
    case Reg::Kon0: return low(c.pendingKeyOn);
    case Reg::Kon1: return high(c.pendingKeyOn);
    case Reg::Koff0: return low(c.pendingKeyOff);
    case Reg::Koff1: return high(c.pendingKeyOff);
    case Reg::TsaH: return high(c.TSA);
    case Reg::TsaL: return low(c.TSA);
    case Reg::Data: return s.regBacking[index];
    case Reg::Admas: return c.ADMAS;
    case Reg::EsaH: return high(c.effectsStart);
    case Reg::EsaL: return low(c.effectsStart);
    case Reg::ReverbAddrH: return high(c.reverbAddr[e.item]);
    case Reg::ReverbAddrL: return low(c.reverbAddr[e.item]);
    case Reg::EeaH: return high(c.effectsEnd);
    case Reg::EeaL: return low(c.effectsEnd);
    case Reg::Endx0: return low(c.ENDX);
    case Reg::Endx1: return high(c.ENDX);
    case Reg::Statx: return c.STATX;
    case Reg::MvolL: return c.masterLeft.reg;
    case Reg::MvolR: return c.masterRight.reg;
    case Reg::EvolL: return low(static_cast<uint32_t>(c.EVOL[0]));
    case Reg::EvolR: return low(static_cast<uint32_t>(c.EVOL[1]));
    case Reg::AvolL: return low(static_cast<uint32_t>(c.AVOL[0]));
    case Reg::AvolR: return low(static_cast<uint32_t>(c.AVOL[1]));
    case Reg::BvolL: return low(static_cast<uint32_t>(c.BVOL[0]));
    case Reg::BvolR: return low(static_cast<uint32_t>(c.BVOL[1]));
    case Reg::MvolxL: return low(static_cast<uint32_t>(c.masterLeft.level));
    case Reg::MvolxR: return low(static_cast<uint32_t>(c.masterRight.level));
    case Reg::ReverbCoef: return static_cast<uint16_t>(c.reverbCoef[e.item]);
    case Reg::Spdif: return *spdifField(s.spdif, e.item);
    }
    // Reached only by a kind without a case above.
    return 0;
}

void spu2WriteRegister(Spu2Instance& s, uint32_t address, uint16_t value) {
    const uint32_t index = (address >> 1) & 0x3FF;
    const RegEntry& e = spu2RegisterMap()[index];
    Spu2Core& c = s.cores[e.core];
    Spu2Voice& v = c.voices[e.item % kVoicesPerCore];
    switch (e.kind) {
    case Reg::Plain: s.regBacking[index] = value; break;
    case Reg::VolL: spu2SetVolumeRegister(v.volLeft, value); break;
    case Reg::VolR: spu2SetVolumeRegister(v.volRight, value); break;
    case Reg::Pitch: v.pitch = value; break;
    case Reg::Adsr1:
        // The table is brought up to date after either half, so the two ADSR registers can be
        // written in any order.
        v.envelope.adsr1 = value;
        spu2UpdateEnvelopeTable(v.envelope);
        break;
    case Reg::Adsr2:
        v.envelope.adsr2 = value;
        spu2UpdateEnvelopeTable(v.envelope);
        break;
    case Reg::Envx: v.envelope.level = value; break;
    // These writes are dropped. The volume levels can be read but not set from here, and the low
    // half of the effects end keeps its value.
    case Reg::VolxL:
    case Reg::VolxR:
    case Reg::EeaL:
    case Reg::MvolxL:
    case Reg::MvolxR: break;
    // Voice addresses are 20 bits in steps of 8 words: the high register gives bits 16 to 19 and
    // the low one bits 3 to 15. Writing 3 here turns 0x12348 into 0x32348.
    case Reg::SsaH: v.startAddr = ((value & 0xFu) << 16) | (v.startAddr & 0xFFF8); break;
    case Reg::SsaL: v.startAddr = (v.startAddr & 0xF0000) | (value & 0xFFF8u); break;
    case Reg::LsaxH:
        v.loopAddr = ((value & 0xFu) << 16) | (v.loopAddr & 0xFFF8);
        // Either half marks the loop address as set by register.
        v.fixedLoop = 1;
        break;
    case Reg::LsaxL:
        v.loopAddr = (v.loopAddr & 0xF0000) | (value & 0xFFF8u);
        v.fixedLoop = 1;
        break;
    // The next address is kept one word past an 8-word boundary, beyond the header word of an
    // ADPCM block. The old low half loses its offset before 1 is added: writing 2 turns 0x12349
    // into 0x22349.
    case Reg::NaxH: v.nextAddr = ((value & 0xFu) << 16) + (v.nextAddr & 0xFFF8) + 1; break;
    case Reg::NaxL: v.nextAddr = (v.nextAddr & 0xF0000) | ((value & 0xFFF8u) | 1); break;
    case Reg::Pmon0:
        setLow(c.PMON, value);
        setModulation(c, value, false);
        break;
    case Reg::Pmon1:
        setHigh(c.PMON, value);
        setModulation(c, value, true);
        break;
    case Reg::Non0:
        setLow(c.NON, value);
        setNoise(c, value, false);
        break;
    case Reg::Non1:
        setHigh(c.NON, value);
        setNoise(c, value, true);
        break;
    // The low and high halves of a mask share one gate member; the flag tells which voices the
    // bits stand for.
    case Reg::VmixL0: writeVoiceMix(c, c.VMIXL, false, value, &Spu2Voice::dryLeft); break;
    case Reg::VmixL1: writeVoiceMix(c, c.VMIXL, true, value, &Spu2Voice::dryLeft); break;
    case Reg::VmixEL0: writeVoiceMix(c, c.VMIXEL, false, value, &Spu2Voice::wetLeft); break;
    case Reg::VmixEL1: writeVoiceMix(c, c.VMIXEL, true, value, &Spu2Voice::wetLeft); break;
    case Reg::VmixR0: writeVoiceMix(c, c.VMIXR, false, value, &Spu2Voice::dryRight); break;
    case Reg::VmixR1: writeVoiceMix(c, c.VMIXR, true, value, &Spu2Voice::dryRight); break;
    case Reg::VmixER0: writeVoiceMix(c, c.VMIXER, false, value, &Spu2Voice::wetRight); break;
    case Reg::VmixER1: writeVoiceMix(c, c.VMIXER, true, value, &Spu2Voice::wetRight); break;
    case Reg::Mmix: writeMmix(c, value); break;
    case Reg::Attr: writeAttr(s, c, value); break;
    // Stored without a mask, unlike the voice addresses, so all 16 bits of the half read back.
    case Reg::IrqaH: setHigh(c.IRQA, value); break;
    case Reg::IrqaL: setLow(c.IRQA, value); break;
    // Key-on and key-off bits are only stored here, each write replacing its half; this switch
    // starts and stops no voice.
    case Reg::Kon0: setLow(c.pendingKeyOn, value); break;
    case Reg::Kon1: setHigh(c.pendingKeyOn, value); break;
    case Reg::Koff0: setLow(c.pendingKeyOff, value); break;
    case Reg::Koff1: setHigh(c.pendingKeyOff, value); break;
    case Reg::TsaH: setHigh(c.TSA, value); break;
    case Reg::TsaL: setLow(c.TSA, value); break;
    case Reg::Data: spu2WriteData(s, e.core, value); break;
    case Reg::Admas: spu2WriteAdmas(s, e.core, value); break;
    case Reg::EsaH: setHigh(c.effectsStart, value); break;
    case Reg::EsaL: setLow(c.effectsStart, value); break;
    case Reg::ReverbAddrH:
        setHigh(c.reverbAddr[e.item], value);
        // Counts every write, even one that repeats the old value, so a change in the count shows
        // that anything worked out from the reverb addresses may be stale.
        ++c.reverbAddrWrites;
        break;
    case Reg::ReverbAddrL:
        setLow(c.reverbAddr[e.item], value);
        ++c.reverbAddrWrites;
        break;
    case Reg::EeaH: setHigh(c.effectsEnd, value); break;
    // The value written is ignored: any write clears this half and keeps the other, so ENDX
    // 0x00C30011 becomes 0x00C30000.
    case Reg::Endx0: c.ENDX &= 0x00FF0000u; break;
    case Reg::Endx1: c.ENDX &= 0x0000FFFFu; break;
    case Reg::Statx: c.STATX = value; break;
    case Reg::MvolL: spu2SetVolumeRegister(c.masterLeft, value); break;
    case Reg::MvolR: spu2SetVolumeRegister(c.masterRight, value); break;
    // The volumes are signed, so 0x8000 is stored as -32768; reading takes the low 16 bits and
    // gives 0x8000 again.
    case Reg::EvolL: c.EVOL[0] = static_cast<int16_t>(value); break;
    case Reg::EvolR: c.EVOL[1] = static_cast<int16_t>(value); break;
    case Reg::AvolL: c.AVOL[0] = static_cast<int16_t>(value); break;
    case Reg::AvolR: c.AVOL[1] = static_cast<int16_t>(value); break;
    case Reg::BvolL: c.BVOL[0] = static_cast<int16_t>(value); break;
    case Reg::BvolR: c.BVOL[1] = static_cast<int16_t>(value); break;
    case Reg::ReverbCoef: c.reverbCoef[e.item] = static_cast<int16_t>(value); break;
    case Reg::Spdif:
        *spdifField(s.spdif, e.item) = value;
        // Items 2 and 5 are R7C4 and R7CA, which the play mode does not depend on. OUT and MODE
        // must get through, as updatePlayMode reads both.
        if (e.item != 2 && e.item != 5) updatePlayMode(s);
        break;
    }
}

} // namespace qor_spu2
