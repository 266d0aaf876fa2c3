/*
 * Turns the live SPU2 state into a block of bytes with fixed offsets, and back. Spu2CoreFreeze
 * picks the direction; save and load then use the same offsets, going from the block to the two
 * core records and on to the voice records through a Record laid over the caller's bytes. Host
 * pointers mean nothing in a stored state, so a voice's decoded block and the staging of a DMA
 * write are rebuilt on load from sound RAM and IOP RAM. IOP RAM must therefore hold its restored
 * contents before load runs.
 */
#include "core/SPU2/Spu2Freeze.h"

#include "core/SPU2/Spu2CoreState.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/memory/IopMemory.h"

#include "spu2/registers/register_map.h"
#include "spu2/voices/adpcm_block.h"
#include "spu2/voices/envelope.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace qor_spu2;

namespace {

// Offsets in the whole block. The raw page follows the 4-byte identifier, so sound RAM starts at
// 0x4 + 0x10000 = 0x10004 and, 0x200000 bytes later, the version at 0x210004.
constexpr u32 kRawAt = 0x4, kRamAt = 0x10004, kVersionAt = 0x210004, kCoresAt = 0x210008, kSpdifAt = 0x213F88;
constexpr u32 kOutPosAt = 0x213F96, kInputPosAt = 0x213F98, kCyclesAt = 0x213F9C, kClockAt = 0x213FA0,
              kPlayModeAt = 0x213FA8;
// The core records end at 0x210008 + 2 * 0x1FC0 = 0x213F88, where the digital-output words begin.
// The play mode fills 4 of the last 8 bytes; the other 4 stay zero.
static_assert(kCoresAt + 2 * kSpu2CoreRecordSize == kSpdifAt && kPlayModeAt + 8 == kSpu2FreezeSize);

constexpr u32 kVoicesAt = 0x1E8, kVoiceSize = 0x108;
constexpr u32 kInputRingsAt = 0x1B54, kOutputRingsAt = 0x1D54, kResamplePosAt = 0x1F54;
// The rings are copied as plain memory, so resizing them in Spu2Core would shift the stored
// layout; the build stops here instead.
static_assert(kInputRingsAt + sizeof(Spu2Core::downBuf) == kOutputRingsAt &&
              kOutputRingsAt + sizeof(Spu2Core::upBuf) == kResamplePosAt);
static_assert(kVoicesAt + kVoicesPerCore * kVoiceSize == 0x1AA8);
// Marks an absent transfer. Offset 0 is a real place in IOP RAM, so zero cannot serve, and
// iop_offset gives nothing this large.
constexpr u64 kNoPointer = ~u64{0};

// Fields at their offsets in a stored record.
struct Record {
    u8* at;
    template <typename T>
    void put(u32 offset, T v) const {
        // A byte copy, since an offset need not suit T's alignment. Callers spell T out because it
        // fixes the stored width, whatever the live field's type.
        std::memcpy(at + offset, &v, sizeof v);
    }
    template <typename T>
    T get(u32 offset) const {
        T v;
        std::memcpy(&v, at + offset, sizeof v);
        return v;
    }
    Record sub(u32 offset) const { return Record{at + offset}; }
};

// A slide takes 12 bytes: the 2-byte register, a 2-byte gap, then counter and level. get_slide
// must mirror this.
void put_slide(const Record& r, u32 offset, const VolumeSlide& v) {
    r.put<u16>(offset, v.reg);
    r.put<u32>(offset + 4, v.counter);
    r.put<s32>(offset + 8, v.level);
}
void get_slide(const Record& r, u32 offset, VolumeSlide& v) {
    v.reg = r.get<u16>(offset);
    v.counter = r.get<u32>(offset + 4);
    v.level = r.get<s32>(offset + 8);
}

// The order of this array is the stored order; get_gates lists its pointers the same way, and the
// two must change together.
void put_gates(const Record& r, u32 offset, const CoreGates& g) {
    const s32 v[6] = {g.inputLeft, g.inputRight, g.voicesLeft, g.voicesRight, g.externalLeft, g.externalRight};
    for (int i = 0; i < 6; ++i) r.put<s32>(offset + 4 * i, v[i]);
}
void get_gates(const Record& r, u32 offset, CoreGates& g) {
    s32* v[6] = {&g.inputLeft, &g.inputRight, &g.voicesLeft, &g.voicesRight, &g.externalLeft, &g.externalRight};
    for (int i = 0; i < 6; ++i) *v[i] = r.get<s32>(offset + 4 * i);
}

u64 iop_offset(u32 address) {
    return address & (iopRamSize - 1);
}

void save_voice(const Record& r, const Spu2Voice& v) {
    put_slide(r, 0x00, v.volLeft);
    put_slide(r, 0x0C, v.volRight);
    r.put<u16>(0x18, v.envelope.adsr1);
    r.put<u16>(0x1A, v.envelope.adsr2);
    for (int p = 0; p < 5; ++p) {
        const EnvelopePhase& e = v.envelope.phases[p];
        const u32 o = 0x1C + 8 * p;
        // A phase takes 8 bytes: four single-byte fields, then the target. Phase 2 starts at 0x1C
        // + 16 = 0x2C, and phase 4 ends at 0x44, where the counter follows.
        r.put<u8>(o, e.decreasing);
        r.put<u8>(o + 1, e.exponential);
        r.put<u8>(o + 2, e.shift);
        r.put<s8>(o + 3, e.step);
        r.put<s32>(o + 4, e.target);
    }
    r.put<u32>(0x44, v.envelope.counter);
    r.put<s32>(0x48, v.envelope.level);
    r.put<u8>(0x4C, v.envelope.phase);
    r.put<u16>(0x50, v.pitch);
    r.put<u32>(0x54, v.loopAddr);
    r.put<u32>(0x58, v.startAddr);
    r.put<u32>(0x5C, v.nextAddr);
    r.put<s32>(0x60, v.prev1);
    r.put<s32>(0x64, v.prev2);
    r.put<u8>(0x68, v.modulated);
    r.put<u8>(0x69, v.noise);
    r.put<u8>(0x6A, v.fixedLoop);
    r.put<u8>(0x6B, v.loopFlags);
    r.put<u32>(0x6C, v.pitchCounter);
    r.put<s32>(0x70, v.lastOut);
    // The history the current block was decoded from, in the record's spare word: a load decodes the
    // block again from it, so that the voice goes on with the samples it had.
    if (v.block) {
        r.put<s16>(0x74, static_cast<s16>(v.block->startPrev1));
        r.put<s16>(0x76, static_cast<s16>(v.block->startPrev2));
    }
    // load_voice uses this as a flag: zero means that the voice had no current block.
    r.put<u64>(0x78, static_cast<u64>(reinterpret_cast<uintptr_t>(v.block)));
    for (int i = 0; i < 32; ++i) r.put<s32>(0x80 + 4 * i, v.buffer[i]);
    r.put<u32>(0x100, v.bufWrite);
    r.put<u32>(0x104, v.bufRead);
}

// Restores one voice. Sound RAM must already be loaded and the block cache cleared, because the
// last step decodes from the one into the other.
void load_voice(const Record& r, Spu2Instance& s, Spu2Voice& v) {
    get_slide(r, 0x00, v.volLeft);
    get_slide(r, 0x0C, v.volRight);
    v.envelope.adsr1 = r.get<u16>(0x18);
    v.envelope.adsr2 = r.get<u16>(0x1A);
    // Derives the phases from the two registers, which must be in place first; the stored phases
    // serve just for the zero test below.
    spu2UpdateEnvelopeTable(v.envelope);
    // A voice whose registers were never written keeps the all-zero phases it had, not the table that
    // registers of 0 would give.
    for (int p = 0; p < 5; ++p) {
        const u32 o = 0x1C + 8 * p;
        // The 4-byte read takes in decreasing, exponential, shift and step together, so a phase
        // counts as unwritten when its 8 bytes are zero.
        if (r.get<u32>(o) == 0 && r.get<s32>(o + 4) == 0) v.envelope.phases[p] = EnvelopePhase{};
    }
    v.envelope.counter = r.get<u32>(0x44);
    v.envelope.level = r.get<s32>(0x48);
    // There are five phases, so a larger stored value is held at 4.
    v.envelope.phase = std::min<u8>(r.get<u8>(0x4C), 4);
    v.pitch = r.get<u16>(0x50);
    v.loopAddr = r.get<u32>(0x54) & kAddressMask;
    v.startAddr = r.get<u32>(0x58) & kAddressMask;
    v.nextAddr = r.get<u32>(0x5C) & kAddressMask;
    v.prev1 = r.get<s32>(0x60);
    v.prev2 = r.get<s32>(0x64);
    v.modulated = r.get<u8>(0x68);
    v.noise = r.get<u8>(0x69);
    v.fixedLoop = r.get<u8>(0x6A);
    v.loopFlags = r.get<u8>(0x6B);
    v.pitchCounter = r.get<u32>(0x6C);
    v.lastOut = r.get<s32>(0x70);
    for (int i = 0; i < 32; ++i) v.buffer[i] = static_cast<int16_t>(r.get<s32>(0x80 + 4 * i));
    // Entries 32 to 35 repeat the first four. The record does not hold them, so they are made
    // again here.
    for (int i = 0; i < 4; ++i) v.buffer[32 + i] = v.buffer[i];
    v.bufWrite = r.get<u32>(0x100);
    v.bufRead = r.get<u32>(0x104);
    v.block = nullptr;
    if (r.get<u64>(0x78) == 0) return;
    // A block spans 8 halfwords: nextAddr 0x2813 belongs to entry 0x502, whose block starts at
    // 0x2810.
    BlockCacheEntry& e = s.blockCache[v.nextAddr >> 3];
    int32_t p1 = r.get<s16>(0x74), p2 = r.get<s16>(0x76);
    // The starting history is noted in the entry before decoding, so that the next save finds the
    // same two values to store.
    e.startPrev1 = p1;
    e.startPrev2 = p2;
    spu2DecodeBlock(&s.soundRam[v.nextAddr & 0xFFFF8], e.samples, p1, p2);
    v.block = &e;
}

void save_core(const Record& r, const Spu2Instance& s, const Spu2CoreState& st, int k) {
    const Spu2Core& c = s.cores[k];
    r.put<u32>(0x0000, c.index);
    for (int v = 0; v < kVoicesPerCore; ++v) {
        const Spu2Voice& x = c.voices[v];
        const s32 g[4] = {x.dryLeft, x.dryRight, x.wetLeft, x.wetRight};
        // Each voice has four gains of 4 bytes. Voice 5 starts at 0x4 + 80 = 0x54, and the 24
        // voices end at 0x184, where the dry gates begin.
        for (int i = 0; i < 4; ++i) r.put<s32>(0x4 + 16 * v + 4 * i, g[i]);
    }
    put_gates(r, 0x184, c.dryGate);
    put_gates(r, 0x19C, c.wetGate);
    put_slide(r, 0x1B4, c.masterLeft);
    put_slide(r, 0x1C0, c.masterRight);
    r.put<s32>(0x1CC, c.AVOL[0]);
    r.put<s32>(0x1D0, c.AVOL[1]);
    r.put<s32>(0x1D4, c.BVOL[0]);
    r.put<s32>(0x1D8, c.BVOL[1]);
    r.put<s32>(0x1DC, c.EVOL[0]);
    r.put<s32>(0x1E0, c.EVOL[1]);
    for (int v = 0; v < kVoicesPerCore; ++v) save_voice(r.sub(kVoicesAt + kVoiceSize * v), c.voices[v]);
    r.put<u32>(0x1AA8, c.IRQA);
    r.put<u32>(0x1AAC, c.TSA);
    r.put<u32>(0x1AB0, c.activeTsa);
    r.put<u8>(0x1AB4, c.irqEnable);
    r.put<u8>(0x1AB5, c.fxEnable);
    r.put<u8>(0x1AB7, c.admaInProgress);
    // Bits 1 to 3 of ATTR, as 0x1F8D holds bit 0: an ATTR of 0x0B gives 5 and 1. load_core reads
    // neither and takes ATTR whole from 0x1F80.
    r.put<u8>(0x1AB8, static_cast<u8>((c.ATTR >> 1) & 7));
    r.put<u8>(0x1AB9, c.noiseClock);
    r.put<u32>(0x1ABC, c.noiseCount);
    r.put<u32>(0x1AC0, c.noiseOut);
    r.put<u16>(0x1AC4, c.ADMAS);
    r.put<s32>(0x1AC8, c.dmaCountdown);
    r.put<u64>(0x1AD0, c.dmaLastClock);
    r.put<u32>(0x1AD8, c.inputLeft);
    r.put<u32>(0x1ADC, c.inputBacklog);
    r.put<u32>(0x1AE0, c.inputWritePos);
    r.put<u32>(0x1AE4, c.inputProgress);
    // The reverb registers: the 22 address registers in register order, then the 10 coefficients.
    for (int i = 0; i < kReverbAddressCount; ++i) r.put<u32>(0x1AE8 + 4 * i, c.reverbAddr[i]);
    for (int i = 0; i < kReverbCoefficientCount; ++i) r.put<s16>(0x1B40 + 2 * i, c.reverbCoef[i]);
    std::memcpy(r.at + kInputRingsAt, c.downBuf, sizeof c.downBuf);
    std::memcpy(r.at + kOutputRingsAt, c.upBuf, sizeof c.upBuf);
    r.put<u32>(kResamplePosAt, c.resamplePos);
    r.put<u32>(0x1F58, c.effectsStart);
    r.put<u32>(0x1F5C, c.effectsEnd);
    const u32 copies[6] = {c.PMON, c.NON, c.VMIXL, c.VMIXR, c.VMIXEL, c.VMIXER};
    for (int i = 0; i < 6; ++i) r.put<u32>(0x1F60 + 4 * i, copies[i]);
    r.put<u32>(0x1F78, c.ENDX);
    r.put<u16>(0x1F7C, c.MMIX);
    r.put<u16>(0x1F7E, c.STATX);
    r.put<u16>(0x1F80, c.ATTR);
    r.put<u8>(0x1F8D, static_cast<u8>(c.ATTR & 1));
    r.put<u8>(0x1F8E, c.dmaMode);
    // An ordinary write stores the address of its next halfword: begun at 0x1000 with dmaSource at
    // 0x40, it gives 0x1080. With admaInProgress set the start address is kept, because load_core
    // counts inputProgress from there.
    r.put<u64>(0x1F98, st.writing[k] ? iop_offset(st.writeMadr[k] + (c.admaInProgress ? 0 : 2 * c.dmaSource)) : kNoPointer);
    // The halfwords already handed back are folded into the address, which is why load_core
    // restarts readCopied at 0.
    r.put<u64>(0x1FA0, st.reading[k] ? iop_offset(st.readMadr[k] + 2 * st.readCopied[k]) : kNoPointer);
    r.put<u32>(0x1FA8, c.transferLeft);
    r.put<u8>(0x1FAC, c.transferIsRead);
    r.put<u32>(0x1FB0, c.pendingKeyOn);
    r.put<u32>(0x1FB4, c.pendingKeyOff);
    r.put<u16>(0x1FB8, k == 0 ? st.ps1TransferControl : u16{0});
    // The output's DC filter, core k's reserved bytes holding channel k: a load goes on with the same
    // output, not with a step where the filter's state jumped.
    r.put<float>(0x1F84, s.dcPrevIn[k]);
    r.put<float>(0x1F88, s.dcPrevOut[k]);
}

void load_core(const Record& r, Spu2Instance& s, Spu2CoreState& st, int k) {
    Spu2Core& c = s.cores[k];
    // Starting from defaults keeps a field that the record does not hold from carrying over its
    // value from before the load.
    c = Spu2Core{};
    c.index = r.get<u32>(0x0000) & 1;
    for (int v = 0; v < kVoicesPerCore; ++v) {
        Spu2Voice& x = c.voices[v];
        s32* g[4] = {&x.dryLeft, &x.dryRight, &x.wetLeft, &x.wetRight};
        for (int i = 0; i < 4; ++i) *g[i] = r.get<s32>(0x4 + 16 * v + 4 * i);
    }
    get_gates(r, 0x184, c.dryGate);
    get_gates(r, 0x19C, c.wetGate);
    get_slide(r, 0x1B4, c.masterLeft);
    get_slide(r, 0x1C0, c.masterRight);
    c.AVOL[0] = r.get<s32>(0x1CC);
    c.AVOL[1] = r.get<s32>(0x1D0);
    c.BVOL[0] = r.get<s32>(0x1D4);
    c.BVOL[1] = r.get<s32>(0x1D8);
    c.EVOL[0] = r.get<s32>(0x1DC);
    c.EVOL[1] = r.get<s32>(0x1E0);
    for (int v = 0; v < kVoicesPerCore; ++v) load_voice(r.sub(kVoicesAt + kVoiceSize * v), s, c.voices[v]);
    c.IRQA = r.get<u32>(0x1AA8);
    c.TSA = r.get<u32>(0x1AAC) & kAddressMask;
    c.activeTsa = r.get<u32>(0x1AB0) & kAddressMask;
    c.irqEnable = r.get<u8>(0x1AB4) & 1;
    c.fxEnable = r.get<u8>(0x1AB5) & 1;
    c.admaInProgress = r.get<u8>(0x1AB7);
    c.noiseClock = r.get<u8>(0x1AB9) & 0x3F;
    c.noiseCount = r.get<u32>(0x1ABC);
    c.noiseOut = r.get<u32>(0x1AC0);
    c.ADMAS = r.get<u16>(0x1AC4);
    c.dmaCountdown = r.get<s32>(0x1AC8);
    c.dmaLastClock = r.get<u64>(0x1AD0);
    // Sizes the guest cannot choose but a damaged block could: bounded by the staging they index.
    c.inputLeft = std::min(r.get<u32>(0x1AD8), kStagingHalfwords);
    c.inputBacklog = r.get<u32>(0x1ADC);
    c.inputWritePos = r.get<u32>(0x1AE0);
    // inputLeft must be bounded first. The sum of the two then stays within kStagingHalfwords,
    // which the copy loop below relies on.
    c.inputProgress = std::min(r.get<u32>(0x1AE4), kStagingHalfwords - c.inputLeft);
    for (int i = 0; i < kReverbAddressCount; ++i) c.reverbAddr[i] = r.get<u32>(0x1AE8 + 4 * i);
    for (int i = 0; i < kReverbCoefficientCount; ++i) c.reverbCoef[i] = r.get<s16>(0x1B40 + 2 * i);
    ++c.reverbAddrWrites;
    std::memcpy(c.downBuf, r.at + kInputRingsAt, sizeof c.downBuf);
    std::memcpy(c.upBuf, r.at + kOutputRingsAt, sizeof c.upBuf);
    c.resamplePos = r.get<u32>(kResamplePosAt) & 63;
    c.effectsStart = r.get<u32>(0x1F58);
    c.effectsEnd = r.get<u32>(0x1F5C);
    u32* copies[6] = {&c.PMON, &c.NON, &c.VMIXL, &c.VMIXR, &c.VMIXEL, &c.VMIXER};
    for (int i = 0; i < 6; ++i) *copies[i] = r.get<u32>(0x1F60 + 4 * i);
    c.ENDX = r.get<u32>(0x1F78);
    c.MMIX = r.get<u16>(0x1F7C);
    c.STATX = r.get<u16>(0x1F7E);
    c.ATTR = r.get<u16>(0x1F80);
    c.dmaMode = r.get<u8>(0x1F8E) & 3;
    c.transferLeft = std::min(r.get<u32>(0x1FA8), kStagingHalfwords);
    c.transferIsRead = r.get<u8>(0x1FAC) & 1;
    c.pendingKeyOn = r.get<u32>(0x1FB0);
    c.pendingKeyOff = r.get<u32>(0x1FB4);
    if (k == 0) st.ps1TransferControl = r.get<u16>(0x1FB8);
    s.dcPrevIn[k] = r.get<float>(0x1F84);
    s.dcPrevOut[k] = r.get<float>(0x1F88);

    // The IOP side of the transfers under way: what a write has still to take comes from IOP RAM again.
    const u64 writePtr = r.get<u64>(0x1F98), readPtr = r.get<u64>(0x1FA0);
    st.writing[k] = writePtr != kNoPointer;
    st.writeMadr[k] = static_cast<u32>(writePtr);
    st.reading[k] = readPtr != kNoPointer;
    st.readMadr[k] = static_cast<u32>(readPtr);
    st.readCopied[k] = 0;
    // The stored address already includes the progress of an ordinary write, so its source
    // restarts at 0 and the staging is filled from index 0 to match.
    c.dmaSource = c.dmaDest = 0;
    if (st.writing[k]) {
        // Halfwords to fetch again. An input stream needs the part already consumed as well as the
        // rest, say 0x80 + 0x180 = 0x200, since inputProgress still counts from the start. An
        // ordinary write needs transferLeft, and a read needs none.
        const u32 n = c.admaInProgress || c.inputLeft != 0 ? c.inputProgress + c.inputLeft
                                                           : (c.transferIsRead ? 0 : c.transferLeft);
        const u8* ram = IopRam();
        // Each halfword's address is wrapped on its own, so a transfer that crosses the end of IOP
        // RAM goes on at its beginning.
        for (u32 h = 0; h < n; ++h)
            std::memcpy(&s.dmaStaging[k][h], ram + ((st.writeMadr[k] + 2 * h) & (iopRamSize - 1) & ~1u), 2);
    }
    s.dmaBusy[k] = 1;
}

void warn_not_loaded(bool identified) {
    std::fputs("\n*** SPU2 Warning:\n", stderr);
    std::fputs(identified ? "\tSavestate version is from an older version.\n"
                          : "\tThe savestate you are trying to load is incorrect or corrupted.\n",
               stderr);
    std::fputs("\tAudio may not recover correctly.  Save your game to memorycard, reset,\n\n\tand then continue from there.\n\n",
               stderr);
}

// The entries hold samples decoded from sound RAM, so they are stale once that RAM is replaced.
void clear_block_cache(Spu2Instance& s) {
    for (BlockCacheEntry& e : s.blockCache) e.valid = 0;
}

bool named_by_decoder(uint32_t index) {
    // For Plain and Data registers save takes the value from regBacking; for the other kinds the
    // raw page's halfword stands.
    const Reg kind = spu2RegisterMap()[index].kind;
    return kind != Reg::Plain && kind != Reg::Data;
}

void save(u8* out) {
    const Spu2Instance& s = spu2Hardware();
    const Spu2CoreState& st = spu2CoreState();
    // Gives the gaps, and fields written on a condition such as a voice's history at 0x74, a
    // defined value of zero.
    std::memset(out, 0, kSpu2FreezeSize);
    const Record r{out};
    r.put<u32>(0, kSpu2FreezeIdentifier);
    // The page must go first: the loop after it replaces the Plain and Data halfwords with their
    // values from regBacking, and the reverse order would lose them.
    std::memcpy(out + kRawAt, st.raw, kSpu2RawRegisterBytes);
    for (uint32_t i = 0; i < kRegisterCount; ++i)
        if (!named_by_decoder(i)) r.put<u16>(kRawAt + 2 * i, s.regBacking[i]);
    std::memcpy(out + kRamAt, s.soundRam, sizeof s.soundRam);
    r.put<u32>(kVersionAt, kSpu2FreezeVersion);
    for (int k = 0; k < 2; ++k) save_core(r.sub(kCoresAt + kSpu2CoreRecordSize * k), s, st, k);
    const u16 spdif[7] = {s.spdif.OUT, s.spdif.IRQINFO, s.spdif.R7C4, s.spdif.MODE, s.spdif.MEDIA, s.spdif.R7CA, s.spdif.PROTECT};
    for (int i = 0; i < 7; ++i) r.put<u16>(kSpdifAt + 2 * i, spdif[i]);
    r.put<u16>(kOutPosAt, s.outPos);
    r.put<u16>(kInputPosAt, st.inputPos);
    r.put<u32>(kCyclesAt, s.sampleCount);
    r.put<u64>(kClockAt, s.mixedCycle);
    r.put<u32>(kPlayModeAt, s.playMode);
}

// Expects a block whose size, identifier and version Spu2CoreFreeze has checked; nothing here
// tests the length again.
void load(const u8* in) {
    Spu2Instance& s = spu2Hardware();
    Spu2CoreState& st = spu2CoreState();
    const Record r{const_cast<u8*>(in)};
    std::memcpy(st.raw, in + kRawAt, kSpu2RawRegisterBytes);
    for (uint32_t i = 0; i < kRegisterCount; ++i) s.regBacking[i] = r.get<u16>(kRawAt + 2 * i);
    std::memcpy(s.soundRam, in + kRamAt, sizeof s.soundRam);
    clear_block_cache(s);
    for (int k = 0; k < 2; ++k) load_core(r.sub(kCoresAt + kSpu2CoreRecordSize * k), s, st, k);
    u16* spdif[7] = {&s.spdif.OUT, &s.spdif.IRQINFO, &s.spdif.R7C4, &s.spdif.MODE, &s.spdif.MEDIA, &s.spdif.R7CA, &s.spdif.PROTECT};
    for (int i = 0; i < 7; ++i) *spdif[i] = r.get<u16>(kSpdifAt + 2 * i);
    // Kept within 0 to 511: a stored 600 becomes 88.
    s.outPos = r.get<u16>(kOutPosAt) & 511;
    st.inputPos = r.get<u16>(kInputPosAt);
    s.sampleCount = r.get<u32>(kCyclesAt);
    s.mixedCycle = r.get<u64>(kClockAt);
    // A single clock is stored, so cycle resumes level with mixedCycle.
    s.cycle = s.mixedCycle;
    s.playMode = r.get<u32>(kPlayModeAt);
    // Derived from the loaded cores instead of stored: bit k is core k's enable, so both enabled
    // give 3. load_core has already cut each enable to one bit.
    s.irqEnabledCores = static_cast<uint8_t>(s.cores[0].irqEnable | (s.cores[1].irqEnable << 1));
    // What was queued before the load belongs to the replaced state and must not be delivered in
    // the new one.
    s.pendingDmaIrq[0] = s.pendingDmaIrq[1] = 0;
    s.events.clear();
}

} // namespace

// A refused block also returns 0, and the live state then stays as it was apart from the block
// cache. Saving does not look at data->size, so the buffer must have the size that mode 2 reports.
s32 Spu2CoreFreeze(s32 mode, FreezeData* data) {
    // Answered before the pointer test, so a caller can ask for the size without having a buffer
    // yet.
    if (mode == 2) {
        data->size = static_cast<s32>(kSpu2FreezeSize);
        return 0;
    }
    if (!data->data) {
        std::puts("SPU2 savestate null pointer!");
        return -1;
    }
    if (mode == 1) {
        save(data->data);
        return 0;
    }
    Spu2Instance& s = spu2Hardware();
    const Record r{data->data};
    const bool identified = data->size >= 8 && r.get<u32>(0) == kSpu2FreezeIdentifier;
    // The order of the tests keeps the reads inside the buffer: 8 bytes before the identifier, the
    // full size before the version at 0x210004. A version above 14 passes.
    if (!identified || data->size < static_cast<s32>(kSpu2FreezeSize) || r.get<u32>(kVersionAt) < kSpu2FreezeVersion) {
        warn_not_loaded(identified);
        clear_block_cache(s);
        return 0;
    }
    load(data->data);
    return 0;
}
