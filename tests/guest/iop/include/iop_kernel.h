/* The few IOP kernel calls that the test modules use. */
#ifndef IOP_KERNEL_H
#define IOP_KERNEL_H

int printf(const char* format, ...);
int RegisterLibraryEntries(void* exports);

#endif
