/*
 * Defines the parts that make up a save state and how each is written to the state buffer and read
 * back from its zip entry. Raw memories are copied in place, SPU2 and GS go through a freeze
 * function, USB and pads through a StateWrapper, and the achievements client through its own
 * calls. Entries hand out one shared list, built once in a fixed order. They hold names and
 * functions but no machine data, so what they save is whatever the machine holds at the time of
 * the call.
 */
#include "core/SaveStateZip/SaveStateEntries.h"

#include "core/MTGS/MTGS.h"
#include "core/SPU2/Spu2Freeze.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/SaveState/SaveState.h"
#include "core/SaveStateZip/ZipEntryReader.h"
#include "core/StateWrapper/StateWrapper.h"
#include "core/USB/USB.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMStateNeighbours.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Console.h"

#include <cstring>

BaseSavestateEntry::~BaseSavestateEntry() = default;

namespace {

// A memory of the machine, read straight into place; a short entry is damage.
class MemorySavestateEntry final : public BaseSavestateEntry {
public:
    using Pointer = u8* (*)();
    using Size = u32 (*)();
    // The address and size are functions, called at each freeze and not when the list is built, so
    // a memory set up or resized later is still found.
    MemorySavestateEntry(const char* name, Pointer data, Size size)
        : m_name(name), m_data(data), m_size(size) {}
    const char* GetFilename() const override { return m_name; }
    bool IsRequired() const override { return true; }
    bool FreezeOut(SaveStateBase& s) const override {
        s.FreezeMem(m_data(), static_cast<s32>(m_size()));
        return !s.HasError();
    }
    bool FreezeIn(ZipEntryReader* file) const override {
        if (!file) return false;
        const u32 expected = m_size();
        // The bytes land directly in the machine's memory, so a false return can leave that memory
        // partly replaced.
        const s64 read = file->Read(m_data(), expected);
        if (read == static_cast<s64>(expected)) return true;
        // A negative count, a failed read, is logged as 0 bytes.
        LogInfoColor(LogColour::StrongYellow,
                     " '%s' is incomplete (expected 0x%x bytes, loading only 0x%x bytes)", m_name, expected,
                     static_cast<u32>(read < 0 ? 0 : read));
        return false;
    }

private:
    const char* m_name;
    Pointer m_data;
    Size m_size;
};

using FreezeFunction = s32 (*)(s32 mode, FreezeData* data);

// A unit behind a single freeze function, whose mode selects the work: 2 asks for the size, 1
// saves into `data`, 0 loads from it. A result of 0 is success.
class CallbackSavestateEntry final : public BaseSavestateEntry {
public:
    CallbackSavestateEntry(const char* name, const char* unit, FreezeFunction freeze)
        : m_name(name), m_unit(unit), m_freeze(freeze) {}
    const char* GetFilename() const override { return m_name; }
    bool IsRequired() const override { return true; }
    bool FreezeOut(SaveStateBase& s) const override {
        FreezeData fd{0, nullptr};
        if (m_freeze(2, &fd) != 0) {
            LogError("* %s: Failed to get freeze size", m_unit);
            return false;
        }
        if (fd.size <= 0) return true;
        const u32 size = static_cast<u32>(fd.size);
        // PrepBlock must come before GetBlockPtr, since growing the vector can move it. The
        // position advances only in CommitBlock, after the unit has succeeded: with position 0x100
        // and size 0x40, the unit writes at 0x100 and the next entry starts at 0x140.
        s.PrepBlock(size);
        if (s.HasError()) return false;
        LogDev("  Saving %s", m_unit);
        fd.data = s.GetBlockPtr();
        if (m_freeze(1, &fd) != 0) {
            LogError("* %s: Failed to save freeze data", m_unit);
            return false;
        }
        s.CommitBlock(size);
        return true;
    }
    bool FreezeIn(ZipEntryReader* file) const override {
        if (!file) return true;
        FreezeData fd{0, nullptr};
        // The size comes from the running unit, not from the file, and an entry shorter than that
        // fails. If the unit cannot tell its size, the load goes on with 0 bytes and the mode 0
        // call decides; with the GS closed, gs_freeze returns -1 there too and the entry fails.
        if (m_freeze(2, &fd) != 0) fd.size = 0;
        LogDev("  Loading %s", m_unit);
        std::vector<u8> buffer;
        if (fd.size > 0) {
            buffer.assign(static_cast<size_t>(fd.size), 0);
            if (file->Read(buffer.data(), buffer.size()) != static_cast<s64>(buffer.size())) {
                LogError("* %s: Failed to decompress save data", m_unit);
                return false;
            }
        }
        // The buffer lives only until this method returns, so the unit must copy what it keeps.
        fd.data = buffer.data();
        if (m_freeze(0, &fd) != 0) {
            LogError("* %s: Failed to load freeze data", m_unit);
            return false;
        }
        return true;
    }

private:
    const char* m_name;
    const char* m_unit;
    FreezeFunction m_freeze;
};

using WrapperFunction = bool (*)(StateWrapper& sw);

// A unit with one state function for both directions; the wrapper's mode tells it whether to write
// or read.
class WrapperSavestateEntry final : public BaseSavestateEntry {
public:
    WrapperSavestateEntry(const char* name, bool required, WrapperFunction state)
        : m_name(name), m_required(required), m_state(state) {}
    const char* GetFilename() const override { return m_name; }
    bool IsRequired() const override { return m_required; }
    bool FreezeOut(SaveStateBase& s) const override {
        // The length is known only once the function has run, so it writes to a stream of its own,
        // and the finished bytes are then copied into the state.
        StateWrapper::VectorMemoryStream stream(16 * 1024);
        StateWrapper sw(&stream, StateWrapper::Mode::Write, SaveStateVersion);
        if (!m_state(sw)) return false;
        const u32 size = stream.GetPosition();
        if (size > 0) {
            s.PrepBlock(size);
            if (s.HasError()) return false;
            std::memcpy(s.GetBlockPtr(), stream.GetBuffer().data(), size);
            s.CommitBlock(size);
        }
        return true;
    }
    bool FreezeIn(ZipEntryReader* file) const override {
        std::vector<u8> bytes;
        // A missing or unreadable entry becomes an empty stream. The state function still runs,
        // and its result decides whether the load succeeds.
        if (file && !file->ReadAll(&bytes)) bytes.clear();
        StateWrapper::ReadOnlyMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()));
        StateWrapper sw(&stream, StateWrapper::Mode::Read, SaveStateVersion);
        return m_state(sw);
    }

private:
    const char* m_name;
    bool m_required;
    WrapperFunction m_state;
};

// The achievements client's progress, written only while the client is active; a state without the entry
// tells the client so, which resets its progress.
class AchievementsSavestateEntry final : public BaseSavestateEntry {
public:
    const char* GetFilename() const override { return "Achievements.bin"; }
    bool IsRequired() const override { return false; }
    bool FreezeOut(SaveStateBase& s) const override {
        if (!VMAchievements::IsActive()) return true;
        VMAchievements::SaveStateData(s);
        return !s.HasError();
    }
    bool FreezeIn(ZipEntryReader* file) const override {
        if (!VMAchievements::IsActive()) return true;
        std::vector<u8> bytes;
        // An entry that cannot be read is treated like a missing one: the client gets 0 bytes.
        if (file && !file->ReadAll(&bytes)) bytes.clear();
        VMAchievements::LoadStateData(bytes.data(), static_cast<u32>(bytes.size()));
        return true;
    }
};

// Carries a request over to the GS thread's own structure. The size is copied back because mode 2
// answers through it. With the GS closed the -1 makes FreezeOut fail at the size query, so the GS
// entry cannot be saved.
s32 gs_freeze(s32 mode, FreezeData* data) {
    if (!MTGS::IsOpen()) return -1;
    GSFreezeData fd{data->size, data->data};
    const int result = MTGS::Freeze(mode, &fd);
    data->size = fd.size;
    return result;
}

u8* vu_block(u32 offset) {
    return VuMemory() + offset;
}

// Builds the list, memories first. The lambdas capture nothing, which is what lets them convert to
// the plain function pointers the entries store.
std::vector<std::unique_ptr<BaseSavestateEntry>> make_entries() {
    std::vector<std::unique_ptr<BaseSavestateEntry>> e;
    auto memory = [&](const char* name, MemorySavestateEntry::Pointer data, MemorySavestateEntry::Size size) {
        e.push_back(std::make_unique<MemorySavestateEntry>(name, data, size));
    };
    memory(
        "eeMemory.bin", [] { return eeMem.Main; }, [] { return eeRamSize; });
    memory("iopMemory.bin", IopMemory, [] { return iopRamSize; });
    memory(
        "eeHwRegs.bin", [] { return eeHw; }, [] { return static_cast<u32>(sizeof eeHw); });
    memory(
        "iopHwRegs.bin", [] { return iopHw; }, [] { return static_cast<u32>(sizeof iopHw); });
    memory(
        "Scratchpad.bin", [] { return eeMem.Scratch; }, [] { return kEeScratchpadSize; });
    // The VU memories are parts of one block. A unit's data and micro memory share a size
    // constant, so its two entries differ only in their offset.
    memory(
        "vu0Memory.bin", [] { return vu_block(kVu0DataOffset); }, [] { return kVu0MemBytes; });
    memory(
        "vu1Memory.bin", [] { return vu_block(kVu1DataOffset); }, [] { return kVu1MemBytes; });
    memory(
        "vu0MicroMem.bin", [] { return vu_block(kVu0MicroOffset); }, [] { return kVu0MemBytes; });
    memory(
        "vu1MicroMem.bin", [] { return vu_block(kVu1MicroOffset); }, [] { return kVu1MemBytes; });
    e.push_back(std::make_unique<CallbackSavestateEntry>("SPU2.bin", "SPU2", Spu2CoreFreeze));
    // USB is marked optional, unlike the pads, so IsRequired reports that a state may lack it.
    e.push_back(std::make_unique<WrapperSavestateEntry>("USB.bin", false, USBDoState));
    e.push_back(std::make_unique<WrapperSavestateEntry>("PAD.bin", true, Pad::FreezePads));
    e.push_back(std::make_unique<CallbackSavestateEntry>("GS.bin", "GS", gs_freeze));
    e.push_back(std::make_unique<AchievementsSavestateEntry>());
    return e;
}

} // namespace

const std::vector<std::unique_ptr<BaseSavestateEntry>>& SaveState::Entries() {
    // Initialised once, on the first call, even if several threads make it together; the reference
    // stays valid until exit.
    static const std::vector<std::unique_ptr<BaseSavestateEntry>> entries = make_entries();
    return entries;
}
