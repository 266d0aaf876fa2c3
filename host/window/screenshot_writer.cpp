/*
 * Saves the GS library's last picture as PNG files. on_blank picks the blanks that are due and
 * write_named_shot serves requests by name; both call take_snapshot, which fills pixels_, width_
 * and height_, and then write_png, which writes what those hold. So write_png must follow a
 * successful snapshot, or it writes the picture before. The file itself is written by
 * write_rgba_png through libpng, whose errors come back by a long jump and end as a text in error.
 */
#include "host/window/screenshot_writer.h"

#include "host/base/host_env.h"
#include "host/diag/log_format.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <system_error>

namespace qor_host {

namespace {

// Carries the caller's error string through libpng's untyped error pointer.
struct PngFailure {
    std::string* error;
};

// libpng does not allow an error handler to return. This one stores the message and jumps back to
// the setjmp in write_png_file.
void png_error_fn(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    if (failure && failure->error) *failure->error = message ? message : "libpng error";
    png_longjmp(png, 1);
}

// Warnings are dropped, as libpng carries on after them.
void png_warning_fn(png_structp, png_const_charp) {}

} // namespace

namespace {

bool write_png_file(const std::string& path, const uint8_t* pixels, uint32_t width, uint32_t height,
                    std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = std::error_code(errno, std::generic_category()).message();
        return false;
    }
    PngFailure failure{&error};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, png_error_fn, png_warning_fn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        error = "cannot set up the PNG writer";
        return false;
    }
    // An error in any libpng call below comes back here with the message already stored. png, info
    // and f are not changed between this point and those calls, so their values still hold after
    // the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without gaps: in a picture 640 wide, row 2 starts at byte 2 * 640 * 4 =
    // 5120.
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + std::size_t(y) * width * 4));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // A full disk may only show at the last flush.
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    // Saved now, because fclose may overwrite errno.
    const int flush_errno = errno;
    // fclose stands first in the condition so that the file is closed even when the flush has
    // failed.
    if (std::fclose(f) != 0 || !flushed) {
        error = std::error_code(flushed ? errno : flush_errno, std::generic_category()).message();
        return false;
    }
    return true;
}

} // namespace

bool write_rgba_png(const std::string& path, const uint8_t* pixels, uint32_t width, uint32_t height,
                    std::string& error) {
    if (width == 0 || height == 0) {
        error = "empty picture";
        return false;
    }
    // Under a temporary name until the whole picture is written: a full disk never leaves a short file under
    // the final name.
    const std::string part = path + ".part";
    if (!write_png_file(part, pixels, width, height, error)) {
        std::remove(part.c_str());
        return false;
    }
    // write_png_file has closed the file by now. If the rename fails the part file is removed, so
    // no leftover stays in the folder.
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        error = std::error_code(errno, std::generic_category()).message();
        std::remove(part.c_str());
        return false;
    }
    return true;
}

ScreenshotWriter::ScreenshotWriter(SnapshotRgba snapshot, std::filesystem::path folder, uint32_t period)
    : snapshot_(std::move(snapshot)), folder_(std::move(folder)), period_(period) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) {
        log_printf(stderr, "[qor] cannot create the screenshot folder %s: %s\n", folder_.string().c_str(),
                   ec.message().c_str());
        // Turns off only the periodic pictures. Named shots do not look at the period and still
        // try to write.
        period_ = 0;
    }
}

void ScreenshotWriter::on_blank(uint64_t blank) {
    // The test for 0 must come first, as it guards the remainder. A period of 60 takes blanks 0,
    // 60, 120 and so on.
    if (period_ == 0 || blank % period_ != 0) return;
    if (take_snapshot() != 0) return;
    char name[48];
    // Zero padding keeps the names in order up to blank 999999. The longest name, with 20 digits,
    // takes 31 bytes with its terminator.
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(blank));
    write_png(name);
}

// Returns 0 with the picture in the members, or the snapshot's own code; -1 stands for no snapshot
// function. On failure width_ and height_ keep their old values.
int ScreenshotWriter::take_snapshot() {
    uint32_t w = 0, h = 0;
    // The last picture's buffer first: a picture of the same size takes one snapshot, not a size query too.
    int result = snapshot_ ? snapshot_(pixels_.data(), &w, &h, int32_t(pixels_.size())) : -1;
    // The first picture always comes this way, as the buffer is still empty. The refused call has
    // reported the size: 640 by 448 needs 1146880 bytes. If the picture outgrows that before the
    // second call, the new -3 is returned as a failure.
    if (result == -3) {
        pixels_.resize(std::size_t(w) * h * 4, 0);
        result = snapshot_(pixels_.data(), &w, &h, int32_t(pixels_.size()));
    }
    if (result != 0) {
        if (env_switch_on("QOR_HOST_LOG"))
            log_printf(stderr, "[qor] no screenshot (snapshot returned %d)\n", result);
        return result;
    }
    width_ = w;
    height_ = h;
    return 0;
}

bool ScreenshotWriter::write_png(const std::string& name) {
    const std::string path = (folder_ / name).string();
    std::string error;
    // The buffer does not shrink, so after a smaller picture it may hold more than is needed; only
    // too few bytes are an error.
    if (pixels_.size() < std::size_t(width_) * height_ * 4 ||
        !write_rgba_png(path, pixels_.data(), width_, height_, error)) {
        if (error.empty()) error = "no picture";
        log_printf(stderr, "[qor] cannot write %s: %s\n", path.c_str(), error.c_str());
        // Relaxed is enough for a bare count that no other data depends on.
        failed_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    ++written_;
    return true;
}

bool ScreenshotWriter::write_named_shot(const std::string& name) {
    if (name.empty()) return false;
    if (take_snapshot() == 0) return write_png(name + ".png");
    log_printf(stderr, "[qor] shot '%s': nothing to show yet\n", name.c_str());
    return false;
}

} // namespace qor_host
