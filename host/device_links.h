// What run needs of the device links (GS, SPU2, VU1, input), behind one seam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor_host {

// Figures of the GS link that run reads each pass.
struct GsFigures {
    uint64_t blanks = 0;
    uint64_t slow_intervals = 0;
    uint64_t max_interval_us = 0;
    uint64_t min_blanks_per_second = ~0ull;
    int state = 0; // 0 not opened yet, 1 open, 2 the open failed, 3 closed
    std::string error;
    std::string description;
};

class DeviceLinks {
public:
    virtual ~DeviceLinks() = default;
    // False when this program has no GS link: the run goes on headless without graphics.
    virtual bool has_gs() const = 0;
    virtual bool bind_gs(const std::string& folder, std::string& path, std::string& error) = 0;
    virtual GsFigures gs_figures() const = 0;
    virtual uint64_t take_window_max_interval_us() = 0;
    virtual uint64_t take_pacing_max_us() = 0;
    virtual void resize(int width, int height) = 0;
    virtual bool bind_spu2(const std::string& folder, std::string& path, std::string& error) = 0;
    virtual bool bind_vu(const std::string& folder, std::string& path, std::string& error) = 0;
    struct ScriptLoad {
        bool ok = false;
        std::size_t commands = 0;
        uint64_t last_frame = 0;
        std::vector<std::string> errors;
    };
    virtual ScriptLoad load_input_script(const std::string& path) = 0;
};

// The device links this program was built with.
DeviceLinks& device_links();

// QOR_VU1: 0 the runtime's own interpreter, 1 microvu, 2 zamrixinterp.
int read_vu1_engine_setting();
const char* vu1_engine_name(int engine);

} // namespace qor_host
