// Images made at test time by ImageMagick, netpbm and Pillow decode as Pillow decodes them; round trips;
// the BMP reader's rules and its damaged-file cases.

#include "image_fuzz_target.h"
#include "tests/common/outside_tools.h"
#include "tests/common/test_support.h"

#include "common/FileSystem.h"
#include "common/image/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// Neither size is a multiple of 4 or 8, so rows need padding: 37 pixels make 111 bytes at 24 bits,
// padded to 112 in a BMP, and 37 bits end inside the fifth byte.
constexpr u32 kWidth = 37, kHeight = 23;

// Red sits in the low byte and alpha in the high one, as in the pixels RGBA8Image holds.
// PatternPixel(1, 2) has r 13, g 50, b 249 and a 23, giving 0x17F9320D. Blue stays positive: x is
// at most 36, so 255 - 216 = 39 is its least value.
u32 PatternPixel(u32 x, u32 y) {
    const u32 r = (x * 7 + y * 3) & 0xFF, g = (x * y * 5 + 40) & 0xFF, b = (255 - x * 6) & 0xFF;
    const u32 a = (y * 11 + x) & 0xFF;
    return r | g << 8 | b << 16 | a << 24;
}

RGBA8Image Pattern() {
    std::vector<u32> pixels;
    for (u32 y = 0; y < kHeight; y++)
        for (u32 x = 0; x < kWidth; x++) pixels.push_back(PatternPixel(x, y));
    return RGBA8Image(kWidth, kHeight, std::move(pixels));
}

// The pattern as netpbm files: RGBA (PAM), RGB (PPM), and a one-bit checkerboard (PBM).
void WriteSources(const TempDir& dir) {
    std::string pam = "P7\nWIDTH " + std::to_string(kWidth) + "\nHEIGHT " + std::to_string(kHeight) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    std::string pbm = "P1\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n";
    for (u32 y = 0; y < kHeight; y++) {
        for (u32 x = 0; x < kWidth; x++) {
            const u32 p = PatternPixel(x, y);
            // The low byte goes out first, so the bytes follow as R, G, B, A; the PPM loop stops
            // after three and drops alpha.
            for (int c = 0; c < 4; c++) pam += static_cast<char>(p >> (8 * c));
            for (int c = 0; c < 3; c++) ppm += static_cast<char>(p >> (8 * c));
            pbm += ((x / 3 + y / 2) % 2) ? "1 " : "0 ";
        }
        pbm += "\n";
    }
    WriteWholeFile(dir.file("src.pam"), pam);
    WriteWholeFile(dir.file("src.ppm"), ppm);
    WriteWholeFile(dir.file("src.pbm"), pbm);
}

const std::string& ImageMagick() {
    static const std::string name = HaveProgram("convert-im6.q16") ? "convert-im6.q16" : "convert";
    return name;
}

std::string PilScript(const std::string& body) {
    return ShellQuote(PythonWithPil()) + " -c " + ShellQuote("import sys; from PIL import Image; " + body);
}

// Pillow's decoding of a file, as RGBA bytes.
std::vector<u32> PilPixels(const std::string& path, u32* width, u32* height) {
    std::string out;
    // Text and raw bytes share one stream: the size line must be flushed before writing to
    // sys.stdout.buffer, or it could land after the pixels.
    const std::string script = PilScript(
        "im = Image.open(sys.argv[1]); sys.stdout.write('%d %d\\n' % im.size); sys.stdout.flush(); "
        "sys.stdout.buffer.write(im.convert('RGBA').tobytes())");
    if (RunCommand(script + " " + ShellQuote(path), &out) != 0) return {};
    // The first newline ends the size line, so bytes of value 10 among the pixels do no harm. For
    // the 37x23 pattern nl is 5, and 3410 - 5 - 1 = 3404 bytes make 851 pixels.
    const size_t nl = out.find('\n');
    std::sscanf(out.c_str(), "%u %u", width, height);
    std::vector<u32> pixels((out.size() - nl - 1) / 4);
    std::memcpy(pixels.data(), out.data() + nl + 1, pixels.size() * 4);
    return pixels;
}

// Within1 lets each channel differ by one, for 5- and 6-bit channels whose widening to 8 bits can
// round differently. The lossy JPEG and WebP files still use Exact.
enum class Compare { Exact, Within1 };

struct MadeFile {
    const char* name;
    const char* command; // {src.*} and {out} are replaced
    Compare compare = Compare::Exact;
};

std::string Expand(std::string command, const TempDir& dir, const std::string& out) {
    for (const char* src : {"src.pam", "src.ppm", "src.pbm"}) {
        const std::string key = std::string("{") + src + "}";
        // The search starts again from the front after each replacement, so a replacement must not
        // contain its own placeholder, or the loop would not end.
        for (size_t at; (at = command.find(key)) != std::string::npos;)
            command.replace(at, key.size(), ShellQuote(dir.file(src)));
    }
    for (size_t at; (at = command.find("{out}")) != std::string::npos;) command.replace(at, 5, ShellQuote(out));
    for (size_t at; (at = command.find("{im}")) != std::string::npos;) command.replace(at, 4, ImageMagick());
    for (size_t at; (at = command.find("{pil}")) != std::string::npos;)
        command.replace(at, 5, ShellQuote(PythonWithPil()));
    return command;
}

class MadeImages : public ::testing::TestWithParam<MadeFile> {};

// Pillow's reading of the same file is the reference, not the source pattern, so quantised, 16-bit
// and lossy files can be checked too. The tools make the file, PilPixels and the two loaders read
// it, and the pixels are compared one by one.
TEST_P(MadeImages, DecodeAsPillowDoes) {
    if (PythonWithPil().empty()) GTEST_SKIP() << "no python3 with PIL on PATH";
    if (!HaveProgram(ImageMagick()) || !HaveProgram("pnmtopng") || !HaveProgram("ppmtobmp"))
        GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    const MadeFile& made = GetParam();
    TempDir dir;
    WriteSources(dir);
    const std::string out = dir.file(made.name);
    // The parentheses put a whole pipeline in a subshell, so the redirection silences each tool in
    // it and not just the last one.
    ASSERT_EQ(RunCommand("(" + Expand(made.command, dir, out) + ") 2>/dev/null"), 0) << made.command;

    u32 width = 0, height = 0;
    const std::vector<u32> reference = PilPixels(out, &width, &height);
    ASSERT_FALSE(reference.empty());
    RGBA8Image image;
    ASSERT_TRUE(ImageLoadFromFile(&image, out.c_str()));
    ASSERT_EQ(image.GetWidth(), width);
    ASSERT_EQ(image.GetHeight(), height);
    // The buffer loader agrees with the file loader.
    const std::string bytes = ReadWholeFile(out);
    RGBA8Image from_buffer;
    ASSERT_TRUE(ImageLoadFromBuffer(&from_buffer, out.c_str(), bytes.data(), bytes.size()));
    EXPECT_EQ(from_buffer.GetPixels(), image.GetPixels());

    size_t mismatches = 0;
    for (size_t i = 0; i < reference.size(); i++) {
        const u32 a = image.GetPixels()[i], b = reference[i];
        bool same = a == b;
        if (made.compare == Compare::Within1) {
            same = true;
            for (int c = 0; c < 32; c += 8) {
                const int d = int((a >> c) & 0xFF) - int((b >> c) & 0xFF);
                same &= d >= -1 && d <= 1;
            }
        }
        // mismatches grows on each differing pixel, but just the first three, seen as 0, 1 and 2,
        // are printed; a wholly wrong image then gives a short report.
        if (!same && mismatches++ < 3)
            ADD_FAILURE() << made.name << " pixel " << i << ": ours " << std::hex << a << " Pillow " << b;
    }
    EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MadeImages,
    ::testing::Values(
        MadeFile{"rgba.png", "{im} {src.pam} PNG32:{out}"}, MadeFile{"rgb.png", "pnmtopng {src.ppm} > {out}"},
        MadeFile{"grey.png", "ppmtopgm {src.ppm} | pnmtopng > {out}"},
        MadeFile{"grey-alpha.png", "{im} {src.pam} -colorspace Gray -define png:color-type=4 {out}"},
        MadeFile{"palette.png", "{im} {src.pam} -alpha off -colors 50 PNG8:{out}"},
        MadeFile{"rgb16.png", "{im} {src.pam} -depth 16 PNG64:{out}"},
        MadeFile{"bilevel.png", "pnmtopng {src.pbm} > {out}"},
        MadeFile{"trns.png", "pnmtopng -transparent '#000000' {src.pbm} > {out}"},
        MadeFile{"24.bmp", "ppmtobmp {src.ppm} > {out}"},
        MadeFile{"1.bmp", "ppmtobmp {src.pbm} > {out}"},
        MadeFile{"4.bmp", "pnmquant 16 {src.ppm} | ppmtobmp -bpp 4 > {out}"},
        MadeFile{"8.bmp", "pnmquant 200 {src.ppm} | ppmtobmp -bpp 8 > {out}"},
        MadeFile{"rle8.bmp", "{im} {src.pam} -alpha off -colors 200 -type Palette -compress RLE BMP3:{out}"},
        MadeFile{"32.bmp", "{im} {src.pam} BMP:{out}"},
        MadeFile{"565.bmp", "{im} {src.pam} -alpha off -define bmp:subtype=RGB565 BMP:{out}", Compare::Within1},
        MadeFile{"photo.jpg", "{im} {src.ppm} -quality 85 {out}"},
        MadeFile{"progressive.jpg", "{im} {src.ppm} -quality 70 -interlace Plane {out}"},
        // Pillow reads no PAM: the RGBA pattern reaches it as a PNG.
        MadeFile{"lossy.webp", "{im} {src.pam} PNG32:{out}.png && {pil} -c \"import sys; from PIL import Image; "
                               "Image.open(sys.argv[1]).save(sys.argv[2], quality=80)\" {out}.png {out}"},
        MadeFile{"lossless.webp", "{im} {src.pam} PNG32:{out}.png && {pil} -c \"import sys; from PIL import Image; "
                                  "Image.open(sys.argv[1]).save(sys.argv[2], lossless=True)\" {out}.png {out}"}),
    [](const auto& info) {
        // GoogleTest takes letters, digits and underscores in a parameter name, so grey-alpha.png
        // becomes grey_alpha_png. The cast is needed because isalnum is undefined for negative
        // char values.
        std::string name = info.param.name;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Lookup ignores case and accepts a leading part of a known extension, but not a longer word: "we"
// finds webp, while "pngs" finds nothing. jpg and jpeg are separate entries sharing one loader.
TEST(Images, HandlersByExtension) {
    EXPECT_STREQ(FindImageFormatHandler("PNG")->extension, "png");
    EXPECT_STREQ(FindImageFormatHandler("Jpeg")->extension, "jpeg");
    EXPECT_EQ(FindImageFormatHandler("jpeg")->load_from_buffer, FindImageFormatHandler("jpg")->load_from_buffer);
    EXPECT_STREQ(FindImageFormatHandler("")->extension, "png") << "a name without '.' is PNG";
    EXPECT_STREQ(FindImageFormatHandler("we")->extension, "webp") << "a leading part matches";
    EXPECT_EQ(FindImageFormatHandler("gif"), nullptr);
    EXPECT_EQ(FindImageFormatHandler("pngs"), nullptr);

    LogCapture capture;
    RGBA8Image image;
    const u8 data[4] = {};
    EXPECT_FALSE(ImageLoadFromBuffer(&image, "picture.gif", data, sizeof(data)));
    EXPECT_TRUE(capture.contains("Unknown extension 'gif'"));
}

// Smooth, so that chroma subsampling costs little in the lossy formats.
RGBA8Image Gradient() {
    std::vector<u32> pixels;
    // x * 6 reaches 216 and y * 10 reaches 220, so each channel fits its byte without masking and
    // none spills into the next. Alpha is 255 throughout.
    for (u32 y = 0; y < kHeight; y++)
        for (u32 x = 0; x < kWidth; x++) pixels.push_back(x * 6 | (y * 10) << 8 | 128u << 16 | 0xFFu << 24);
    return RGBA8Image(kWidth, kHeight, std::move(pixels));
}

TEST(Images, RoundTrips) {
    TempDir dir;
    for (const char* name : {"a.png", "a.bmp", "a.jpg", "a.webp"}) {
        const bool lossy = std::strstr(name, "jpg") || std::strstr(name, "webp");
        const RGBA8Image pattern = lossy ? Gradient() : Pattern();
        const std::string path = dir.file(name);
        ASSERT_TRUE(ImageSaveToFile(pattern, path.c_str(), 100)) << name;
        RGBA8Image back;
        ASSERT_TRUE(ImageLoadFromFile(&back, path.c_str())) << name;
        ASSERT_EQ(back.GetWidth(), kWidth);
        ASSERT_EQ(back.GetHeight(), kHeight);
        const bool opaque = std::strstr(name, "bmp") || std::strstr(name, "jpg");
        double error = 0;
        for (size_t i = 0; i < back.GetPixels().size(); i++) {
            const u32 want = opaque ? (pattern.GetPixels()[i] | 0xFF000000u) : pattern.GetPixels()[i];
            for (int c = 0; c < 32; c += 8)
                error += std::abs(int((want >> c) & 0xFF) - int((back.GetPixels()[i] >> c) & 0xFF));
        }
        error /= back.GetPixels().size() * 4.0;
        if (lossy) EXPECT_LT(error, 2.0) << name;
        else EXPECT_EQ(error, 0.0) << name;
    }
    // PNG appends to the buffer, BMP replaces it.
    const RGBA8Image pattern = Pattern();
    // Three marker bytes show whether a save keeps earlier contents. After the PNG save they are
    // still there: its first byte is at index 3 and the P of its signature at index 4.
    std::vector<u8> buffer = {1, 2, 3};
    ASSERT_TRUE(ImageSaveToBuffer(pattern, "x.png", &buffer));
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[4], 'P');
    RGBA8Image back;
    EXPECT_TRUE(ImageLoadFromBuffer(&back, "x.png", buffer.data() + 3, buffer.size() - 3));
    EXPECT_EQ(back.GetPixels(), pattern.GetPixels());
    ASSERT_TRUE(ImageSaveToBuffer(pattern, "x.bmp", &buffer));
    EXPECT_EQ(buffer[0], 'B');
}

TEST(Images, FailedSaveLeavesNoFile) {
    TempDir dir;
    const std::string path = dir.file("empty.png");
    EXPECT_FALSE(ImageSaveToFile(RGBA8Image(), path.c_str()));
    EXPECT_FALSE(FileSystem::FileExists(path.c_str()));
    LogCapture capture;
    EXPECT_FALSE(ImageSaveToFile(RGBA8Image(), dir.file("empty.bmp").c_str()));
    EXPECT_TRUE(capture.contains("Invalid BMP dimensions: 0x0"));
}

TEST(Images, GreyscaleJpegIsRefused) {
    if (!HaveProgram(ImageMagick())) GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    WriteSources(dir);
    const std::string out = dir.file("grey.jpg");
    ASSERT_EQ(RunCommand(ImageMagick() + " " + ShellQuote(dir.file("src.ppm")) + " -colorspace Gray -type Grayscale " +
                         ShellQuote(out)),
              0);
    LogCapture capture;
    RGBA8Image image;
    EXPECT_FALSE(ImageLoadFromFile(&image, out.c_str()));
    EXPECT_TRUE(capture.contains("Invalid image dimensions: 37x23x1"));
}

// ---- BMP rules on small hand-made files ----

struct BmpFile {
    std::vector<u8> bytes;

    void Put16(u16 v) {
        bytes.push_back(static_cast<u8>(v));
        bytes.push_back(static_cast<u8>(v >> 8));
    }
    void Put32(u32 v) {
        Put16(static_cast<u16>(v));
        Put16(static_cast<u16>(v >> 16));
    }
    // File and info headers; the pixel data follows at data_offset.
    BmpFile(s32 width, s32 height, u16 bits, u32 compression, u32 header_size = 40, u32 data_offset = 0,
            u32 colors = 0) {
        // The order of the calls is the file layout: 14 bytes of file header, with the data offset
        // at 10, then 40 bytes of info header, with width at 18, height at 22 and the colour count
        // at 46. The file size and image size fields stay 0, and loads still succeed.
        bytes = {'B', 'M'};
        Put32(0);
        Put32(0);
        Put32(data_offset ? data_offset : 14 + header_size);
        Put32(header_size);
        Put32(static_cast<u32>(width));
        Put32(static_cast<u32>(height));
        Put16(1);
        Put16(bits);
        Put32(compression);
        Put32(0);
        Put32(0);
        Put32(0);
        Put32(colors);
        Put32(0);
        // Fills out a longer header with zeros: a 124-byte one ends at 138. With the usual 40
        // bytes the size is already 54 and nothing changes.
        bytes.resize(14 + header_size, 0);
    }
    void Raw(std::initializer_list<u8> data) { bytes.insert(bytes.end(), data); }
};

RGBA8Image LoadBmp(const BmpFile& f, bool expect_ok = true) {
    RGBA8Image image;
    EXPECT_EQ(ImageLoadFromBuffer(&image, "t.bmp", f.bytes.data(), f.bytes.size()), expect_ok);
    return image;
}

TEST(Bmp, HeaderChecks) {
    struct Case {
        const char* name;
        BmpFile file;
        const char* message;
    };
    BmpFile bad_signature(1, 1, 24, 0);
    bad_signature.bytes[0] = 'X';
    bad_signature.Raw({0, 0, 0, 0});
    BmpFile short_data(2, 2, 24, 0);
    short_data.Raw({1, 2, 3});
    // No pixel data follows, yet the expected message is about dimensions, so that check must come
    // before the one for data length.
    BmpFile huge(65536, 1, 24, 0);
    // INT32_MIN has no positive s32 counterpart; the message must still show the height as
    // 2147483648.
    BmpFile most_negative(1, INT32_MIN, 24, 0);
    // Run-length data can be tiny for a vast image, so the file's length cannot bound the
    // allocation: 60000x60000 pixels at 4 bytes would be 14.4 GB.
    BmpFile rle_huge(60000, 60000, 8, 1, 40, 0, 1);
    rle_huge.Raw({0, 0, 0, 0, 0, 1});
    const Case cases[] = {
        {"53 bytes", BmpFile(1, 1, 24, 0), "BMP file too small"},
        {"signature", bad_signature, "Invalid BMP signature"},
        {"format", BmpFile(1, 1, 24, 1), "Unsupported BMP format: compression=1, bit_count=24"},
        {"zero width", BmpFile(0, 1, 24, 0), "Invalid BMP dimensions: 0x1"},
        {"too wide", huge, "BMP dimensions too large: 65536x1"},
        {"most negative height", most_negative, "BMP dimensions too large: 1x2147483648"},
        {"run-length bomb", rle_huge, "BMP dimensions too large: 60000x60000"},
        {"short data", short_data, "BMP file data incomplete"},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        BmpFile f = c.file;
        if (std::string(c.name) == "53 bytes") f.bytes.resize(53);
        LoadBmp(f, false);
        EXPECT_TRUE(capture.contains(c.message)) << c.name;
    }
}

TEST(Bmp, PixelFormats) {
    {
        // Top-down 24-bit keeps its row order; 32-bit with a 40-byte header is opaque.
        BmpFile f(1, -2, 24, 0);
        // Each row is one pixel as B, G, R and a padding byte; 30 20 10 becomes 0xFF302010 with
        // red low. The negative height puts the first stored row on top.
        f.Raw({0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0});
        const RGBA8Image image = LoadBmp(f);
        EXPECT_EQ(image.GetPixels(), (std::vector<u32>{0xFF302010u, 0xFF605040u}));
        BmpFile g(1, 1, 32, 0);
        g.Raw({1, 2, 3, 4});
        EXPECT_EQ(LoadBmp(g).GetPixels()[0], 0xFF010203u);
    }
    {
        LogCapture capture;
        BmpFile f(1, 1, 24, 0, 124);
        f.Raw({1, 2, 3, 0});
        EXPECT_EQ(LoadBmp(f).GetPixels()[0], 0xFF010203u);
        EXPECT_TRUE(capture.contains("BITMAPV5HEADER detected, reading as BITMAPINFOHEADER"));
        EXPECT_TRUE(capture.contains("BMP: 1x1, 24-bit, compression=0"));
    }
    {
        // 16-bit bit fields with a zero green mask: green is 0, nothing divides by zero.
        BmpFile f(2, 1, 16, 3);
        f.bytes.resize(14 + 40);
        // The red, green and blue masks follow the 40-byte header and push the pixel data to 54 +
        // 12 = 66. Patching byte 10 alone is enough while the offset is below 256.
        f.Put32(0xF800);
        f.Put32(0);
        f.Put32(0x001F);
        f.bytes[10] = static_cast<u8>(f.bytes.size());
        // 0xFFFF sets the five red and five blue bits, each widened to 255; 0x001F sets blue
        // alone. Two 16-bit pixels fill 4 bytes, so no padding is needed.
        f.Raw({0xFF, 0xFF, 0x1F, 0x00});
        EXPECT_EQ(LoadBmp(f).GetPixels(), (std::vector<u32>{0xFFFF00FFu, 0xFFFF0000u}));
    }
    {
        // 32-bit bit fields with a zero blue mask and a 10-bit red one: no endless shifting.
        BmpFile f(1, 1, 32, 3);
        f.Put32(0x3FF00000);
        f.Put32(0x0000FF00);
        f.Put32(0);
        f.bytes[10] = static_cast<u8>(f.bytes.size());
        // The pixel is 0x3FF08000: red is 1023 of 1023 and becomes 255, green is 0x80 as it
        // stands, blue has no bits and is 0.
        f.Raw({0x00, 0x80, 0xF0, 0x3F});
        EXPECT_EQ(LoadBmp(f).GetPixels()[0], 0xFF0080FFu);
    }
    {
        // 8-bit with a two-entry palette: an index beyond it fails the load.
        LogCapture capture;
        BmpFile f(2, 1, 8, 0, 40, 0, 2);
        f.Raw({0, 0, 255, 0, 0, 255, 0, 0});
        f.bytes[10] = static_cast<u8>(f.bytes.size());
        // Index 1 is the last valid entry and 2 is the first past the end; two zeros pad the row
        // to 4 bytes.
        f.Raw({1, 2, 0, 0});
        LoadBmp(f, false);
        EXPECT_TRUE(capture.contains("Invalid palette index: 2 (palette size: 2)"));
        EXPECT_TRUE(capture.contains("Failed to load uncompressed BMP data"));
    }
    {
        // RLE8: a run, an absolute run, a move, end of image; unwritten pixels stay transparent black.
        BmpFile f(4, 2, 8, 1, 40, 0, 2);
        f.Raw({0, 0, 255, 0, 255, 0, 0, 0});
        f.bytes[10] = static_cast<u8>(f.bytes.size());
        // The first row stored is the bottom one. 2,1 writes blue twice; 0,3 copies indices 0,1,0
        // plus a padding byte, and the third falls beyond the width of 4 and is dropped. 0,0 goes
        // to the next row up, 0,2,1,0 moves one pixel right, 1,0 writes one red pixel and 0,1 ends
        // the image.
        f.Raw({2, 1, 0, 3, 0, 1, 0, 0, 0, 0, 0, 2, 1, 0, 1, 0, 0, 1});
        EXPECT_EQ(LoadBmp(f).GetPixels(),
                  (std::vector<u32>{0, 0xFF0000FFu, 0, 0, 0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u}));
        BmpFile cut = f;
        // Removes just the 0,1 end marker: a stream that stops without it is refused, although its
        // drawing commands are intact.
        cut.bytes.resize(cut.bytes.size() - 2);
        LogCapture capture;
        LoadBmp(cut, false);
        EXPECT_TRUE(capture.contains("Failed to load compressed BMP data"));
    }
}

TEST(Bmp, SavedRowsArePadded) {
    std::vector<u8> buffer;
    // Pixel 0x112233 has red 0x33 and blue 0x11, so it is saved as 11 22 33 in B, G, R order. Nine
    // bytes of pixels are padded with three zeros to 12.
    ASSERT_TRUE(ImageSaveToBuffer(RGBA8Image(3, 1, {0x112233u, 0x445566u, 0x778899u}), "x.bmp", &buffer));
    ASSERT_EQ(buffer.size(), 54u + 12u);
    EXPECT_EQ(std::vector<u8>(buffer.begin() + 54, buffer.end()),
              (std::vector<u8>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0, 0, 0}));
}

// Damaged copies of real files: every one loads or fails with a message, none crashes or allocates
// beyond the cap (the sanitizer build checks the memory).
TEST(Images, DamagedFilesAreRefusedCleanly) {
    TempDir dir;
    const RGBA8Image pattern = Pattern();
    for (const char* name : {"a.png", "a.bmp", "a.jpg", "a.webp"}) {
        std::vector<u8> good;
        ASSERT_TRUE(ImageSaveToBuffer(pattern, name, &good, 80));
        // The step keeps the number of cuts to 97 at most whatever the file size: 3000 bytes give
        // a step of 31 and 97 cuts. The first cut, 0, is an empty file.
        for (size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 97) {
            std::vector<u8> damaged(good.begin(), good.begin() + cut);
            RunImageFuzzInput(name, damaged.data(), damaged.size());
        }
        // The first 64 bytes start with the signature and header fields; setting each byte to 0,
        // 255 and 127 gives up to 192 damaged copies per format. RunImageFuzzInput accepts a
        // refusal and aborts on an image whose size is inconsistent.
        for (size_t at = 0; at < std::min<size_t>(good.size(), 64); at++) {
            for (u8 value : {u8{0}, u8{0xFF}, u8{0x7F}}) {
                std::vector<u8> damaged = good;
                damaged[at] = value;
                RunImageFuzzInput(name, damaged.data(), damaged.size());
            }
        }
    }
}

} // namespace
