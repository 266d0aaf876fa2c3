/*
 * Renders an SVG document held in memory into a straight-alpha RGBA image. The document is parsed,
 * its natural size found, a cairo surface of the requested size created, and the picture drawn
 * through a scaling matrix chosen by the mode. The premultiplied pixels are then converted one by
 * one into the result. Each failure is logged with the given name and yields nullopt, while the
 * smart pointers release whatever was already created.
 */
#include "core/ImGui/SvgImage.h"

#include "common/Console.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <memory>

namespace ImGuiFullscreen {
namespace {

// An RsvgHandle is a GObject, so it is released by dropping its reference rather than by delete.
struct HandleDeleter {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Cairo's ARGB32 is native-endian premultiplied; the image wants R, G, B, A bytes with straight alpha.
u32 unpremultiply(u32 argb) {
    const u32 a = argb >> 24;
    // A fully transparent pixel has no colour to recover, and the division below needs a non-zero
    // alpha.
    if (a == 0) return 0;
    // Adding a / 2 rounds to nearest: a channel of 64 under alpha 128 gives (64 * 255 + 64) / 128
    // = 128. The cap holds a channel larger than its alpha at 255.
    const auto channel = [a](u32 c) { return std::min<u32>(255, (c * 255 + a / 2) / a); };
    const u32 r = channel((argb >> 16) & 0xFF), g = channel((argb >> 8) & 0xFF), b = channel(argb & 0xFF);
    return r | (g << 8) | (b << 16) | (a << 24);
}

} // namespace

std::optional<RGBA8Image> RenderSvgBytes(std::span<const u8> bytes, float w, float h, u8 mode, const std::string& name) {
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, HandleDeleter> handle(rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error));
    if (!handle) {
        if (error) g_error_free(error);
        LogError("Failed to load svg '%s'", name.c_str());
        return std::nullopt;
    }
    double dw = 0.0, dh = 0.0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &dw, &dh) || dw <= 0.0 || dh <= 0.0) {
        // Sizes given in percentages have no pixel size: the view box gives the proportions then.
        gboolean has_w = FALSE, has_h = FALSE, has_box = FALSE;
        RsvgLength lw{}, lh{};
        RsvgRectangle box{};
        rsvg_handle_get_intrinsic_dimensions(handle.get(), &has_w, &lw, &has_h, &lh, &has_box, &box);
        if (!has_box || box.width <= 0.0 || box.height <= 0.0) {
            LogError("Failed to load svg '%s'", name.c_str());
            return std::nullopt;
        }
        dw = box.width;
        dh = box.height;
    }
    // A fractional size gets a whole extra pixel, 100.2 becoming 101, while the scaling below
    // still uses the exact size.
    const int iw = static_cast<int>(std::ceil(w)), ih = static_cast<int>(std::ceil(h));
    // The product is taken in 64 bits so that two large ints cannot overflow before the limit is
    // tested.
    if (iw <= 0 || ih <= 0 || u64(iw) * u64(ih) > kMaxImagePixels) {
        LogError("Failed to create surface for svg '%s'", name.c_str());
        return std::nullopt;
    }
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih));
    // Cairo reports failure through an object in an error state, not a null pointer, so the status
    // has to be asked.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        LogError("Failed to create surface for svg '%s'", name.c_str());
        return std::nullopt;
    }
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        LogError("Failed to create canvas for svg '%s'", name.c_str());
        return std::nullopt;
    }
    const double bw = w, bh = h;
    switch (mode) {
    case 0: cairo_scale(cr.get(), bw / dw, bh / dh); break;
    case 1:
    case 2: {
        // Fit keeps the whole picture visible; fill covers the box and cuts the overflow evenly.
        const bool wider = bw / bh > dw / dh;
        // True when the height sets the scale: fit in a wider box, or fill in one that is not
        // wider. For a 50 x 50 picture in a 200 x 100 box, fit scales by 2 and shifts x by 50;
        // fill takes the other branch, scales by 4 and shifts y by -50.
        if (wider == (mode == 1)) {
            // The translation comes before the scale so that the offset counts in image pixels and
            // is not itself scaled.
            cairo_translate(cr.get(), (bw - dw / dh * bh) / 2.0, 0.0);
            cairo_scale(cr.get(), bh / dh, bh / dh);
        } else {
            cairo_translate(cr.get(), 0.0, (bh - dh / dw * bw) / 2.0);
            cairo_scale(cr.get(), bw / dw, bw / dw);
        }
        break;
    }
    default: break;
    }
    // The viewport is the picture's natural size, because the matrix already does the scaling.
    const RsvgRectangle viewport{0.0, 0.0, dw, dh};
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
        if (error) g_error_free(error);
        LogError("Failed to render svg '%s'", name.c_str());
        return std::nullopt;
    }
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(surface.get());
    const u8* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    std::vector<u32> pixels(static_cast<size_t>(iw) * ih);
    for (int y = 0; y < ih; ++y) {
        // The stride is in bytes and may include padding, so each row is found from it and not
        // from the width.
        const u32* row = reinterpret_cast<const u32*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < iw; ++x) pixels[static_cast<size_t>(y) * iw + x] = unpremultiply(row[x]);
    }
    return RGBA8Image(static_cast<u32>(iw), static_cast<u32>(ih), std::move(pixels));
}

} // namespace ImGuiFullscreen
