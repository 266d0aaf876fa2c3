// The one disk behind the speed chip: made and unmade with the device, reached through the chip's record.
#include "core/DEV9/ata/ATA.h"

#include "core/DEV9/speed/Dev9State.h"

void CreateAta() {
    DestroyAta();
    dev9Ata = new ATA();
    dev9Devices.ata_read = [](u32 address, int width) { return dev9Ata->Read(address, width); };
    dev9Devices.ata_write = [](u32 address, u16 value, int width) { dev9Ata->Write(address, value, width); };
    dev9Devices.ata_hard_reset = [] { dev9Ata->HardReset(); };
    dev9Devices.ata_dma_ready = [] { return dev9Ata->dmaReady; };
    dev9Devices.ata_read_to_fifo = [](u8* dest, int length) { return dev9Ata->DmaReadToFifo(dest, length); };
    dev9Devices.ata_write_from_fifo = [](const u8* src, int length) { return dev9Ata->DmaWriteFromFifo(src, length); };
    dev9Devices.ata_async = [](int cycles) { dev9Ata->Async(cycles); };
}

void DestroyAta() {
    dev9Devices.ata_read = nullptr;
    dev9Devices.ata_write = nullptr;
    dev9Devices.ata_hard_reset = nullptr;
    dev9Devices.ata_dma_ready = nullptr;
    dev9Devices.ata_read_to_fifo = nullptr;
    dev9Devices.ata_write_from_fifo = nullptr;
    dev9Devices.ata_async = nullptr;
    delete dev9Ata;
    dev9Ata = nullptr;
}
