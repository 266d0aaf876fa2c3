/*
 * Hands camera settings the capture devices the platform back end finds.
 */
#include "core/USB/backends/UsbCameraBackend.h"
#include "core/USB/backends/UsbBackendPlatform.h"

UsbOptionList UsbCameraGetDeviceList() {
    return usb_platform_video_devices();
}
