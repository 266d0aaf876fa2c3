// Guest handlers of the EE kernel's system calls and of the SDK functions bound to them by name.
#pragma once

#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/syscalls/unimplemented_stub.h"

#include <cstdint>

namespace ps2_syscalls {

// Handler of one syscall number, or null.
GuestFunction syscallHandler(int32_t number);
bool dispatchSyscall(int32_t number, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
bool dispatchSyscallOverride(uint32_t number, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void reportUnknownSyscall(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, int32_t encoded);
// With endProgram (the Exit call) the run stops after the thread has exited.
void exitThreadWithHandlers(uint32_t threadId, R5900Context* ctx, PS2Runtime* runtime, bool deleteThread,
                            bool endProgram = false);

#define QOR_GUEST_HANDLER(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
// Results and no-ops.
QOR_GUEST_HANDLER(ZeroResult);
QOR_GUEST_HANDLER(OneResult);
QOR_GUEST_HANDLER(NoEffect);
QOR_GUEST_HANDLER(SetSyscall);
QOR_GUEST_HANDLER(GetMemorySize);
// Threads.
QOR_GUEST_HANDLER(CreateThread);
QOR_GUEST_HANDLER(DeleteThread);
QOR_GUEST_HANDLER(StartThread);
QOR_GUEST_HANDLER(ExitThread);
QOR_GUEST_HANDLER(Exit);
QOR_GUEST_HANDLER(ExitDeleteThread);
QOR_GUEST_HANDLER(TerminateThread);
QOR_GUEST_HANDLER(SuspendThread);
QOR_GUEST_HANDLER(ResumeThread);
QOR_GUEST_HANDLER(GetThreadId);
QOR_GUEST_HANDLER(ReferThreadStatus);
QOR_GUEST_HANDLER(SleepThread);
QOR_GUEST_HANDLER(WakeupThread);
QOR_GUEST_HANDLER(iWakeupThread);
QOR_GUEST_HANDLER(CancelWakeupThread);
QOR_GUEST_HANDLER(iCancelWakeupThread);
QOR_GUEST_HANDLER(ChangeThreadPriority);
QOR_GUEST_HANDLER(iChangeThreadPriority);
QOR_GUEST_HANDLER(RotateThreadReadyQueue);
QOR_GUEST_HANDLER(iRotateThreadReadyQueue);
QOR_GUEST_HANDLER(ReleaseWaitThread);
QOR_GUEST_HANDLER(iReleaseWaitThread);
QOR_GUEST_HANDLER(InitThread);
QOR_GUEST_HANDLER(RegisterExitHandler);
// Semaphores and event flags.
QOR_GUEST_HANDLER(CreateSema);
QOR_GUEST_HANDLER(DeleteSema);
QOR_GUEST_HANDLER(iDeleteSema);
QOR_GUEST_HANDLER(SignalSema);
QOR_GUEST_HANDLER(iSignalSema);
QOR_GUEST_HANDLER(WaitSema);
QOR_GUEST_HANDLER(PollSema);
QOR_GUEST_HANDLER(ReferSemaStatus);
QOR_GUEST_HANDLER(CreateEventFlag);
QOR_GUEST_HANDLER(DeleteEventFlag);
QOR_GUEST_HANDLER(SetEventFlag);
QOR_GUEST_HANDLER(iSetEventFlag);
QOR_GUEST_HANDLER(ClearEventFlag);
QOR_GUEST_HANDLER(WaitEventFlag);
QOR_GUEST_HANDLER(PollEventFlag);
QOR_GUEST_HANDLER(ReferEventFlagStatus);
// Alarms and interrupt handlers.
QOR_GUEST_HANDLER(SetAlarm);
QOR_GUEST_HANDLER(ReleaseAlarm);
QOR_GUEST_HANDLER(AddIntcHandler);
QOR_GUEST_HANDLER(RemoveIntcHandler);
QOR_GUEST_HANDLER(AddDmacHandler);
QOR_GUEST_HANDLER(RemoveDmacHandler);
QOR_GUEST_HANDLER(EnableIntc);
QOR_GUEST_HANDLER(DisableIntc);
QOR_GUEST_HANDLER(EnableDmac);
QOR_GUEST_HANDLER(DisableDmac);
QOR_GUEST_HANDLER(EnableIntcHandler);
QOR_GUEST_HANDLER(DisableIntcHandler);
QOR_GUEST_HANDLER(EnableDmacHandler);
QOR_GUEST_HANDLER(DisableDmacHandler);
QOR_GUEST_HANDLER(SetVSyncFlag);
// GS, OSD configuration and memory.
QOR_GUEST_HANDLER(GsSetCrt);
QOR_GUEST_HANDLER(GsGetIMR);
QOR_GUEST_HANDLER(GsPutIMR);
QOR_GUEST_HANDLER(GsSetVideoMode);
QOR_GUEST_HANDLER(GetOsdConfigParam);
QOR_GUEST_HANDLER(SetOsdConfigParam);
QOR_GUEST_HANDLER(GetOsdConfigParam2);
QOR_GUEST_HANDLER(SetOsdConfigParam2);
QOR_GUEST_HANDLER(SetupThread);
QOR_GUEST_HANDLER(heapAreaSetup);
QOR_GUEST_HANDLER(EndOfHeap);
QOR_GUEST_HANDLER(InitTLB);
QOR_GUEST_HANDLER(wordSearch);
QOR_GUEST_HANDLER(Copy);
QOR_GUEST_HANDLER(GetEntryAddress);
QOR_GUEST_HANDLER(GetThreadTLS);
// SIF registers and commands, ELF parts, module images and boot modes.
QOR_GUEST_HANDLER(sceSifDmaStat);
QOR_GUEST_HANDLER(sceSifSetReg);
QOR_GUEST_HANDLER(sceSifGetReg);
QOR_GUEST_HANDLER(sceSifSetDma);
QOR_GUEST_HANDLER(sceSifGetOtherData);
QOR_GUEST_HANDLER(sceSifAllocIopHeap);
QOR_GUEST_HANDLER(sceSifAllocSysMemory);
QOR_GUEST_HANDLER(sceSifFreeIopHeap);
QOR_GUEST_HANDLER(sceSifResetIop);
QOR_GUEST_HANDLER(sceSifAddCmdHandler);
QOR_GUEST_HANDLER(sceSifCmdIntrHdlr);
QOR_GUEST_HANDLER(SifLoadElfPart);
QOR_GUEST_HANDLER(sceSifLoadElf);
QOR_GUEST_HANDLER(sceSifLoadModuleBuffer);
QOR_GUEST_HANDLER(SifLoadModule);
QOR_GUEST_HANDLER(SifStopModule);
QOR_GUEST_HANDLER(QueryBootMode);
// The guest C library's console output.
QOR_GUEST_HANDLER(puts);
#undef QOR_GUEST_HANDLER

} // namespace ps2_syscalls

// A 16-byte boot-mode record in the runtime's pool at 0xF0000; 0 when the pool is used up.
uint32_t boot_mode_record_alloc(uint8_t* rdram, uint8_t mode, uint32_t count, const uint32_t* data,
                                uint32_t words);
