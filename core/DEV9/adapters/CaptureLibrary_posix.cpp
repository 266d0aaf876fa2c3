// libpcap loaded at run time with dlopen, resolving only the functions the back end calls.
#include "core/DEV9/adapters/CaptureLibrary.h"
#include "core/DEV9/adapters/PCAPAdapter.h"

#include "common/Console.h"

#include <dlfcn.h>
#include <mutex>
#include <sys/time.h>

namespace {
// Laid out by hand to match libpcap's per-packet header. With a 16-byte timeval, caplen sits at
// offset 16; a changed type or order here would make next read a wrong length.
struct PacketHeader {
    timeval ts;
    u32 caplen;
    u32 len;
};
// The wrappers in Capture call these slots without a null check, so LoadCaptureLibrary must have
// returned true before any of them runs. The signatures are not checked against the library when
// they are bound.
struct Functions {
    void* (*open_live)(const char*, int, int, int, char*);
    void (*close)(void*);
    int (*next_ex)(void*, PacketHeader**, const u8**);
    int (*setfilter)(void*, Capture::Program*);
    int (*setnonblock)(void*, int, char*);
    int (*sendpacket)(void*, const u8*, int);
    char* (*geterr)(void*);
    int (*compile)(void*, Capture::Program*, const char*, int, u32);
    void (*freecode)(Capture::Program*);
    int (*datalink)(void*);
    const char* (*datalink_val_to_name)(int);
    int (*findalldevs)(Capture::Device**, char*);
    void (*freealldevs)(Capture::Device*);
};
Functions f;
// Outside load_lock this is non-null only once every slot of f is bound, which lets it double as
// the "already loaded" flag.
void* module = nullptr;
std::mutex load_lock;

template <typename T>
bool bind(T& slot, const char* name) {
    slot = reinterpret_cast<T>(dlsym(module, name));
    if (slot) return true;
    LogError("DEV9: %s not found", name);
    return false;
}
} // namespace

// Can be called repeatedly: a success is remembered in module, while a failure leaves module null,
// so the next call tries again.
bool LoadCaptureLibrary() {
    std::lock_guard lock(load_lock);
    if (module) return true;
    // The names are tried in order and the first that opens wins.
    for (const char* name : {"libpcap.so.0.8", "libpcap.so.1", "libpcap.so"}) {
        module = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (module) break;
    }
    if (!module) return false;
    // The chain stops at the first name that fails to resolve, so the log shows just that one.
    const bool all = bind(f.open_live, "pcap_open_live") && bind(f.close, "pcap_close") &&
                     bind(f.next_ex, "pcap_next_ex") && bind(f.setfilter, "pcap_setfilter") &&
                     bind(f.setnonblock, "pcap_setnonblock") && bind(f.sendpacket, "pcap_sendpacket") &&
                     bind(f.geterr, "pcap_geterr") && bind(f.compile, "pcap_compile") &&
                     bind(f.freecode, "pcap_freecode") && bind(f.datalink, "pcap_datalink") &&
                     bind(f.datalink_val_to_name, "pcap_datalink_val_to_name") &&
                     bind(f.findalldevs, "pcap_findalldevs") && bind(f.freealldevs, "pcap_freealldevs");
    if (!all) {
        dlclose(module);
        module = nullptr;
        return false;
    }
    return true;
}

std::string CaptureDeviceName(const std::string& adapter) {
    return adapter;
}

namespace Capture {
void* open_live(const char* d, int s, int p, int t, char* e) {
    return f.open_live(d, s, p, t, e);
}
void close(void* h) {
    f.close(h);
}
int next(void* h, const u8** data, u32* length) {
    PacketHeader* header = nullptr;
    const int rc = f.next_ex(h, &header, data);
    // caplen is the number of bytes actually present at *data, while len may be larger for a cut
    // frame. With no frame or on failure, *length keeps its old value.
    if (rc > 0) *length = header->caplen;
    return rc;
}
int setfilter(void* h, Program* p) {
    return f.setfilter(h, p);
}
int setnonblock(void* h, int n, char* e) {
    return f.setnonblock(h, n, e);
}
int sendpacket(void* h, const u8* d, int s) {
    return f.sendpacket(h, d, s);
}
const char* geterr(void* h) {
    return f.geterr(h);
}
int compile(void* h, Program* p, const char* s, int o, u32 m) {
    return f.compile(h, p, s, o, m);
}
void freecode(Program* p) {
    f.freecode(p);
}
int datalink(void* h) {
    return f.datalink(h);
}
const char* datalink_val_to_name(int d) {
    return f.datalink_val_to_name(d);
}
int findalldevs(Device** d, char* e) {
    return f.findalldevs(d, e);
}
void freealldevs(Device* d) {
    f.freealldevs(d);
}
} // namespace Capture

// Gives an empty list when the library is missing or enumeration fails.
std::vector<AdapterEntry> PCAPAdapter::GetAdapters() {
    std::vector<AdapterEntry> out;
    if (!LoadCaptureLibrary()) return out;
    Capture::Device* devices = nullptr;
    char error[Capture::kErrorSize] = {};
    if (Capture::findalldevs(&devices, error) == -1) return out;
    for (Capture::Device* d = devices; d; d = d->next) {
        const std::string name = d->name ? d->name : "";
        // "any" is libpcap's pseudo-device over all interfaces, not an adapter that can be
        // attached to.
        if (name.empty() || name == "any") continue;
        const auto host = GetAdapterByName(name);
        const std::string shown = host ? host->friendlyName : (d->description ? d->description : name);
        // Each device is listed twice, once per capture mode, with the same identifier; only the
        // EthApi value differs.
        out.push_back({2, shown, name});
        out.push_back({1, shown, name});
    }
    // The entries hold copies of the strings, so the library's list can go now.
    Capture::freealldevs(devices);
    return out;
}
