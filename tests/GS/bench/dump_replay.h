#pragma once
// A recorded GS dump replayed into the software renderer for the benchmarks: the dump's state is loaded once,
// then each pass sends every recorded packet and vsync again over what the last pass drew.

#include "GS/GSDump/GSDumpFile.h"
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"

#include <memory>
#include <string>

// The dump read whole; error tells why when file is null.
struct RecordedDump {
    std::unique_ptr<GSDumpFile> file;
    std::string error;
    explicit RecordedDump(const std::string& path);
};

class DumpReplay {
public:
    // Installs a headless device and a software renderer over the given rasterizers as the library's own.
    DumpReplay(const GSDumpFile& dump, std::unique_ptr<IRasterizer> rasterizer);
    ~DumpReplay();
    DumpReplay(const DumpReplay&) = delete;
    DumpReplay& operator=(const DumpReplay&) = delete;

    struct Pass {
        u64 fields = 0, bytes = 0;
        // Seconds spent presenting the fields (after their drawing had ended); 0 without present.
        double present_seconds = 0.0;
    };
    // One pass over the packets. Each vsync first ends the field's drawing (flush, workers drained); with
    // present it then presents the field through the device, else it only ages the texture cache.
    Pass Play(bool present);
    GSRendererSW& renderer() { return *m_sw; }

private:
    const GSDumpFile& m_dump;
    GSAlignedBytes m_regs, m_staging;
    size_t m_staging_size = 16;
    GSRendererSW* m_sw = nullptr;
};
