/*
 * Lets a caller walk from the configuration object to the network components and ask which of them
 * are bound together. INetCfg gives an enumerator for a component class or a single component by
 * its id, and a component queried for kIidComponentBindings answers the binding questions. Calls
 * go through the vtable by position, so methods that nobody calls must stay declared to keep the
 * later ones in place. As usual in COM, each interface pointer received is released by its
 * receiver.
 */
#pragma once
// The few network-configuration COM interfaces the TAP back end's bridge checks call, declared here in
// their vtable order (the system's configuration object implements them; nothing here implements them).

#include <windows.h>
#include <objbase.h>

namespace NetCfg {

// Declared ahead because the interfaces name each other in their parameters. IEnumBindingPath gets
// no definition here, so a pointer to it can be passed on but not called through.
struct IComponent;
struct IEnumComponent;
struct IEnumBindingPath;

// {5B035261-40F9-11D1-AAEC-00805FC1270E}: the configuration object.
inline constexpr CLSID kClsidNetCfg{0x5B035261, 0x40F9, 0x11D1, {0xAA, 0xEC, 0x00, 0x80, 0x5F, 0xC1, 0x27, 0x0E}};
// {C0E8AE93-306E-11D1-AACF-00805FC1270E}
inline constexpr IID kIidNetCfg{0xC0E8AE93, 0x306E, 0x11D1, {0xAA, 0xCF, 0x00, 0x80, 0x5F, 0xC1, 0x27, 0x0E}};
// {C0E8AE9E-306E-11D1-AACF-00805FC1270E}
inline constexpr IID kIidComponentBindings{0xC0E8AE9E, 0x306E, 0x11D1, {0xAA, 0xCF, 0x00, 0x80, 0x5F, 0xC1, 0x27, 0x0E}};
// {4D36E972-E325-11CE-BFC1-08002BE10318}: the network adapter class.
inline constexpr GUID kNetClass{0x4D36E972, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// INetCfg
struct INetCfg : IUnknown {
    // IUnknown takes slots 0 to 2, so this is slot 3. It comes before any enumeration, and
    // Uninitialize balances it.
    virtual HRESULT STDMETHODCALLTYPE Initialize(void* reserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE Uninitialize() = 0;
    virtual HRESULT STDMETHODCALLTYPE Apply() = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumComponents(const GUID* componentClass, IEnumComponent** components) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindComponent(const wchar_t* infId, IComponent** component) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryNetCfgClass(const GUID* componentClass, REFIID iid, void** object) = 0;
};

// IEnumNetCfgComponent
struct IEnumComponent : IUnknown {
    // Can return the success code S_FALSE when fewer components than asked for are left, so a loop
    // should compare with S_OK instead of using SUCCEEDED.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IComponent** components, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumComponent** copy) = 0;
};

// INetCfgComponent; the strings it hands out are freed with CoTaskMemFree.
struct IComponent : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDisplayName(wchar_t** name) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDisplayName(const wchar_t* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpText(wchar_t** text) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetId(wchar_t** id) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD* flags) = 0;
    // Fills the caller's own GUID, so unlike the strings there is nothing to free.
    virtual HRESULT STDMETHODCALLTYPE GetInstanceGuid(GUID* guid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPnpDevNodeId(wchar_t** id) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClassGuid(GUID* guid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBindName(wchar_t** name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceStatus(ULONG* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenParamKey(HKEY* key) = 0;
    virtual HRESULT STDMETHODCALLTYPE RaisePropertyUi(HWND parent, DWORD flags, IUnknown* context) = 0;
};

// INetCfgComponentBindings
struct IComponentBindings : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE BindTo(IComponent* lower) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnbindFrom(IComponent* lower) = 0;
    virtual HRESULT STDMETHODCALLTYPE SupportsBindingInterface(DWORD flags, const wchar_t* name) = 0;
    // Slot 6, at byte 48 of a 64-bit vtable; removing one of the three methods above would turn
    // this call into another. "Not bound" comes back as S_FALSE, which SUCCEEDED also accepts.
    virtual HRESULT STDMETHODCALLTYPE IsBoundTo(IComponent* lower) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsBindableTo(IComponent* lower) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumBindingPaths(DWORD flags, IEnumBindingPath** paths) = 0;
    // The path arguments are plain void pointers; a pointer is passed the same way whatever its
    // type, so the slot stays compatible.
    virtual HRESULT STDMETHODCALLTYPE MoveBefore(DWORD flags, void* path, void* reference) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveAfter(DWORD flags, void* path, void* reference) = 0;
};

} // namespace NetCfg
