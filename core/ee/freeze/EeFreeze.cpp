/*
 * Moves the EE units' state through one stream object with the same calls for saving and loading,
 * so the order of the calls is the layout of the state. On a load, bytes go to a local buffer
 * first and reach a unit only once the stream has delivered them. The functions pass a stream
 * failure on as false, and units restored before it keep what they were given.
 */
#include "core/ee/freeze/EeFreeze.h"

#include "core/ee/counters/Counters.h"
#include "core/ee/freeze/EeFreezeStream.h"
#include "core/ee/ipu/Ipu.h"
#include "core/ee/ipu/IpuDma.h"
#include "core/ee/interpreter/SyscallObserver.h"
#include "core/ee/memory/Dve.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/sif/Sif.h"
#include "core/ee/spr/Spr.h"

#include <cstring>
#include <vector>

namespace {
// One unit's raw block through the stream: saved from the unit, or loaded and handed to it.
template <size_t N, typename Save, typename Load> bool freeze_block(EeFreezeStream& s, Save save, Load load) {
    // The zero fill gives any byte that save leaves unwritten a fixed value in the state.
    u8 block[N] = {};
    if (s.IsSaving()) save(block);
    if (!s.FreezeMem(block, N)) return false;
    // A block the unit itself refuses also ends in false, although the stream is not marked failed
    // for it.
    return s.IsSaving() || load(block);
}
} // namespace

bool EeFreezeSubsystems(EeFreezeStream& s) {
    if (!freeze_block<kCountersFreezeSize>(s, CountersFreeze,
                                           [](const u8* b) { return CountersDefrost(b, kCountersFreezeSize); }))
        return false;
    if (!s.FreezeTag("SIFdma")) return false;
    if (!freeze_block<kSifFreezeSize>(s, SifFreeze, [](const u8* b) { return SifDefrost(b, kSifFreezeSize); }))
        return false;
    if (!s.FreezeTag("IPU")) return false;
    if (!freeze_block<kIpuFreezeSize>(s, IpuFreeze, [](const u8* b) { return IpuDefrost(b, kIpuFreezeSize); }))
        return false;
    if (!s.FreezeTag("IPUdma")) return false;
    if (!freeze_block<kIpuDmaFreezeSize>(s, IpuDmaFreeze,
                                         [](const u8* b) { return IpuDmaDefrost(b, kIpuDmaFreezeSize); }))
        return false;
    if (!s.FreezeTag("SPRdma")) return false;
    return freeze_block<kSprFreezeSize>(s, SprFreeze, [](const u8* b) {
        SprDefrost(b);
        return true;
    });
}

bool EeFreezeDeci2(EeFreezeStream& s) {
    if (!s.FreezeTag("deci2")) return false;
    EeDeci2State deci2 = eeDeci2;
    bool osd[2];
    EeSyscallObserverOsdFlags(&osd[0], &osd[1]);
    // These results need no check of their own: a failure sticks in the stream, and the one
    // Failed() test covers all five.
    s.FreezeMem(&deci2.deci2Address, 4);
    s.FreezeMem(&deci2.deci2Handler, 4);
    s.FreezeMem(deci2.deci2Buffer, sizeof deci2.deci2Buffer);
    s.FreezeMem(&osd[0], 1);
    s.FreezeMem(&osd[1], 1);
    if (s.Failed()) return false;
    if (!s.IsSaving()) {
        deci2.deci2Buffer[sizeof deci2.deci2Buffer - 1] = 0; // the payload stays a string
        eeDeci2 = deci2;
        EeSyscallObserverSetOsdFlags(osd[0], osd[1]);
    }
    return true;
}

bool EeFreezeMemory(EeFreezeStream& s, std::string* error) {
    u8 block[kDveFreezeSize + 1] = {};
    if (s.IsSaving()) {
        DveFreeze(block);
        block[kDveFreezeSize] = MemoryIsExtendedRam();
    }
    if (!s.FreezeMem(block, sizeof block)) return false;
    if (s.IsSaving()) return true;
    // Any nonzero byte counts as 1. The comparison comes before DveDefrost so that a mismatch
    // leaves the DVE untouched.
    const u8 state_flag = block[kDveFreezeSize] ? 1 : 0, machine_flag = MemoryIsExtendedRam() ? 1 : 0;
    if (state_flag != machine_flag) {
        if (error)
            *error = std::string("Memory size mismatch, save state requires ") + (state_flag ? "128MB" : "32MB") +
                     ", but VM currently has " + (machine_flag ? "128MB" : "32MB") + ".";
        return false;
    }
    DveDefrost(block);
    return true;
}

bool EeFreezeHwRegisters(EeFreezeStream& s) {
    if (s.IsSaving()) return s.FreezeMem(eeHw, sizeof eeHw);
    // Loaded whole or not at all.
    std::vector<u8> loaded(sizeof eeHw);
    // A failed FreezeMem zeroes its target, so reading straight into eeHw would wipe the live
    // registers.
    if (!s.FreezeMem(loaded.data(), loaded.size())) return false;
    std::memcpy(eeHw, loaded.data(), sizeof eeHw);
    return true;
}
