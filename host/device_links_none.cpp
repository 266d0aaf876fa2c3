// The frame without the device links: no GS, SPU2 or VU1 library is bound and no input is read.
#include "device_links.h"

#include "host_env.h"
#include "log_format.h"

#include <strings.h>

namespace qor_host {
namespace {

class NoDeviceLinks final : public DeviceLinks {
public:
    bool has_gs() const override { return false; }
    bool bind_gs(const std::string&, std::string&, std::string& error) override {
        error = "this program was built without the GS link";
        return false;
    }
    GsFigures gs_figures() const override { return {}; }
    uint64_t take_window_max_interval_us() override { return 0; }
    uint64_t take_pacing_max_us() override { return 0; }
    void resize(int, int) override {}
    bool bind_spu2(const std::string&, std::string&, std::string& error) override {
        error = "[qor-spu2] cannot bind the SPU2 library: this program was built without the SPU2 link";
        return false;
    }
    bool bind_vu(const std::string&, std::string&, std::string& error) override {
        error = "[qor-vu] cannot bind the VU1 library: this program was built without the VU1 link";
        return false;
    }
    ScriptLoad load_input_script(const std::string&) override {
        ScriptLoad load;
        load.errors.push_back(
            "0: input scripts are not read by this program (it was built without the input link)");
        return load;
    }
};

} // namespace

DeviceLinks& device_links() {
    static NoDeviceLinks links;
    return links;
}

int read_vu1_engine_setting() {
    const std::string v = env_text("QOR_VU1");
    if (v.empty() || strcasecmp(v.c_str(), "microvu") == 0) return 1;
    if (strcasecmp(v.c_str(), "runtime") == 0 || strcasecmp(v.c_str(), "interp") == 0) return 0;
    if (strcasecmp(v.c_str(), "zamrixinterp") == 0) return 2;
    log_printf(stderr,
               "[qor-vu] QOR_VU1=\"%s\" is not one of runtime, microvu, zamrixinterp; using the runtime's "
               "interpreter\n",
               v.c_str());
    return 0;
}

const char* vu1_engine_name(int engine) {
    switch (engine) {
    case 0:
        return "runtime";
    case 1:
        return "microvu";
    case 2:
        return "zamrixinterp";
    default:
        return "unknown";
    }
}

} // namespace qor_host
