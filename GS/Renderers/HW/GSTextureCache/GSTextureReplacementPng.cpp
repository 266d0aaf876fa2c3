// PNG replacement images through libpng, expanded to 8-bit RGBA whatever the file's colour type, depth
// or interlacing; and RGBA8 dumps written as PNG.
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacementImage.h"

#include "common/FileSystem.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace GSTextureReplacementImages {

namespace {

// Reads and writes PNG files through libpng, with a pair of owners that release its structures on
// every return path. The public functions open the file and create those structures, then hand
// over to a helper that sets the jump point and makes the calls that may fail. An error inside
// libpng lands back in the helper, which returns false, and the owners then clean up in the public
// function.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The info pointer is passed on only once it exists, so a half-finished setup can be destroyed
// too.
struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWrite() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// libpng's errors end the call through its jump; neither they nor its warnings are printed.
void png_error_jump(png_structp png, png_const_charp) {
    // libpng requires that an error handler never returns; the jump brings control back to the
    // helper's setjmp with the value 1.
    png_longjmp(png, 1);
}
// Given to libpng so that it does not fall back on its own handler, which prints.
void png_quiet(png_structp, png_const_charp) {}

// Everything libpng may jump over lives outside the function that calls setjmp.
bool read_png(std::FILE* fp, PngRead& r, ReplacementImage* image, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_init_io(r.png, fp);
    png_read_info(r.png, r.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    if (!png_get_IHDR(r.png, r.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr)) return false;
    // Checked before any allocation. At the limit, 16384 x 16384 x 4 bytes is exactly 1 GiB, the
    // same as kMaxLevelBytes.
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return false;
    // Palette, grey and transparency chunks become 8-bit RGB(A); images without alpha take 128, as
    // the colour-only images of a pack always have.
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    // A tRNS chunk is expanded into real alpha even when the colour type has none, so the filler
    // is added only when both are absent.
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(r.png, r.info, PNG_INFO_tRNS))
        png_set_filler(r.png, 0x80, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    // Has to follow all the transformations, since it makes the row size asked for next describe
    // the converted output.
    png_read_update_info(r.png, r.info);
    // The rows below are spaced at four bytes a pixel, so any other converted size would overrun
    // them.
    if (png_get_rowbytes(r.png, r.info) != png_size_t{width} * 4) return false;
    image->width = width;
    image->height = height;
    image->format = GSTexture::Format::Color;
    image->pitch = width * 4;
    image->pixels.assign(size_t{image->pitch} * height, 0);
    image->mips.clear();
    rows.resize(height);
    // The row pointers lead into image->pixels, which must not be resized until reading is done.
    // libpng makes all interlace passes over the same rows.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image->pixels.data() + size_t{y} * image->pitch;
    png_read_image(r.png, rows.data());
    png_read_end(r.png, nullptr);
    return true;
}

bool write_png(std::FILE* fp, PngWrite& w, u32 width, u32 height, const u8* pixels, u32 pitch, int level) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_init_io(w.png, fp);
    png_set_compression_level(w.png, level);
    png_set_IHDR(w.png, w.info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    png_set_swap(w.png);
    // Rows are stepped by pitch, which may exceed width * 4: a dump passes a pointer into a wider
    // block-aligned buffer.
    for (u32 y = 0; y < height; ++y) png_write_row(w.png, const_cast<png_bytep>(pixels + size_t{y} * pitch));
    png_write_end(w.png, nullptr);
    return true;
}

} // namespace

// The last two parameters go unused, as a PNG yields one uncompressed level whatever the device
// supports.
bool LoadPNGReplacement(const std::string& file, ReplacementImage* image, bool, const ReplacementFormats&) {
    auto fp = FileSystem::OpenManagedCFile(file.c_str(), "rb");
    if (!fp) return false;
    // Declared after the file, so it is destroyed first, while the stream libpng was given is
    // still open.
    PngRead r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_jump, png_quiet);
    if (!r.png) return false;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return false;
    // Kept here because the jump in read_png would skip the destructor of a vector created past
    // its setjmp.
    std::vector<png_bytep> rows;
    return read_png(fp.get(), r, image, rows);
}

bool SavePNGImage(const std::string& file, u32 width, u32 height, const u8* pixels, u32 pitch, int compression_level) {
    auto fp = FileSystem::OpenManagedCFile(file.c_str(), "wb");
    if (!fp) return false;
    PngWrite w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_jump, png_quiet);
    if (!w.png) return false;
    w.info = png_create_info_struct(w.png);
    if (!w.info) return false;
    if (!write_png(fp.get(), w, width, height, pixels, pitch, compression_level)) return false;
    // Buffered bytes may reach the disk only at the flush, so a full disk can first show up here.
    return std::fflush(fp.get()) == 0 && !std::ferror(fp.get());
}

} // namespace GSTextureReplacementImages
