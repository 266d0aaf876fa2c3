// COM for the calling thread, and the video-input category of the system device enumerator.
#include "core/USB/backends/UsbBackendPlatform.h"

#include "common/Console.h"

#include <windows.h>
#include <dshow.h>

#include <fmt/format.h>

namespace {

// Asks for the size first, then converts. The -1 length makes the count include the terminator:
// "Cam" gives n = 4, so the string holds 3 characters and the second call's zero lands on the
// string's own terminator. A count of 0 is a failure and 1 an empty text; both give an empty
// string.
std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

// Success must be paired with usb_platform_thread_uninit on the same thread; failure must not be.
// On failure the error receives the HRESULT as eight hex digits, so E_OUTOFMEMORY reads 8007000E.
bool usb_platform_thread_init(std::string* error) {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The thread already belongs to a single-threaded apartment, so join that one.
    if (hr == RPC_E_CHANGED_MODE) hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) {
        if (error) *error = fmt::format("{:08X}", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

void usb_platform_thread_uninit() {
    CoUninitialize();
}

// Needs COM started on the calling thread. Failures are logged and give an empty list.
UsbOptionList usb_platform_video_devices() {
    UsbOptionList list;
    ICreateDevEnum* devices = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devices)))) {
        LogFmt(LogLevel::Warning, LogColour::StrongOrange, "Camera: Error Creating Device Enumerator");
        return list;
    }
    IEnumMoniker* monikers = nullptr;
    // S_FALSE says the category is empty.
    if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK) {
        LogFmt(LogLevel::Warning, LogColour::StrongOrange, "Camera: You have no video capture hardware");
        devices->Release();
        return list;
    }
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        IPropertyBag* bag = nullptr;
        const HRESULT hr = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
        if (FAILED(hr)) {
            LogFmt(LogLevel::Warning, LogColour::StrongOrange, "Camera: BindToStorage err : {:x}", static_cast<unsigned>(hr));
            moniker->Release();
            continue;
        }
        VARIANT value;
        VariantInit(&value);
        // A failed read leaves the variant empty, which sends the next test on to FriendlyName.
        if (FAILED(bag->Read(L"Description", &value, nullptr))) {
            VariantClear(&value);
            VariantInit(&value);
        }
        // A Description string short-circuits the second read; a device with neither property is
        // left out.
        if (value.vt == VT_BSTR || SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr))) {
            const std::string name = utf8(value.bstrVal);
            list.emplace_back(name, name);
        }
        // Frees the string, which is why the name was copied out first.
        VariantClear(&value);
        bag->Release();
        moniker->Release();
    }
    monikers->Release();
    devices->Release();
    return list;
}
