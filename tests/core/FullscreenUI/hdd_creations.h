#pragma once
// The HDD image creations the interface runs on workers, as their tests wait for them.
#include "core/FullscreenUI/FullscreenUIHddCreate.h"
#include "tests/support/poll_ceiling.h"

#include <gtest/gtest.h>

namespace fullscreen_ui_test {

// A creation ends by itself; one that never does fails at the ceiling instead of hanging the test.
inline ::testing::AssertionResult wait_for_no_creations() {
    if (qor_test::poll_until([] { return FullscreenUI::CountHddCreationsInProgress() == 0; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << FullscreenUI::CountHddCreationsInProgress() << " HDD creations still run after "
           << qor_test::kLostEventCeiling.count() << " s";
}

} // namespace fullscreen_ui_test
