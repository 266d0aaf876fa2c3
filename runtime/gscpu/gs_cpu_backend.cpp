/*
 * Loads colour tables, moves images into, out of and within GS local memory, clears frames and
 * converts the displayed frame to RGBA. A transfer starts in begin_transfer, which finishes copies
 * and readbacks at once; an upload stays open while write_image feeds it, and read_image drains
 * what a readback collected. These operations share mem_, the CLUT and the transfer cursor under
 * mutex_. Memory has to be bound first, since without it no pixel is read or written.
 */
#include "runtime/gscpu/gs_cpu_backend.h"

#include "runtime/gscpu/gs_privileged_slots.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qor_runtime {

GSCpuBackend::GSCpuBackend() {
    build_swizzle_tables();
    // The tables have a slot for each 6-bit format number, so an index masked with 63 lands on a
    // filled entry.
    for (uint32_t psm = 0; psm < 64; ++psm) {
        read_[psm] = gs_read_function(psm);
        write_[psm] = gs_write_function(psm);
    }
    reset_unlocked();
}

GSCpuBackend::~GSCpuBackend() = default;

void GSCpuBackend::bind_memory(void* memory, uint32_t size) {
    // The size check comes before any assignment, so a refused buffer leaves the old binding in
    // place. Null unbinds, whatever the size.
    if (memory && size < kGsLocalMemorySize)
        throw std::invalid_argument("GS CPU backend requires at least 4 MiB of VRAM");
    std::lock_guard lock(mutex_);
    mem_ = static_cast<uint8_t*>(memory);
    size_ = memory ? size : 0;
    // The CLUT, cached texels and a half-done transfer belong to the previous memory and must not
    // survive a rebind.
    reset_unlocked();
}

void GSCpuBackend::reset() {
    std::lock_guard lock(mutex_);
    reset_unlocked();
}

// Expects mutex_ to be held; the constructor can skip that because no other thread has the object
// yet. GS memory itself is left as it is.
void GSCpuBackend::reset_unlocked() {
    std::memset(clut_, 0, sizeof clut_);
    cbp0_ = cbp1_ = 0;
    cache_.clear();
    transfer_ = GSRasterTransfer{};
    transfer_.xdir = 3;
    cur_x_ = cur_y_ = total_ = done_ = 0;
    // State 3 means that no transfer is open, so write_image drops its data until begin_transfer
    // sets state 0.
    state_ = 3;
    pending_ = 0;
    partial_len_ = 0;
    readback_.clear();
    read_pos_ = 0;
}

void GSCpuBackend::invalidate_texture_cache() {
    std::lock_guard lock(mutex_);
    cache_.clear();
}

void GSCpuBackend::draw(const GSRasterPrimitive& prim) {
    // Held for the whole primitive. The draw helpers must not lock again, because std::mutex is
    // not recursive.
    std::lock_guard lock(mutex_);
    if (!mem_ || prim.count == 0) return;
    draw_unlocked(prim);
}

// --- CLUT ---------------------------------------------------------------------------------------------

namespace {
bool is_clut_format(uint32_t cpsm) {
    return cpsm == PSMCT32 || cpsm == PSMCT24 || cpsm == PSMCT16 || cpsm == PSMCT16S;
}
bool is_4bit_texture(uint32_t psm) {
    return psm == PSMT4 || psm == PSMT4HL || psm == PSMT4HH;
}
} // namespace

void GSCpuBackend::load_clut(const GSTex0& tex0, const GSTexClut& texclut) {
    std::lock_guard lock(mutex_);
    if (!mem_ || !gs_psm_is_indexed(tex0.psm)) return;
    // CLD 1 to 3 load unconditionally, with 2 and 3 also remembering CBP. CLD 4 and 5 load only
    // when CBP differs from the remembered one: with cbp0_ at 100, CLD 4 and CBP 100 returns,
    // while CBP 120 is stored and loaded.
    switch (tex0.cld) {
    case 1:
        break;
    case 2:
        cbp0_ = tex0.cbp;
        break;
    case 3:
        cbp1_ = tex0.cbp;
        break;
    case 4:
        if (tex0.cbp == cbp0_) return;
        cbp0_ = tex0.cbp;
        break;
    case 5:
        if (tex0.cbp == cbp1_) return;
        cbp1_ = tex0.cbp;
        break;
    default:
        return;
    }
    if (!is_clut_format(tex0.cpsm)) return;
    const bool c16 = gs_psm_is_16bit(tex0.cpsm);
    const bool t4 = is_4bit_texture(tex0.psm);
    const uint32_t count = t4 ? 16 : 256;
    // CSA counts groups of 16 entries, so CSA 3 starts at entry 48. 32-bit tables have half as
    // many positions because each entry takes two 16-bit slots.
    const uint32_t offset = (tex0.csa & (c16 ? 0x1F : 0x0F)) * 16;
    const bool csm2 = tex0.csm != 0;
    const uint32_t cbw = csm2 ? std::max<uint32_t>(texclut.cbw, 1) : 1;
    auto read_entry = [&](uint32_t i) {
        uint32_t x, y;
        if (!csm2) {
            // CSM1 keeps the table as 8x2 tiles, two side by side for 256 entries. Entry 29 gives
            // x = 5 | 8 = 13 and y = 0 | 1 = 1.
            x = (i & 7) | ((i >> 1) & 8);
            y = ((i >> 5) * 2) | ((i >> 3) & 1);
        } else {
            x = texclut.cou * 16u + i;
            y = texclut.cov;
        }
        return read_cached(cache_, mem_, tex0.cpsm, tex0.cbp, cbw, x, y);
    };
    auto store = [&](uint32_t index, uint32_t value) {
        if (c16) {
            clut_[index] = static_cast<uint16_t>(value);
        } else {
            // A 32-bit entry is split: low half in slots 0 to 255, high half 256 further on.
            // clut_lookup joins them again, so both must keep this layout.
            clut_[index] = static_cast<uint16_t>(value);
            clut_[index + 256] = static_cast<uint16_t>(value >> 16);
        }
    };
    // Here source and CLUT positions are the same number, and loading stops at 256 instead of
    // wrapping: CSA 2 fills entries 32 to 255 and leaves 0 to 31 alone.
    if (!c16 && !csm2 && !t4) {
        for (uint32_t i = offset; i < 256; ++i)
            store(i, read_entry(i));
    } else {
        for (uint32_t i = 0; i < count; ++i)
            store((offset + i) & (c16 ? 0x1FF : 0xFF), read_entry(i));
    }
}

// Takes no lock, because fetch_texel calls it while draw already holds mutex_.
uint32_t GSCpuBackend::clut_lookup(uint32_t texel, const GSTex0& tex0, const GSTexA& texa) const {
    const bool c16 = gs_psm_is_16bit(tex0.cpsm);
    const bool t4 = is_4bit_texture(tex0.psm);
    const uint32_t index = t4 ? (texel & 0xF) : (texel & 0xFF);
    const uint32_t csa16 = (tex0.csa & (c16 ? 0x1F : 0x0F)) * 16;
    uint32_t pos;
    // This case saturates at the last group of 16 instead of wrapping. With CSA 2, index 0xE5
    // gives min(0xE0 + 0x20, 0xF0) + 5 = 0xF5.
    if (!c16 && tex0.csm == 0 && !t4)
        pos = std::min<uint32_t>((index & 0xF0) + csa16, 0xF0) + (index & 0x0F);
    else
        pos = (csa16 + index) & (c16 ? 0x1FF : 0xFF);
    switch (tex0.cpsm) {
    case PSMCT32:
        return static_cast<uint32_t>(clut_[pos + 256]) << 16 | clut_[pos];
    case PSMCT24: {
        uint32_t c = (static_cast<uint32_t>(clut_[pos + 256]) << 16 | clut_[pos]) & 0xFFFFFF;
        uint32_t a = (texa.aem && c == 0) ? 0 : texa.ta0;
        return a << 24 | c;
    }
    case PSMCT16:
    case PSMCT16S: {
        uint32_t e = clut_[pos];
        uint32_t c = ((e & 0x1F) << 3) | (((e >> 5) & 0x1F) << 11) | (((e >> 10) & 0x1F) << 19);
        // Bit 15 selects TA1 or TA0. With AEM set, an entry that is entirely zero becomes
        // transparent, but black with bit 15 set still gets TA1.
        uint32_t a = (e & 0x8000) ? texa.ta1 : ((texa.aem && e == 0) ? 0 : texa.ta0);
        return a << 24 | c;
    }
    default:
        return 0xFFFF00FF;
    }
}

// --- transfers ----------------------------------------------------------------------------------------

void GSCpuBackend::begin_transfer(const GSRasterTransfer& t) {
    std::lock_guard lock(mutex_);
    transfer_ = t;
    cur_x_ = t.dsax;
    cur_y_ = t.dsay;
    total_ = static_cast<uint32_t>(t.rrw) * t.rrh;
    done_ = 0;
    pending_ = 0;
    partial_len_ = 0;
    state_ = t.xdir & 3;
    if (state_ == 1) {
        readback_.clear();
        read_pos_ = 0;
        const uint32_t bits = gs_psm_bits(t.spsm);
        const uint32_t sbw = std::max<uint32_t>(t.sbw, 1);
        // A zero width is kept out here because the loop divides by rrw.
        if (mem_ && t.rrw) {
            GSReadFn rd = read_[t.spsm & 63];
            readback_.reserve(static_cast<size_t>(total_) * bits / 8 + 1);
            for (uint32_t i = 0; i < total_; ++i) {
                uint32_t v = rd(mem_, t.sbp, sbw, t.ssax + i % t.rrw, t.ssay + i / t.rrw);
                // Two 4-bit pixels share a byte, the first in the low nibble: pixels 3 and 10 give
                // 0xA3. An odd count leaves the last high nibble zero.
                if (bits == 4) {
                    if (i & 1)
                        readback_.back() |= static_cast<uint8_t>((v & 0xF) << 4);
                    else
                        readback_.push_back(static_cast<uint8_t>(v & 0xF));
                } else {
                    for (uint32_t b = 0; b < bits / 8; ++b)
                        readback_.push_back(static_cast<uint8_t>(v >> (8 * b)));
                }
            }
        }
        done_ = total_;
        pending_ = readback_.size();
    } else if (state_ == 2) {
        if (mem_ && t.rrw) {
            GSReadFn rd = read_[t.spsm & 63];
            GSWriteFn wr = write_[t.dpsm & 63];
            const uint32_t sbw = std::max<uint32_t>(t.sbw, 1), dbw = std::max<uint32_t>(t.dbw, 1);
            for (uint32_t i = 0; i < total_; ++i) {
                // DIR bit 1 walks x backwards and bit 0 walks y backwards, so that overlapping
                // copies read a pixel before overwriting it. Moving a row one pixel to the right
                // needs x offsets 3, 2, 1, 0 for a width of 4.
                uint32_t xo = (t.dir & 2) ? t.rrw - 1 - i % t.rrw : i % t.rrw;
                uint32_t yo = (t.dir & 1) ? t.rrh - 1 - i / t.rrw : i / t.rrw;
                wr(mem_, t.dbp, dbw, t.dsax + xo, t.dsay + yo,
                   rd(mem_, t.sbp, sbw, t.ssax + xo, t.ssay + yo));
            }
        }
        state_ = 3;
    }
}

void GSCpuBackend::write_image(const uint8_t* data, uint32_t bytes) {
    std::lock_guard lock(mutex_);
    const GSRasterTransfer& t = transfer_;
    if (!mem_ || state_ != 0 || !data || !bytes || !t.rrw || !t.rrh || !total_ || !gs_psm_supported(t.dpsm))
        return;
    GSWriteFn wr = write_[t.dpsm];
    const uint32_t dbw = std::max<uint32_t>(t.dbw, 1);
    const uint32_t bits = gs_psm_bits(t.dpsm);
    auto advance = [&]() {
        ++done_;
        if (done_ < total_) {
            // The cursor is derived from the pixel count: with rrw 4, done_ 5 is column 1 of row
            // 1.
            cur_x_ = t.dsax + done_ % t.rrw;
            cur_y_ = t.dsay + done_ / t.rrw;
            return true;
        }
        // Closing the transfer makes surplus bytes in this call and later calls fall away.
        state_ = 3;
        total_ = 0;
        return false;
    };
    if (bits == 4) {
        for (uint32_t i = 0; i < bytes; ++i) {
            wr(mem_, t.dbp, dbw, cur_x_, cur_y_, data[i] & 0xF);
            if (!advance()) return;
            wr(mem_, t.dbp, dbw, cur_x_, cur_y_, data[i] >> 4);
            if (!advance()) return;
        }
        return;
    }
    // Below here pixels are whole bytes, and a call may end inside one. With 24-bit pixels, 4
    // bytes write one pixel and leave 1 in partial_; the next call supplies the missing 2 first.
    const uint32_t step = bits / 8;
    auto put = [&](const uint8_t* px) {
        uint32_t v = 0;
        for (uint32_t b = 0; b < step; ++b)
            v |= static_cast<uint32_t>(px[b]) << (8 * b);
        wr(mem_, t.dbp, dbw, cur_x_, cur_y_, v);
        return advance();
    };
    uint32_t i = 0;
    if (partial_len_) {
        uint8_t px[4];
        std::memcpy(px, partial_, partial_len_);
        const uint32_t need = step - partial_len_;
        // Still not enough for a pixel, so the new bytes join the saved ones and nothing is
        // written.
        if (bytes < need) {
            std::memcpy(partial_ + partial_len_, data, bytes);
            partial_len_ += bytes;
            return;
        }
        std::memcpy(px + partial_len_, data, need);
        partial_len_ = 0;
        i = need;
        if (!put(px)) return;
    }
    for (; i + step <= bytes; i += step)
        if (!put(data + i)) return;
    partial_len_ = bytes - i;
    std::memcpy(partial_, data + i, partial_len_);
}

uint32_t GSCpuBackend::read_image(void* dst, uint32_t bytes) {
    std::lock_guard lock(mutex_);
    if (!dst || !bytes || read_pos_ >= readback_.size()) return 0;
    // A short count marks the end of the readback, and further calls return 0 until another
    // readback begins.
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(bytes, readback_.size() - read_pos_));
    std::memcpy(dst, readback_.data() + read_pos_, n);
    read_pos_ += n;
    pending_ = readback_.size() - read_pos_;
    return n;
}

// --- frame clear --------------------------------------------------------------------------------------

uint32_t GSCpuBackend::clear_frame(const GSRasterContext& ctx, uint32_t colour) {
    std::lock_guard lock(mutex_);
    const uint32_t psm = ctx.frame_psm;
    if (!mem_ || ctx.fbw == 0 || !(psm == PSMCT32 || psm == PSMCT24 || psm == PSMCT16 || psm == PSMCT16S))
        return 0;
    uint32_t alpha = colour >> 24;
    if ((ctx.fba & 1) && psm != PSMCT24) alpha |= 0x80;
    GSReadFn rd = read_[psm];
    GSWriteFn wr = write_[psm];
    const uint32_t bp = ctx.fbp * 32;
    // Scissor bounds are inclusive. Taking the larger value means reversed bounds still clear one
    // column or row.
    const uint32_t x1 = std::max(ctx.scax0, ctx.scax1), y1 = std::max(ctx.scay0, ctx.scay1);
    const bool c16 = gs_psm_is_16bit(psm);
    uint32_t value;
    uint32_t mask;
    if (c16) {
        uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
        value = r >> 3 | (g >> 3) << 5 | (b >> 3) << 10 | (alpha >= 0x40 ? 0x8000u : 0u);
        mask = ctx.fbmsk & 0xFFFF;
    } else {
        value = alpha << 24 | (colour & 0xFFFFFF);
        mask = ctx.fbmsk;
    }
    for (uint32_t y = ctx.scay0; y <= y1; ++y)
        for (uint32_t x = ctx.scax0; x <= x1; ++x) {
            uint32_t v = value;
            // Set mask bits keep what memory holds, so the old pixel is read only when there is a
            // mask.
            if (mask) v = (v & ~mask) | (rd(mem_, bp, ctx.fbw, x, y) & mask);
            wr(mem_, bp, ctx.fbw, x, y, v);
        }
    return 1;
}

// --- display snapshot ---------------------------------------------------------------------------------

bool gs_cpu_snapshot_rgba(const uint8_t* mem, const uint64_t* priv, std::vector<uint8_t>& rgba,
                          uint32_t& width, uint32_t& height) {
    if (!mem || !priv) return false;
    const uint64_t pmode = priv[kGsPmode];
    // The second circuit is used only when it is enabled and the first is not; with both off, the
    // first is still read.
    const bool second = !(pmode & 1) && (pmode & 2);
    const uint64_t dispfb = priv[second ? kGsDispfb2 : kGsDispfb1];
    const uint64_t display = priv[second ? kGsDisplay2 : kGsDisplay1];
    const uint32_t fbp = dispfb & 0x1FF, fbw = (dispfb >> 9) & 0x3F, psm = (dispfb >> 15) & 0x1F;
    const uint32_t dbx = (dispfb >> 32) & 0x7FF, dby = (dispfb >> 43) & 0x7FF;
    // Fields hold the value minus one. DW 2559 with MAGH 3 gives 2560 / 4 = 640 pixels.
    const uint32_t magh = ((display >> 23) & 0xF) + 1, magv = ((display >> 27) & 0x3) + 1;
    const uint32_t dw = ((display >> 32) & 0xFFF) + 1, dh = ((display >> 44) & 0x7FF) + 1;
    width = std::min<uint32_t>(dw / magh, 2048);
    height = std::min<uint32_t>(dh / magv, 2048);
    if (fbw == 0 || width == 0 || height == 0) return false;
    GSReadFn rd = gs_read_function(psm);
    const bool c16 = gs_psm_is_16bit(psm);
    rgba.resize(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // FBP counts pages of 32 blocks, while the read function takes a block address.
            uint32_t v = rd(mem, fbp * 32, fbw, dbx + x, dby + y);
            uint8_t* o = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            if (c16) {
                o[0] = static_cast<uint8_t>((v & 0x1F) << 3);
                o[1] = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
                o[2] = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
            } else {
                o[0] = static_cast<uint8_t>(v);
                o[1] = static_cast<uint8_t>(v >> 8);
                o[2] = static_cast<uint8_t>(v >> 16);
            }
            o[3] = 255;
        }
    return true;
}

} // namespace qor_runtime
