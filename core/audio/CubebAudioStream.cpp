// The cubeb back end. Windows' COM start-up has no meaning here and is left out.
#include "core/audio/AudioStream.h"

#include "common/Console.h"
#include "common/Error.h"

#include <cubeb/cubeb.h>
#include <fmt/format.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// cubeb's channel layout masks, indexed by AudioExpansionMode. The number of set bits has to equal
// the mode's output channels: 3 has two bits for Disabled, 59 has five, and 1599 has eight for
// 7.1.
constexpr u32 kLayoutBits[] = {3, 11, 51, 59, 63, 1599};

std::string cubeb_error_text(int code) {
    static const char* const kTexts[] = {"CUBEB_ERROR_DEVICE_UNAVAILABLE", "CUBEB_ERROR_NOT_SUPPORTED",
                                         "CUBEB_ERROR_INVALID_PARAMETER", "CUBEB_ERROR_INVALID_FORMAT", "CUBEB_ERROR",
                                         "CUBEB_OK"};
    // The table runs from -5 to 0, so code + 5 is the index: -4 reads entry 1. Other codes are
    // turned away before the lookup.
    if (code < -5 || code > 0) return "CUBEB_ERROR_UNKNOWN";
    return fmt::format("{} ({})", kTexts[code + 5], code);
}

// cubeb logs in printf style. The line is formatted first, cut at 1023 characters, and then passed
// as an argument, so braces in it are not taken for placeholders.
void cubeb_log(const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    LogFmt(LogLevel::Dev, LogColour::StrongGold, "{}", text);
}

// Owns the cubeb context and stream. cubeb keeps `this` as the callback's user pointer, so the
// object has to stay at one address for as long as the stream exists.
class CubebAudioStream final : public AudioStream {
public:
    CubebAudioStream(u32 sample_rate, const AudioStreamParameters& parameters) : AudioStream(sample_rate, parameters) {}
    // Runs before the base class frees the ring, so the callback has stopped before its buffer
    // goes. It also cleans up after an Initialize that failed halfway.
    ~CubebAudioStream() override { Destroy(); }

    bool Initialize(const char* driver_name, const char* device_name, bool stretch_enabled, Error* error) {
        cubeb_set_log_callback(CUBEB_LOG_NORMAL, cubeb_log);
        // An empty driver name is passed as null, which lets cubeb choose its own back end.
        int rv = cubeb_init(&context_, "ZAMRIX", driver_name && *driver_name ? driver_name : nullptr);
        if (rv != CUBEB_OK) {
            Error::SetString(error, fmt::format("Could not initialize cubeb context: {}", cubeb_error_text(rv)));
            return false;
        }
        cubeb_stream_params params{};
        params.format = CUBEB_SAMPLE_FLOAT32LE;
        params.rate = sample_rate_;
        // The device's channel count, not the ring's: ReadFrames drops and reorders channels on
        // the way out.
        params.channels = output_channels_;
        params.layout = kLayoutBits[static_cast<size_t>(Mode())];
        params.prefs = CUBEB_STREAM_PREF_NONE;

        // In minimal mode the device's own minimum replaces this value below; buffer_ms serves
        // when cubeb cannot report one.
        const u32 wanted_ms = parameters_.minimal_output_latency ? parameters_.buffer_ms : parameters_.output_latency_ms;
        u32 latency = GetBufferSizeForMS(sample_rate_, wanted_ms);
        u32 min_latency = 0;
        rv = cubeb_get_min_latency(context_, &params, &min_latency);
        // A back end that cannot answer the query is no failure; the wanted latency stands.
        if (rv == CUBEB_ERROR_NOT_SUPPORTED) {
            LogFmt(LogLevel::Dev, LogColour::StrongGold,
                   "Cubeb backend does not support latency queries, using latency of {} ms ({} frames).", wanted_ms, latency);
        } else if (rv != CUBEB_OK) {
            Error::SetString(error, fmt::format("cubeb_get_min_latency() failed: {}", cubeb_error_text(rv)));
            return false;
        } else {
            // The comparison is in whole milliseconds, rounded down: a minimum of 512 frames at
            // 48000 counts as 10 ms, so a request for 10 ms is kept.
            const u32 min_ms = GetMSForBufferSize(sample_rate_, min_latency);
            LogFmt(LogLevel::Dev, LogColour::StrongGold, "Minimum latency: {} ms ({} audio frames)", min_ms, min_latency);
            if (parameters_.minimal_output_latency) {
                latency = min_latency;
            } else if (parameters_.output_latency_ms < min_ms) {
                LogFmt(LogLevel::Warning, LogColour::StrongOrange,
                       "Minimum latency is above requested latency: {} vs {}, adjusting to compensate.", min_latency, latency);
                latency = min_latency;
            }
        }

        // Null selects the default device. A failed enumeration or an unknown name falls back to
        // it with a warning, so a device that was unplugged does not stop the stream from opening.
        cubeb_devid device = nullptr;
        cubeb_device_collection devices{};
        bool have_devices = false;
        if (device_name && *device_name) {
            rv = cubeb_enumerate_devices(context_, CUBEB_DEVICE_TYPE_OUTPUT, &devices);
            if (rv != CUBEB_OK) {
                LogWarning("cubeb_enumerate_devices() returned %s, using default device.", cubeb_error_text(rv).c_str());
            } else {
                have_devices = true;
                for (size_t i = 0; i < devices.count; ++i) {
                    const cubeb_device_info& d = devices.device[i];
                    if (d.device_id && std::strcmp(d.device_id, device_name) == 0) {
                        LogFmt(LogLevel::Info, LogColour::White, "Using output device '{}' ({}).", d.device_id,
                               d.friendly_name ? d.friendly_name : d.device_id);
                        device = d.devid;
                        break;
                    }
                }
                if (!device)
                    LogWarning("Requested audio output device '%s' not found, using default.", device_name);
            }
        }

        // Has to come before the stream starts: from then on the callback may run on another
        // thread, and it needs the ring and the frame copy.
        BaseInitialize(CubebCopy(Mode()), stretch_enabled);
        char name[32];
        // The object's address serves as the name, which keeps streams that exist at the same time
        // apart.
        std::snprintf(name, sizeof name, "%p", static_cast<void*>(this));
        // The two nulls leave out an input side. The device collection is released after this call
        // because `device` was taken from it.
        rv = cubeb_stream_init(context_, &stream_, name, nullptr, nullptr, device, &params, latency, data_callback,
                               [](cubeb_stream*, void*, cubeb_state) {}, this);
        if (have_devices) cubeb_device_collection_destroy(context_, &devices);
        if (rv != CUBEB_OK) {
            // Makes Destroy skip the stream and release just the context.
            stream_ = nullptr;
            Error::SetString(error, fmt::format("cubeb_stream_init() failed: {}", cubeb_error_text(rv)));
            return false;
        }
        rv = cubeb_stream_start(stream_);
        if (rv != CUBEB_OK) {
            Error::SetString(error, fmt::format("cubeb_stream_start() failed: {}", cubeb_error_text(rv)));
            return false;
        }
        return true;
    }

    // paused_ changes after cubeb has accepted the request, so after a failure it still shows the
    // old state and the same call can be tried again. Without a stream the request is ignored.
    void SetPaused(bool paused) override {
        if (paused == paused_ || !stream_) return;
        const int rv = paused ? cubeb_stream_stop(stream_) : cubeb_stream_start(stream_);
        if (rv != CUBEB_OK) {
            LogFmt(LogLevel::Error, LogColour::StrongRed, "Could not {} stream: {}", paused ? "pause" : "resume",
                   cubeb_error_text(rv));
            return;
        }
        paused_ = paused;
    }

private:
    // Reports the full count, since ReadFrames makes up any shortage itself. cubeb takes a smaller
    // count as the end of the audio and drains the stream.
    static long data_callback(cubeb_stream*, void* user, const void*, void* out, long frames) {
        static_cast<CubebAudioStream*>(user)->ReadFrames(static_cast<float*>(out), static_cast<u32>(frames));
        return frames;
    }

    // The stream is stopped and destroyed before the context it belongs to. Clearing the pointers
    // lets a second call do nothing.
    void Destroy() {
        if (stream_) {
            cubeb_stream_stop(stream_);
            cubeb_stream_destroy(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            cubeb_destroy(context_);
            context_ = nullptr;
        }
    }

    cubeb* context_ = nullptr;
    cubeb_stream* stream_ = nullptr;
};

} // namespace

std::unique_ptr<AudioStream> CreateCubebAudioStream(u32 sample_rate, const AudioStreamParameters& parameters,
                                                    const char* driver_name, const char* device_name,
                                                    bool stretch_enabled, Error* error) {
    auto stream = std::make_unique<CubebAudioStream>(sample_rate, parameters);
    // On failure the unique_ptr destroys the object, which releases whatever had been opened;
    // `error` holds the reason.
    if (!stream->Initialize(driver_name, device_name, stretch_enabled, error)) return nullptr;
    return stream;
}
