// The render window of the devices that present: apart from the rest so that programs with only the
// headless device need no host error report.
#include "GS/Renderers/Common/GSDevice.h"

#include "common/Console.h"
#include "common/Host.h"

bool GSDevice::AcquireWindow() {
    const std::optional<RenderWindowInfo> wi = Host::AcquireRenderWindow();
    if (!wi) {
        LogError("Failed to acquire render window.");
        Host::ReportErrorAsync("Error", "Failed to acquire render window. The log may have more information.");
        return false;
    }
    m_window_info = *wi;
    return true;
}
