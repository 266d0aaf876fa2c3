#pragma once
// The host's software GS: draws, CLUT loads and image transfers straight on the guest's GS local memory.

#include "runtime/gscpu/gs_local_memory.h"
#include "runtime/gscpu/gs_raster_types.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace qor_runtime {

class GSCpuBackend final : public GSRasterBackend {
public:
    GSCpuBackend();
    ~GSCpuBackend() override;

    void bind_memory(void* memory, uint32_t size) override;
    void reset() override;
    void draw(const GSRasterPrimitive& prim) override;
    void load_clut(const GSTex0& tex0, const GSTexClut& texclut) override;
    void begin_transfer(const GSRasterTransfer& t) override;
    void write_image(const uint8_t* data, uint32_t bytes) override;
    void finish() override {}
    void invalidate_texture_cache() override;
    void flush(int) override {}
    uint32_t clear_frame(const GSRasterContext& ctx, uint32_t colour) override;
    uint32_t read_image(void* dst, uint32_t bytes) override;

    // RGBA (0xAABBGGRR) of a CLUT index for the current CLUT.
    uint32_t clut_lookup(uint32_t index, const GSTex0& tex0, const GSTexA& texa) const;

    uint32_t transfer_state() const { return state_; }
    const uint16_t* clut() const { return clut_; }

private:
    void draw_unlocked(const GSRasterPrimitive& p);
    void draw_point(const GSRasterPrimitive& p);
    void draw_line(const GSRasterPrimitive& p);
    void draw_triangle(const GSRasterPrimitive& p);
    void draw_sprite(const GSRasterPrimitive& p);
    void draw_pixel(const GSRasterPrimitive& p, int x, int y, uint32_t z, int r, int g, int b, int a, int f);
    uint32_t sample_texture(const GSRasterPrimitive& p, float u, float v);
    uint32_t fetch_texel(const GSRasterPrimitive& p, int u, int v);
    void reset_unlocked();

    std::mutex mutex_;
    uint8_t* mem_ = nullptr;
    uint32_t size_ = 0;
    GSReadFn read_[64];
    GSWriteFn write_[64];
    uint16_t clut_[512];
    uint32_t cbp0_ = 0, cbp1_ = 0;
    GSPageCache cache_;
    GSRasterTransfer transfer_;
    uint32_t cur_x_ = 0, cur_y_ = 0, total_ = 0, done_ = 0, state_ = 3;
    uint64_t pending_ = 0;
    // Bytes of a pixel that an upload split mid-pixel; the next call completes it.
    uint8_t partial_[3] = {};
    uint32_t partial_len_ = 0;
    std::vector<uint8_t> readback_;
    std::vector<float> sprite_u_; // per-column texture coordinates of the sprite being drawn
    size_t read_pos_ = 0;
};

// Copies the picture that DISPFB1/DISPLAY1 show as RGBA8 rows (alpha 255). False when nothing is displayed.
bool gs_cpu_snapshot_rgba(const uint8_t* mem, const uint64_t* priv_regs, std::vector<uint8_t>& rgba,
                          uint32_t& width, uint32_t& height);

} // namespace qor_runtime
