// TAP-Windows devices: "\\.\Global\{guid}.tap" with overlapped reads and writes, the driver's MAC,
// version and media-status controls, devices listed from the network class and connection keys.
#include "core/DEV9/adapters/TapDevice.h"

#include "common/Console.h"
#include "common/StringUtil.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

struct TAPAdapter::Device {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED readOverlapped{}, writeOverlapped{};
    HANDLE cancelEvent = nullptr;
    ~Device();
};

namespace {
constexpr DWORD kGetMac = 0x220004, kGetVersion = 0x220008, kSetMediaStatus = 0x220018;
constexpr wchar_t kNetworkClass[] = L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
constexpr wchar_t kConnections[] = L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

bool control(HANDLE h, DWORD code, void* in, DWORD in_size, void* out, DWORD out_size) {
    DWORD got = 0;
    return DeviceIoControl(h, code, in, in_size, out, out_size, &got, nullptr) != 0;
}

std::wstring reg_string(HKEY key, const wchar_t* value) {
    wchar_t data[512];
    DWORD size = sizeof data, type = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return std::wstring(data, size / sizeof(wchar_t)).c_str();
}

bool is_tap_device(const std::wstring& guid) {
    HKEY cls;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kNetworkClass, 0, KEY_READ, &cls) != ERROR_SUCCESS) return false;
    bool found = false;
    wchar_t sub[256];
    for (DWORD i = 0; !found; ++i) {
        DWORD len = 256;
        if (RegEnumKeyExW(cls, i, sub, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY k;
        if (RegOpenKeyExW(cls, sub, 0, KEY_READ, &k) != ERROR_SUCCESS) break;
        const std::wstring component = reg_string(k, L"ComponentId");
        const std::wstring instance = reg_string(k, L"NetCfgInstanceId");
        RegCloseKey(k);
        found = (component.rfind(L"tap", 0) == 0 || component.rfind(L"root\\tap", 0) == 0) && instance == guid;
    }
    RegCloseKey(cls);
    return found;
}
} // namespace

TAPAdapter::Device::~Device() {
    if (handle != INVALID_HANDLE_VALUE) {
        u32 disconnected = 0;
        control(handle, kSetMediaStatus, &disconnected, 4, &disconnected, 4);
        CloseHandle(handle);
    }
    for (HANDLE e : {readOverlapped.hEvent, writeOverlapped.hEvent, cancelEvent})
        if (e) CloseHandle(e);
}

void TAPAdapter::DeviceClose::operator()(Device* device) const {
    delete device;
}

TAPAdapter::DevicePtr TapDevice::Open(const std::string& name) {
    TAPAdapter::DevicePtr device(new TAPAdapter::Device);
    const std::wstring path = L"\\\\.\\Global\\" + StringUtil::Utf8ToWideString(name) + L".tap";
    device->handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_SYSTEM | FILE_FLAG_OVERLAPPED, nullptr);
    if (device->handle == INVALID_HANDLE_VALUE) return nullptr;
    u32 version[3];
    u32 connected = 1;
    if (!control(device->handle, kGetVersion, version, sizeof version, version, sizeof version) ||
        !control(device->handle, kSetMediaStatus, &connected, 4, &connected, 4))
        return nullptr;
    device->readOverlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    device->writeOverlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    device->cancelEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return device;
}

std::optional<std::array<u8, 6>> TapDevice::Mac(TAPAdapter::Device& device) {
    std::array<u8, 6> mac;
    if (!control(device.handle, kGetMac, mac.data(), 6, mac.data(), 6)) return std::nullopt;
    return mac;
}

int TapDevice::Read(TAPAdapter::Device& device, u8* buffer, int size) {
    DWORD got = 0;
    if (!ReadFile(device.handle, buffer, static_cast<DWORD>(size), &got, &device.readOverlapped)) {
        if (GetLastError() != ERROR_IO_PENDING) return -1;
        const HANDLE events[2] = {device.readOverlapped.hEvent, device.cancelEvent};
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            CancelIo(device.handle);
            GetOverlappedResult(device.handle, &device.readOverlapped, &got, TRUE);
            return 0;
        }
        if (!GetOverlappedResult(device.handle, &device.readOverlapped, &got, FALSE)) return -1;
    }
    return static_cast<int>(got);
}

int TapDevice::Write(TAPAdapter::Device& device, const u8* buffer, int size) {
    DWORD wrote = 0;
    if (!WriteFile(device.handle, buffer, static_cast<DWORD>(size), &wrote, &device.writeOverlapped)) {
        if (GetLastError() != ERROR_IO_PENDING) return -1;
        WaitForSingleObject(device.writeOverlapped.hEvent, INFINITE);
        if (!GetOverlappedResult(device.handle, &device.writeOverlapped, &wrote, FALSE)) return -1;
    }
    return static_cast<int>(wrote);
}

void TapDevice::Cancel(TAPAdapter::Device& device) {
    SetEvent(device.cancelEvent);
}

std::vector<AdapterEntry> TAPAdapter::GetAdapters() {
    std::vector<AdapterEntry> out;
    HKEY connections;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kConnections, 0, KEY_READ, &connections) != ERROR_SUCCESS) return out;
    DWORD count = 0;
    RegQueryInfoKeyW(connections, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    for (DWORD i = 0; i < count; ++i) {
        wchar_t sub[256];
        DWORD len = 256;
        if (RegEnumKeyExW(connections, i, sub, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
        HKEY connection;
        if (RegOpenKeyExW(connections, (std::wstring(sub) + L"\\Connection").c_str(), 0, KEY_READ, &connection) !=
            ERROR_SUCCESS)
            continue;
        const std::wstring name = reg_string(connection, L"Name");
        RegCloseKey(connection);
        if (!name.empty() && is_tap_device(sub))
            out.push_back({3, StringUtil::WideStringToUtf8(name), StringUtil::WideStringToUtf8(sub)});
    }
    RegCloseKey(connections);
    return out;
}
