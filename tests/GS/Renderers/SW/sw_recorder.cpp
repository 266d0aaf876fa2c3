/*
 * Stands in for the drawing functions and records their calls. recording_generators() supplies the
 * record functions, which append to the single sw_recorder() under its lock, so they may run on
 * several threads. The recorder and the captured log are shared by the whole process. TestJob
 * packs vertices and indices into the rasterizer's input.
 */
#include "tests/GS/Renderers/SW/sw_recorder.h"

#include "common/Console.h"

#include <algorithm>
#include <cmath>

#include <pthread.h>

namespace {

std::string thread_name() {
    // Zeroed, so a failed lookup yields an empty name.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

std::mutex g_log_lock;
std::vector<std::string> g_log;

void capture_log(LogLevel, LogColour, std::string_view message) {
    std::lock_guard<std::mutex> g(g_log_lock);
    // Copies the text, since the view need not outlive the call.
    g_log.emplace_back(message);
}

} // namespace

// The log and the callback slot are global, so captures must not overlap: a second one clears the
// first one's lines, and its destructor ends both.
SwLogCapture::SwLogCapture() {
    std::lock_guard<std::mutex> g(g_log_lock);
    g_log.clear();
    SetHostLogCallback(LogLevel::Info, &capture_log);
}

SwLogCapture::~SwLogCapture() { SetHostLogCallback(LogLevel::None, nullptr); }

// Takes no lock itself: lines_with() locks g_log_lock, which is not recursive.
bool SwLogCapture::contains(const std::string& text) const { return !lines_with(text).empty(); }

std::vector<std::string> SwLogCapture::lines_with(const std::string& text) const {
    std::lock_guard<std::mutex> g(g_log_lock);
    std::vector<std::string> out;
    for (const auto& l : g_log)
        if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
}

SwRecorder& sw_recorder() {
    static SwRecorder r;
    return r;
}

void record_setup(const GSVertexSW*, const u16*, const GSVertexSW&, GSScanlineLocalData&) {
    std::lock_guard<std::mutex> g(sw_recorder().lock);
    ++sw_recorder().setups;
}

void record_span(int pixels, int left, int top, const GSVertexSW& scan, GSScanlineLocalData&) {
    std::lock_guard<std::mutex> g(sw_recorder().lock);
    sw_recorder().spans.push_back({pixels, left, top, scan.coverage(), std::this_thread::get_id(), false, thread_name()});
}

void record_edge(int pixels, int left, int top, const GSVertexSW& scan, GSScanlineLocalData&) {
    std::lock_guard<std::mutex> g(sw_recorder().lock);
    sw_recorder().spans.push_back({pixels, left, top, scan.coverage(), std::this_thread::get_id(), true, thread_name()});
}

GSDrawScanline::Generators recording_generators() {
    // Set-up ignores its key; for spans, the key's edge bit picks the recorder and so the edge
    // flag stored with each span.
    return {[](u64) -> GSSetupPrimFn { return &record_setup; },
            [](u64 key) -> GSDrawScanlineFn { return GSScanlineKey::From(key).edge ? &record_edge : &record_span; }};
}

// data points into this object's own vectors, so the job must stay in place and the vectors
// unresized while data is in use.
TestJob::TestJob(u32 prim_class, std::vector<GSVertexSW> v, std::vector<u16> i, GSVector4i clip)
    : vertices(std::move(v)), indices(std::move(i)) {
    data.prim_class = prim_class;
    data.vertices = vertices.data();
    data.num_vertices = static_cast<s32>(vertices.size());
    data.indices = indices.empty() ? nullptr : indices.data();
    data.num_indices = static_cast<s32>(indices.size());
    data.clip_rect = clip;
    // Starts inside out so that the first vertex replaces all four sides; with no vertices it
    // stays empty.
    GSVector4i b{4096, 4096, -4096, -4096};
    for (const auto& x : vertices) {
        // Converting NaN, infinity or an out-of-range float to int is undefined, hence the check
        // and the clamp.
        auto to_int = [](float f) { return std::isfinite(f) ? static_cast<int>(std::clamp(f, -4096.0f, 4096.0f)) : 0; };
        const int vx = to_int(x.x), vy = to_int(x.y);
        // The + 2 covers the lost fraction and an exclusive far edge: x = 10.6 gives left 10 and
        // right 12.
        b = {std::min(b.left, vx), std::min(b.top, vy), std::max(b.right, vx + 2), std::max(b.bottom, vy + 2)};
    }
    data.bounds = b;
    data.params.selector.prim = prim_class;
}

GSVertexSW vertex_at(float x, float y) {
    GSVertexSW v;
    v.x = x;
    v.y = y;
    return v;
}
