/*
 * Routes each card call to the bank of file cards or the bank of folder cards, by the type that
 * the configuration holds for the slot at that moment. Port and slot are first turned into one
 * linear index, which both banks use. The two banks are opened and closed together under a single
 * flag, so a repeated open or close does nothing. DetectCardTypes sets the types and has to run
 * before the banks open, since the file bank skips slots of another type.
 */
#include "core/SIO/Memcard/FileMcd.h"

#include "core/SIO/Memcard/FileCardBank.h"
#include "core/SIO/Memcard/FolderMemoryCardAggregator.h"
#include "core/SIO/Memcard/McdSlots.h"
#include "core/SIO/Memcard/McdState.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/FileSystem.h"

#include <cstdlib>

namespace {

bool g_cards_open = false;

CardType type_of(u32 linear) {
    return static_cast<CardType>(EmuConfig.Mcd[linear].Type);
}
// The masks keep any input in range by wrapping: port 2 acts as port 0, and slot 5 as slot 1.
u32 linear(u32 port, u32 slot) {
    return Mcd::PortAndSlotToSlot(port & 1, slot & 3);
}
void close_cards() {
    if (!g_cards_open) return;
    // Cleared before the banks close, so a second call from the exit handler returns at once.
    g_cards_open = false;
    FolderCards().Close();
    FileCards().Close();
}
void open_cards() {
    if (g_cards_open) return;
    g_cards_open = true;
    FileCards().Open();
    // The filtering switch is set before the folder bank opens, so that it is in place for that
    // open.
    FolderCards().SetFiltering(true);
    FolderCards().Open();
    // Every way out of the program writes the cards back. Registered once the banks and the message queue
    // exist, so that it runs before they are destroyed.
    static const bool at_exit = [] {
        ImGuiManager::GetOSDMessage("");
        return std::atexit([] { close_cards(); }) == 0;
    }();
    (void)at_exit;
}

} // namespace

bool FileMcd::IsPresent(u32 port, u32 slot) {
    const u32 s = linear(port, slot);
    switch (type_of(s)) {
    case CardType::File: return FileCards().IsPresent(s);
    case CardType::Folder: return FolderCards().IsPresent(s);
    default: return false;
    }
}

// Leaves `info` as the caller passed it when the slot's type is Empty.
void FileMcd::GetSizeInfo(u32 port, u32 slot, CardSizeInfo& info) {
    const u32 s = linear(port, slot);
    if (type_of(s) == CardType::File) FileCards().GetSizeInfo(s, info);
    if (type_of(s) == CardType::Folder) FolderCards().GetSizeInfo(s, info);
}

bool FileMcd::IsPSX(u32 port, u32 slot) {
    const u32 s = linear(port, slot);
    return type_of(s) == CardType::File && FileCards().IsPSX(s);
}

// A slot of type Empty gives 0, the same as a failure. A file slot without an open card gives 1
// and zeros instead, from the bank.
s32 FileMcd::Read(u32 port, u32 slot, u8* dest, u32 offset, s32 size) {
    const u32 s = linear(port, slot);
    switch (type_of(s)) {
    case CardType::File: return FileCards().Read(s, dest, offset, size);
    case CardType::Folder: return FolderCards().Read(s, dest, offset, size);
    default: return 0;
    }
}

s32 FileMcd::Save(u32 port, u32 slot, const u8* src, u32 offset, s32 size) {
    const u32 s = linear(port, slot);
    switch (type_of(s)) {
    case CardType::File: return FileCards().Save(s, src, offset, size);
    case CardType::Folder: return FolderCards().Save(s, src, offset, size);
    default: return 0;
    }
}

s32 FileMcd::EraseBlock(u32 port, u32 slot, u32 offset) {
    const u32 s = linear(port, slot);
    switch (type_of(s)) {
    case CardType::File: return FileCards().EraseBlock(s, offset);
    case CardType::Folder: return FolderCards().EraseBlock(s, offset);
    default: return 0;
    }
}

u64 FileMcd::GetCRC(u32 port, u32 slot) {
    const u32 s = linear(port, slot);
    switch (type_of(s)) {
    case CardType::File: return FileCards().GetCRC(s);
    case CardType::Folder: return FolderCards().GetCRC(s);
    default: return 0;
    }
}

// Only folder cards have work to do per frame; file cards write to their stream at once.
void FileMcd::NextFrame(u32 port, u32 slot) {
    const u32 s = linear(port, slot);
    if (type_of(s) == CardType::Folder) FolderCards().NextFrame(s);
}

void FileMcd::NextFrameAll() {
    for (u32 s = 0; s < Mcd::kLinearSlots; s++) {
        const auto [port, slot] = Mcd::SlotToPortAndSlot(s);
        NextFrame(port, slot);
    }
}

int FileMcd::ReIndex(u32 port, u32 slot, const std::string& filter) {
    const u32 s = linear(port, slot);
    if (type_of(s) != CardType::Folder) return -1;
    return FolderCards().ReIndex(s, true, filter) ? static_cast<int>(s) : -1;
}

// A disabled slot with a name keeps its old type. An enabled one whose path does not exist becomes
// a file card, which the file bank then creates on opening.
void FileMcd::DetectCardTypes() {
    for (u32 s = 0; s < Mcd::kLinearSlots; s++) {
        auto& config = EmuConfig.Mcd[s];
        if (config.Filename.empty()) {
            config.Type = static_cast<u32>(CardType::Empty);
        } else if (config.Enabled) {
            const std::string path = EmuConfig.GetMemoryCardFullPath(s);
            config.Type = static_cast<u32>(FileSystem::DirectoryExists(path.c_str()) ? CardType::Folder : CardType::File);
        }
    }
}

// The types change while both banks are closed, so no call is routed by a new type to a bank still
// holding the old card, and the banks open by the fresh types.
void FileMcd::ReopenAll(const std::string& filter) {
    LogInfo("Reopening memory cards...");
    close_cards();
    DetectCardTypes();
    AutoEject::ReIndexAll(filter.c_str());
    open_cards();
}

void FileMcd::CloseAll() {
    close_cards();
}

void FileMcd::OpenAll() {
    open_cards();
}

void FileMcd::CancelAutoEject() {
    AutoEject::ClearAll();
}
