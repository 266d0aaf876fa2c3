/* The thread calls of the IOP kernel that the test modules' own threads use. */
#ifndef IOP_THREADS_H
#define IOP_THREADS_H

#define TH_C 0x02000000

struct ThreadParam {
    unsigned attr, option;
    void (*entry)(void*);
    int stackSize, priority;
};
int CreateThread(struct ThreadParam* param);
int StartThread(int thread, void* arg);
int GetThreadId(void);
int DelayThread(int usec);

#endif
