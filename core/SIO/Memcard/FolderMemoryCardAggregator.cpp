#include "core/SIO/Memcard/FolderMemoryCardAggregator.h"

FolderMemoryCardAggregator& FolderCards() {
    static FolderMemoryCardAggregator aggregator;
    return aggregator;
}

bool FolderMemoryCardAggregator::ReIndex(u32, bool enable_filtering, const std::string& filter) {
    m_enableFiltering = enable_filtering;
    m_lastKnownFilter = filter;
    return false;
}
