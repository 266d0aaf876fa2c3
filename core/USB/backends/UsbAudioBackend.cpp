/*
 * Keeps one cubeb context for all holders and turns its device collections into option lists. The
 * first acquire creates the context and takes both collections, later ones raise a count, and the
 * release that ends the last hold destroys everything. A mutex guards this shared state. Listing
 * devices is itself a short hold: it acquires, reads the collections under the lock and releases.
 */
#include "core/USB/backends/UsbAudioBackend.h"
#include "core/USB/backends/UsbBackendPlatform.h"

#include "common/Console.h"
#include "common/Host.h"

#include <cubeb/cubeb.h>

#include <mutex>

namespace {

// One context for every device type that lists or opens audio devices; the collections are taken when it
// is created, so devices plugged in meanwhile show once every holder has let go.
struct AudioBackend {
    std::mutex lock;
    cubeb* context = nullptr;
    u32 users = 0;
    cubeb_device_collection inputs{};
    cubeb_device_collection outputs{};
};

AudioBackend& backend() {
    static AudioBackend state;
    return state;
}

} // namespace

cubeb* UsbAudioAcquireContext() {
    AudioBackend& b = backend();
    std::lock_guard<std::mutex> hold(b.lock);
    std::string why;
    // Needed on every acquire, since the calling thread may differ from the one that created the
    // context. A null return leaves nothing held, so it must not be matched by a release.
    if (!usb_platform_thread_init(&why)) {
        LogFmt(LogLevel::Error, LogColour::StrongRed, "CoInitializeEx failed: {}", why);
        return nullptr;
    }
    if (b.context) {
        b.users++;
        return b.context;
    }
    if (const int rv = cubeb_init(&b.context, "ZAMRIX_USB", nullptr); rv != CUBEB_OK) {
        b.context = nullptr;
        LogFmt(LogLevel::Error, LogColour::StrongRed, "cubeb_init() failed: {}", rv);
        usb_platform_thread_uninit();
        return nullptr;
    }
    // A back end that cannot enumerate leaves its collection empty; the context still serves.
    if (cubeb_enumerate_devices(b.context, CUBEB_DEVICE_TYPE_INPUT, &b.inputs) != CUBEB_OK) b.inputs = {};
    if (cubeb_enumerate_devices(b.context, CUBEB_DEVICE_TYPE_OUTPUT, &b.outputs) != CUBEB_OK) b.outputs = {};
    b.users = 1;
    return b.context;
}

void UsbAudioReleaseContext() {
    AudioBackend& b = backend();
    std::lock_guard<std::mutex> hold(b.lock);
    // Tested before the count drops, so 1 means this is the last hold. The collections go first
    // because destroying them needs the live context.
    if (b.users == 1) {
        if (b.inputs.device) cubeb_device_collection_destroy(b.context, &b.inputs);
        if (b.outputs.device) cubeb_device_collection_destroy(b.context, &b.outputs);
        b.inputs = {};
        b.outputs = {};
        cubeb_destroy(b.context);
        b.context = nullptr;
    }
    if (b.users) b.users--;
    usb_platform_thread_uninit();
}

UsbOptionList UsbAudioGetDeviceList(bool input) {
    UsbOptionList list;
    list.emplace_back("", Host::TranslateStdString("USB", "Not Connected"));
    list.emplace_back("cubeb_default",
                      Host::TranslateStdString("USB", input ? "Default Input Device" : "Default Output Device"));
    // Without a context the list still offers the two fixed entries.
    if (!UsbAudioAcquireContext()) return list;
    {
        AudioBackend& b = backend();
        // Taken only after the acquire has returned and dropped before the release, because both
        // lock this same non-recursive mutex.
        std::lock_guard<std::mutex> hold(b.lock);
        const cubeb_device_collection& devices = input ? b.inputs : b.outputs;
        for (size_t i = 0; i < devices.count; i++) {
            const cubeb_device_info& d = devices.device[i];
            list.emplace_back(d.device_id ? d.device_id : "", d.friendly_name ? d.friendly_name : "");
        }
    }
    UsbAudioReleaseContext();
    return list;
}

UsbOptionList UsbAudioGetInputDevices() {
    return UsbAudioGetDeviceList(true);
}

UsbOptionList UsbAudioGetOutputDevices() {
    return UsbAudioGetDeviceList(false);
}
