#pragma once
// The IOP's OHCI host controller (revision 1.0): its registers at 0x1F801600, two root-hub ports, the HCCA,
// endpoint and transfer descriptors walked in the IOP's 2 MiB of RAM, one packet in flight, and interrupt line
// 22 raised through the IOP's USB event. Register and bit names are those of the OHCI specification.

#include "core/USB/UsbDevice.h"

#include <cstddef>

inline constexpr u32 kOhciBase = 0x1F801600;
inline constexpr int kOhciMaxPorts = 15;
inline constexpr u32 kOhciMaxLinks = 32;
// TDs one ED may have serviced in one walk; the rest wait for the next frame, so a TD list that links back
// on itself cannot hold the emulation thread.
inline constexpr u32 kOhciMaxTdsPerEd = 256;
inline constexpr u32 kOhciTransferBufferSize = 8192;
inline constexpr u32 kOhciDmaLimit = 0x200000;

// HcControl
inline constexpr u32 OHCI_CTL_PLE = 1u << 2, OHCI_CTL_IE = 1u << 3, OHCI_CTL_CLE = 1u << 4, OHCI_CTL_BLE = 1u << 5,
                     OHCI_CTL_HCFS = 3u << 6, OHCI_CTL_IR = 1u << 8;
inline constexpr u32 OHCI_USB_RESET = 0x00, OHCI_USB_RESUME = 0x40, OHCI_USB_OPERATIONAL = 0x80,
                     OHCI_USB_SUSPEND = 0xC0;
// HcCommandStatus
inline constexpr u32 OHCI_STATUS_HCR = 1u << 0, OHCI_STATUS_CLF = 1u << 1, OHCI_STATUS_BLF = 1u << 2,
                     OHCI_STATUS_SOC = 3u << 16;
// HcInterruptStatus / HcInterruptEnable
inline constexpr u32 OHCI_INTR_SO = 1u << 0, OHCI_INTR_WDH = 1u << 1, OHCI_INTR_SF = 1u << 2,
                     OHCI_INTR_RD = 1u << 3, OHCI_INTR_UE = 1u << 4, OHCI_INTR_FNO = 1u << 5,
                     OHCI_INTR_RHSC = 1u << 6, OHCI_INTR_OC = 1u << 30, OHCI_INTR_MIE = 1u << 31;
// HcRhPortStatus
inline constexpr u32 OHCI_PORT_CCS = 1u << 0, OHCI_PORT_PES = 1u << 1, OHCI_PORT_PSS = 1u << 2,
                     OHCI_PORT_POCI = 1u << 3, OHCI_PORT_PRS = 1u << 4, OHCI_PORT_PPS = 1u << 8,
                     OHCI_PORT_LSDA = 1u << 9, OHCI_PORT_CSC = 1u << 16, OHCI_PORT_PESC = 1u << 17,
                     OHCI_PORT_PSSC = 1u << 18, OHCI_PORT_OCIC = 1u << 19, OHCI_PORT_PRSC = 1u << 20,
                     OHCI_PORT_WTC = 0x1F0000;
// HcRhStatus
inline constexpr u32 OHCI_RHS_LPS = 1u << 0, OHCI_RHS_DRWE = 1u << 15, OHCI_RHS_LPSC = 1u << 16,
                     OHCI_RHS_OCIC = 1u << 17, OHCI_RHS_CRWE = 1u << 31;

struct OhciRootPort {
    UsbPort port;
    u32 ctrl; // HcRhPortStatus
};

// The frame interval fields, packed as the controller keeps them.
struct OhciFrameInterval {
    u32 word;
    u32 fsmps() const { return word & 0x7FFF; }
    u32 fit() const { return (word >> 15) & 1; }
    u32 fi() const { return (word >> 16) & 0x3FFF; }
    u32 frt() const { return (word >> 30) & 1; }
    void set(u32 fsmps_, u32 fit_, u32 fi_, u32 frt_) {
        word = (word & 0x80000000u) | (fsmps_ & 0x7FFF) | ((fit_ & 1) << 15) | ((fi_ & 0x3FFF) << 16) |
               ((frt_ & 1) << 30);
    }
};

struct OhciController {
    u32 mem_base;
    u32 num_ports;
    s64 eof_timer; // ticks left in the current frame; 0 while the bus is stopped
    s64 sof_time;
    u32 ctl, status, intr_status, intr;
    u32 hcca;
    u32 ctrl_head, ctrl_cur, bulk_head, bulk_cur;
    u32 per_cur;
    u32 done;
    s32 done_count; // frames until the done queue is written back; 7 when nothing waits
    OhciFrameInterval fm;
    u16 frame_number;
    u16 padding;
    u32 pstart;
    u32 lst;
    u32 rhdesc_a, rhdesc_b, rhstatus;
    OhciRootPort rhport[kOhciMaxPorts];
    u32 old_ctl;
    USBPacket usb_packet;
    u8 usb_buf[kOhciTransferBufferSize];
    u32 async_td;
    bool async_complete;
};

// A new controller, hard-reset; null when it cannot be allocated.
OhciController* OhciCreate(u32 base, u32 ports);
void OhciDestroy(OhciController* ohci);
void OhciHardReset(OhciController* ohci);
u32 OhciReadRegister(OhciController* ohci, u32 address);
void OhciWriteRegister(OhciController* ohci, u32 address, u32 value);
void OhciFrameBoundary(OhciController* ohci);
USBDevice* OhciFindDevice(OhciController* ohci, u8 addr);

// Private to the controller's units: the interrupt update, the DMA error and the TD services.
void ohci_intr_update(OhciController* ohci);
void ohci_set_interrupt(OhciController* ohci, u32 intr);
void ohci_die(OhciController* ohci);
void ohci_stop_endpoints(OhciController* ohci);
// Walks one ED list from `head`; true when it found an ED with TDs to do.
bool ohci_service_ed_list(OhciController* ohci, u32 head, bool completion);
