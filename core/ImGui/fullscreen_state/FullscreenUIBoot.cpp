/*
 * Starts a VM through the boot function held in the shared State and connects its questions and
 * its outcome to the interface. Two callbacks go with the boot: one asks whether to leave hardcore
 * mode, the other handles the result. Dialogs and window changes are posted to the GS thread, and
 * an accepted action is posted back to the CPU thread.
 */
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/VMManager/VMManager.h"

#include "common/Console.h"
#include "common/Error.h"
#include "common/Host.h"

#include <fmt/format.h>

namespace FullscreenUI {
namespace {

std::string achievements_text(const char* text) { return Host::TranslateStdString("Achievements", text); }

// Changes the window state that the GS thread draws from, so it is called from the work posted
// there and from the dialog's answer.
void return_to_landing() {
    S().current_window = FullscreenWindow::Landing;
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
}

} // namespace

void DoVMInitialize(const VMBootParameters& params, bool switch_to_landing_on_failure) {
    auto confirm = [switch_to_landing_on_failure](std::string action, std::function<void()> proceed) {
        // The lambda is mutable so that the captured action to proceed with can be moved on into
        // the dialog's callback; in a const lambda the move would quietly become a copy.
        PostToGSThread([action = std::move(action), proceed = std::move(proceed), switch_to_landing_on_failure]() mutable {
            ImGuiFullscreen::OpenConfirmMessageDialog(
                achievements_text("Confirm Hardcore Mode"),
                fmt::format(fmt::runtime(achievements_text("{0} cannot be performed while hardcore mode is active. Do "
                                                           "you want to disable hardcore mode? {0} will be cancelled "
                                                           "if you select No.")),
                            action),
                [proceed = std::move(proceed), switch_to_landing_on_failure](bool yes) mutable {
                    // On No the pending action is dropped without being run, and the landing page
                    // returns only if the caller asked for it.
                    if (yes) {
                        PostToCPUThread(std::move(proceed));
                    } else if (switch_to_landing_on_failure) {
                        return_to_landing();
                    }
                },
                true, fmt::format("\xef\x80\x8c {}", achievements_text("Yes")),
                fmt::format("\xef\x80\x8d {}", achievements_text("No")));
        });
    };
    auto done = [switch_to_landing_on_failure](VMBootResult result, const Error& error) {
        if (result == VMBootResult::Booted) {
            // Booting alone does not set the machine running here; this call does.
            VMManager::SetState(VMState::Running);
            return;
        }
        // The message is taken out of the error now, since the reference may not outlive this call
        // while the posted work runs later.
        PostToGSThread([message = error.GetDescription(), switch_to_landing_on_failure] {
            ImGuiFullscreen::OpenInfoMessageDialog(
                fmt::format("\xef\x81\xb1 {}", Host::TranslateStdString("FullscreenUI", "Startup Error")), message, {},
                fmt::format("\xef\x8b\x93 {}", Host::TranslateStdString("FullscreenUI", "Close")));
            if (switch_to_landing_on_failure) return_to_landing();
        });
    };
    // Without an installed boot function neither callback is ever called, so the log line is the
    // only sign.
    if (!S().boot) {
        LogError("FullscreenUI: no machine to boot is linked in; the boot was not started.");
        return;
    }
    S().boot(params, std::move(confirm), std::move(done));
}

} // namespace FullscreenUI
