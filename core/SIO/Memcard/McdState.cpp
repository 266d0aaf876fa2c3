#include "core/SIO/Memcard/McdState.h"

#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/McdSlots.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Host.h"

#include <atomic>

McdState mcds[2][4];
McdState* currentMcd = &mcds[0][0];

namespace {
constexpr const char* kCardIcon = "\u2364";
std::atomic<u32> g_busy_ticks{0};
u32 g_last_write_frame = 0;
const u32* g_frame_counter = nullptr;

u32 current_frame() {
    return g_frame_counter ? *g_frame_counter : 0;
}
void eject_notice(const char* text) {
    ImGuiManager::QueueOSDMessage("AutoEjectAllSet", kCardIcon, Host::TranslateView("MemoryCard", text), 5.0f);
}
} // namespace

void McdState::Reset(u8 own_port, u8 own_slot) {
    *this = McdState();
    port = own_port;
    slot = own_slot;
}

void McdResetAll() {
    for (u32 p = 0; p < Mcd::kPorts; p++)
        for (u32 s = 0; s < Mcd::kSlotsPerPort; s++)
            mcds[p][s].Reset(static_cast<u8>(p), static_cast<u8>(s));
    currentMcd = &mcds[0][0];
}

void AutoEject::Set(u32 port, u32 slot) {
    McdState& m = mcds[port & 1][slot & 3];
    if (m.autoEjectTicks != 0) return;
    m.autoEjectTicks = kEjectTicks;
    m.term = 0x66;
}

void AutoEject::SetAll() {
    eject_notice("Force ejecting all Memory Cards. Reinserting in 1 second.");
    for (u32 p = 0; p < Mcd::kPorts; p++)
        for (u32 s = 0; s < Mcd::kSlotsPerPort; s++)
            Set(p, s);
}

void AutoEject::ClearAll() {
    for (auto& port : mcds)
        for (McdState& m : port)
            m.autoEjectTicks = 0;
}

void AutoEject::CountDownTicks() {
    bool reinserted = false;
    for (u32 p = 0; p < Mcd::kPorts; p++)
        for (u32 s = 0; s < Mcd::kSlotsPerPort; s++) {
            McdState& m = mcds[p][s];
            if (m.autoEjectTicks == 0) continue;
            if (--m.autoEjectTicks == 0 && EmuConfig.Mcd[Mcd::PortAndSlotToSlot(p, s)].Enabled) reinserted = true;
        }
    if (reinserted) eject_notice("Memory Cards reinserted.");
}

bool AutoEject::AnyRunning() {
    for (auto& port : mcds)
        for (McdState& m : port)
            if (m.autoEjectTicks != 0) return true;
    return false;
}

void AutoEject::ReIndexAll(const char* filter) {
    for (u32 p = 0; p < Mcd::kPorts; p++)
        for (u32 s = 0; s < Mcd::kSlotsPerPort; s++)
            if (FileMcd::ReIndex(p, s, filter) != 0) Set(p, s);
}

bool FileMcd::IsBusy() {
    return g_busy_ticks.load(std::memory_order_acquire) != 0;
}
void FileMcd::SetBusy() {
    g_busy_ticks.store(kBusyTicks, std::memory_order_release);
    g_last_write_frame = current_frame();
}
void FileMcd::ClearBusy() {
    g_busy_ticks.store(0, std::memory_order_release);
    g_last_write_frame = 0;
}
void FileMcd::DecrementBusyTicks() {
    u32 v = g_busy_ticks.load(std::memory_order_acquire);
    while (v != 0 && !g_busy_ticks.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel)) {
    }
}
void FileMcd::CheckSaveStateDependency() {
    if (current_frame() - g_last_write_frame < kSaveReminderFrames) return;
    ImGuiManager::QueueOSDMessage(
        "MemcardBusy", kCardIcon,
        Host::TranslateView("MemoryCard", "The virtual console hasn't saved to your memory card in a long time.\n"
                                          "Savestates should not be used in place of in-game saves."),
        5.0f);
}
u32 FileMcd::GetLastWriteFrame() {
    return g_last_write_frame;
}
void FileMcd::SetLastWriteFrame(u32 frame) {
    g_last_write_frame = frame;
}
void FileMcd::SetFrameCounter(const u32* counter) {
    g_frame_counter = counter;
}
