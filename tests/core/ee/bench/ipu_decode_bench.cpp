// Pictures per second of a 640x448 intra MPEG-2 stream: through the IPU's IDEC to RGB32, slice by slice as a
// guest feeds it, against the ffmpeg command decoding the same stream on one thread with its scaler to
// RGB32 (its own "rtime", without the process start).
#include <benchmark/benchmark.h>

#include "tests/core/ee/ipu_decode_support.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace ipu_test;

// Sets both the length of the encoded stream and, in the ffmpeg benchmark, the pictures counted
// per pass; the IPU benchmark counts the parsed pictures instead.
constexpr int kPictures = 60;

// The directory is a member so that the file at es stays in place for as long as the fixture does;
// ok stays false unless both the encode and the parse succeed.
struct Fixture {
    qor_test::TempDir dir{"qor-ipu-bench"};
    std::string es;
    Stream stream;
    bool ok = false;
};

// The static local encodes on the first call, before either benchmark's timed loop, and both then
// read the same stream. A failed attempt is kept too, so later calls find ok false and do not
// encode again.
Fixture& fixture() {
    static const std::unique_ptr<Fixture> f = [] {
        auto f = std::make_unique<Fixture>();
        f->es = f->dir.file("movie.m2v");
        const std::string encode = "ffmpeg -v error -f lavfi -i testsrc2=size=640x448:rate=30 -frames:v " +
                                   std::to_string(kPictures) + " -c:v mpeg2video -g 1 -bf 0 -b:v 8M -f mpeg2video -y " +
                                   qor_test::quoted(f->es) + " > /dev/null 2>&1";
        std::string why;
        f->ok = std::system(encode.c_str()) == 0 && parse_stream(qor_test::read_file(f->es), f->stream, why);
        return f;
    }();
    return *f;
}

void BM_IpuIdecToRgb32(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ok) return state.SkipWithError("the ffmpeg command could not make the stream");
    Channels::install();
    IpuReset();
    // The matrices are loaded after the reset and outside the timed loop; one load serves all
    // passes.
    load_matrices(f.stream);
    std::vector<u8> rgb;
    std::string why;
    for (auto _ : state) {
        for (const StreamPicture& p : f.stream.pictures)
            if (!decode_picture(f.stream, p, 0, rgb, why)) return state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(rgb.data());
    }
    state.counters["pictures/s"] = benchmark::Counter(double(state.iterations()) * f.stream.pictures.size(),
                                                      benchmark::Counter::kIsRate);
    IpuSetHooks({});
}
BENCHMARK(BM_IpuIdecToRgb32)->Unit(benchmark::kMillisecond);

void BM_FfmpegDecodeToRgb32(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ok) return state.SkipWithError("the ffmpeg command could not make the stream");
    const std::string command = "ffmpeg -hide_banner -nostats -benchmark -threads 1 -i " + qor_test::quoted(f.es) +
                                " -f rawvideo -pix_fmt rgb32 -y /dev/null";
    double seconds = 0;
    for (auto _ : state) {
        const std::string out = qor_test::run_output(command);
        const size_t at = out.find("rtime=");
        if (at == std::string::npos) return state.SkipWithError("ffmpeg gave no benchmark line");
        // The 6 skips "rtime=", and atof stops at the unit behind the number, so "rtime=0.250s"
        // gives 0.25.
        const double rtime = std::atof(out.c_str() + at + 6);
        seconds += rtime;
        state.SetIterationTime(rtime);
    }
    // Divides by the summed rtimes rather than by wall time: 10 passes of 0.25 s give 10 * 60 /
    // 2.5 = 240 pictures per second.
    state.counters["pictures/s"] = double(state.iterations()) * kPictures / seconds;
}
// UseManualTime makes the library take the time given to SetIterationTime instead of its own
// clock.
BENCHMARK(BM_FfmpegDecodeToRgb32)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
