// Npcap's wpcap.dll loaded from its own folder; every name of the library's interface must resolve, the
// ones the back end calls are kept.
#include "core/DEV9/adapters/CaptureLibrary.h"
#include "core/DEV9/adapters/PCAPAdapter.h"

#include "common/Console.h"
#include "common/StringUtil.h"

#include <windows.h>

namespace {
// Must match the library's layout: long is 32 bits on Windows, so the two time fields take 8 bytes
// and caplen sits at offset 8.
struct PacketHeader {
    long tv_sec, tv_usec;
    u32 caplen;
    u32 len;
};
HMODULE module = nullptr;
// pointers[i] holds the address of kNames[i]. The 45 names fit the 64 slots; a longer list needs a
// larger array.
void* pointers[64];
const char* const kNames[] = {
    "pcap_open_live", "pcap_open_dead", "pcap_open_offline", "pcap_hopen_offline", "pcap_close", "pcap_loop",
    "pcap_dispatch", "pcap_next", "pcap_next_ex", "pcap_breakloop", "pcap_stats", "pcap_setfilter",
    "pcap_setdirection", "pcap_getnonblock", "pcap_setnonblock", "pcap_sendpacket", "pcap_strerror", "pcap_geterr",
    "pcap_perror", "pcap_compile", "pcap_compile_nopcap", "pcap_freecode", "pcap_offline_filter", "pcap_datalink",
    "pcap_list_datalinks", "pcap_set_datalink", "pcap_free_datalinks", "pcap_datalink_name_to_val",
    "pcap_datalink_val_to_name", "pcap_datalink_val_to_description", "pcap_snapshot", "pcap_is_swapped",
    "pcap_major_version", "pcap_minor_version", "pcap_file", "pcap_fileno", "pcap_dump_open", "pcap_dump_file",
    "pcap_dump_ftell", "pcap_dump_flush", "pcap_dump_close", "pcap_dump", "pcap_findalldevs", "pcap_freealldevs",
    "pcap_lib_version"};
// Finds the pointer by comparing names, so "pcap_close" is found at index 4. A name absent from
// kNames gives null, which the wrappers would call at once; any newly used function must therefore
// be added to kNames. T must match the function's real signature, as nothing checks the cast.
template <typename T>
T fn(const char* name) {
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (std::strcmp(kNames[i], name) == 0) return reinterpret_cast<T>(pointers[i]);
    return nullptr;
}
} // namespace

// A non-null module means that every name in kNames was resolved. After a failure it is null
// again, and a later call starts afresh.
bool LoadCaptureLibrary() {
    if (module) return true;
    wchar_t saved[MAX_PATH + 1];
    if (!GetDllDirectoryW(MAX_PATH, saved)) return false;
    // The DLL directory also applies to the libraries wpcap.dll itself imports, so they are found
    // in the same folder. The setting is process-wide, hence it is put back right after the load,
    // before the result is even looked at.
    SetDllDirectoryW(L"C:\\Windows\\System32\\Npcap");
    module = LoadLibraryW(L"wpcap.dll");
    SetDllDirectoryW(saved);
    if (!module) return false;
    for (size_t i = 0; i < std::size(kNames); ++i) {
        pointers[i] = reinterpret_cast<void*>(GetProcAddress(module, kNames[i]));
        // One missing name rejects the whole library, even when no wrapper uses that function.
        if (!pointers[i]) {
            FreeLibrary(module);
            LogError("DEV9: %s not found", kNames[i]);
            module = nullptr;
            return false;
        }
    }
    return true;
}

// Inverse of the cut in GetAdapters: the settings keep the part after the prefix, and the library
// wants the full name. A stored "{X}" becomes "\Device\NPF_{X}".
std::string CaptureDeviceName(const std::string& adapter) {
    return "\\Device\\NPF_" + adapter;
}

namespace Capture {
void* open_live(const char* d, int s, int p, int t, char* e) {
    return fn<void* (*)(const char*, int, int, int, char*)>("pcap_open_live")(d, s, p, t, e);
}
void close(void* h) {
    fn<void (*)(void*)>("pcap_close")(h);
}
int next(void* h, const u8** data, u32* length) {
    PacketHeader* header = nullptr;
    // The frame data belongs to the library and lasts until the next read on this handle, so the
    // caller has to copy it before asking again.
    const int rc = fn<int (*)(void*, PacketHeader**, const u8**)>("pcap_next_ex")(h, &header, data);
    if (rc > 0) *length = header->caplen;
    return rc;
}
int setfilter(void* h, Program* p) {
    return fn<int (*)(void*, Program*)>("pcap_setfilter")(h, p);
}
int setnonblock(void* h, int n, char* e) {
    return fn<int (*)(void*, int, char*)>("pcap_setnonblock")(h, n, e);
}
int sendpacket(void* h, const u8* d, int s) {
    return fn<int (*)(void*, const u8*, int)>("pcap_sendpacket")(h, d, s);
}
const char* geterr(void* h) {
    return fn<char* (*)(void*)>("pcap_geterr")(h);
}
int compile(void* h, Program* p, const char* s, int o, u32 m) {
    return fn<int (*)(void*, Program*, const char*, int, u32)>("pcap_compile")(h, p, s, o, m);
}
void freecode(Program* p) {
    fn<void (*)(Program*)>("pcap_freecode")(p);
}
int datalink(void* h) {
    return fn<int (*)(void*)>("pcap_datalink")(h);
}
const char* datalink_val_to_name(int d) {
    return fn<const char* (*)(int)>("pcap_datalink_val_to_name")(d);
}
int findalldevs(Device** d, char* e) {
    return fn<int (*)(Device**, char*)>("pcap_findalldevs")(d, e);
}
void freealldevs(Device* d) {
    fn<void (*)(Device*)>("pcap_freealldevs")(d);
}
} // namespace Capture

std::vector<AdapterEntry> PCAPAdapter::GetAdapters() {
    std::vector<AdapterEntry> out;
    if (!LoadCaptureLibrary()) return out;
    Capture::Device* devices = nullptr;
    char error[Capture::kErrorSize] = {};
    if (Capture::findalldevs(&devices, error) == -1) return out;
    const std::string prefix = "\\Device\\NPF_";
    for (Capture::Device* d = devices; d; d = d->next) {
        const std::string name = d->name ? d->name : "";
        // The prefix is 12 characters long, and rfind from position 0 matches only at the start.
        // Other names are logged and skipped, since CaptureDeviceName could not rebuild them from
        // a stored identifier.
        if (name.size() < 12 || name.rfind(prefix, 0) != 0) {
            LogError("PCAP: Unexpected Device: %s", name.c_str());
            continue;
        }
        const std::string guid = name.substr(prefix.size());
        const auto host = GetAdapterByName(guid);
        // The host's friendly name is preferred, then the library's description, then the bare
        // identifier.
        const std::string shown = host ? host->friendlyName : (d->description ? d->description : guid);
        // The same identifier goes out under both capture modes, 2 (switched) and 1 (bridged).
        out.push_back({2, shown, guid});
        out.push_back({1, shown, guid});
    }
    Capture::freealldevs(devices);
    return out;
}
