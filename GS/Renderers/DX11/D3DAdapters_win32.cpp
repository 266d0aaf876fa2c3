/*
 * Enumerates the DXGI adapters, names them, and reads their display modes, vendor and driver
 * version. ListAdapters and FindAdapterByName both go through walk_adapters and pass the names
 * seen so far to MakeUniqueAdapterName; they must build that list in the same way, or a name taken
 * from the list could select another adapter. Failed DXGI calls are logged and end in null, a
 * placeholder or a shorter list. Interface pointers sit in a ComPtr until detach hands the
 * reference to the caller.
 */
#include "GS/Renderers/DX11/D3DAdapters.h"

#include "GS/Renderers/DX11/D3DDriverVersion.h"
#include "common/Console.h"

#include <fmt/format.h>

#include <optional>

namespace D3D {
namespace {

using namespace D3DW;

constexpr const char* kDefaultAdapterName = "(Default)";
constexpr UINT kDXGICreateFactoryDebug = 1;
constexpr UINT kDXGIFormatR8G8B8A8Unorm = 28;

void log_error_fmt(const std::string& text) { LogWrite(LogLevel::Error, kLogErrorColour, text); }

// The Windows registry behind the DriverRegistry interface; the ReadDriverVersion overload that
// takes a registry does the walk. Open comes first, then SubkeyCount, which sizes the buffer
// SubkeyName fills. There is no destructor, so an opened key stays open until Close.
class WindowsDriverRegistry final : public DriverRegistry {
public:
    bool Open() override {
        return RegOpenKeyExW(LocalMachineKey(), L"SOFTWARE\\Microsoft\\DirectX", 0, kKeyRead, &m_key) == 0;
    }
    void Close() override {
        if (m_key) RegCloseKey(m_key);
        // Clearing the handle makes a second Close do nothing.
        m_key = nullptr;
    }
    std::optional<u32> SubkeyCount() override {
        DWORD count = 0, longest = 0;
        if (RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr) != 0)
            return std::nullopt;
        // Windows reports the longest name without its terminator, but the enumeration needs room
        // for it.
        m_name.assign(size_t(longest) + 1, L'\0');
        return count;
    }
    std::optional<std::string> SubkeyName(u32 index) override {
        // Goes in as the buffer's capacity and comes back as the name's length, so it is set
        // afresh for each call.
        DWORD len = DWORD(m_name.size());
        if (RegEnumKeyExW(m_key, index, m_name.data(), &len, nullptr, nullptr, nullptr, nullptr) != 0)
            return std::nullopt;
        // Both forms are kept so that ReadQword can match the UTF-8 name and open the key by its
        // exact UTF-16 name.
        m_last_wide.assign(m_name.data(), len);
        m_last = Utf8FromWide(m_last_wide.c_str());
        return m_last;
    }
    // A subkey other than the last one SubkeyName returned is widened byte by byte, which is right
    // only for ASCII names.
    std::optional<u64> ReadQword(const std::string& subkey, const char* value) override {
        // Subkey names come back in UTF-16 from the walk; the value names are ASCII.
        const std::wstring& key = subkey == m_last ? m_last_wide : std::wstring(subkey.begin(), subkey.end());
        const std::wstring name(value, value + std::char_traits<char>::length(value));
        u64 data = 0;
        DWORD size = sizeof(data);
        // The type filter makes a value that is not a QWORD fail, so data is never filled from
        // another type.
        if (RegGetValueW(m_key, key.c_str(), name.c_str(), kRrfRtQword, nullptr, &data, &size) != 0)
            return std::nullopt;
        return data;
    }

private:
    HKEY m_key = nullptr;
    std::wstring m_name, m_last_wide;
    std::string m_last;
};

// Enumerates adapters by index until the end, logging other failures and going on.
template <typename F> void walk_adapters(IDXGIFactory5* factory, F&& visit) {
    for (UINT index = 0;; ++index) {
        // Declared inside the loop, so each adapter is released after its visit unless the visitor
        // detaches it.
        ComPtr<IDXGIAdapter1> adapter;
        const HRESULT hr = factory->EnumAdapters1(index, adapter.put());
        if (hr == kDXGIErrorNotFound) break;
        if (!Succeeded(hr)) {
            log_error_fmt(fmt::format("IDXGIFactory2::EnumAdapters() returned {:08X}", u32(hr)));
            continue;
        }
        // A visitor returns false to stop the walk early.
        if (!visit(adapter)) break;
    }
}

} // namespace

std::string Utf8FromWide(const wchar_t* text) {
    // The first call only measures. The size includes the terminator, so 1 means empty text and 0
    // a failure; both give an empty string.
    const int n = WideCharToMultiByte(65001, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(65001, 0, text, -1, out.data(), n, nullptr, nullptr);
    // Drops the terminator that the conversion wrote: "GPU" measures 4 and ends as 3 characters.
    out.resize(size_t(n) - 1);
    return out;
}

IDXGIFactory5* CreateDXGIFactory(bool debug) {
    ComPtr<IDXGIFactory5> factory;
    const HRESULT hr = CreateDXGIFactory2(debug ? kDXGICreateFactoryDebug : 0, kIID_IDXGIFactory5, factory.put_void());
    if (!Succeeded(hr)) {
        LogError("D3D: Failed to create DXGI factory: %08X", u32(hr));
        return nullptr;
    }
    // Passes the reference on; with get() the ComPtr would release the factory on return.
    return factory.detach();
}

std::string GetAdapterDisplayName(IDXGIAdapter1* adapter) {
    DXGIAdapterDesc1 desc{};
    const HRESULT hr = adapter->GetDesc1(&desc);
    if (!Succeeded(hr)) {
        log_error_fmt(fmt::format("IDXGIAdapter1::GetDesc() returned {:08X}", u32(hr)));
        return "(Unknown)";
    }
    // Ends the fixed 128-character array by force, since Utf8FromWide reads up to a terminator.
    desc.description[127] = 0;
    std::string name = Utf8FromWide(desc.description);
    return name.empty() ? "(Unknown)" : name;
}

std::vector<GSAdapterInfo> ListAdapters(IDXGIFactory5* factory, u32 max_upscale_multiplier) {
    std::vector<GSAdapterInfo> list;
    std::vector<std::string> names;
    walk_adapters(factory, [&](ComPtr<IDXGIAdapter1>& adapter) {
        GSAdapterInfo info;
        info.name = MakeUniqueAdapterName(names, GetAdapterDisplayName(adapter.get()));
        info.max_texture_size = kD3DMaxTextureSize;
        info.max_upscale_multiplier = max_upscale_multiplier;
        ComPtr<IDXGIOutput> output;
        // Modes come from the first output alone. An adapter without outputs reports not found,
        // which is not logged, and is still listed with no modes.
        const HRESULT hr = adapter->EnumOutputs(0, output.put());
        if (Succeeded(hr)) {
            UINT count = 0;
            // Asks for the count first, then fills a vector of that size with the second call.
            HRESULT mhr = output->GetDisplayModeList(kDXGIFormatR8G8B8A8Unorm, 0, &count, nullptr);
            if (!Succeeded(mhr)) {
                log_error_fmt(fmt::format("GetDisplayModeList() failed: {:08X}", u32(mhr)));
            } else if (count > 0) {
                std::vector<DXGIModeDesc> modes(count);
                mhr = output->GetDisplayModeList(kDXGIFormatR8G8B8A8Unorm, 0, &count, modes.data());
                if (!Succeeded(mhr)) {
                    log_error_fmt(fmt::format("GetDisplayModeList() (2) failed: {:08X}", u32(mhr)));
                } else {
                    // The second call may write a different count, so the loop is bounded by the
                    // vector as well.
                    for (UINT i = 0; i < count && i < modes.size(); ++i) {
                        const DXGIModeDesc& m = modes[i];
                        // The rate is a fraction: 60000 / 1001 gives about 59.94. A zero
                        // denominator gives 0 and avoids the division.
                        const float rate = m.refresh_rate.denominator
                                               ? float(m.refresh_rate.numerator) / float(m.refresh_rate.denominator)
                                               : 0.0f;
                        info.fullscreen_modes.push_back(GSFormatFullscreenMode(m.width, m.height, rate));
                    }
                }
            }
        } else if (hr != kDXGIErrorNotFound) {
            log_error_fmt(fmt::format("EnumOutputs() failed: {:08X}", u32(hr)));
        }
        // Must come before the move below, which takes the name out of info.
        names.push_back(info.name);
        list.push_back(std::move(info));
        return true;
    });
    return list;
}

IDXGIAdapter1* FindAdapterByName(IDXGIFactory5* factory, std::string_view name) {
    // Asking for the default is not an error, so it returns null without the warning logged for an
    // unknown name.
    if (name.empty() || name == kDefaultAdapterName) return nullptr;
    std::vector<std::string> names;
    IDXGIAdapter1* found = nullptr;
    walk_adapters(factory, [&](ComPtr<IDXGIAdapter1>& adapter) {
        std::string unique = MakeUniqueAdapterName(names, GetAdapterDisplayName(adapter.get()));
        if (unique == name) {
            LogFmt(LogLevel::Info, LogColour::White, "D3D: Found adapter '{}'", unique);
            // Takes over the reference, which the walk's ComPtr would otherwise release after this
            // visit.
            found = adapter.detach();
            return false;
        }
        names.push_back(std::move(unique));
        return true;
    });
    if (!found) LogWrite(LogLevel::Info, kLogWarningColour, fmt::format("Adapter '{}' not found.", name));
    return found;
}

IDXGIAdapter1* OpenFirstAdapter(IDXGIFactory5* factory) {
    ComPtr<IDXGIAdapter1> adapter;
    const HRESULT hr = factory->EnumAdapters1(0, adapter.put());
    // A system with no adapters ends here too, as index 0 is then not found.
    if (!Succeeded(hr)) {
        LogError("IDXGIFactory2::EnumAdapters() for first adapter returned %08X", u32(hr));
        return nullptr;
    }
    return adapter.detach();
}

std::string ReadDriverVersion(const LUID& luid) {
    WindowsDriverRegistry registry;
    // Calls the overload that takes a registry, with the two halves of the LUID to look for.
    return ReadDriverVersion(registry, luid.low_part, luid.high_part);
}

VendorID ClassifyVendor(IDXGIAdapter1* adapter) {
    DXGIAdapterDesc1 desc{};
    const HRESULT hr = adapter->GetDesc1(&desc);
    if (!Succeeded(hr)) {
        log_error_fmt(fmt::format("IDXGIAdapter1::GetDesc() returned {:08X}", u32(hr)));
        return VendorID::Unknown;
    }
    return VendorFromPciId(desc.vendor_id);
}

} // namespace D3D
