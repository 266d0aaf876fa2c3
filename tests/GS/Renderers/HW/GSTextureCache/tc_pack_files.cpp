/*
 * Writes small PNG and DDS files and builds the single-colour BC blocks that can serve as DDS
 * data. write_png turns the texels into file samples with png_rows, then write_png_file passes
 * them to libpng and turns its errors into a false result. write_dds lays out its header by hand
 * and appends the data as given. Both open the file first, so a later failure can leave an empty
 * or partial file behind.
 */
#include "tests/GS/Renderers/HW/GSTextureCache/tc_pack_files.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tc_pack {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Returns the samples top row first with no gaps between rows. For the texel 0x80402010 (red 0x10,
// alpha 0x80), type 4 at depth 16 has two channels of two bytes and gives 10 10 80 80; type 0 at
// depth 8 gives just 10.
std::vector<u8> png_rows(u32 width, u32 height, const std::vector<u32>& rgba, int colour_type, int depth) {
    const int channels = colour_type == 2 ? 3 : colour_type == 6 ? 4 : colour_type == 4 ? 2 : 1;
    const int bytes = depth / 8;
    std::vector<u8> out;
    for (u32 i = 0; i < width * height; ++i) {
        const u32 p = rgba[i];
        u8 c[4] = {static_cast<u8>(p), static_cast<u8>(p >> 8), static_cast<u8>(p >> 16), static_cast<u8>(p >> 24)};
        // Indices take one byte whatever the depth and wrap at 256: texel 256 shares entry 0 with
        // texel 0.
        if (colour_type == 3) {
            out.push_back(static_cast<u8>(i & 0xFF)); // index = texel number; the palette holds the texels
            continue;
        }
        const u8 grey_alpha[2] = {c[0], c[3]};
        const u8* src = colour_type == 0 || colour_type == 4 ? grey_alpha : c;
        for (int ch = 0; ch < channels; ++ch)
            for (int b = 0; b < bytes; ++b) out.push_back(src[ch]); // 16-bit: the byte twice (big-endian v*257)
    }
    return out;
}

bool write_png_file(std::FILE* fp, png_structp png, png_infop info, u32 width, u32 height,
                    const std::vector<u32>& rgba, int colour_type, int depth, bool interlaced,
                    std::vector<u8>& data) {
    // No error handler is given to libpng, so an error in a call below jumps back here.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, fp);
    png_set_IHDR(png, info, width, height, depth, colour_type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Both tables must be set before png_write_info, which writes them ahead of the image data.
    if (colour_type == 3) {
        png_color palette[256];
        png_byte alpha[256];
        const u32 n = std::min<u32>(width * height, 256);
        for (u32 i = 0; i < n; ++i) {
            palette[i] = {static_cast<png_byte>(rgba[i]), static_cast<png_byte>(rgba[i] >> 8),
                          static_cast<png_byte>(rgba[i] >> 16)};
            alpha[i] = static_cast<png_byte>(rgba[i] >> 24);
        }
        png_set_PLTE(png, info, palette, static_cast<int>(n));
        png_set_tRNS(png, info, alpha, static_cast<int>(n), nullptr);
    }
    png_write_info(png, info);
    // Rows are unpadded: 4x2 RGB at depth 8 is 24 bytes, so 12 a row. The height must not be 0.
    const size_t row = data.size() / height;
    std::vector<png_bytep> rows(height);
    for (u32 y = 0; y < height; ++y) rows[y] = data.data() + y * row;
    // Takes all rows at once because an interlaced image is written in several passes over them.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool write_png(const std::string& path, u32 width, u32 height, const std::vector<u32>& rgba, int colour_type,
               int depth, bool interlaced) {
    std::unique_ptr<std::FILE, FileCloser> fp(std::fopen(path.c_str(), "wb"));
    if (!fp) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<u8> data = png_rows(width, height, rgba, colour_type, depth);
    const bool ok = info && write_png_file(fp.get(), png, info, width, height, rgba, colour_type, depth, interlaced, data);
    // Reached after a libpng error too, since write_png_file then returns false.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok;
}

bool write_dds(const std::string& path, const Dds& d) {
    // Words not set below stay zero. Nothing checks the fields against d.data, so a header that
    // disagrees with its data is written as it is.
    u32 h[32] = {};
    h[0] = 0x20534444;
    h[1] = 124;
    h[2] = d.flags;
    h[3] = d.height;
    h[4] = d.width;
    h[5] = d.pitch_or_linear;
    h[7] = d.mip_count;
    h[19] = 32;
    h[20] = d.pf_flags;
    h[21] = d.fourcc;
    h[22] = d.bits;
    for (int i = 0; i < 4; ++i) h[23 + i] = d.masks[i];
    h[27] = 0x1000;
    std::unique_ptr<std::FILE, FileCloser> fp(std::fopen(path.c_str(), "wb"));
    // A header alone has no data to write (and an empty vector's data pointer may be null).
    return fp && std::fwrite(h, 4, 32, fp.get()) == 32 &&
           (d.data.empty() || std::fwrite(d.data.data(), 1, d.data.size(), fp.get()) == d.data.size());
}

std::vector<u8> bc1_block(u16 rgb565) {
    // Both end colours equal and c0 > c1 fails, so four-colour mode with index 0 everywhere.
    return {static_cast<u8>(rgb565), static_cast<u8>(rgb565 >> 8), 0, 0, 0, 0, 0, 0};
}

std::vector<u8> bc3_block(u16 rgb565, u8 alpha) {
    // The alpha half comes first in BC3; its zero indices pick the first alpha value.
    std::vector<u8> b = {alpha, alpha, 0, 0, 0, 0, 0, 0};
    const std::vector<u8> colour = bc1_block(rgb565);
    b.insert(b.end(), colour.begin(), colour.end());
    return b;
}

} // namespace tc_pack
