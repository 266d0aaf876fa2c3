/*
 * Answers reads from 0x1000F200 to 0x1000F260 with fixed values, whatever was written there.
 */
#include "runtime/hw/sif_registers.h"

uint32_t SifRegisters::read(uint32_t a) {
    if (a == 0x1000F230) return 0x60000;
    if (a == 0x1000F240) return 0xF0000002;
    if (a >= 0x1000F200 && a <= 0x1000F260) return 0;
    return store_.get(a);
}
