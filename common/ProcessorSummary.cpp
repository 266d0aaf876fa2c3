/*
 * Describes the processor through cpuinfo: the summary is built on the first request, its clusters
 * are sorted into performance and efficiency cores by frequency, and later callers share the same
 * object.
 */
#include "common/ProcessorSummary.h"

#include <cpuinfo.h>

void CountProcessorCores(const std::vector<ProcessorCluster>& clusters, u32* performance, u32* efficiency) {
    u64 fastest = 0;
    *performance = 0;
    *efficiency = 0;
    for (const ProcessorCluster& cluster : clusters) {
        // A faster cluster demotes the cores counted as fastest so far: 4 cores at 2 GHz, then 2
        // at 3 GHz, give 2 performance and 4 efficiency cores.
        if (cluster.frequency > fastest) {
            *efficiency += *performance;
            *performance = cluster.core_count;
            fastest = cluster.frequency;
        } else if (cluster.frequency == fastest) {
            *performance += cluster.core_count;
        } else {
            *efficiency += cluster.core_count;
        }
    }
}

static ProcessorSummary BuildProcessorSummary() {
    ProcessorSummary summary;
    // When cpuinfo fails, the counts stay 0 and the name empty.
    if (!cpuinfo_initialize()) return summary;
    if (const cpuinfo_package* package = cpuinfo_get_package(0)) summary.Name = package->name;
    summary.Processors = cpuinfo_get_processors_count();
    summary.Clusters = cpuinfo_get_clusters_count();
    std::vector<ProcessorCluster> clusters;
    for (u32 i = 0; i < summary.Clusters; i++) {
        const cpuinfo_cluster* cluster = cpuinfo_get_cluster(i);
        clusters.push_back({cluster->frequency, cluster->core_count});
    }
    CountProcessorCores(clusters, &summary.PerformanceCores, &summary.EfficiencyCores);
    return summary;
}

const ProcessorSummary& GetProcessorSummary() {
    static const ProcessorSummary s_summary = BuildProcessorSummary();
    return s_summary;
}
