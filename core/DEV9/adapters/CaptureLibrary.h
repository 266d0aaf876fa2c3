#pragma once
// The capture library's functions the packet-capture back end calls, bound at run time: Debian's libpcap
// here, Npcap's wpcap.dll on Windows. Each forwards to its bound pointer.

#include "common/Types.h"

#include <string>

namespace Capture {
inline constexpr int kErrorSize = 256;
// bpf_program as the library lays it out.
struct Program {
    u32 length;
    void* instructions;
};
struct Device {
    Device* next;
    char* name;
    char* description;
    void* addresses;
    u32 flags;
};

void* open_live(const char* device, int snaplen, int promiscuous, int timeout_ms, char* error);
void close(void* handle);
// 1 with a frame, 0 with none waiting, negative on failure.
int next(void* handle, const u8** data, u32* length);
int setfilter(void* handle, Program* program);
int setnonblock(void* handle, int nonblock, char* error);
int sendpacket(void* handle, const u8* data, int size);
const char* geterr(void* handle);
int compile(void* handle, Program* program, const char* filter, int optimize, u32 netmask);
void freecode(Program* program);
int datalink(void* handle);
const char* datalink_val_to_name(int dlt);
int findalldevs(Device** devices, char* error);
void freealldevs(Device* devices);
} // namespace Capture

// The library's name for the host adapter the settings store ("EthDevice").
std::string CaptureDeviceName(const std::string& adapter);
