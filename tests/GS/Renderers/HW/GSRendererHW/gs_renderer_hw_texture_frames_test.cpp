// The hardware renderer's frame as the texture-replacement worker sees it: open from the first draw to the
// end of VSync, so that the worker's reads and dumps run between the GS thread's frames.
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "tests/GS/Renderers/HW/GSRendererHW/hw_renderer_fixture.h"

#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace hw_fixture;
using TextureReplaceFrames = RendererHW;

TEST_F(TextureReplaceFrames, WorkerRestsFromTheFirstDrawToTheEndOfVSync) {
    GSTextureReplacementWorker& worker = r->TextureCache().Replacements().Worker();
    worker.Start();
    std::promise<void> before;
    worker.Queue([&] { before.set_value(); }, true);
    before.get_future().wait(); // nothing drawn yet: no frame holds it
    ASSERT_NE(sprite(), nullptr);
    std::atomic<bool> ran{false};
    std::promise<void> done;
    worker.Queue([&] {
        ran = true;
        done.set_value();
    }, true);
    while (!worker.HeldByFrame() && !ran) std::this_thread::yield();
    ASSERT_NE(sprite(), nullptr);
    EXPECT_FALSE(ran) << "a draw opens the frame and later ones keep it open";
    r->VSync(0, false, false);
    done.get_future().wait();
    worker.Stop();
}

} // namespace
