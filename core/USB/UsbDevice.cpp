/*
 * Carries packets from a host controller to a device and back, and keeps the port, address and
 * endpoint state this depends on. UsbHandlePacket either processes a packet at once or queues it
 * on its endpoint; processing sends endpoint 0 through the control-transfer state machine and the
 * other endpoints to the class's handle_data. A control transfer spans several packets, so its
 * request, data and progress live in the device's setup fields and data_buf. Class callbacks are
 * optional, and outcomes travel in the packet's status and actual_length. Choosing a configuration
 * or interface rebuilds the endpoint table from the descriptors.
 */
#include "core/USB/UsbDevice.h"

#include "common/Console.h"

#include <algorithm>
#include <cstring>

namespace {

void notify_attach(USBDevice* dev) {
    if (dev->klass && dev->klass->handle_attach) dev->klass->handle_attach(dev);
}

// The last two SETUP bytes, low byte first: 0x12 0x00 gives 18. The result can reach 65535, hence
// the check in too_long.
int request_length(const u8* setup) {
    return setup[6] | (setup[7] << 8);
}

// Keeps later copies within data_buf. A request that does not fit is answered with a stall before
// its handler runs.
bool too_long(USBPacket* p, int length) {
    if (length <= kUsbControlBufferSize) return false;
    LogWarning("usb_generic_handle_packet: ctrl buffer too small (%d > %zu)\n", length,
               static_cast<size_t>(kUsbControlBufferSize));
    p->status = USB_RET_STALL;
    return true;
}

void control(USBDevice* s, USBPacket* p, int length) {
    // Request type and request code are joined into one number, so the bytes 0x80 0x06 become
    // 0x8006. Value and index arrive low byte first.
    const int request = (s->setup_buf[0] << 8) | s->setup_buf[1];
    const int value = s->setup_buf[2] | (s->setup_buf[3] << 8);
    const int index = s->setup_buf[4] | (s->setup_buf[5] << 8);
    if (s->klass && s->klass->handle_control)
        s->klass->handle_control(s, p, request, value, index, length, s->data_buf);
    else
        p->status = USB_RET_STALL;
}

// A SETUP handed over by value in the packet's parameter.
void do_parameter(USBDevice* s, USBPacket* p) {
    // The lowest byte of the parameter is the first SETUP byte: 0x0012000001000680 unpacks to 80
    // 06 00 01 00 00 12 00, a request for 18 bytes.
    for (int i = 0; i < 8; ++i) s->setup_buf[i] = static_cast<u8>(p->parameter >> (8 * i));
    s->setup_state = SETUP_STATE_PARAM;
    s->setup_len = request_length(s->setup_buf);
    s->setup_index = 0;
    if (too_long(p, s->setup_len)) return;
    // For OUT the data has to be in data_buf before the handler looks at it; for IN the copy
    // follows the handler.
    if (p->pid == USB_TOKEN_OUT) UsbPacketCopy(p, s->data_buf, static_cast<u32>(s->setup_len));
    control(s, p, s->setup_len);
    if (p->status == USB_RET_ASYNC) return;
    // The handler may produce less than was asked for: with 255 requested and 18 produced, 18
    // remain to be sent.
    if (p->actual_length < s->setup_len) s->setup_len = p->actual_length;
    if (p->pid == USB_TOKEN_IN) {
        // UsbPacketCopy appends at actual_length, which now holds the handler's count, so it has
        // to start from zero again.
        p->actual_length = 0;
        UsbPacketCopy(p, s->data_buf, static_cast<u32>(s->setup_len));
    }
}

// Starts a control transfer. A device-to-host request runs its handler now, so that data_buf is
// filled before the IN tokens fetch it; a host-to-device request waits until its data has arrived
// and runs at the status stage.
void do_token_setup(USBDevice* s, USBPacket* p) {
    if (p->buffer_size != 8 || !p->buffer) {
        p->status = USB_RET_STALL;
        return;
    }
    std::memcpy(s->setup_buf, p->buffer, 8);
    s->setup_index = 0;
    p->actual_length = 0;
    s->setup_len = request_length(s->setup_buf);
    if (too_long(p, s->setup_len)) return;
    if (s->setup_buf[0] & 0x80) {
        control(s, p, s->setup_len);
        if (p->status == USB_RET_ASYNC) {
            // Neither do_token_in nor do_token_out accepts this state, so tokens that come before
            // the handler has finished are stalled.
            s->setup_state = SETUP_STATE_SETUP;
            return;
        }
        if (p->status != USB_RET_SUCCESS) return;
        if (p->actual_length < s->setup_len) s->setup_len = p->actual_length;
        s->setup_state = SETUP_STATE_DATA;
    } else {
        // Without a data stage the transfer goes straight to its status stage.
        s->setup_state = s->setup_len == 0 ? SETUP_STATE_ACK : SETUP_STATE_DATA;
    }
    // Reports the eight SETUP bytes as transferred, replacing the count the handler left there.
    p->actual_length = 8;
}

// One data-stage step in the direction of the request, ending it at the last byte.
void data_stage(USBDevice* s, USBPacket* p) {
    const u32 left = static_cast<u32>(s->setup_len - s->setup_index);
    // The copy adds to actual_length, so the step is the difference from the earlier value. An
    // 18-byte reply read with 8-byte packets moves 8, 8 and 2, and the third step switches to the
    // status stage.
    const u32 before = static_cast<u32>(p->actual_length);
    UsbPacketCopy(p, s->data_buf + s->setup_index, std::min(p->buffer_size, left));
    s->setup_index += p->actual_length - static_cast<s32>(before);
    if (s->setup_index >= s->setup_len) s->setup_state = SETUP_STATE_ACK;
}

// In the status stage of a host-to-device request this token is what runs the handler. An
// asynchronous answer keeps the state as it is; otherwise the transfer ends with an empty packet.
void do_token_in(USBDevice* s, USBPacket* p) {
    const bool to_host = (s->setup_buf[0] & 0x80) != 0;
    switch (s->setup_state) {
    case SETUP_STATE_ACK:
        if (!to_host) {
            control(s, p, s->setup_len);
            if (p->status == USB_RET_ASYNC) return;
            s->setup_state = SETUP_STATE_IDLE;
            p->actual_length = 0;
        }
        return;
    case SETUP_STATE_DATA:
        if (to_host) {
            data_stage(s, p);
            return;
        }
        // A token against the direction of the request abandons the transfer.
        s->setup_state = SETUP_STATE_IDLE;
        p->status = USB_RET_STALL;
        return;
    default: p->status = USB_RET_STALL; return;
    }
}

void do_token_out(USBDevice* s, USBPacket* p) {
    const bool to_host = (s->setup_buf[0] & 0x80) != 0;
    switch (s->setup_state) {
    case SETUP_STATE_ACK:
        // For a device-to-host request the OUT token is the host's acknowledgement, and the
        // handler has already run at SETUP.
        if (to_host) s->setup_state = SETUP_STATE_IDLE;
        return;
    case SETUP_STATE_DATA:
        if (!to_host) {
            data_stage(s, p);
            return;
        }
        s->setup_state = SETUP_STATE_IDLE;
        p->status = USB_RET_STALL;
        return;
    default: p->status = USB_RET_STALL; return;
    }
}

// Marks the endpoint as unused until apply_endpoints fills it from a descriptor. The owner is left
// to UsbEndpointsInit.
void endpoint_reset(UsbEndpoint& ep, int nr, int pid) {
    ep.nr = static_cast<u8>(nr);
    ep.pid = static_cast<u8>(pid);
    ep.type = USB_ENDPOINT_XFER_INVALID;
    ep.ifnum = 0xFF;
    ep.max_packet_size = 0;
    ep.max_streams = 0;
    ep.pipeline = false;
    ep.queue = {};
}

// Looks through the grouped interfaces first and then the plain list; the first match of both
// number and alternate setting wins.
const UsbDescIface* find_iface(const UsbDescConfig* c, int iface, int alt) {
    for (int g = 0; g < c->nif_groups; ++g) {
        const UsbDescIfaceGroup& group = c->if_groups[g];
        for (int i = 0; i < group.nif; ++i)
            if (group.ifs[i].bInterfaceNumber == iface && group.ifs[i].bAlternateSetting == alt)
                return &group.ifs[i];
    }
    for (int i = 0; i < c->nif; ++i)
        if (c->ifs[i].bInterfaceNumber == iface && c->ifs[i].bAlternateSetting == alt) return &c->ifs[i];
    return nullptr;
}

void apply_endpoints(USBDevice* dev, const UsbDescIface* iface) {
    for (int e = 0; e < iface->bNumEndpoints; ++e) {
        const UsbDescEndpoint& d = iface->eps[e];
        const int pid = (d.bEndpointAddress & 0x80) ? USB_TOKEN_IN : USB_TOKEN_OUT;
        UsbEndpoint* ep = UsbEndpointGet(dev, pid, d.bEndpointAddress & 15);
        if (!ep) continue;
        ep->type = d.bmAttributes & 3;
        ep->ifnum = iface->bInterfaceNumber;
        const int size = d.wMaxPacketSize & 0x7FF;
        // Bits 11 and 12 hold the extra transactions per microframe: 0x1400 means 1024 bytes with
        // two extra, giving 3072.
        const int mult = (d.wMaxPacketSize >> 11) & 3;
        ep->max_packet_size = size * (mult == 1 ? 2 : mult == 2 ? 3 : 1);
        const int streams = d.bmAttributes_super & 31;
        // The descriptor holds an exponent: 4 stands for 16 streams, and 0 for none.
        ep->max_streams = streams ? (1 << streams) : 0;
    }
}

} // namespace

// Needs a device in the port. Full speed wins over low when both sides support both, and the speed
// is settled before the port's attach callback runs. The device's own callback comes last, when
// its state is already ATTACHED.
void UsbPortAttach(UsbPort* port) {
    USBDevice* dev = port->dev;
    if (dev->speedmask & port->speedmask & USB_SPEED_MASK_FULL)
        dev->speed = USB_SPEED_FULL;
    else if (dev->speedmask & port->speedmask & USB_SPEED_MASK_LOW)
        dev->speed = USB_SPEED_LOW;
    if (port->ops && port->ops->attach) port->ops->attach(port);
    dev->state = USB_STATE_ATTACHED;
    notify_attach(dev);
}

void UsbPortReattach(UsbPort* port) {
    if (port->ops && port->ops->detach) port->ops->detach(port);
    port->dev->state = USB_STATE_NOTATTACHED;
    UsbPortAttach(port);
}

// The order matters: attaching leaves the device in ATTACHED, and the reset then moves it to
// DEFAULT, the state UsbFindDevice asks for.
void UsbPortReset(UsbPort* port) {
    UsbPortReattach(port);
    UsbDeviceReset(port->dev);
}

void UsbDeviceReset(USBDevice* dev) {
    if (!dev || !dev->attached) return;
    dev->remote_wakeup = 0;
    // After a reset a device answers at address 0 until the host assigns another.
    dev->addr = 0;
    dev->state = USB_STATE_DEFAULT;
    if (dev->klass && dev->klass->handle_reset) dev->klass->handle_reset(dev);
}

USBDevice* UsbFindDevice(UsbPort* port, u8 addr) {
    USBDevice* dev = port->dev;
    if (!dev || !dev->attached || dev->state != USB_STATE_DEFAULT) return nullptr;
    if (dev->addr == addr) return dev;
    // A class with find_device may answer for an address other than its own, as a hub does for the
    // devices behind it.
    return dev->klass && dev->klass->find_device ? dev->klass->find_device(dev, addr) : nullptr;
}

// Clears the buffer as well, so UsbPacketAddBuffer has to come afterwards. The queue links are not
// touched.
void UsbPacketSetup(USBPacket* p, int pid, UsbEndpoint* ep, u32 stream, u64 id, bool short_not_ok, bool int_req) {
    p->pid = pid;
    p->ep = ep;
    p->stream = stream;
    p->id = id;
    p->short_not_ok = short_not_ok;
    p->int_req = int_req;
    // A nonzero parameter would send an endpoint 0 packet to do_parameter instead of the token
    // handlers.
    p->parameter = 0;
    p->buffer = nullptr;
    p->buffer_size = 0;
    p->status = USB_RET_SUCCESS;
    p->actual_length = 0;
    p->state = USB_PACKET_SETUP;
}

void UsbPacketAddBuffer(USBPacket* p, u8* buffer, u32 size) {
    p->buffer = buffer;
    p->buffer_size = size;
}

// Copies towards the packet for IN and out of it for other tokens, continuing at actual_length.
// The count is cut to the room left: with 60 of 64 bytes done, a request for 10 moves 4.
void UsbPacketCopy(USBPacket* p, u8* data, u32 bytes) {
    const u32 done = static_cast<u32>(std::max(p->actual_length, 0));
    if (!p->buffer || done >= p->buffer_size) return;
    const u32 n = std::min(bytes, p->buffer_size - done);
    if (p->pid == USB_TOKEN_IN)
        std::memcpy(p->buffer + done, data, n);
    else
        std::memcpy(data, p->buffer + done, n);
    p->actual_length += static_cast<s32>(n);
}

void UsbQueueAppend(UsbEndpoint* ep, USBPacket* p) {
    p->queue_next = nullptr;
    p->queue_prev = ep->queue.tail;
    if (ep->queue.tail)
        ep->queue.tail->queue_next = p;
    else
        ep->queue.head = p;
    ep->queue.tail = p;
}

void UsbPacketUnlink(USBPacket* p) {
    UsbEndpoint* ep = p->ep;
    if (!ep) return;
    bool linked = false;
    // The packet's own links do not prove that it is queued, as UsbPacketSetup leaves them alone.
    // Unlinking a packet that is not in the list would overwrite the head or tail and lose the
    // packets there.
    for (USBPacket* q = ep->queue.head; q; q = q->queue_next) linked |= q == p;
    if (!linked) return;
    (p->queue_prev ? p->queue_prev->queue_next : ep->queue.head) = p->queue_next;
    (p->queue_next ? p->queue_next->queue_prev : ep->queue.tail) = p->queue_prev;
    p->queue_prev = p->queue_next = nullptr;
}

bool UsbPacketIsInflight(const USBPacket* p) {
    return p->state == USB_PACKET_QUEUED || p->state == USB_PACKET_ASYNC;
}

// With a device given, the packet needs an endpoint. It is processed at once if nothing waits on
// that endpoint, or if pipelining or a stream lifts the ordering; otherwise it joins the queue
// behind the others.
void UsbHandlePacket(USBDevice* dev, USBPacket* p) {
    if (!dev) {
        p->status = USB_RET_NODEV;
        return;
    }
    UsbEndpoint* ep = p->ep;
    if (ep->halted) ep->halted = false;
    if (ep->queue.empty() || ep->pipeline || p->stream) {
        usb_generic_handle_packet(p);
        if (p->status == USB_RET_ASYNC) {
            p->state = USB_PACKET_ASYNC;
            UsbQueueAppend(ep, p);
        } else if (p->status == USB_RET_ADD_TO_QUEUE) {
            p->state = USB_PACKET_QUEUED;
            UsbQueueAppend(ep, p);
            // The caller sees a queued packet as asynchronous; the packet's state still tells the
            // two apart, which UsbCancelPacket uses.
            p->status = USB_RET_ASYNC;
        } else if (p->status != USB_RET_NAK) {
            p->state = USB_PACKET_COMPLETE;
        }
        return;
    }
    p->state = USB_PACKET_QUEUED;
    UsbQueueAppend(ep, p);
    p->status = USB_RET_ASYNC;
}

void usb_generic_handle_packet(USBPacket* p) {
    USBDevice* s = p->ep->dev;
    // Success is the starting point, so a handler sets the status just for another outcome.
    p->status = USB_RET_SUCCESS;
    if (p->ep->nr != 0) {
        if (s->klass && s->klass->handle_data)
            s->klass->handle_data(s, p);
        else
            p->status = USB_RET_STALL;
        return;
    }
    if (p->parameter) {
        do_parameter(s, p);
        return;
    }
    switch (p->pid) {
    case USB_TOKEN_SETUP: do_token_setup(s, p); return;
    case USB_TOKEN_IN: do_token_in(s, p); return;
    case USB_TOKEN_OUT: do_token_out(s, p); return;
    default: p->status = USB_RET_STALL; return;
    }
}

void UsbCancelPacket(USBPacket* p) {
    // Noted before the state is overwritten. The class is told about a packet it had answered as
    // asynchronous, but not about one merely waiting in the queue.
    const bool was_async = p->state == USB_PACKET_ASYNC;
    p->state = USB_PACKET_CANCELED;
    UsbPacketUnlink(p);
    if (was_async && p->ep && p->ep->dev) {
        USBDevice* dev = p->ep->dev;
        if (dev->klass && dev->klass->cancel_packet) dev->klass->cancel_packet(dev, p);
    }
}

// Endpoint 0 is shared by both directions. The arrays start at endpoint 1, so number 3 is found at
// index 2, and a pid other than IN selects the OUT array.
UsbEndpoint* UsbEndpointGet(USBDevice* dev, int pid, int ep) {
    if (!dev) return nullptr;
    if (ep == 0) return &dev->ep_ctl;
    if (ep < 1 || ep > USB_MAX_ENDPOINTS) return nullptr;
    return pid == USB_TOKEN_IN ? &dev->ep_in[ep - 1] : &dev->ep_out[ep - 1];
}

// Puts the endpoints back to their defaults and empties the queues. Packets that were linked are
// not informed and keep their old state and links.
void UsbEndpointsInit(USBDevice* dev) {
    dev->ep_ctl.nr = 0;
    dev->ep_ctl.pid = 0;
    dev->ep_ctl.type = USB_ENDPOINT_XFER_CONTROL;
    dev->ep_ctl.ifnum = 0;
    dev->ep_ctl.max_packet_size = 64;
    dev->ep_ctl.max_streams = 0;
    dev->ep_ctl.pipeline = false;
    dev->ep_ctl.dev = dev;
    dev->ep_ctl.queue = {};
    for (int i = 0; i < USB_MAX_ENDPOINTS; ++i) {
        endpoint_reset(dev->ep_in[i], i + 1, USB_TOKEN_IN);
        endpoint_reset(dev->ep_out[i], i + 1, USB_TOKEN_OUT);
        dev->ep_in[i].dev = dev->ep_out[i].dev = dev;
    }
}

// Returns -1 with nothing changed when there is no configuration or no matching descriptor.
int UsbSetInterface(USBDevice* dev, int iface, int alt) {
    if (!dev->config || iface < 0 || iface >= USB_MAX_INTERFACES) return -1;
    const UsbDescIface* found = find_iface(dev->config, iface, alt);
    if (!found) return -1;
    const int old = dev->altsetting[iface];
    dev->altsetting[iface] = alt;
    dev->ifaces[iface] = found;
    // This wipes the endpoints of the other interfaces too, so the loop below applies the
    // descriptors of each active one again, including the interface just stored.
    UsbEndpointsInit(dev);
    for (int i = 0; i < dev->ninterfaces && i < USB_MAX_INTERFACES; ++i)
        if (dev->ifaces[i]) apply_endpoints(dev, dev->ifaces[i]);
    if (old != alt && dev->klass && dev->klass->set_interface) dev->klass->set_interface(dev, iface, old, alt);
    return 0;
}

// Value 0 takes the device out of its configuration: the interface count becomes 0 and the last
// loop clears each interface slot.
int UsbSetConfiguration(USBDevice* dev, int value) {
    if (value == 0) {
        dev->configuration = 0;
        dev->ninterfaces = 0;
        dev->config = nullptr;
    } else if (dev->descriptors) {
        for (int i = 0; i < dev->descriptors->bNumConfigurations; ++i) {
            const UsbDescConfig& c = dev->descriptors->confs[i];
            if (c.bConfigurationValue != value) continue;
            dev->configuration = value;
            dev->ninterfaces = c.bNumInterfaces;
            dev->config = &c;
        }
    }
    const int n = std::clamp(dev->ninterfaces, 0, USB_MAX_INTERFACES);
    // Config and interface count have to be set by now, because UsbSetInterface searches the one
    // and loops over the other.
    for (int i = 0; i < n; ++i) UsbSetInterface(dev, i, 0);
    for (int i = n; i < USB_MAX_INTERFACES; ++i) {
        dev->altsetting[i] = 0;
        dev->ifaces[i] = nullptr;
    }
    return 0;
}
