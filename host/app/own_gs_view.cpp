/*
 * Counts the runtime's blanks and drives the screenshots and the optional hook from that count.
 * The registered callback captures this object's address, so the object must outlive the calls.
 */
#include "host/app/own_gs_view.h"

#include "host/app/runtime_link.h"

#include <cstring>
#include <vector>

namespace qor_host {

OwnGsView::OwnGsView(GameRuntime& runtime, const std::string& shots_folder, uint32_t shot_every) {
    if (!shots_folder.empty()) {
        GameRuntime* rt = &runtime;
        // The snapshot entry's contract on the back end's picture: -3 asks for a buffer of width x height.
        SnapshotRgba take = [rt, picture = std::vector<uint8_t>()](uint8_t* dst, uint32_t* w, uint32_t* h,
                                                                   int32_t capacity) mutable {
            uint32_t width = 0, height = 0;
            if (!rt->own_gs_picture(picture, width, height)) return -1;
            *w = width;
            *h = height;
            // The size is already written at this point, so a caller with a missing or short
            // buffer can allocate and ask again.
            if (!dst || capacity < 0 || picture.size() > size_t(capacity)) return -3;
            std::memcpy(dst, picture.data(), picture.size());
            return 0;
        };
        writer_ = std::make_unique<ScreenshotWriter>(std::move(take), shots_folder, shot_every);
    }
    runtime.set_no_host_blank_hook([this] { on_blank(); });
}

bool OwnGsView::write_shot(const std::string& name) {
    return writer_ && writer_->write_named_shot(name);
}

void OwnGsView::on_blank() {
    // fetch_add returns the old value, so the added 1 numbers the first blank 1. The writer and
    // the hook get the same number.
    const uint64_t n = blanks_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (writer_) writer_->on_blank(n);
    if (per_blank_hook) per_blank_hook(n);
}

} // namespace qor_host
