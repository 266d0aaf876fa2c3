/*
 * Moves the machine's internal state through one save-state stream, with the same functions
 * serving saving and loading; the stream tells which way it runs. FreezeBios goes first, then
 * FreezeInternals calls the section helpers in a fixed order and stops at the first failure.
 * Sections are found by position alone, so writer and reader must make the same calls with the
 * same sizes. Some sections read straight into live globals and others pass through a local block,
 * so a failed load can leave the machine partly replaced, and the caller has to reset it.
 */
#include "core/SaveStateZip/SaveStateInternals.h"

#include "core/SIO/Ports/Multitap.h"
#include "core/SIO/Ports/Sio0.h"
#include "core/SIO/Ports/Sio2.h"
#include "core/SaveState/SaveState.h"
#include "core/StateWrapper/StateWrapper.h"
#include "core/VMManager/VMElf.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/ee/counters/Counters.h"
#include "core/ee/interpreter/SyscallObserver.h"
#include "core/ee/memory/Dve.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/sif/Sif.h"
#include "core/ee/spr/Spr.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/iop/bios/BiosTools.h"
#include "core/iop/bios/IopHostFiles.h"
#include "core/iop/counters/IopCounters.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"
#include "core/vif/VifDma.h"
#include "core/vu1_thread/VU1Thread.h"
#include "core/vu_glue/VuExec.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/Error.h"

#include <cstring>

namespace {

// Fixed width of the description in the stream, terminator included, so the section's length does
// not depend on the text.
constexpr u32 kBiosDescriptionSize = 256;
constexpr u32 kGsPrivilegedSize = 0x2000;

// Both pointers are null until SetDiscFreezes runs. They have to be the same kind, set or null,
// when a state is written and when it is read; otherwise the section's length differs and the next
// tag is sought in the wrong place.
SaveState::DiscFreezes s_disc_freezes;

// A unit's fixed-size block: taken from the unit when saving, handed to it when the bytes arrived whole.
template <size_t N, typename Save, typename Load>
bool freeze_block(SaveStateBase& s, Save save, Load load) {
    u8 block[N] = {};
    if (s.IsSaving()) save(block);
    s.FreezeMem(block, static_cast<s32>(N));
    if (s.HasError()) return false;
    // Load is not called when saving. When loading, a unit that refuses its bytes makes the whole
    // section fail.
    return s.IsSaving() || load(block);
}

// Sections of units that hold no state in this machine yet: their tags keep the layout.
bool freeze_empty_section(SaveStateBase& s, const char* tag) {
    return s.FreezeTag(tag);
}

// The emulated frame count, from which a loaded state's place in an input recording is found.
bool freeze_input_recording(SaveStateBase& s) {
    if (!s.FreezeTag("InputRecording")) return false;
    s.Freeze(frameCount);
    return !s.HasError();
}

// The register structs travel as raw bytes, straight from and into the globals, so a change to the
// size or field order of one of them changes the stream. The two OSD flags belong to the syscall
// observer and take one byte each.
bool freeze_cpu_registers(SaveStateBase& s) {
    if (!s.FreezeTag("cpuRegs")) return false;
    s.FreezeMem(&cpuRegs, sizeof cpuRegs);
    s.FreezeMem(&iopRegs, sizeof iopRegs);
    s.FreezeMem(&fpuRegs, sizeof fpuRegs);
    s.FreezeMem(&tlb, sizeof tlb);
    bool osd[2];
    EeSyscallObserverOsdFlags(&osd[0], &osd[1]);
    u8 flags[2] = {static_cast<u8>(osd[0]), static_cast<u8>(osd[1])};
    s.FreezeMem(flags, 2);
    // On load, FreezeMem has by now replaced the flags fetched above. The observer receives them
    // only if the whole section was read.
    if (s.HasError()) return false;
    if (s.IsLoading()) EeSyscallObserverSetOsdFlags(flags[0] != 0, flags[1] != 0);
    return true;
}

// Each value takes the size of its global, so changing one's type shifts every section that
// follows.
bool freeze_cycles(SaveStateBase& s) {
    if (!s.FreezeTag("Cycles")) return false;
    s.Freeze(eeIopCycleBalance);
    s.Freeze(eeIopLastCycle);
    s.Freeze(nextCounterDelta);
    s.Freeze(nextCounterStart);
    s.Freeze(iopCounterNextStart);
    s.Freeze(iopCounterNextDelta);
    return !s.HasError();
}

// The block is the DVE state plus one last byte that tells whether extended RAM is on. That byte
// is checked before DveDefrost runs: a state saved with 128MB and loaded into a 32MB machine stops
// with a message in error and leaves the DVE as it was.
bool freeze_memory_map(SaveStateBase& s, Error* error) {
    u8 block[kDveFreezeSize + 1] = {};
    if (s.IsSaving()) {
        DveFreeze(block);
        block[kDveFreezeSize] = MemoryIsExtendedRam();
    }
    s.FreezeMem(block, sizeof block);
    if (s.HasError()) return false;
    if (s.IsSaving()) return true;
    const bool stored = block[kDveFreezeSize] != 0, running = MemoryIsExtendedRam() != 0;
    if (stored != running) {
        Error::SetString(error, std::string("Memory size mismatch, save state requires ") +
                                    (stored ? "128MB" : "32MB") + ", but VM currently has " +
                                    (running ? "128MB" : "32MB") + ".");
        return false;
    }
    DveDefrost(block);
    return true;
}

// Has no tag of its own. The registers are read into place, so a stream error found afterwards
// does not undo them.
bool freeze_gs_registers(SaveStateBase& s) {
    s.FreezeMem(MemoryGsPrivileged(), kGsPrivilegedSize);
    s.Freeze(gsVideoMode);
    return !s.HasError();
}

// The VU1 thread must be idle here, or it could go on changing the state while it is copied or
// replaced.
bool freeze_vu_recompilers(SaveStateBase& s) {
    if (qor::vu::VU1ThreadInUse()) qor::vu::VU1ThreadWaitVU1();
    return qor::vu::FreezeVuRecompilers(s);
}

// Sections without a tag, such as the counters and the memory map, rely wholly on the ones before
// them having consumed the right number of bytes. The lambdas give the defrost functions the
// one-argument, bool-returning form that freeze_block expects.
bool freeze_ee_subsystems(SaveStateBase& s, Error* error) {
    if (!s.FreezeTag("EE-Subsystems")) return false;
    if (!freeze_block<kCountersFreezeSize>(
            s, CountersFreeze, [](const u8* b) { return CountersDefrost(b, kCountersFreezeSize); }))
        return false;
    if (!freeze_memory_map(s, error) || !freeze_gs_registers(s)) return false;
    if (!qor::vu::FreezeVuMicroRegs(s) || !freeze_vu_recompilers(s)) return false;
    if (!qor::vif::FreezeVif0Dma(s) || !qor::vif::FreezeVif1Dma(s)) return false;
    if (!s.FreezeTag("SIFdma")) return false;
    if (!freeze_block<kSifFreezeSize>(s, SifFreeze,
                                      [](const u8* b) { return SifDefrost(b, kSifFreezeSize); }))
        return false;
    if (!freeze_empty_section(s, "IPU") || !freeze_empty_section(s, "IPUdma")) return false;
    if (!freeze_empty_section(s, "Gif Unit") || !freeze_empty_section(s, "GIFdma")) return false;
    if (!s.FreezeTag("SPRdma")) return false;
    // SprDefrost gives no verdict here, so this section fails only on a stream error.
    if (!freeze_block<kSprFreezeSize>(s, SprFreeze, [](const u8* b) {
            SprDefrost(b);
            return true;
        }))
        return false;
    return qor::vu::FreezeVU1Thread(s);
}

// The SIF area is read directly into IOP memory, while the counters go through a checked block.
bool freeze_iop_subsystems(SaveStateBase& s) {
    if (!s.FreezeTag("IOP-Subsystems")) return false;
    s.FreezeMem(IopSifArea(), static_cast<s32>(kIopSifAreaSize));
    if (!s.FreezeTag("iopCounters")) return false;
    return freeze_block<kIopCountersFreezeSize>(
        s, IopCountersFreeze, [](const u8* b) { return IopCountersDefrost(b, kIopCountersFreezeSize); });
}

// The IOP's open host files: saved as the handle table writes them, read field by field so that the
// section's length comes from its own records, then handed to the table whole to be reopened.
bool freeze_host_handles(SaveStateBase& s) {
    // Saving writes the table's block without a length in front of it, which is why the loading
    // side has to walk the records to find where the section ends.
    if (!s.FreezeTag("hostHandles")) return false;
    if (s.IsSaving()) {
        std::vector<u8> block = IopHostHandlesFreeze();
        s.FreezeMem(block.data(), static_cast<s32>(block.size()));
        return !s.HasError();
    }
    std::vector<u8> block;
    // Rebuilds in block the same byte layout that IopHostHandlesFreeze produced, since
    // IopHostHandlesDefrost takes it in one piece.
    auto put = [&](const void* p, size_t n) {
        const u8* b = static_cast<const u8*>(p);
        block.insert(block.end(), b, b + n);
    };
    u64 count = 0;
    s.Freeze(count);
    put(&count, 8);
    // A record takes at least 14 bytes; a count the section cannot hold is damage.
    constexpr u64 kSmallestRecord = 14;
    // The smallest record is position 4, flags 4, path length 4, mode 2 and an empty path. With
    // 140 bytes left, a count of 10 passes and 11 is refused before the loop starts. The
    // comparison with the position keeps the unsigned subtraction from wrapping, and dividing
    // instead of multiplying keeps a huge count from overflowing.
    const u64 left = s.Memory().size() > static_cast<size_t>(s.GetPosition()) ? s.Memory().size() - s.GetPosition() : 0;
    if (s.HasError() || count > left / kSmallestRecord) return false;
    for (u64 i = 0; i < count && !s.HasError(); ++i) {
        s32 position = 0;
        u32 flags = 0;
        u16 mode = 0;
        std::string path;
        s.Freeze(position);
        s.Freeze(flags);
        s.FreezeString(path);
        s.Freeze(mode);
        // The length goes in front of the path's bytes, without a terminator. A 5-character path
        // makes a record of 19 bytes.
        const u32 length = static_cast<u32>(path.size());
        put(&position, 4);
        put(&flags, 4);
        put(&length, 4);
        put(path.data(), length);
        put(&mode, 2);
    }
    return !s.HasError() && IopHostHandlesDefrost(block.data(), block.size());
}

// The ports speak StateWrapper, not SaveStateBase. Saving collects their output in a memory stream
// and copies it over as one block; loading lets them read directly from memory, which must be the
// buffer behind s.
bool freeze_serial_ports(SaveStateBase& s, std::vector<u8>& memory) {
    if (s.HasError()) return false;
    StateWrapper::VectorMemoryStream saving;
    const u32 position = static_cast<u32>(s.GetPosition());
    StateWrapper::ReadOnlyMemoryStream loading(memory.data() + position,
                                               static_cast<u32>(memory.size() - position));
    StateWrapper::IStream* stream = s.IsSaving() ? static_cast<StateWrapper::IStream*>(&saving) : &loading;
    StateWrapper sw(stream, s.IsSaving() ? StateWrapper::Mode::Write : StateWrapper::Mode::Read,
                    SaveStateVersion);
    if (!Sio0::Freeze(sw) || !Sio2::Freeze(sw) || !g_Multitap[0].Freeze(sw) || !g_Multitap[1].Freeze(sw) ||
        sw.HasError())
        return false;
    if (s.IsSaving()) {
        s.FreezeMem(saving.GetBuffer().data(), static_cast<s32>(saving.GetPosition()));
        return !s.HasError();
    }
    // Units follow the block, so a block that reaches the end is damaged.
    if (static_cast<u64>(position) + loading.GetPosition() >= memory.size()) return false;
    // The ports read past s without moving it, so the length they used is reported here. If the
    // block began at 1000 and they read 300 bytes, the next section starts at 1300.
    s.CommitBlock(loading.GetPosition());
    return true;
}

// Works on a copy, so a stream error leaves eeDeci2 untouched; the copy is stored back only after
// a complete read.
bool freeze_deci2(SaveStateBase& s) {
    if (!s.FreezeTag("deci2")) return false;
    EeDeci2State deci2 = eeDeci2;
    s.Freeze(deci2.deci2Address);
    s.Freeze(deci2.deci2Handler);
    s.FreezeMem(deci2.deci2Buffer, sizeof deci2.deci2Buffer);
    if (s.HasError()) return false;
    if (s.IsLoading()) {
        deci2.deci2Buffer[sizeof deci2.deci2Buffer - 1] = 0; // the payload stays a string
        eeDeci2 = deci2;
    }
    return true;
}

// A disc unit's section, its tag included; the tag alone without the unit.
bool freeze_disc_section(SaveStateBase& s, bool (*freeze)(SaveStateBase&), const char* tag) {
    return freeze ? freeze(s) && !s.HasError() : freeze_empty_section(s, tag);
}

} // namespace

// Copies the struct, so the caller need not keep it. Has to run before the first capture or load
// that should include the disc units.
void SaveState::SetDiscFreezes(const DiscFreezes& freezes) {
    s_disc_freezes = freezes;
}

// Reads into local copies and leaves BiosChecksum and BiosDescription alone, so the running BIOS
// stays in use even when the stored one differs.
bool SaveState::FreezeBios(SaveStateBase& s) {
    if (!s.FreezeTag("BIOS")) return false;
    const u32 running_checksum = BiosChecksum;
    const std::string running_description = BiosDescription;
    u32 checksum = running_checksum;
    char description[kBiosDescriptionSize] = {};
    std::strncpy(description, running_description.c_str(), kBiosDescriptionSize - 1);
    s.Freeze(checksum);
    s.FreezeMem(description, kBiosDescriptionSize);
    // A loaded description may lack its terminator, and it is printed with %s below.
    description[kBiosDescriptionSize - 1] = 0;
    if (s.IsLoading() && !s.HasError() && checksum != running_checksum) {
        LogInfoColor(kLogErrorColour, "\n  Warning: BIOS Version Mismatch, savestate may be unstable!");
        LogInfoColor(kLogErrorColour,
                     "    Current BIOS:   %s (crc=0x%08x)\n    Savestate BIOS: %s (crc=0x%08x)\n",
                     running_description.c_str(), running_checksum, description, checksum);
    }
    return !s.HasError();
}

// Expects FreezeBios to have run on the same stream. A new section has to be added at the same
// point for both directions, and one put between existing sections makes older streams unreadable
// from there on. Only the EE subsystems are given error; for the other units the caller supplies a
// general message.
bool SaveState::FreezeInternals(SaveStateBase& s, Error* error) {
    if (EmuConfig.Cpu.Recompiler.EnableVU1 && EmuConfig.Speedhacks.vuThread)
        LogWarning("VU1 thread speedhack is enabled, saved states may not be stable");
    if (!VMManager::FreezeElfState(s) || !freeze_cpu_registers(s) || !freeze_cycles(s)) return false;
    if (!freeze_ee_subsystems(s, error) || !freeze_iop_subsystems(s)) return false;
    if (!freeze_serial_ports(s, s.Memory())) return false;
    if (!freeze_disc_section(s, s_disc_freezes.cdrom, "cdrom") ||
        !freeze_disc_section(s, s_disc_freezes.cdvd, "cdvd"))
        return false;
    if (!freeze_deci2(s)) return false;
    return freeze_input_recording(s) && freeze_host_handles(s);
}
