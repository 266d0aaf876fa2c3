/* EE kernel calls of the guest test programs (see kernel.S for their numbers). */
#ifndef QOR_GUEST_KERNEL_H
#define QOR_GUEST_KERNEL_H

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef unsigned long long u64;
typedef signed int s32;

/* One struct serves both directions: CreateThread takes the request in it and ReferThreadStatus
   writes the state into it. The kernel goes by field offsets, so order and sizes must stay. */
typedef struct {
    int status;
    void *func;
    void *stack;
    int stack_size;
    void *gp_reg;
    /* A lower number means a higher priority. */
    int initial_priority;
    int current_priority;
    u32 attr;
    u32 option;
} ee_thread_t;

typedef struct {
    int count;
    int max_count;
    int init_count;
    int wait_threads;
    u32 attr;
    u32 option;
} ee_sema_t;

/* Event flags, unlike threads and semaphores, use two structs: this request has 12 bytes, while
   ReferEventFlagStatus fills the 28 bytes of ee_event_flag_status_t. */
typedef struct {
    u32 attr;
    u32 option;
    u32 init_bits;
} ee_event_flag_t;

typedef struct {
    u32 attr;
    u32 option;
    u32 init_bits;
    u32 bits;
    int wait_threads;
    int reserved[2];
} ee_event_flag_status_t;

/* Mode bits are combined with |, for example WEF_OR | WEF_CLEAR = 0x11. WEF_AND is zero, so it
   shows as the absence of WEF_OR and cannot be tested with &. */
#define WEF_AND 0x00
#define WEF_OR 0x01
#define WEF_CLEAR 0x10
#define WEF_CLEAR_ALL 0x20

void Exit(int code) __attribute__((noreturn));
int CreateThread(ee_thread_t *thread);
int DeleteThread(int id);
int StartThread(int id, void *arg);
void ExitThread(void) __attribute__((noreturn));
void ExitDeleteThread(void) __attribute__((noreturn));
int TerminateThread(int id);
int ChangeThreadPriority(int id, int priority);
int RotateThreadReadyQueue(int priority);
int ReleaseWaitThread(int id);
int GetThreadId(void);
int ReferThreadStatus(int id, ee_thread_t *info);
int SleepThread(void);
int WakeupThread(int id);
/* Calls with the i prefix are for interrupt handlers, such as those of alarms, INTC and DMAC; the
   plain ones are for threads. */
int iWakeupThread(int id);
int CancelWakeupThread(int id);
int SuspendThread(int id);
int ResumeThread(int id);
int CreateSema(ee_sema_t *sema);
int DeleteSema(int id);
int SignalSema(int id);
int iSignalSema(int id);
int WaitSema(int id);
int PollSema(int id);
int ReferSemaStatus(int id, ee_sema_t *info);
int iDeleteSema(int id);
int CreateEventFlag(ee_event_flag_t *flag);
int DeleteEventFlag(int id);
int SetEventFlag(int id, u32 bits);
int iSetEventFlag(int id, u32 bits);
int ClearEventFlag(int id, u32 bits);
int WaitEventFlag(int id, u32 bits, int mode, u32 *result);
int PollEventFlag(int id, u32 bits, int mode, u32 *result);
int ReferEventFlagStatus(int id, ee_event_flag_status_t *info);
int iReleaseWaitThread(int id);
int iSetAlarm(u16 ticks, void (*handler)(int, u16, void *), void *arg);
int iReleaseAlarm(int id);
int EnableIntcHandler(int cause, int id);
int DisableIntcHandler(int cause, int id);
int SetAlarm(u16 ticks, void (*handler)(int, u16, void *), void *arg);
int ReleaseAlarm(int id);
/* Adding a handler does not enable its cause: that takes _EnableIntc, or _EnableDmac for a DMA
   channel. */
int AddIntcHandler(int cause, int (*handler)(int), int next);
int RemoveIntcHandler(int cause, int id);
int AddDmacHandler(int channel, int (*handler)(int), int next);
int RemoveDmacHandler(int channel, int id);
int _EnableIntc(int cause);
int _DisableIntc(int cause);
int _EnableDmac(int channel);
int _DisableDmac(int channel);
/* DMA reads main memory, not the data cache, so data written through the cache must be written
   back before a transfer reads it. */
void FlushCache(int mode);
void SetGsCrt(short interlace, short mode, short field);
u64 GsPutIMR(u64 imr);
int SetSyscall(int number, void *handler);

#endif
