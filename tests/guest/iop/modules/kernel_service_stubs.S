#include "irx_stubs.h"
    .set noreorder

IRX_IMPORT_BEGIN("thbase\0\0", 0x0101)
IRX_STUB(CreateThread, 4)
IRX_STUB(DeleteThread, 5)
IRX_STUB(StartThread, 6)
IRX_STUB(TerminateThread, 10)
IRX_STUB(ChangeThreadPriority, 14)
IRX_STUB(RotateThreadReadyQueue, 16)
IRX_STUB(ReleaseWaitThread, 18)
IRX_STUB(GetThreadId, 20)
IRX_STUB(ReferThreadStatus, 22)
IRX_STUB(SleepThread, 24)
IRX_STUB(WakeupThread, 25)
IRX_STUB(CancelWakeupThread, 27)
IRX_STUB(SuspendThread, 29)
IRX_STUB(ResumeThread, 31)
IRX_STUB(DelayThread, 33)
IRX_STUB(SetAlarm, 35)
IRX_STUB(iSetAlarm, 36)
IRX_STUB(CancelAlarm, 37)
IRX_STUB(iCancelAlarm, 38)
IRX_IMPORT_END

IRX_IMPORT_BEGIN("thsemap\0", 0x0101)
IRX_STUB(CreateSema, 4)
IRX_STUB(DeleteSema, 5)
IRX_STUB(SignalSema, 6)
IRX_STUB(iSignalSema, 7)
IRX_STUB(WaitSema, 8)
IRX_STUB(PollSema, 9)
IRX_STUB(ReferSemaStatus, 11)
IRX_IMPORT_END

IRX_IMPORT_BEGIN("thevent\0", 0x0101)
IRX_STUB(CreateEventFlag, 4)
IRX_STUB(DeleteEventFlag, 5)
IRX_STUB(SetEventFlag, 6)
IRX_STUB(iSetEventFlag, 7)
IRX_STUB(ClearEventFlag, 8)
IRX_STUB(WaitEventFlag, 10)
IRX_STUB(PollEventFlag, 11)
IRX_STUB(ReferEventFlagStatus, 13)
IRX_IMPORT_END

IRX_IMPORT_BEGIN("intrman\0", 0x0101)
IRX_STUB(RegisterIntrHandler, 4)
IRX_STUB(ReleaseIntrHandler, 5)
IRX_STUB(EnableIntr, 6)
IRX_STUB(DisableIntr, 7)
IRX_IMPORT_END

IRX_IMPORT_BEGIN("timrman\0", 0x0101)
IRX_STUB(AllocHardTimer, 4)
IRX_STUB(FreeHardTimer, 6)
IRX_STUB(SetTimerHandler, 20)
IRX_STUB(SetupHardTimer, 22)
IRX_STUB(StartHardTimer, 23)
IRX_IMPORT_END
