// The TAP back end's host adapter lookup and our network-configuration interfaces, run under Wine: an
// adapter that is itself configured is its own host adapter, a name no adapter has gives none without a
// bridge search, and Wine's configuration object answers through our declarations of its interfaces.
#include "core/DEV9/adapters/TapHostAdapter.h"

#include <winsock2.h>
#include <windows.h>
#include <objbase.h>

#include "core/DEV9/adapters/NetCfg_win32.h"

#include <cstdio>
#include <string>
#include <vector>

extern std::vector<std::string> g_logged;

namespace {

int failures = 0;
// A failed check is counted and the run goes on, so callers must still guard pointers they use
// afterwards. The count decides the exit status in main.
void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) failures++;
}

bool logged(const std::string& text) {
    for (const std::string& l : g_logged)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

void adapter_lookup() {
    const std::vector<HostAdapter> ordinary = ListHostAdapters(false);
    std::printf("adapters: %d\n", static_cast<int>(ordinary.size()));
    check(!ordinary.empty(), "Wine lists at least one adapter");
    for (const HostAdapter& a : ordinary) {
        // Without this, a bridge message from an earlier adapter's lookup would be blamed on the
        // current one.
        g_logged.clear();
        const auto found = FindTapHostAdapter(a.name);
        check(found && found->name == a.name && found->index == a.index,
              ("an adapter that is itself configured serves itself: " + a.name).c_str());
        check(!logged("probably bridged"), "and no bridge is searched for");
    }
    g_logged.clear();
    check(!FindTapHostAdapter("{0DE7A9C2-55AA-4C1E-9D6B-7E6B2C0F1D03}"), "a name no adapter has gives none");
    // Stricter than the loop above: the failed lookup may log nothing at all, not merely no bridge
    // message.
    check(g_logged.empty(), "without a bridge search");
}

void configuration_object() {
    // COM has to be running before the object is created, and each interface has to be released
    // before CoUninitialize at the end.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    check(SUCCEEDED(com), "COM starts on the thread");
    NetCfg::INetCfg* config = nullptr;
    const HRESULT made = CoCreateInstance(NetCfg::kClsidNetCfg, nullptr, CLSCTX_INPROC_SERVER, NetCfg::kIidNetCfg,
                                          reinterpret_cast<void**>(&config));
    std::printf("CoCreateInstance: %08lx\n", static_cast<unsigned long>(made));
    check(made == S_OK && config, "the configuration object is made from our class and interface ids");
    if (!config) return;
    IUnknown* unknown = nullptr;
    // QueryInterface hands back a reference of its own, hence the separate Release; config keeps
    // the one from its creation.
    check(config->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)) == S_OK && unknown,
          "it answers for IUnknown");
    if (unknown) unknown->Release();
    const HRESULT initialised = config->Initialize(nullptr);
    std::printf("Initialize: %08lx\n", static_cast<unsigned long>(initialised));
    check(SUCCEEDED(initialised), "Initialize through our vtable");
    // The results of this call and of FindComponent are printed but not counted as failures. Both
    // pointers start null, so Release runs only on an interface that was really returned.
    NetCfg::IEnumComponent* components = nullptr;
    const HRESULT listed = config->EnumComponents(&NetCfg::kNetClass, &components);
    std::printf("EnumComponents: %08lx\n", static_cast<unsigned long>(listed));
    if (components) components->Release();
    NetCfg::IComponent* bridge = nullptr;
    const HRESULT bridged = config->FindComponent(L"ms_bridge", &bridge);
    std::printf("FindComponent(ms_bridge): %08lx\n", static_cast<unsigned long>(bridged));
    if (bridge) bridge->Release();
    // Uninitialize pairs with a successful Initialize only, and has to come before the last
    // Release, while config is still valid.
    if (SUCCEEDED(initialised)) check(SUCCEEDED(config->Uninitialize()), "Uninitialize through our vtable");
    config->Release();
    CoUninitialize();
}

} // namespace

int main() {
    adapter_lookup();
    configuration_object();
    std::printf("%s\n", failures ? "FAILED" : "all passed");
    return failures ? 1 : 0;
}
