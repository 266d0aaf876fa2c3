// JPEG through libjpeg (API 62); its fatal errors long-jump back into the coder, which then gives false.

#include "common/image/ImageCodecs.h"

#include <csetjmp>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

namespace {

constexpr size_t kFileBlock = 16384;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void FatalError(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, message);
    ImageCodecs::LogImageError("libjpeg fatal error: {}", message);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void SilentMessage(j_common_ptr) {}

void InstallErrors(jpeg_common_struct* cinfo, ErrorManager* errors) {
    cinfo->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = FatalError;
    errors->pub.output_message = SilentMessage;
}

// Reading a file through a block buffer; at its end a fake end-of-image marker.
struct FileSource {
    jpeg_source_mgr pub;
    std::FILE* fp;
    JOCTET buffer[kFileBlock];
};

constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    const size_t n = std::fread(src->buffer, 1, kFileBlock, src->fp);
    if (n == 0) {
        src->pub.next_input_byte = kEndOfImage;
        src->pub.bytes_in_buffer = sizeof(kEndOfImage);
    } else {
        src->pub.next_input_byte = src->buffer;
        src->pub.bytes_in_buffer = n;
    }
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    if (count <= 0) return;
    const size_t skip = static_cast<size_t>(count);
    if (skip <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += skip;
        src->pub.bytes_in_buffer -= skip;
        return;
    }
    std::fseek(src->fp, static_cast<long>(skip - src->pub.bytes_in_buffer), SEEK_CUR);
    src->pub.bytes_in_buffer = 0;
}

class Decompressor {
public:
    Decompressor() {
        InstallErrors(reinterpret_cast<jpeg_common_struct*>(&cinfo), &errors);
        jpeg_create_decompress(&cinfo);
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
};

class Compressor {
public:
    Compressor() {
        InstallErrors(reinterpret_cast<jpeg_common_struct*>(&cinfo), &errors);
        jpeg_create_compress(&cinfo);
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
};

// The source is set up inside the jump's reach (an empty buffer is already an error); the image takes
// its new size before the rows are read.
template <typename SetSource>
bool Decode(Decompressor& d, RGBA8Image* image, SetSource set_source) {
    jpeg_decompress_struct& cinfo = d.cinfo;
    std::vector<u8> row;
    if (setjmp(d.errors.jump)) return false;
    set_source(&cinfo);
    const int header = jpeg_read_header(&cinfo, TRUE);
    if (header != JPEG_HEADER_OK) {
        ImageCodecs::LogImageError("jpeg_read_header() returned {}", header);
        return false;
    }
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.num_components < 3) {
        ImageCodecs::LogImageError("Invalid image dimensions: {}x{}x{}", cinfo.image_width, cinfo.image_height,
                                   cinfo.num_components);
        return false;
    }
    if (!ImageCodecs::CheckImageSize(cinfo.image_width, cinfo.image_height)) return false;
    cinfo.out_color_space = JCS_RGB;
    if (!jpeg_start_decompress(&cinfo)) {
        ImageCodecs::LogImageError("jpeg_start_decompress() returned failure");
        return false;
    }
    const u32 width = cinfo.output_width, height = cinfo.output_height;
    image->SetPixels(width, height, std::vector<u32>(size_t{width} * height));
    row.resize(size_t{width} * 3);
    for (u32 y = 0; y < height; y++) {
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) {
            ImageCodecs::LogImageError("jpeg_read_scanlines() failed at row {}", y);
            return false;
        }
        u32* out = image->GetRow(y);
        for (u32 x = 0; x < width; x++)
            out[x] = row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16 | 0xFFu << 24;
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool Encode(Compressor& c, const RGBA8Image& image, u8 quality) {
    jpeg_compress_struct& cinfo = c.cinfo;
    std::vector<u8> row;
    if (setjmp(c.errors.jump)) return false;
    cinfo.image_width = image.GetWidth();
    cinfo.image_height = image.GetHeight();
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    row.resize(size_t{image.GetWidth()} * 3);
    for (u32 y = 0; y < image.GetHeight(); y++) {
        const u32* in = image.GetRow(y);
        for (u32 x = 0; x < image.GetWidth(); x++) {
            row[x * 3] = static_cast<u8>(in[x]);
            row[x * 3 + 1] = static_cast<u8>(in[x] >> 8);
            row[x * 3 + 2] = static_cast<u8>(in[x] >> 16);
        }
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_write_scanlines(&cinfo, rows, 1) != 1) {
            ImageCodecs::LogImageError("jpeg_write_scanlines() failed at row {}", y);
            return false;
        }
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

// Destinations: a growing buffer, or a file written in blocks.
struct BufferDestination {
    jpeg_destination_mgr pub;
    std::vector<u8>* buffer;
};

void InitBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<BufferDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer->data();
    dest->pub.free_in_buffer = dest->buffer->size();
}

boolean GrowBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<BufferDestination*>(cinfo->dest);
    const size_t used = dest->buffer->size();
    dest->buffer->resize(used * 2);
    dest->pub.next_output_byte = dest->buffer->data() + used;
    dest->pub.free_in_buffer = dest->buffer->size() - used;
    return TRUE;
}

void TrimBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<BufferDestination*>(cinfo->dest);
    dest->buffer->resize(dest->buffer->size() - dest->pub.free_in_buffer);
}

struct FileDestination {
    jpeg_destination_mgr pub;
    std::FILE* fp;
    bool failed;
    JOCTET block[kFileBlock];
};

void InitFile(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->block;
    dest->pub.free_in_buffer = kFileBlock;
}

boolean WriteBlock(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    if (std::fwrite(dest->block, 1, kFileBlock, dest->fp) != kFileBlock) dest->failed = true;
    dest->pub.next_output_byte = dest->block;
    dest->pub.free_in_buffer = kFileBlock;
    return TRUE;
}

void FinishFile(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    const size_t n = kFileBlock - dest->pub.free_in_buffer;
    if (n && std::fwrite(dest->block, 1, n, dest->fp) != n) dest->failed = true;
}

} // namespace

namespace ImageCodecs {

bool JPEGBufferLoader(RGBA8Image* image, const void* data, size_t size) {
    Decompressor d;
    return Decode(d, image, [&](j_decompress_ptr cinfo) {
        jpeg_mem_src(cinfo, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    });
}

bool JPEGFileLoader(RGBA8Image* image, const char*, std::FILE* fp) {
    Decompressor d;
    FileSource source{};
    source.fp = fp;
    source.pub.init_source = InitSource;
    source.pub.fill_input_buffer = FillInput;
    source.pub.skip_input_data = SkipInput;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermSource;
    return Decode(d, image, [&](j_decompress_ptr cinfo) { cinfo->src = &source.pub; });
}

bool JPEGBufferSaver(const RGBA8Image& image, std::vector<u8>* buffer, u8 quality) {
    Compressor c;
    buffer->assign(std::max<size_t>(size_t{image.GetWidth()} * image.GetHeight() * 2, 1024), 0);
    BufferDestination dest{};
    dest.buffer = buffer;
    dest.pub.init_destination = InitBuffer;
    dest.pub.empty_output_buffer = GrowBuffer;
    dest.pub.term_destination = TrimBuffer;
    c.cinfo.dest = &dest.pub;
    return Encode(c, image, quality);
}

bool JPEGFileSaver(const RGBA8Image& image, const char*, std::FILE* fp, u8 quality) {
    Compressor c;
    FileDestination dest{};
    dest.fp = fp;
    dest.pub.init_destination = InitFile;
    dest.pub.empty_output_buffer = WriteBlock;
    dest.pub.term_destination = FinishFile;
    c.cinfo.dest = &dest.pub;
    return Encode(c, image, quality) && !dest.failed;
}

} // namespace ImageCodecs
