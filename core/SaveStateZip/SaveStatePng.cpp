/*
 * Converts the screenshot between 32-bit pixels and PNG bytes in memory, with libpng reading and
 * writing through callbacks on vectors. A libpng error jumps back to the setjmp point of the
 * running function, which frees the libpng structs and returns false.
 */
#include "core/SaveStateZip/SaveStatePng.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

// pos never passes the end of bytes, which keeps the subtraction in read_from_vector from
// wrapping.
struct ReadCursor {
    const std::vector<u8>* bytes;
    size_t pos;
};

// Appends, so bytes already in the vector stay in front of the PNG.
void write_to_vector(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void read_from_vector(png_structp png, png_bytep data, png_size_t size) {
    auto* in = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // With 100 bytes and pos at 90, a request for 20 is refused; png_error does not return, so the
    // copy is not reached.
    if (size > in->bytes->size() - in->pos) png_error(png, "truncated");
    std::memcpy(data, in->bytes->data() + in->pos, size);
    in->pos += size;
}

// Takes the place of libpng's default handler, which prints warnings to stderr.
void silent_warning(png_structp, png_const_charp) {}

} // namespace

bool SaveState::EncodeScreenshotPng(u32 width, u32 height, std::vector<u32>& pixels,
                                    std::vector<u8>* png_out) {
    // Multiplied in 64 bits: 65536 by 65536 would be 0 in 32 bits and pass the size test.
    if (width == 0 || height == 0 || pixels.size() < static_cast<u64>(width) * height) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, silent_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Changes the caller's pixels in place: 0x00123456 becomes 0xFF123456.
    for (u32& p : pixels)
        p |= 0xFF000000u;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, png_out, write_to_vector, nullptr);
    png_set_compression_level(png, 5);
    // libpng takes the bytes in the order red, green, blue, alpha, so on a little-endian machine
    // red is the low byte of each pixel.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (u32 y = 0; y < height; ++y)
        png_write_row(png, reinterpret_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool SaveState::DecodeScreenshotPng(const std::vector<u8>& bytes, u32* width, u32* height,
                                    std::vector<u32>* pixels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, silent_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    ReadCursor cursor{&bytes, 0};
    // Declared before setjmp so that a jump back does not skip its construction, and its memory is
    // released on the error return.
    std::vector<u8> row;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &cursor, read_from_vector);
    png_read_info(png, info);
    const u32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    // Only what the writer makes: 8-bit samples, RGB or RGBA, no larger than its picture.
    const bool usable = depth == 8 && (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGBA) &&
                        png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
    if (!usable || w == 0 || h == 0 || w > kScreenshotWidth || h > kScreenshotHeight) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const u32 channels = type == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    // One row fits exactly because samples are 8-bit, rows are not interlaced and no libpng
    // transformation is set.
    row.resize(static_cast<size_t>(w) * channels);
    pixels->assign(static_cast<size_t>(w) * h, 0);
    for (u32 y = 0; y < h; ++y) {
        png_read_row(png, row.data(), nullptr);
        u32* dst = pixels->data() + static_cast<size_t>(y) * w;
        for (u32 x = 0; x < w; ++x) {
            const u8* p = row.data() + static_cast<size_t>(x) * channels;
            // Bytes 12 34 56 (hex) give 0xFF563412; alpha in the file is ignored.
            dst[x] = static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
                     0xFF000000u;
        }
    }
    // Width and height are set only now. After a failure in the row loop, pixels is already
    // resized and partly filled, so callers may use it only on true.
    png_destroy_read_struct(&png, &info, nullptr);
    *width = w;
    *height = h;
    return true;
}
