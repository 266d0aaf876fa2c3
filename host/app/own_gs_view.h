// The host's view of the runtime's own GS back end while no GS library is bound: the blanks, the per-blank
// hook and the screenshots, all on the game thread.
#pragma once

#include "host/window/screenshot_writer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qor_host {

class GameRuntime;

class OwnGsView {
public:
    // With a shots folder the periodic and named shots come from the back end's picture.
    // The runtime keeps calling it until its hook is removed or the runtime is gone.
    OwnGsView(GameRuntime& runtime, const std::string& shots_folder, uint32_t shot_every);
    OwnGsView(const OwnGsView&) = delete;
    OwnGsView& operator=(const OwnGsView&) = delete;

    uint64_t blank_count() const { return blanks_.load(std::memory_order_relaxed); }
    bool write_shot(const std::string& name);
    uint32_t shots_not_written() const { return writer_ ? writer_->failed() : 0; }

    // Called with the blank number after the periodic shot.
    std::function<void(uint64_t)> per_blank_hook;

private:
    void on_blank();

    std::unique_ptr<ScreenshotWriter> writer_;
    std::atomic<uint64_t> blanks_{0};
};

} // namespace qor_host
