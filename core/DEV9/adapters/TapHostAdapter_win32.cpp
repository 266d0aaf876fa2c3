// The host adapter that serves a TAP-Windows device: the device itself when it is configured, else the
// bridge above it, found through the interface stack and the network configuration's components.
#include "core/DEV9/adapters/TapHostAdapter.h"

// winsock2.h before anything that brings windows.h.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <windows.h>
#include <objbase.h>

#include "core/DEV9/adapters/NetCfg_win32.h"
#include "core/DEV9/adapters/TapBridge.h"

#include "common/Console.h"
#include "common/StringUtil.h"

namespace {

// An interface pointer released when this goes.
template <typename T>
class Held {
public:
    // Holds one COM reference at most and can't be copied, so the destructor's Release matches
    // exactly one acquisition.
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p) p->Release();
    }
    // Hands out the raw slot without releasing what is in it, so pass it to a call only while this
    // is still empty; a second use would leak the first reference.
    T** out() { return &p; }
    void** out_void() { return reinterpret_cast<void**>(&p); }
    T* get() const { return p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }

private:
    T* p = nullptr;
};

// Takes ownership of a string the callee allocated with the COM task allocator: it is copied to
// UTF-8 and freed here, so the pointer is dead afterwards. Null gives an empty string.
std::string take_string(wchar_t* s) {
    if (!s) return {};
    std::string text = StringUtil::WideStringToUtf8(s);
    CoTaskMemFree(s);
    return text;
}

// COM for this thread while this lives: multithreaded, or apartment-threaded where the thread already
// uses that model.
class ComScope {
public:
    ComScope() {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // A thread already in the other model gets RPC_E_CHANGED_MODE, which takes no COM
        // reference, so the retry is the only call left to balance.
        if (hr == RPC_E_CHANGED_MODE) hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_FALSE, meaning COM was already initialised on this thread, counts as success too and
        // needs its own CoUninitialize.
        ok = SUCCEEDED(hr);
    }
    ~ComScope() {
        if (ok) CoUninitialize();
    }
    bool ok = false;
};

// The network configuration read through its configuration object, released when this goes.
class NetCfgComponents : public TapBridge::Components {
public:
    // Each early return leaves ok() false. A missing bridge component does not: bindings then
    // stays null and components are reported as not bound.
    NetCfgComponents() {
        if (FAILED(CoCreateInstance(NetCfg::kClsidNetCfg, nullptr, CLSCTX_INPROC_SERVER, NetCfg::kIidNetCfg,
                                    config.out_void())))
            return;
        if (FAILED(config->Initialize(nullptr))) return;
        initialised = true;
        // Compared with S_OK because FindComponent reports an absent component as S_FALSE, which
        // SUCCEEDED would accept.
        if (config->FindComponent(L"ms_bridge", bridge.out()) == S_OK)
            bridge->QueryInterface(NetCfg::kIidComponentBindings, bindings.out_void());
        config->EnumComponents(&NetCfg::kNetClass, components.out());
    }
    ~NetCfgComponents() override {
        if (initialised) config->Uninitialize();
    }
    bool ok() const { return initialised && components; }

    std::optional<Component> ByInstanceGuid(const std::string& adapterName) override {
        GUID wanted;
        const std::wstring text = StringUtil::Utf8ToWideString(adapterName);
        // A GUID in braces is 38 characters: 32 digits, 4 hyphens and 2 braces. Longer names can't
        // be one.
        if (text.size() > 38 || FAILED(CLSIDFromString(text.c_str(), &wanted))) return std::nullopt;
        // The enumerator keeps its position between calls, so each lookup has to start again from
        // the first component.
        components->Reset();
        for (;;) {
            Held<NetCfg::IComponent> c;
            ULONG got = 0;
            if (components->Next(1, c.out(), &got) != S_OK || got != 1) return std::nullopt;
            GUID guid;
            if (FAILED(c->GetInstanceGuid(&guid)) || !IsEqualGUID(guid, wanted)) continue;
            Component found;
            wchar_t* s = nullptr;
            if (SUCCEEDED(c->GetId(&s))) found.id = take_string(s);
            s = nullptr;
            if (SUCCEEDED(c->GetDisplayName(&s))) found.displayName = take_string(s);
            // IsBoundTo answers S_FALSE for unbound, hence the exact comparison.
            found.boundToBridge = bindings && bindings->IsBoundTo(c.get()) == S_OK;
            return found;
        }
    }

private:
    // Declared first, released last: the configuration outlives what it handed out.
    Held<NetCfg::INetCfg> config;
    bool initialised = false;
    Held<NetCfg::IComponent> bridge;
    Held<NetCfg::IComponentBindings> bindings;
    Held<NetCfg::IEnumComponent> components;
};

// Lists which interface lies directly above which, as pairs of interface indexes. If the table
// can't be read the result is empty.
std::vector<TapBridge::StackRow> interface_stack() {
    std::vector<TapBridge::StackRow> rows;
    PMIB_IFSTACK_TABLE table = nullptr;
    if (GetIfStackTable(&table) != NO_ERROR) return rows;
    for (ULONG r = 0; r < table->NumEntries; ++r)
        rows.push_back({static_cast<int>(table->Table[r].HigherLayerInterfaceIndex),
                        static_cast<int>(table->Table[r].LowerLayerInterfaceIndex)});
    FreeMibTable(table);
    return rows;
}

} // namespace

std::optional<HostAdapter> FindTapHostAdapter(const std::string& name) {
    const std::vector<HostAdapter> all = ListHostAdapters(true);
    // Points into all, which therefore has to stay alive and unchanged until the return.
    const HostAdapter* tap = nullptr;
    for (const HostAdapter& a : all)
        if (a.name == name) tap = &a;
    if (!tap) return std::nullopt;
    const std::vector<HostAdapter> ordinary = ListHostAdapters(false);
    // Matched by interface index; a hit means the device is listed as an ordinary adapter and no
    // bridge search is needed.
    for (const HostAdapter& a : ordinary)
        if (a.index == tap->index) return a;
    LogInfo("DEV9: Current adapter is probably bridged");
    LogInfo("DEV9: Adapter Display name: %s", tap->friendlyName.c_str());
    const std::vector<int> candidates = TapBridge::Candidates(tap->index, interface_stack(), ordinary);
    // Declared before components so that it is destroyed after it: the interfaces must be released
    // before CoUninitialize runs.
    const ComScope com;
    if (!com.ok) return std::nullopt;
    NetCfgComponents components;
    if (!components.ok()) return std::nullopt;
    return TapBridge::Pick(candidates, all, components);
}
