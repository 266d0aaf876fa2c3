#pragma once
// The folder cards of the eight linear slots and the filter settings they share: a game's serial
// becomes the filter of the next open, so a folder card shows that game's saves.

#include "core/SIO/Memcard/FileMcd.h"

#include <string>

class FolderMemoryCardAggregator {
public:
    FolderMemoryCardAggregator() = default;
    virtual ~FolderMemoryCardAggregator() = default;

    void SetFiltering(bool enable) { m_enableFiltering = enable; }
    bool IsFiltering() const { return m_enableFiltering; }
    const std::string& GetLastKnownFilter() const { return m_lastKnownFilter; }

    // False while the card is closed; the flag and the text are kept for the next open either way.
    bool ReIndex(u32 slot, bool enable_filtering, const std::string& filter);

private:
    bool m_enableFiltering = true;
    std::string m_lastKnownFilter;
};

FolderMemoryCardAggregator& FolderCards();
