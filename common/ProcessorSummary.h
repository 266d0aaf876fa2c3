#pragma once

#include "common/Types.h"

#include <string>
#include <vector>

struct ProcessorSummary {
    std::string Name;
    u32 PerformanceCores = 0;
    u32 EfficiencyCores = 0;
    u32 Processors = 0;
    u32 Clusters = 0;
};

struct ProcessorCluster {
    u64 frequency;
    u32 core_count;
};

// Built once, on first use.
const ProcessorSummary& GetProcessorSummary();

// The cores of the fastest clusters are performance cores, every other core an efficiency core.
void CountProcessorCores(const std::vector<ProcessorCluster>& clusters, u32* performance, u32* efficiency);
