/*
 * Holds the single static instance and returns its emulated hardware to the power-on state. The
 * reset clears everything first and only then writes the looping blocks and the cores' non-zero
 * defaults, since the clearing would wipe them.
 */
#include "spu2/instance/spu2_instance.h"

#include <algorithm>
#include <cstring>

namespace qor_spu2 {
namespace {

Spu2Instance g_instance;

// A block whose flag byte marks loop start, loop end and repeat: a voice sent there circles on it.
void writeLoopingBlock(Spu2Instance& s, uint32_t address) {
    // The address counts 16-bit words but the fill counts bytes: 16 bytes are 8 words, so 0x2800
    // covers 0x2800 to 0x2807.
    std::memset(&s.soundRam[address], 0x07, 16);
}

void spu2InitCore(Spu2Core& c, uint32_t index) {
    c.index = index;
    c.AVOL[0] = c.AVOL[1] = 0x7FFF;
    c.BVOL[0] = c.BVOL[1] = 0x7FFF;
    const CoreGates all{-1, -1, -1, -1, -1, -1};
    c.dryGate = all;
    c.wetGate = all;
    // A gate of -1 passes and 0 shuts. Both cores start with the external input off the dry path,
    // and only core 1 lets it into the reverb.
    c.dryGate.externalLeft = c.dryGate.externalRight = 0;
    if (index == 0) c.wetGate.externalLeft = c.wetGate.externalRight = 0;
    for (Spu2Voice& v : c.voices) v.dryLeft = v.dryRight = v.wetLeft = v.wetRight = -1;
    c.MMIX = index == 0 ? 0xFF0 : 0xFFC;
    c.VMIXL = c.VMIXR = c.VMIXEL = c.VMIXER = 0xFFFFFF;
    c.effectsStart = index == 0 ? 0xEFFF8 : 0xFFFF8;
    c.effectsEnd = index == 0 ? 0xEFFFF : 0xFFFFF;
    c.IRQA = 0x800;
    c.STATX = 0x80;
    c.ENDX = 0xFFFFFF;
    c.inputWritePos = 0x100;
    for (Spu2Voice& v : c.voices) {
        v.pitch = 0x3FFF;
        // Voices start out on the block that the reset fills at 0x2800.
        v.loopAddr = v.startAddr = 0x2800;
        v.nextAddr = 0x2801;
    }
}

} // namespace

Spu2Instance& spu2Instance() { return g_instance; }

void spu2ResetHardware(Spu2Instance& s) {
    s.suppressEvents = 1;
    s.pendingDmaIrq[0] = s.pendingDmaIrq[1] = 0;
    s.suppressEvents = 0;

    for (Spu2Core& c : s.cores) c = Spu2Core{};
    s.spdif = SpdifRegisters{};
    std::fill(std::begin(s.blockCache), std::end(s.blockCache), BlockCacheEntry{});
    std::memset(s.dmaStaging, 0, sizeof s.dmaStaging);
    s.dmaBusy[0] = s.dmaBusy[1] = 0;
    s.outPos = 0;
    s.sampleCount = 0;
    s.playMode = 0;
    s.irqEnabledCores = 0;
    s.cycle = 0;
    s.mixedCycle = 0;
    std::memset(s.soundRam, 0, sizeof s.soundRam);
    std::memset(s.regBacking, 0, sizeof s.regBacking);
    s.dcPrevIn[0] = s.dcPrevIn[1] = 0.0f;
    s.dcPrevOut[0] = s.dcPrevOut[1] = 0.0f;

    writeLoopingBlock(s, 0x2800);
    writeLoopingBlock(s, 0xE870);
    spu2InitCore(s.cores[0], 0);
    spu2InitCore(s.cores[1], 1);
    s.events.clear();
}

} // namespace qor_spu2
