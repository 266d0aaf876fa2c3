/*
 * Opens the five FFmpeg libraries at run time and fills one shared table of function pointers from
 * them. LoadFFmpeg takes the lock, returns at once if an earlier call succeeded, and otherwise has
 * open_all open the libraries and resolve the symbols. Any failure goes through release, which
 * empties the table again. FFmpeg() hands out that table without checking it, so a successful
 * LoadFFmpeg has to come first.
 */
#include "GS/GSCapture/GSCaptureFFmpeg.h"

#include "common/Console.h"
#include "common/DynamicLibrary.h"

#include <fmt/format.h>
#include <mutex>

namespace {

struct Loaded {
    std::mutex lock;
    bool loaded = false;
    DynamicLibrary avutil, avcodec, avformat, swscale, swresample;
    GSCaptureFFmpegFunctions fn;
};

// Never destroyed: FFmpeg and the libraries it brings keep allocations in their own static data, which
// unloading them would leak.
Loaded& loaded() {
    static Loaded* s = new Loaded;
    return *s;
}

void release(Loaded& s) {
    // The pointers are cleared before the libraries close, so the table never refers to unmapped
    // code.
    s.fn = {};
    s.swresample.Close();
    s.swscale.Close();
    s.avutil.Close();
    s.avformat.Close();
    s.avcodec.Close();
    s.loaded = false;
}

bool open_all(Loaded& s) {
    using namespace GSCapture;
    const struct {
        DynamicLibrary& lib;
        const char* name;
        int major;
    } libs[] = {{s.avutil, "avutil", kAvUtilVersion},
                {s.avcodec, "avcodec", kAvCodecVersion},
                {s.avformat, "avformat", kAvFormatVersion},
                {s.swscale, "swscale", kSwScaleVersion},
                {s.swresample, "swresample", kSwResampleVersion}};
    // Stops at the first library that fails to open; those opened before it stay open until the
    // caller runs release.
    for (const auto& l : libs) {
        Error error;
        if (!l.lib.Open(DynamicLibrary::GetVersionedFilename(l.name, l.major).c_str(), &error)) {
            LogError("%s", error.GetDescription().c_str());
            return false;
        }
    }
    bool ok = true;
// GetSymbol stands left of the && so that it still runs once ok is false: one missing symbol does
// not stop the lookup of the rest.
#define GS_CAPTURE_RESOLVE(lib, name) ok = s.lib.GetSymbol(#name, &s.fn.name) && ok;
#define GS_CAPTURE_AVCODEC(name) GS_CAPTURE_RESOLVE(avcodec, name)
#define GS_CAPTURE_AVFORMAT(name) GS_CAPTURE_RESOLVE(avformat, name)
#define GS_CAPTURE_AVUTIL(name) GS_CAPTURE_RESOLVE(avutil, name)
#define GS_CAPTURE_SWSCALE(name) GS_CAPTURE_RESOLVE(swscale, name)
#define GS_CAPTURE_SWRESAMPLE(name) GS_CAPTURE_RESOLVE(swresample, name)
    GS_CAPTURE_AVCODEC_FUNCTIONS(GS_CAPTURE_AVCODEC)
    GS_CAPTURE_AVFORMAT_FUNCTIONS(GS_CAPTURE_AVFORMAT)
    GS_CAPTURE_AVUTIL_FUNCTIONS(GS_CAPTURE_AVUTIL)
    GS_CAPTURE_SWSCALE_FUNCTIONS(GS_CAPTURE_SWSCALE)
    GS_CAPTURE_SWRESAMPLE_FUNCTIONS(GS_CAPTURE_SWRESAMPLE)
    return ok;
}

} // namespace

namespace GSCapture {

bool LoadFFmpeg(bool report_errors) {
    Loaded& s = loaded();
    std::lock_guard guard(s.lock);
    if (s.loaded) return true;
    // The assignment sets the flag and is also the result. After a failure the flag stays false,
    // so the next call tries everything again.
    if (open_all(s)) return s.loaded = true;
    release(s);
    // The library's asynchronous error report is this log line.
    if (report_errors)
        LogError(
            "ReportErrorAsync: %s: %s", "Failed to load FFmpeg",
            fmt::format(
                "The graphics library needs these FFmpeg libraries:\n  libavcodec: {}\n  libavformat: {}\n  "
                "libavutil: {}\n  libswscale: {}\n  libswresample: {}",
                kAvCodecVersion, kAvFormatVersion, kAvUtilVersion, kSwScaleVersion, kSwResampleVersion)
                .c_str());
    return false;
}

const GSCaptureFFmpegFunctions& FFmpeg() { return loaded().fn; }

} // namespace GSCapture
