# EE kernel calls as the SDK links them: one small named function per system call number.
    .set noreorder
    .text
.macro KCALL name, num
    .globl \name
    .ent \name
\name:
    li      $3, \num
    syscall
    jr      $31
    nop
    .end \name
.endm

KCALL ResetEE, 1
KCALL SetGsCrt, 2
KCALL Exit, 4
KCALL LoadExecPS2, 6
KCALL ExecPS2, 7
KCALL AddIntcHandler, 16
KCALL RemoveIntcHandler, 17
KCALL AddDmacHandler, 18
KCALL RemoveDmacHandler, 19
KCALL _EnableIntc, 20
KCALL _DisableIntc, 21
KCALL _EnableDmac, 22
KCALL _DisableDmac, 23
KCALL SetAlarm, 24
KCALL ReleaseAlarm, 25
KCALL iSetAlarm, -30
KCALL iReleaseAlarm, -31
KCALL CreateThread, 32
KCALL DeleteThread, 33
KCALL StartThread, 34
KCALL ExitThread, 35
KCALL ExitDeleteThread, 36
KCALL TerminateThread, 37
KCALL iTerminateThread, -38
KCALL DisableDispatchThread, 39
KCALL EnableDispatchThread, 40
KCALL ChangeThreadPriority, 41
KCALL iChangeThreadPriority, -42
KCALL RotateThreadReadyQueue, 43
KCALL iRotateThreadReadyQueue, -44
KCALL ReleaseWaitThread, 45
KCALL iReleaseWaitThread, -46
KCALL GetThreadId, 47
KCALL ReferThreadStatus, 48
KCALL iReferThreadStatus, -49
KCALL SleepThread, 50
KCALL WakeupThread, 51
KCALL iWakeupThread, -52
KCALL CancelWakeupThread, 53
KCALL iCancelWakeupThread, -54
KCALL SuspendThread, 55
KCALL iSuspendThread, -56
KCALL ResumeThread, 57
KCALL iResumeThread, -58
KCALL SetupThread, 60
KCALL SetupHeap, 61
KCALL EndOfHeap, 62
KCALL CreateSema, 64
KCALL DeleteSema, 65
KCALL SignalSema, 66
KCALL iSignalSema, -67
KCALL WaitSema, 68
KCALL PollSema, 69
KCALL iPollSema, -70
KCALL ReferSemaStatus, 71
KCALL iReferSemaStatus, -72
KCALL iDeleteSema, -73
KCALL CreateEventFlag, 80
KCALL DeleteEventFlag, 81
KCALL SetEventFlag, 82
KCALL iSetEventFlag, -83
KCALL ClearEventFlag, 84
KCALL iClearEventFlag, -85
KCALL WaitEventFlag, 86
KCALL PollEventFlag, 87
KCALL iPollEventFlag, -88
KCALL ReferEventFlagStatus, 89
KCALL iReferEventFlagStatus, -90
KCALL SetOsdConfigParam, 74
KCALL GetOsdConfigParam, 75
KCALL GetGsHParam, 76
KCALL GetGsVParam, 77
KCALL SetGsHParam, 78
KCALL SetGsVParam, 79
KCALL EnableIntcHandler, 92
KCALL DisableIntcHandler, 93
KCALL EnableDmacHandler, 94
KCALL DisableDmacHandler, 95
KCALL FlushCache, 100
KCALL GsGetIMR, 112
KCALL GsPutIMR, 113
KCALL SetVSyncFlag, 115
KCALL SetSyscall, 116
KCALL SifDmaStat, -118
KCALL SifSetDma, 119
KCALL SifSetDChain, 120
KCALL SifSetReg, 121
KCALL SifGetReg, 122
KCALL GetMemorySize, 127
