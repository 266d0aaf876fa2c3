// The fio calls: descriptors of the runtime's IOP file table, device paths mapped as the IOP maps them.
#pragma once

#include "iop/host_files/iop_guest_path.h"

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

namespace ps2_stubs {
void fioOpen(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fioClose(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fioRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fioWrite(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fioLseek(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fioMkdir(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fioChdir(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fioRmdir(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fioGetstat(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// The C library's names: status records of real files, and exit asking the runtime to stop.
void posix_stat(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void posix_fstat(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void posix_exit(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void fioRemove(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
} // namespace ps2_stubs

// The host, disc and memory-card folders of this call.
kiro::iop::IopDeviceFolders fio_device_folders();
