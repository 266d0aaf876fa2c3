#pragma once
// The host's own GS front end: decodes GIF packets, keeps the GS registers, assembles primitives and
// drives a raster back end. Used while no GS host is installed in the runtime.

#include "runtime/gscpu/gs_host_callbacks.h"
#include "runtime/gscpu/gs_privileged_slots.h"
#include "runtime/gscpu/gs_raster_types.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace qor_runtime {

// The runtime's packet exit, used by register writes while a GS host is installed.
struct GSPacketPath {
    void* user = nullptr;
    void (*submit)(void* user, uint32_t path, const uint8_t* data, uint32_t bytes) = nullptr;
    void (*flush)(void* user) = nullptr;
};

class GSFrontend {
public:
    GSFrontend();
    ~GSFrontend();
    GSFrontend(const GSFrontend&) = delete;
    GSFrontend& operator=(const GSFrontend&) = delete;

    void bind_memory(void* local_memory, uint32_t size, uint64_t* priv_regs);
    void reset();
    void process_gif_packet(const uint8_t* data, uint32_t bytes);
    // Forgets a GIF tag whose data has not all come, as a reset of the GIF path does; registers stay.
    void drop_pending_tag();
    // Caller holds the mutex.
    void write_register(uint8_t address, uint64_t value);
    uint32_t clear_frame(int context, uint32_t colour);
    uint32_t read_transfer_data(void* dst, uint32_t bytes);

    // Set by the runtime when it installs or removes a GS host.
    void set_host_link(const GsHostCallbacks* link, const GSPacketPath* path) {
        host_link_ = link;
        packet_path_ = path;
    }
    const GsHostCallbacks* host_link() const { return host_link_; }
    const GSPacketPath* packet_path() const { return packet_path_; }

    std::recursive_mutex& mutex() { return mutex_; }
    GSRasterBackend* backend() { return backend_.get(); }
    const GSRasterContext& context(int i) const { return ctx_[i & 1]; }
    const GSPrimBits& effective_prim() const { return prim_eff_; }
    int vertex_count() const { return vcount_; }
    float current_q() const { return q_; }
    uint32_t trxdir() const { return trxdir_; }

private:
    void write_packed(uint32_t reg, const uint8_t* qw);
    void vertex_kick(bool draw);
    void store_vertex(uint32_t x, uint32_t y, double z, uint8_t f);
    void apply_prim(uint64_t value);
    bool try_fast_image_upload(const uint8_t* data, uint32_t bytes);
    void start_transfer();
    void load_clut(int ctx);

    uint8_t* local_memory_ = nullptr;
    uint32_t local_size_ = 0;
    uint64_t* priv_ = nullptr;
    std::recursive_mutex mutex_;
    GSRasterContext ctx_[2];
    GSPrimBits prim_eff_, prim_, prmode_;
    uint8_t r_ = 0x80, g_ = 0x80, b_ = 0x80, a_ = 0x80;
    float q_ = 1.0f, s_ = 0, t_ = 0;
    uint16_t u_ = 0, v_ = 0;
    uint8_t f_ = 0;
    uint8_t fcr_ = 0, fcg_ = 0, fcb_ = 0;
    uint8_t ac_ = 1, pabe_ = 0;
    uint64_t scanmsk_ = 0, dimx_ = 0, dthe_ = 0, colclamp_ = 0;
    GSTexA texa_;
    GSTexClut texclut_;
    GSRasterTransfer bitblt_; // BITBLTBUF, TRXPOS and TRXREG as written
    uint32_t trxdir_ = 3;
    // The GIF tag being decoded and how much of its data has been seen: a packet may end inside it.
    struct GifTagState {
        uint8_t flg = 0, nreg = 1;
        uint64_t regs = 0;
        uint64_t elements = 0; // PACKED and REGLIST: register writes the tag holds
        uint64_t count = 0;    // units of data the tag holds (REGLIST with its padding, IMAGE in bytes)
        uint64_t done = 0;
    } tag_;
    GSRasterVertex queue_[6];
    int vcount_ = 0;
    std::unique_ptr<GSRasterBackend> backend_;
    const GsHostCallbacks* host_link_ = nullptr;
    const GSPacketPath* packet_path_ = nullptr;
};

// The SDK handlers' single register write: through the GS host when one is installed, else decoded here.
void gs_write_register_ad(GSFrontend& fe, uint8_t address, uint64_t value);

} // namespace qor_runtime
