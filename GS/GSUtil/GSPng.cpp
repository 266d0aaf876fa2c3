/*
 * Writes raw pixel rows as one or two PNG files through libpng. Save picks a format row, cuts the
 * extension off the path and calls write_image once for each suffix in that row. write_image
 * repacks one line at a time into its own buffer and leaves the caller's pixels unchanged. If the
 * second file fails, Save returns false and the first one stays on disk.
 */
#include "GS/GSUtil/GSPng.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace GSPng {
namespace {

struct FormatRow {
    // source_bytes is the pixel step in memory, bytes the share of the first file. In the last
    // row, with 4 and 2, the first file holds bytes 0-1 of each pixel and the second bytes 2-3.
    int colour_type, source_bytes, bytes, depth;
    const char* first;
    const char* second;
};
constexpr FormatRow kFormats[7] = {
    {PNG_COLOR_TYPE_RGBA, 4, 4, 8, "_full.png", nullptr}, {PNG_COLOR_TYPE_RGB, 4, 3, 8, ".png", nullptr},
    {PNG_COLOR_TYPE_RGB, 4, 3, 8, ".png", "_alpha.png"},  {PNG_COLOR_TYPE_GRAY, 4, 1, 8, "_alpha.png", nullptr},
    {PNG_COLOR_TYPE_GRAY, 1, 1, 8, "_R8I.png", nullptr},   {PNG_COLOR_TYPE_GRAY, 2, 2, 16, "_R16I.png", nullptr},
    {PNG_COLOR_TYPE_GRAY, 4, 2, 16, "_R32I_lsb.png", "_R32I_msb.png"},
};

void write_block(png_structp png, png_bytep data, png_size_t length) {
    if (std::fwrite(data, 1, length, static_cast<std::FILE*>(png_get_io_ptr(png))) != length)
        png_error(png, "file write error");
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// One file: colour files take the first bytes of each pixel, the second (grey) file the remaining ones.
bool write_image(const std::string& path, const FormatRow& f, const u8* pixels, int width, int height, int pitch,
                 int compression, bool swap_rb, bool first) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const int bytes = first ? f.bytes : f.source_bytes - f.bytes;
    const int offset = first ? 0 : f.bytes;
    const int type = first ? f.colour_type : PNG_COLOR_TYPE_GRAY;
    const int depth = bytes == 2 ? 16 : f.depth;
    // Built before setjmp, since a libpng error jumps back there and would skip the destructor of
    // anything created later.
    std::vector<u8> row(static_cast<size_t>(width) * bytes);
    bool ok = false;
    // libpng reports errors, write_block's included, by jumping here with a non-zero value; ok is
    // then still false and the structures are freed below.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, file.get(), write_block, nullptr);
        png_set_compression_level(png, compression);
        png_set_IHDR(png, info, width, height, depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // PNG stores 16-bit samples high byte first, so libpng has to swap the little-endian ones.
        if (depth == 16) png_set_swap(png);
        const bool colour = first && (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGBA);
        for (int y = 0; y < height; ++y) {
            const u8* src = pixels + static_cast<ptrdiff_t>(y) * pitch;
            for (int x = 0; x < width; ++x) {
                const u8* p = src + x * f.source_bytes + offset;
                u8* d = &row[static_cast<size_t>(x) * bytes];
                for (int b = 0; b < bytes; ++b) d[b] = p[b];
                if (colour && swap_rb) std::swap(d[0], d[2]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

} // namespace

bool Save(int format, const std::string& path, const u8* pixels, int width, int height, int pitch, int compression,
          bool swap_rb) {
    // Without the length check, size() - 4 would wrap around for a three-character path and substr
    // would keep all of it.
    if (format < 0 || format > 6 || path.size() < 4) return false;
    // zlib's levels end at 9, so anything higher becomes 1.
    if (compression >= 10) compression = 1;
    const FormatRow& f = kFormats[format];
    const std::string base = path.substr(0, path.size() - 4);
    if (!write_image(base + f.first, f, pixels, width, height, pitch, compression, swap_rb, true)) return false;
    if (f.second) return write_image(base + f.second, f, pixels, width, height, pitch, compression, swap_rb, false);
    return true;
}

} // namespace GSPng
