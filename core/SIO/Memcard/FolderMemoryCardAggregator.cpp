#include "core/SIO/Memcard/FolderMemoryCardAggregator.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Host.h"
#include "common/Path.h"

#include <fmt/format.h>

#include <chrono>
#include <sys/resource.h>

FolderMemoryCardAggregator& FolderCards() {
    static FolderMemoryCardAggregator aggregator;
    return aggregator;
}

FolderMemoryCardAggregator::FolderMemoryCardAggregator() {
    for (u32 i = 0; i < m_cards.size(); i++) m_cards[i].SetSlot(i);
    // Open folder cards keep every mapped host file open.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 1024 && limit.rlim_max >= 1024) {
        limit.rlim_cur = 1024;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

FolderMemoryCardAggregator::~FolderMemoryCardAggregator() = default;

void FolderMemoryCardAggregator::Open() {
    for (FolderMemoryCard& card : m_cards) card.OpenForSlot(m_enableFiltering, std::string(m_lastKnownFilter));
}

void FolderMemoryCardAggregator::Close() {
    for (FolderMemoryCard& card : m_cards) card.Close(true);
}

void FolderMemoryCardAggregator::GetSizeInfo(u32 slot, CardSizeInfo& info) const {
    info.sectorSize = 512;
    info.eraseBlockSectors = 16;
    const u32 clusters = m_cards[slot].GetClusterCount();
    info.cardSectors = clusters == 0 || clusters == 0xFFFFFFFF ? 0x4000 : 2 * clusters;
    const u32 c = info.cardSectors;
    info.xorCheck = static_cast<u8>(0x12 ^ (c & 0xFF) ^ ((c >> 8) & 0xFF) ^ ((c >> 16) & 0xFF) ^ (c >> 24));
}

s32 FolderMemoryCardAggregator::Save(u32 slot, const u8* src, u32 offset, s32 size) {
    m_cards[slot].Write(src, offset, size);
    using namespace std::chrono;
    const s64 now =
        duration_cast<duration<s64, std::ratio<1, 10'000'000>>>(system_clock::now().time_since_epoch()).count();
    if (static_cast<float>(now - m_last_notice) / 1e7f > 5.0f) {
        ImGuiManager::QueueOSDMessage(
            fmt::format("MemoryCardSave{}", slot), "\u2364",
            fmt::format(fmt::runtime(Host::TranslateView("MemoryCard", "Memory Card '{}' was saved to storage.")),
                        Path::GetPathFileName(m_cards[slot].GetFolderPath())),
            5.0f);
        m_last_notice = now;
    }
    return 1;
}

bool FolderMemoryCardAggregator::ReIndex(u32 slot, bool enable_filtering, const std::string& filter) {
    const bool reopened = m_cards[slot].Reindex(enable_filtering, filter);
    m_enableFiltering = enable_filtering;
    m_lastKnownFilter = filter;
    return reopened;
}
