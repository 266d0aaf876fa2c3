#pragma once
// GPU time and pipeline statistics measured with rings of five query sets, read without waiting once
// per presented frame; no sixth set is begun while five are in flight.

#include "GS/Renderers/DX11/D3D11Context.h"

#include <array>

namespace D3D11 {

inline constexpr u32 kQuerySets = 5;

class GPUTiming {
public:
    explicit GPUTiming(Context& context) : m_ctx(context) {}
    ~GPUTiming() { ReleaseQueries(); }
    GPUTiming(const GPUTiming&) = delete;
    GPUTiming& operator=(const GPUTiming&) = delete;

    // True when the flag is unchanged. Enabling makes the queries and begins the first set; a failure
    // leaves no query and the flag clear, so that the next enable tries again.
    bool SetEnabled(bool enable);
    bool Enabled() const { return m_enabled; }
    // Reads the finished sets and ends the active one.
    void Poll();
    // Begins the next set when there is room (the end of each presentation).
    void BeginNext();
    float GetAndResetAccumulatedMs();
    void ReleaseQueries();

    u32 InFlight() const { return m_in_flight; }
    u32 ReadIndex() const { return m_read; }
    u32 WriteIndex() const { return m_write; }
    bool Active() const { return m_active; }

private:
    bool create_queries();
    struct Set {
        Query* disjoint = nullptr;
        Query* start = nullptr;
        Query* end = nullptr;
    };
    Context& m_ctx;
    std::array<Set, kQuerySets> m_sets{};
    u32 m_read = 0, m_write = 0, m_in_flight = 0;
    bool m_active = false, m_enabled = false;
    float m_accumulated_ms = 0.0f;
};

class GPUStats {
public:
    explicit GPUStats(Context& context) : m_ctx(context) {}
    ~GPUStats() { ReleaseQueries(); }
    GPUStats(const GPUStats&) = delete;
    GPUStats& operator=(const GPUStats&) = delete;

    bool SetEnabled(bool enable);
    bool Enabled() const { return m_enabled; }
    void Poll();
    void BeginNext();
    // (vertex-shader invocations, pixel-shader invocations) since the last call.
    std::array<u64, 2> GetAndReset();
    void ReleaseQueries();
    u32 InFlight() const { return m_in_flight; }

private:
    bool create_queries();
    Context& m_ctx;
    std::array<Query*, kQuerySets> m_queries{};
    u32 m_read = 0, m_write = 0, m_in_flight = 0;
    bool m_active = false, m_enabled = false;
    std::array<u64, 2> m_counts{};
};

} // namespace D3D11
