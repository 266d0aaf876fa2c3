/*
 * Turns the guest kernels' thread and module lists into host objects holding their own copies, so
 * a list stays as it was read while the guest runs on. The EE's threads lie in a fixed table whose
 * unused slots are passed over. The IOP's threads and modules are chains, followed by their link
 * words until a 0. Without a running VM or a list address the result is empty, and a chain that
 * looks damaged is dropped whole rather than returned in part.
 */
#include "core/debug/cpus/BiosThreads.h"

#include "core/VMManager/VMManager.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/iop/memory/IopMemory.h"

#include <array>
#include <cstring>

namespace {

constexpr u32 kEeThreadSlots = 256, kEeThreadBytes = 76;
constexpr u16 kIopThreadTag = 0x7F01;

class EEThread final : public BiosThread {
public:
    // Copies the whole 76-byte slot; the getters pick their fields out of that copy by byte
    // offset.
    EEThread(u32 index, const u8* tcb) : index_(index) { std::memcpy(tcb_.data(), tcb, tcb_.size()); }
    u32 TID() const override { return index_; }
    u32 PC() const override { return word(12); }
    u32 Status() const override { return word(8); }
    u32 Wait() const override {
        // Only codes 1 and 2 have a wait type here; any other value reads as no wait.
        switch (word(28)) {
        case 2: return static_cast<u32>(ThreadWaitType::Wakeup);
        case 1: return static_cast<u32>(ThreadWaitType::Semaphore);
        default: return static_cast<u32>(ThreadWaitType::None);
        }
    }
    u32 WaitId() const override { return word(32); }
    u32 EntryPoint() const override { return word(48); }
    u32 Priority() const override {
        // The priority is a signed half-word and is sign-extended: 0xFFFF comes out as 0xFFFFFFFF,
        // not as 65535.
        s16 priority;
        std::memcpy(&priority, tcb_.data() + 26, 2);
        return static_cast<u32>(static_cast<s32>(priority));
    }
    u32 ContextAddress() const override { return word(16); }

private:
    u32 word(u32 offset) const {
        u32 v;
        std::memcpy(&v, tcb_.data() + offset, 4);
        return v;
    }
    u32 index_;
    std::array<u8, kEeThreadBytes> tcb_;
};

class IOPThread final : public BiosThread {
public:
    explicit IOPThread(u32 t)
        : tid_(IopMemRead16(t + 10)), context_(IopMemRead32(t + 16)), pc_(IopMemRead32(context_ + 140)),
          status_(IopMemRead8(t + 12)), entry_(IopMemRead32(t + 56)), wait_(IopMemRead16(t + 28)),
          waitId_(IopMemRead32(t + 32)), priority_(IopMemRead16(t + 14)) {}
    u32 TID() const override { return tid_; }
    u32 PC() const override { return pc_; }
    u32 Status() const override { return status_; }
    u32 Wait() const override {
        // Indexed by the kernel's wait code, so the order matters: code 3 is Wakeup. Codes from 8
        // up fall back to None.
        static constexpr ThreadWaitType kWaits[8] = {
            ThreadWaitType::None,      ThreadWaitType::Semaphore, ThreadWaitType::EventFlag, ThreadWaitType::Wakeup,
            ThreadWaitType::MessageBox, ThreadWaitType::Vpool,     ThreadWaitType::Fpool,     ThreadWaitType::Delay,
        };
        return static_cast<u32>(wait_ < 8 ? kWaits[wait_] : ThreadWaitType::None);
    }
    u32 WaitId() const override { return waitId_; }
    u32 EntryPoint() const override { return entry_; }
    u32 Priority() const override { return priority_; }
    u32 ContextAddress() const override { return context_; }

private:
    // Members are initialised in this order, not in that of the constructor's list. context_ has
    // to stand before pc_, whose read uses it as the base address.
    u32 tid_, context_, pc_, status_, entry_, wait_, waitId_, priority_;
};

} // namespace

std::vector<std::unique_ptr<BiosThread>> EeBiosThreads(u32 tableAddress) {
    std::vector<std::unique_ptr<BiosThread>> threads;
    // The EE core answers 0xFFFFFFFF where it found no table: as unknown as 0.
    if (!VMManager::IsVMValid() || tableAddress == 0 || tableAddress == 0xFFFFFFFF) return threads;
    for (u32 i = 0; i < kEeThreadSlots; i++) {
        // The mask keeps the low 22 bits, which drops the segment: a table at 0x80012340 is looked
        // up at 0x12340.
        const u8* tcb = VtlbGetHostPtr((tableAddress & 0x3FFFFF) + kEeThreadBytes * i);
        u32 status = 0;
        if (tcb) std::memcpy(&status, tcb + 8, 4);
        // Status 0 marks an unused slot. The slot number, not the position in the result, becomes
        // the thread's ID: with slots 1 and 5 in use, the list holds IDs 1 and 5.
        if (!tcb || status == 0) continue;
        threads.push_back(std::make_unique<EEThread>(i, tcb));
    }
    return threads;
}

std::vector<std::unique_ptr<BiosThread>> IopBiosThreads(u32 listHead) {
    std::vector<std::unique_ptr<BiosThread>> threads;
    if (!VMManager::IsVMValid() || listHead == 0) return threads;
    for (u32 t = IopMemRead32(listHead); t != 0; t = IopMemRead32(t + 36)) {
        // The tag is tested before a block is read as a thread, and the limit ends a chain that
        // loops back on itself. 1001 entries still pass; one more empties the result.
        if (IopMemRead16(t + 8) != kIopThreadTag || threads.size() >= kMaxBiosListEntries) return {};
        threads.push_back(std::make_unique<IOPThread>(t));
    }
    return threads;
}

std::vector<IopModuleInfo> IopBiosModules(u32 listHead) {
    std::vector<IopModuleInfo> modules;
    if (!VMManager::IsVMValid() || listHead == 0) return modules;
    for (u32 m = IopMemRead32(listHead); m != 0; m = IopMemRead32(m)) {
        // Module records are not tested for a tag, so the address bound does that work: a link
        // pointing outside IOP RAM condemns the whole list. The link is the record's first word.
        if (m >= iopRamSize || modules.size() >= kMaxBiosListEntries) return {};
        IopModuleInfo info;
        const u32 name = IopMemRead32(m + 4);
        info.name = name ? IopMemReadString(name, 0x10000) : "(NULL)";
        info.version = IopMemRead16(m + 8);
        info.entry = IopMemRead32(m + 24);
        info.gp = IopMemRead32(m + 16);
        info.text_section_start = IopMemRead32(m + 20);
        info.text_size = IopMemRead32(m + 28);
        info.data_size = IopMemRead32(m + 32);
        info.bss_size = IopMemRead32(m + 36);
        modules.push_back(std::move(info));
    }
    return modules;
}
