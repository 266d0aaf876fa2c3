// The "USB.bin" record: the controller, each port's device and the packet in flight. A load checks the
// record against the ports' configuration; what it cannot use resets the USB side instead of failing.
#include "core/USB/USB.h"

#include "common/Console.h"
#include "core/StateWrapper/StateWrapper.h"
#include "core/USB/UsbOhci.h"
#include "core/USB/UsbTime.h"

#include <cstring>

namespace {

// One control endpoint plus an IN and an OUT set. This count fixes the length of the flag arrays
// in the record, so changing it changes the saved format.
constexpr int kEndpointSlots = 1 + 2 * USB_MAX_ENDPOINTS;

// Flattens a device's endpoints into one index. With N for USB_MAX_ENDPOINTS, 0 is the control
// endpoint, 1 to N are ep_in[0] to ep_in[N-1], and N+1 to 2N are ep_out[0] to ep_out[N-1]. Larger
// values give null; the caller must rule out negative ones, as load does.
UsbEndpoint* endpoint_at(USBDevice* dev, int index) {
    if (index == 0) return &dev->ep_ctl;
    if (index <= USB_MAX_ENDPOINTS) return &dev->ep_in[index - 1];
    if (index < kEndpointSlots) return &dev->ep_out[index - 1 - USB_MAX_ENDPOINTS];
    return nullptr;
}

// Runs for both directions, so the order and width of these calls are the file format. A field
// added, removed or moved here shifts everything read after it.
void do_controller(StateWrapper& sw, OhciController* ohci) {
    sw.Do(&usbTime.last_irq_tick);
    sw.Do(&usbTime.tick_count);
    sw.Do(&usbTime.pending_ticks);
    sw.Do(&ohci->eof_timer);
    sw.Do(&ohci->sof_time);
    for (u32* r : {&ohci->ctl, &ohci->status, &ohci->intr_status, &ohci->intr, &ohci->hcca, &ohci->ctrl_head,
                   &ohci->ctrl_cur, &ohci->bulk_head, &ohci->bulk_cur, &ohci->per_cur, &ohci->done})
        sw.Do(r);
    sw.Do(&ohci->done_count);
    // The four frame values are reached through accessors, so they pass through locals: a save
    // writes the copies, and only a load stores them back.
    u32 fsmps = ohci->fm.fsmps(), fit = ohci->fm.fit(), fi = ohci->fm.fi(), frt = ohci->fm.frt();
    sw.Do(&fsmps);
    sw.Do(&fit);
    sw.Do(&fi);
    sw.Do(&frt);
    if (sw.IsReading()) ohci->fm.set(fsmps, fit, fi, frt);
    sw.Do(&ohci->frame_number);
    sw.Do(&ohci->padding);
    for (u32* r : {&ohci->pstart, &ohci->lst, &ohci->rhdesc_a, &ohci->rhdesc_b}) sw.Do(r);
    for (OhciRootPort& port : ohci->rhport) sw.Do(&port.ctrl);
    sw.Do(&ohci->old_ctl);
    sw.DoBytes(ohci->usb_buf, sizeof ohci->usb_buf);
    sw.Do(&ohci->async_td);
    sw.Do(&ohci->async_complete);
}

// The device fields a record carries, read apart so that a damaged record never reaches the device.
struct DeviceRecord {
    s32 speed;
    u8 addr;
    s32 state;
    u8 setup_buf[8];
    u8 data_buf[kUsbControlBufferSize];
    s32 remote_wakeup, setup_state, setup_len, setup_index, configuration;
    s32 altsetting[USB_MAX_INTERFACES];
    bool pipeline[kEndpointSlots], halted[kEndpointSlots];
};

void do_record(StateWrapper& sw, DeviceRecord& r) {
    sw.Do(&r.speed);
    sw.Do(&r.addr);
    sw.Do(&r.state);
    sw.DoBytes(r.setup_buf, sizeof r.setup_buf);
    sw.DoBytes(r.data_buf, sizeof r.data_buf);
    for (s32* v : {&r.remote_wakeup, &r.setup_state, &r.setup_len, &r.setup_index, &r.configuration}) sw.Do(v);
    for (s32& alt : r.altsetting) sw.Do(&alt);
    for (int i = 0; i < kEndpointSlots; ++i) {
        sw.Do(&r.pipeline[i]);
        sw.Do(&r.halted[i]);
    }
}

// The upper bound on setup_len keeps control transfers inside data_buf. A negative length needs no
// test of its own, since setup_index must lie between 0 and setup_len: index 8 of length 18
// passes, index 19 or length -1 does not.
bool record_usable(const DeviceRecord& r) {
    return r.state >= USB_STATE_NOTATTACHED && r.state <= USB_STATE_DEFAULT && r.setup_state >= SETUP_STATE_IDLE &&
           r.setup_state <= SETUP_STATE_PARAM && r.setup_index >= 0 && r.setup_index <= r.setup_len &&
           r.setup_len <= kUsbControlBufferSize;
}

// Copies the device into a zeroed record first, so that saving and loading share do_record and
// cannot drift apart in field order.
bool save_device(StateWrapper& sw, USBDevice* dev) {
    DeviceRecord r{};
    r.speed = dev->speed;
    r.addr = dev->addr;
    r.state = dev->state;
    std::memcpy(r.setup_buf, dev->setup_buf, sizeof r.setup_buf);
    std::memcpy(r.data_buf, dev->data_buf, sizeof r.data_buf);
    r.remote_wakeup = dev->remote_wakeup;
    r.setup_state = dev->setup_state;
    r.setup_len = dev->setup_len;
    r.setup_index = dev->setup_index;
    r.configuration = dev->configuration;
    std::memcpy(r.altsetting, dev->altsetting, sizeof r.altsetting);
    for (int i = 0; i < kEndpointSlots; ++i) {
        const UsbEndpoint* ep = endpoint_at(dev, i);
        r.pipeline[i] = ep->pipeline;
        r.halted[i] = ep->halted;
    }
    sw.DoMarker("USBDevice");
    do_record(sw, r);
    return !sw.HasError();
}

// Failed makes load remove the device from its port. Unusable keeps the device attached and relies
// on the stream's error flag to bring on the reset at the end of load.
enum class DeviceLoad { Restored, Failed, Unusable };

DeviceLoad load_device(StateWrapper& sw, USBDevice* dev) {
    if (!sw.DoMarker("USBDevice")) {
        sw.SetError();
        return DeviceLoad::Failed;
    }
    DeviceRecord r{};
    do_record(sw, r);
    // Nothing has been written to the device up to here, so a truncated record leaves it
    // unchanged.
    if (sw.HasError()) return DeviceLoad::Failed;
    // Fields out of range make the whole record unreadable: the device stays as it is and the USB side is
    // reset once the record has been read.
    if (!record_usable(r)) {
        sw.SetError();
        return DeviceLoad::Unusable;
    }
    dev->speed = r.speed;
    dev->addr = r.addr;
    dev->state = r.state;
    std::memcpy(dev->setup_buf, r.setup_buf, sizeof r.setup_buf);
    std::memcpy(dev->data_buf, r.data_buf, sizeof r.data_buf);
    dev->remote_wakeup = r.remote_wakeup;
    dev->setup_state = r.setup_state;
    dev->setup_len = r.setup_len;
    dev->setup_index = r.setup_index;
    // Configuration and interfaces are selected before the endpoint flags are written below, so
    // the record's flags are the ones that stand, whatever these calls do to the endpoints.
    UsbSetConfiguration(dev, r.configuration);
    for (int i = 0; i < USB_MAX_INTERFACES; ++i) {
        dev->altsetting[i] = r.altsetting[i];
        UsbSetInterface(dev, i, r.altsetting[i]);
    }
    for (int i = 0; i < kEndpointSlots; ++i) {
        UsbEndpoint* ep = endpoint_at(dev, i);
        ep->pipeline = r.pipeline[i];
        ep->halted = r.halted[i];
        // Packets queued before the load do not belong to the restored state. Each is unlinked,
        // with its successor read before the links are cleared; load later queues the packet in
        // flight again if the record says it was queued.
        for (USBPacket* p = ep->queue.head; p;) {
            USBPacket* next = p->queue_next;
            p->queue_prev = p->queue_next = nullptr;
            p = next;
        }
        ep->queue = {};
    }
    return DeviceLoad::Restored;
}

// Stands in for the packet's pointers, which mean nothing in another session: the endpoint becomes
// a port and a slot for endpoint_at. -1 means the packet belongs to no endpoint.
struct PacketRecord {
    s32 port = -1, endpoint = -1;
    u32 buffer_size = 0;
    bool queued = false;
};

void do_packet_fields(StateWrapper& sw, PacketRecord& r, USBPacket& p) {
    sw.Do(&r.port);
    sw.Do(&r.endpoint);
    sw.Do(&r.buffer_size);
    sw.Do(&r.queued);
    sw.Do(&p.pid);
    sw.Do(&p.id);
    sw.Do(&p.stream);
    sw.Do(&p.parameter);
    sw.Do(&p.short_not_ok);
    sw.Do(&p.int_req);
    sw.Do(&p.status);
    sw.Do(&p.actual_length);
    sw.Do(&p.state);
}

bool save(StateWrapper& sw, OhciController* ohci) {
    if (!sw.DoMarker("USB") || !sw.DoMarker("USBOHCI")) return false;
    do_controller(sw, ohci);
    if (sw.HasError()) return false;
    bool saved[kUsbPorts] = {};
    StateWrapper::IStream* stream = sw.GetStream();
    for (u32 port = 0; port < kUsbPorts; ++port) {
        s32 type = EmuConfig.USB.Ports[port].DeviceType;
        u32 subtype = EmuConfig.USB.Ports[port].DeviceSubtype;
        sw.Do(&type);
        sw.Do(&subtype);
        // The size is not known yet, so a zero is written as a placeholder and its position kept.
        // With the field at 100 and device data from 104 to 154, the code returns to 100, writes
        // 50 and moves on to 154. A port without a device keeps the zero.
        const u32 size_at = stream->GetPosition();
        u32 size = 0;
        sw.Do(&size);
        if (sw.HasError()) return false;
        USBDevice* dev = usbGlobals.port_device[port];
        if (!dev) continue;
        const u32 start = stream->GetPosition();
        if (!save_device(sw, dev) || !usbGlobals.port_kind[port]->SaveLoadState(dev, sw) || sw.HasError()) {
            LogError("Failed to serialize USB port %u.", port);
            return false;
        }
        const u32 end = stream->GetPosition();
        size = end - start;
        if (!stream->SeekAbsolute(size_at)) return false;
        sw.Do(&size);
        if (sw.HasError() || !stream->SeekAbsolute(end)) return false;
        saved[port] = true;
    }

    USBPacket& p = ohci->usb_packet;
    PacketRecord r;
    r.buffer_size = p.buffer_size;
    if (p.ep) {
        // Finds the port by comparing device pointers, and only among ports whose device was
        // written, because load can attach the packet only to a device it has restored.
        for (u32 port = 0; port < kUsbPorts && r.port < 0; ++port)
            if (saved[port] && p.ep->dev == usbGlobals.port_device[port]) r.port = static_cast<s32>(port);
        if (r.port >= 0)
            for (int i = 0; i < kEndpointSlots; ++i)
                if (endpoint_at(p.ep->dev, i) == p.ep) r.endpoint = i;
        if (r.endpoint < 0) LogError("Failed to save USB packet from unknown endpoint");
        // Being assigned to an endpoint does not imply being in its queue, so membership is looked
        // up and saved separately.
        for (USBPacket* q = p.ep->queue.head; q; q = q->queue_next) r.queued |= q == &p;
    }
    sw.DoMarker("USBPacket");
    do_packet_fields(sw, r, p);
    return !sw.HasError();
}

// The clock goes to zero before the controller reset, so that the reset already runs at tick 0.
// The tick rates in usbTime are kept.
void reset_usb(OhciController* ohci) {
    usbTime.tick_count = 0;
    usbTime.pending_ticks = 0;
    usbTime.last_irq_tick = 0;
    OhciHardReset(ohci);
}

bool load(StateWrapper& sw, OhciController* ohci) {
    if (!sw.DoMarker("USB") || !sw.DoMarker("USBOHCI")) {
        LogError("USB state is invalid, resetting.");
        reset_usb(ohci);
        return true;
    }
    const u32 rhstatus = ohci->rhstatus;
    do_controller(sw, ohci);
    ohci->rhstatus = rhstatus;
    if (sw.HasError()) {
        LogError("USB state is invalid, resetting.");
        reset_usb(ohci);
        return true;
    }
    // Marks the ports whose device now matches the record. The packet is linked only to such a
    // port, never to a device that was reattached or removed.
    bool restored[kUsbPorts] = {};
    for (u32 port = 0; port < kUsbPorts; ++port) {
        s32 type = -1;
        u32 subtype = 0, size = 0;
        sw.Do(&type);
        sw.Do(&subtype);
        sw.Do(&size);
        const ZamrixConfig::USBOptions::Port& cfg = EmuConfig.USB.Ports[port];
        USBDevice* dev = usbGlobals.port_device[port];
        // Steps over a device's data by its saved size, so the next port's entry is still found.
        // SeekRelative takes a signed offset, so sizes above 0x7FFFFFFF are refused before the
        // cast.
        const auto skip = [&] {
            if (size > 0x7FFFFFFFu || !sw.GetStream()->SeekRelative(static_cast<s32>(size))) sw.SetError();
        };
        // Subtype counts as well as type: a record of type 3, subtype 1 is not loaded into a port
        // set to type 3, subtype 0. The configured device is kept and reattached, and the saved
        // data is skipped.
        if (type != cfg.DeviceType || subtype != cfg.DeviceSubtype || (type != -1 && !dev)) {
            // Both types are printed unsigned, so an empty port's -1 shows as 4294967295.
            LogError("Save state has device type %u, but config has %u. Reattaching device.",
                     static_cast<u32>(type), static_cast<u32>(cfg.DeviceType));
            if (dev) UsbPortReattach(&ohci->rhport[UsbRootPortOf(port)].port);
            skip();
        } else if (type == -1 && !dev) {
            skip();
        } else {
            const DeviceLoad loaded = load_device(sw, dev);
            if (loaded == DeviceLoad::Unusable) continue;
            if (loaded == DeviceLoad::Failed || !usbGlobals.port_kind[port]->SaveLoadState(dev, sw) ||
                sw.HasError()) {
                LogError("Failed to deserialize USB port %u, removing device.", port);
                USBRemoveDevice(port);
            } else {
                restored[port] = true;
            }
        }
    }

    USBPacket& p = ohci->usb_packet;
    PacketRecord r;
    if (!sw.DoMarker("USBPacket")) sw.SetError();
    do_packet_fields(sw, r, p);
    // The links still describe the packet from before the load, so they are cleared before the
    // record decides where it belongs.
    p.ep = nullptr;
    p.queue_prev = p.queue_next = nullptr;
    // The transferred length may reach the buffer size but not pass it: 64 of 64 is accepted, 65
    // of 64 is an error. The buffer size is checked against the transfer buffer first.
    const bool in_range = r.buffer_size <= kOhciTransferBufferSize && p.actual_length <= static_cast<s32>(r.buffer_size) &&
                          p.state >= USB_PACKET_UNDEFINED && p.state <= USB_PACKET_CANCELED;
    if (!in_range) sw.SetError();
    if (!sw.HasError() && r.port >= 0 && r.port < static_cast<s32>(kUsbPorts) && r.endpoint >= 0 &&
        restored[r.port]) {
        // The packet's data came back with the controller's usb_buf, so only the pointer has to be
        // set again.
        p.buffer = r.buffer_size ? ohci->usb_buf : nullptr;
        p.buffer_size = r.buffer_size;
        p.ep = endpoint_at(usbGlobals.port_device[r.port], r.endpoint);
        if (p.ep && r.queued) UsbQueueAppend(p.ep, &p);
    } else {
        p.buffer = nullptr;
        p.buffer_size = 0;
    }
    // Any error raised since the controller was read, by a port or by the packet, ends in the full
    // reset. The branch above has by then left the packet without endpoint or buffer.
    if (!sw.HasError()) return true;
    LogInfo("Failed to read USB packet, resetting all devices.");
    p.state = USB_PACKET_UNDEFINED;
    reset_usb(ohci);
    return true;
}

} // namespace

bool USBDoState(StateWrapper& sw) {
    // A machine without USB open writes an empty entry, which a load answers with the reset.
    OhciController* ohci = usbGlobals.controller;
    if (!ohci) return true;
    return sw.IsWriting() ? save(sw, ohci) : load(sw, ohci);
}
