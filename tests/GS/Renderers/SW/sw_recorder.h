#pragma once
// Set-up and span functions that record what the rasterizers hand them.

#include "GS/Renderers/SW/Data/GSRasterizerData.h"
#include "GS/Renderers/SW/Scanline/GSDrawScanline.h"

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

struct SpanCall {
    int pixels, left, top;
    u32 coverage;
    std::thread::id thread;
    bool edge;
    std::string thread_name;
};

struct SwRecorder {
    std::mutex lock;
    std::vector<SpanCall> spans;
    int setups = 0;

    void clear() {
        std::lock_guard<std::mutex> g(lock);
        spans.clear();
        setups = 0;
    }
    // Every pixel the spans covered, as (x, y).
    std::set<std::pair<int, int>> pixels() {
        std::lock_guard<std::mutex> g(lock);
        std::set<std::pair<int, int>> out;
        for (const auto& s : spans)
            for (int i = 0; i < s.pixels; ++i) out.insert({s.left + i, s.top});
        return out;
    }
    std::set<int> rows() {
        std::set<int> out;
        for (auto [x, y] : pixels()) out.insert(y);
        return out;
    }
};

SwRecorder& sw_recorder();
void record_setup(const GSVertexSW*, const u16*, const GSVertexSW&, GSScanlineLocalData&);
void record_span(int pixels, int left, int top, const GSVertexSW& scan, GSScanlineLocalData&);
void record_edge(int pixels, int left, int top, const GSVertexSW& scan, GSScanlineLocalData&);
GSDrawScanline::Generators recording_generators();

// A job over vertices (unindexed when indices is empty), with the key's class set from prim_class.
struct TestJob {
    std::vector<GSVertexSW> vertices;
    std::vector<u16> indices;
    GSRasterizerData data;

    TestJob(u32 prim_class, std::vector<GSVertexSW> v, std::vector<u16> i = {},
            GSVector4i clip = {0, 0, 2048, 2048});
};

GSVertexSW vertex_at(float x, float y);

// The library's log lines from its construction to its destruction (one at a time).
class SwLogCapture {
public:
    SwLogCapture();
    ~SwLogCapture();
    SwLogCapture(const SwLogCapture&) = delete;
    SwLogCapture& operator=(const SwLogCapture&) = delete;
    bool contains(const std::string& text) const;
    // The captured lines holding text.
    std::vector<std::string> lines_with(const std::string& text) const;
};
