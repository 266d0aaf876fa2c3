#pragma once
// The USB device core: the records of a device, its ports, endpoints and packets, attaching and resetting
// devices, finding one by address, delivering packets with endpoint 0's control transfers handled here, and
// selecting a configuration or alternate setting so that the endpoint table follows the descriptors. Token
// values, request layout and descriptor fields are those of USB 1.1. Runs on the emulation thread.

#include "common/Types.h"

struct USBDevice;
struct USBPacket;
struct UsbEndpoint;
struct UsbPort;

inline constexpr int USB_TOKEN_SETUP = 0x2D, USB_TOKEN_IN = 0x69, USB_TOKEN_OUT = 0xE1;
inline constexpr int USB_SPEED_LOW = 0, USB_SPEED_FULL = 1;
inline constexpr int USB_SPEED_MASK_LOW = 1, USB_SPEED_MASK_FULL = 2;

inline constexpr int USB_RET_SUCCESS = 0, USB_RET_NODEV = -1, USB_RET_NAK = -2, USB_RET_STALL = -3,
                     USB_RET_BABBLE = -4, USB_RET_IOERROR = -5, USB_RET_ASYNC = -6, USB_RET_ADD_TO_QUEUE = -7;

enum UsbPacketState : s32 {
    USB_PACKET_UNDEFINED = 0,
    USB_PACKET_SETUP = 1,
    USB_PACKET_QUEUED = 2,
    USB_PACKET_ASYNC = 3,
    USB_PACKET_COMPLETE = 4,
    USB_PACKET_CANCELED = 5,
};

enum UsbDeviceState : s32 { USB_STATE_NOTATTACHED = 0, USB_STATE_ATTACHED = 1, USB_STATE_DEFAULT = 3 };
enum UsbSetupState : s32 {
    SETUP_STATE_IDLE = 0,
    SETUP_STATE_SETUP = 1,
    SETUP_STATE_DATA = 2,
    SETUP_STATE_ACK = 3,
    SETUP_STATE_PARAM = 4,
};

inline constexpr int USB_ENDPOINT_XFER_CONTROL = 0, USB_ENDPOINT_XFER_INVALID = 0xFF;
inline constexpr int USB_MAX_ENDPOINTS = 15, USB_MAX_INTERFACES = 16;
inline constexpr int kUsbControlBufferSize = 4096;

// The descriptor tree, as far as the core reads it.
struct UsbDescEndpoint {
    u8 bEndpointAddress;
    u8 bmAttributes;
    u16 wMaxPacketSize;
    u8 bmAttributes_super; // low 5 bits: the exponent of the stream count
};
struct UsbDescIface {
    u8 bInterfaceNumber;
    u8 bAlternateSetting;
    u8 bNumEndpoints;
    const UsbDescEndpoint* eps;
};
struct UsbDescIfaceGroup {
    u8 nif;
    const UsbDescIface* ifs;
};
struct UsbDescConfig {
    u8 bNumInterfaces;
    u8 bConfigurationValue;
    u8 nif_groups;
    const UsbDescIfaceGroup* if_groups;
    u8 nif;
    const UsbDescIface* ifs;
};
struct UsbDescDevice {
    u8 bNumConfigurations;
    const UsbDescConfig* confs;
};

// One packet queue per endpoint, linked through the packets themselves so that queueing never allocates.
struct UsbPacketQueue {
    USBPacket* head = nullptr;
    USBPacket* tail = nullptr;
    bool empty() const { return head == nullptr; }
};

struct UsbEndpoint {
    u8 nr;
    u8 pid;
    u8 type;
    u8 ifnum;
    s32 max_packet_size;
    s32 max_streams;
    bool pipeline;
    bool halted;
    USBDevice* dev;
    UsbPacketQueue queue;
};

struct USBPacket {
    s32 pid;
    u64 id;
    UsbEndpoint* ep;
    u32 stream;
    u32 buffer_size;
    u8* buffer;
    u64 parameter;
    bool short_not_ok;
    bool int_req;
    s32 status;
    s32 actual_length;
    s32 state;
    USBPacket* queue_prev;
    USBPacket* queue_next;
};

struct UsbPortOps {
    void (*attach)(UsbPort* port);
    void (*detach)(UsbPort* port);
    void (*wakeup)(UsbPort* port);
    void (*complete)(UsbPort* port, USBPacket* packet);
};

struct UsbPort {
    USBDevice* dev;
    int speedmask;
    const UsbPortOps* ops;
    void* opaque;
    int index;
};

// What a device type answers; every entry may be null.
struct UsbDeviceCallbacks {
    void (*destroy)(USBDevice* dev);
    USBDevice* (*find_device)(USBDevice* dev, u8 addr);
    void (*cancel_packet)(USBDevice* dev, USBPacket* p);
    void (*handle_attach)(USBDevice* dev);
    void (*handle_reset)(USBDevice* dev);
    void (*handle_control)(USBDevice* dev, USBPacket* p, int request, int value, int index, int length, u8* data);
    void (*handle_data)(USBDevice* dev, USBPacket* p);
    void (*set_interface)(USBDevice* dev, int iface, int alt_old, int alt_new);
    void (*flush_ep_queue)(USBDevice* dev, UsbEndpoint* ep);
    void (*ep_stopped)(USBDevice* dev, UsbEndpoint* ep);
};

struct USBDevice {
    const UsbDeviceCallbacks* klass;
    UsbPort* port;
    s32 speed;
    s32 speedmask;
    u8 addr;
    bool attached;
    s32 state;
    u8 setup_buf[8];
    u8 data_buf[kUsbControlBufferSize];
    s32 remote_wakeup;
    s32 setup_state;
    s32 setup_len;
    s32 setup_index;
    UsbEndpoint ep_ctl;
    UsbEndpoint ep_in[USB_MAX_ENDPOINTS];
    UsbEndpoint ep_out[USB_MAX_ENDPOINTS];
    const UsbDescDevice* descriptors;
    s32 configuration;
    s32 ninterfaces;
    s32 altsetting[USB_MAX_INTERFACES];
    const UsbDescConfig* config;
    const UsbDescIface* ifaces[USB_MAX_INTERFACES];
};

void UsbPortAttach(UsbPort* port);
void UsbPortReattach(UsbPort* port);
void UsbPortReset(UsbPort* port);
void UsbDeviceReset(USBDevice* dev);
USBDevice* UsbFindDevice(UsbPort* port, u8 addr);

void UsbPacketSetup(USBPacket* p, int pid, UsbEndpoint* ep, u32 stream, u64 id, bool short_not_ok, bool int_req);
void UsbPacketAddBuffer(USBPacket* p, u8* buffer, u32 size);
// Copies up to `bytes` between the packet's buffer (from its actual length on) and `data`, in the direction of
// the packet's token, and adds what it copied to the actual length.
void UsbPacketCopy(USBPacket* p, u8* data, u32 bytes);
void UsbHandlePacket(USBDevice* dev, USBPacket* p);
void usb_generic_handle_packet(USBPacket* p);
void UsbCancelPacket(USBPacket* p);
bool UsbPacketIsInflight(const USBPacket* p);
// Removes a packet from its endpoint's queue without cancelling it.
void UsbPacketUnlink(USBPacket* p);
void UsbQueueAppend(UsbEndpoint* ep, USBPacket* p);

UsbEndpoint* UsbEndpointGet(USBDevice* dev, int pid, int ep);
void UsbEndpointsInit(USBDevice* dev);
int UsbSetInterface(USBDevice* dev, int iface, int alt);
int UsbSetConfiguration(USBDevice* dev, int value);
