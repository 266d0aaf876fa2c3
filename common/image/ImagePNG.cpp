// PNG through libpng; its errors long-jump back into the coder, which then gives false.

#include "common/image/ImageCodecs.h"

#include <png.h>

#include <cstring>

namespace {

// A cursor over memory it does not own. position stays at or below size, so size - position never
// wraps below zero.
struct BufferReader {
    const u8* data;
    size_t size;
    size_t position;
};

void ReadFromBuffer(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<BufferReader*>(png_get_io_ptr(png));
    // A request may ask for more than is left. With size 100, position 96 and length 8, n is 4:
    // those bytes are copied, position reaches 100 and png_error jumps out, so libpng never goes
    // on with a short read.
    const size_t n = std::min<size_t>(length, reader->size - reader->position);
    if (n) std::memcpy(out, reader->data + reader->position, n);
    reader->position += n;
    if (n < length) png_error(png, "Read error");
}

void ReadFromFile(png_structp png, png_bytep out, png_size_t length) {
    if (std::fread(out, 1, length, static_cast<std::FILE*>(png_get_io_ptr(png))) != length)
        png_error(png, "Read error");
}

void WriteToBuffer(png_structp png, png_bytep data, png_size_t length) {
    auto* buffer = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
    buffer->insert(buffer->end(), data, data + length);
}

void WriteToFile(png_structp png, png_bytep data, png_size_t length) {
    if (std::fwrite(data, 1, length, static_cast<std::FILE*>(png_get_io_ptr(png))) != length)
        png_error(png, "Write error");
}

// With a null flush callback libpng would fall back on its stdio default, which treats the io
// pointer as a FILE; for WriteToBuffer that pointer is a vector.
void FlushNothing(png_structp) {}

// Owns the libpng pair. With no error callbacks given, libpng uses its own handler, which jumps to
// png_jmpbuf. Either creation can fail, so png() and info() must both be tested before use.
class ReadStruct {
public:
    ReadStruct() {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (m_png) m_info = png_create_info_struct(m_png);
    }
    ~ReadStruct() { png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr); }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

class WriteStruct {
public:
    WriteStruct() {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (m_png) m_info = png_create_info_struct(m_png);
    }
    ~WriteStruct() { png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr); }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// The rows land in a vector that outlives the long jump, so nothing leaks on an error.
bool ReadPNG(RGBA8Image* image, png_rw_ptr read, void* source) {
    ReadStruct s;
    if (!s.png() || !s.info()) return false;
    std::vector<u32> pixels;
    std::vector<png_bytep> rows;
    png_structp png = s.png();
    png_infop info = s.info();
    // Errors from the libpng calls below come back here as a nonzero return. s, pixels and rows
    // are declared above so that the jump does not skip their destructors.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, source, read);
    png_read_info(png, info);

    const u32 width = png_get_image_width(png, info);
    const u32 height = png_get_image_height(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    const int color_type = png_get_color_type(png, info);
    if (!ImageCodecs::CheckImageSize(width, height)) return false;

    // From here to png_read_update_info the requests turn each source layout into four 8-bit
    // channels, since a row in pixels has room for exactly width * 4 bytes.
    if (bit_depth == 16) png_set_strip_16(png);
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (color_type == PNG_COLOR_TYPE_RGB || color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_PALETTE)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_read_update_info(png, info);

    // In 32 bits 65536 * 65536 would wrap to 0, so one factor is widened first.
    pixels.resize(size_t{width} * height);
    rows.resize(height);
    for (u32 y = 0; y < height; y++) rows[y] = reinterpret_cast<png_bytep>(pixels.data() + size_t{y} * width);
    png_read_image(png, rows.data());
    // The image is touched only after the rows have been decoded, so a failed read leaves it as it
    // was.
    image->SetPixels(width, height, std::move(pixels));
    return true;
}

bool WritePNG(const RGBA8Image& image, png_rw_ptr write, void* target, u8 quality) {
    WriteStruct s;
    if (!s.png() || !s.info()) return false;
    png_structp png = s.png();
    png_infop info = s.info();
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, target, write, FlushNothing);
    // PNG is lossless, so quality only sets the effort: 0 to 9 gives level 0, no compression, 85
    // gives 8, and 90 or more gives 9.
    png_set_compression_level(png, std::min(quality / 10, 9));
    png_set_IHDR(png, info, image.GetWidth(), image.GetHeight(), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (u32 y = 0; y < image.GetHeight(); y++)
        png_write_row(png, reinterpret_cast<png_const_bytep>(image.GetRow(y)));
    png_write_end(png, nullptr);
    return true;
}

} // namespace

namespace ImageCodecs {

bool PNGBufferLoader(RGBA8Image* image, const void* data, size_t size) {
    BufferReader reader{static_cast<const u8*>(data), size, 0};
    return ReadPNG(image, ReadFromBuffer, &reader);
}

bool PNGBufferSaver(const RGBA8Image& image, std::vector<u8>* buffer, u8 quality) {
    // WriteToBuffer appends, so bytes already in the buffer are kept and counted. Two bytes per
    // pixel is an estimate, half the raw size: 640 x 480 reserves 614400 more. A larger result
    // just makes the vector grow.
    buffer->reserve(buffer->size() + size_t{image.GetWidth()} * image.GetHeight() * 2);
    return WritePNG(image, WriteToBuffer, buffer, quality);
}

bool PNGFileLoader(RGBA8Image* image, const char*, std::FILE* fp) {
    return ReadPNG(image, ReadFromFile, fp);
}

bool PNGFileSaver(const RGBA8Image& image, const char*, std::FILE* fp, u8 quality) {
    return WritePNG(image, WriteToFile, fp, quality);
}

} // namespace ImageCodecs
