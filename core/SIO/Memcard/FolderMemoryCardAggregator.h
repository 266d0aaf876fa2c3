#pragma once
// The folder cards of the eight linear slots and the filter settings they share: a game's serial
// becomes the filter of the next open, so a folder card shows that game's saves.

#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/FolderMemoryCard.h"

#include <array>
#include <string>

class FolderMemoryCardAggregator {
public:
    FolderMemoryCardAggregator();
    virtual ~FolderMemoryCardAggregator();

    void Open();
    // Writes every card back.
    void Close();
    void SetFiltering(bool enable) { m_enableFiltering = enable; }
    bool IsFiltering() const { return m_enableFiltering; }
    const std::string& GetLastKnownFilter() const { return m_lastKnownFilter; }

    bool IsPresent(u32 slot) const { return m_cards[slot].IsEnabled(); }
    void GetSizeInfo(u32 slot, CardSizeInfo& info) const;
    s32 Read(u32 slot, u8* dest, u32 offset, s32 size) { return m_cards[slot].Read(dest, offset, size); }
    s32 Save(u32 slot, const u8* src, u32 offset, s32 size);
    s32 EraseBlock(u32 slot, u32 offset) { return m_cards[slot].EraseBlock(offset); }
    u64 GetCRC(u32 slot) const { return static_cast<u64>(m_cards[slot].GetLastWriteTime()); }
    void NextFrame(u32 slot) { m_cards[slot].NextFrame(); }
    // False while the card is closed; the flag and the text are kept for the next open either way.
    bool ReIndex(u32 slot, bool enable_filtering, const std::string& filter);
    FolderMemoryCard& Card(u32 slot) { return m_cards[slot]; }

private:
    std::array<FolderMemoryCard, 8> m_cards;
    bool m_enableFiltering = true;
    std::string m_lastKnownFilter;
    s64 m_last_notice = 0;
};

FolderMemoryCardAggregator& FolderCards();
